#include "inspect/sector_check.h"

#include <algorithm>
#include <utility>

#include "inspect/enclosing_sector.h"
#include "inspect/engine_walk.h"

namespace {

// Quarter units to 16.16 fixed point.
constexpr int kQuarterToFixedShift = kFractionBits - 2;

Fixed QuarterToFixed(std::int64_t quarters) {
    return static_cast<Fixed>(static_cast<std::uint32_t>(quarters) << kQuarterToFixedShift);
}

std::vector<std::int32_t> SubsectorSectors(const InspectedLevel& level) {
    std::vector<std::int32_t> sectors(level.subsectors.size());
    for (std::size_t i = 0; i < sectors.size(); ++i)
        sectors[i] = SubsectorSector(level, static_cast<std::int32_t>(i));
    return sectors;
}

// More cells than this would take more memory than a check is worth; a
// finer step is then doubled until the grid fits.
constexpr std::int64_t kMostCells = 1 << 24;

SampleGrid GridOver(const InspectedLevel& level, std::int32_t step) {
    SampleGrid grid;
    grid.step = step;
    if (level.linedefs.empty()) return grid;
    std::int32_t minX = 32767, minY = 32767, maxX = -32768, maxY = -32768;
    for (const LinedefRecord& line : level.linedefs) {
        for (const std::int16_t index : {line.startVertex, line.endVertex}) {
            const VertexRecord& v = level.vertexes[static_cast<std::size_t>(index)];
            minX = std::min<std::int32_t>(minX, v.x);
            maxX = std::max<std::int32_t>(maxX, v.x);
            minY = std::min<std::int32_t>(minY, v.y);
            maxY = std::max<std::int32_t>(maxY, v.y);
        }
    }
    grid.originX = minX;
    grid.originY = minY;
    const auto cellsAt = [&](std::int32_t s) {
        return static_cast<std::int64_t>((maxX - minX) / s + 1) * ((maxY - minY) / s + 1);
    };
    while (cellsAt(grid.step) > kMostCells) grid.step *= 2;
    grid.columns = (maxX - minX) / grid.step + 1;
    grid.rows = (maxY - minY) / grid.step + 1;
    grid.cells.assign(static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows),
                      static_cast<std::uint8_t>(Enclosure::kOutside));
    return grid;
}

// The sample point of a cell, in quarter units.
std::int64_t SampleQuarters(std::int32_t origin, std::int32_t step, std::int32_t index) {
    return kQuarterUnits *
               (static_cast<std::int64_t>(origin) + static_cast<std::int64_t>(step) * index) +
           2 * static_cast<std::int64_t>(step) + 1;
}

struct Sampler {
    const InspectedLevel& level;
    std::vector<LineSpan> spans;
    std::vector<std::int32_t> subsectorSectors;
    std::vector<bool> facesTwoSectors;
    SectorCheck& check;

    std::int32_t TreeSubsector(std::int64_t x4, std::int64_t y4) const {
        return EngineSubsector(level, QuarterToFixed(x4), QuarterToFixed(y4));
    }

    std::int32_t TreeSector(std::int64_t x4, std::int64_t y4) const {
        return subsectorSectors[static_cast<std::size_t>(TreeSubsector(x4, y4))];
    }

    void CountApart(Enclosure kind) {
        if (kind == Enclosure::kSelfReferencing) ++check.selfReferencingPoints;
        if (kind == Enclosure::kBroken) ++check.brokenPoints;
        if (kind == Enclosure::kOnLine) ++check.onLinePoints;
    }

    void SampleRow(std::int32_t j) {
        SampleGrid& grid = check.grid;
        const LevelRow row = CrossingsOfRow(spans, SampleQuarters(grid.originY, grid.step, j));
        for (std::int32_t i = 0; i < grid.columns; ++i) {
            const std::int64_t x4 = SampleQuarters(grid.originX, grid.step, i);
            const Enclosing enclosing = EnclosingSector(level, row, x4);
            std::uint8_t& cell =
                grid.cells[static_cast<std::size_t>(j) * static_cast<std::size_t>(grid.columns) +
                           static_cast<std::size_t>(i)];
            cell = static_cast<std::uint8_t>(enclosing.kind);
            if (enclosing.kind != Enclosure::kSector) {
                CountApart(enclosing.kind);
                continue;
            }
            ++check.judgedPoints;
            const auto subsector = static_cast<std::size_t>(TreeSubsector(x4, row.y4));
            if (subsectorSectors[subsector] != enclosing.sector) {
                ++check.wrongPoints;
                check.wrongPointsInTwoSectorSubsectors += facesTwoSectors[subsector];
                cell = kWrongCell;
            }
        }
    }

    void CheckThing(std::int32_t index) {
        const ThingRecord& thing = level.things[static_cast<std::size_t>(index)];
        const std::int64_t x4 = kQuarterUnits * static_cast<std::int64_t>(thing.x);
        const LevelRow row =
            CrossingsOfRow(spans, kQuarterUnits * static_cast<std::int64_t>(thing.y));
        Enclosing enclosing = EnclosingSector(level, row, x4);
        if (enclosing.kind == Enclosure::kOutside) return;
        if (enclosing.kind == Enclosure::kOnLine) {
            const std::int32_t sector = SectorBesideLinesThrough(level, thing.x, thing.y);
            if (sector >= 0) enclosing = {Enclosure::kSector, sector};
        }
        if (enclosing.kind != Enclosure::kSector) {
            ++check.thingsApart;
            return;
        }
        ++check.thingsJudged;
        const std::int32_t treeSector = TreeSector(x4, row.y4);
        if (treeSector == enclosing.sector) return;
        check.thingsWrong.push_back(
            {index, thing.type, thing.x, thing.y, treeSector, enclosing.sector,
             level.sectors[static_cast<std::size_t>(treeSector)].floorHeight,
             level.sectors[static_cast<std::size_t>(enclosing.sector)].floorHeight});
    }
};

// Wrong cells joined through their edges, with the region's extent.
WrongRegion FloodRegion(const Sampler& sampler, SampleGrid& grid, std::vector<bool>& seen,
                        std::size_t start) {
    const std::int32_t step = grid.step;
    const auto startColumn =
        static_cast<std::int32_t>(start % static_cast<std::size_t>(grid.columns));
    const auto startRow = static_cast<std::int32_t>(start / static_cast<std::size_t>(grid.columns));
    const std::int64_t x4 = SampleQuarters(grid.originX, step, startColumn);
    const std::int64_t y4 = SampleQuarters(grid.originY, step, startRow);
    const Enclosing lines = EnclosingSector(sampler.level, CrossingsOfRow(sampler.spans, y4), x4);
    WrongRegion region{startColumn, startRow, startColumn, startRow, 0, sampler.TreeSector(x4, y4),
                       lines.sector};
    std::vector<std::size_t> pending = {start};
    seen[start] = true;
    while (!pending.empty()) {
        const std::size_t cell = pending.back();
        pending.pop_back();
        const auto column =
            static_cast<std::int32_t>(cell % static_cast<std::size_t>(grid.columns));
        const auto row = static_cast<std::int32_t>(cell / static_cast<std::size_t>(grid.columns));
        ++region.area;
        region.minX = std::min(region.minX, column);
        region.maxX = std::max(region.maxX, column);
        region.minY = std::min(region.minY, row);
        region.maxY = std::max(region.maxY, row);
        const std::int32_t neighbours[4][2] = {
            {column - 1, row}, {column + 1, row}, {column, row - 1}, {column, row + 1}};
        for (const auto& n : neighbours) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= grid.columns || n[1] >= grid.rows) continue;
            const std::size_t next =
                static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(grid.columns) +
                static_cast<std::size_t>(n[0]);
            if (seen[next] || grid.cells[next] != kWrongCell) continue;
            seen[next] = true;
            pending.push_back(next);
        }
    }
    // From cells to map units: the cells' outer edges.
    region.minX = grid.originX + region.minX * step;
    region.maxX = grid.originX + (region.maxX + 1) * step;
    region.minY = grid.originY + region.minY * step;
    region.maxY = grid.originY + (region.maxY + 1) * step;
    region.area *= static_cast<std::int64_t>(step) * step;
    return region;
}

std::vector<WrongRegion> WrongRegions(const Sampler& sampler, SampleGrid& grid) {
    std::vector<WrongRegion> regions;
    std::vector<bool> seen(grid.cells.size(), false);
    for (std::size_t cell = 0; cell < grid.cells.size(); ++cell) {
        if (grid.cells[cell] == kWrongCell && !seen[cell]) {
            regions.push_back(FloodRegion(sampler, grid, seen, cell));
        }
    }
    std::stable_sort(regions.begin(), regions.end(),
                     [](const WrongRegion& a, const WrongRegion& b) { return a.area > b.area; });
    return regions;
}

}  // namespace

double SectorCheck::WrongAreaPercent() const {
    return judgedPoints == 0
               ? 0.0
               : 100.0 * static_cast<double>(wrongPoints) / static_cast<double>(judgedPoints);
}

std::int64_t SectorCheck::WrongArea() const {
    return wrongPoints * static_cast<std::int64_t>(grid.step) * grid.step;
}

SectorCheck CheckSectors(const InspectedLevel& level, const TreeFigures& tree, std::int32_t step) {
    SectorCheck check;
    check.grid = GridOver(level, step);
    std::vector<bool> facesTwoSectors(level.subsectors.size(), false);
    for (const TwoSectorSubsector& s : tree.twoSectorSubsectors)
        facesTwoSectors[static_cast<std::size_t>(s.subsector)] = true;
    Sampler sampler{level, LineSpans(level), SubsectorSectors(level), std::move(facesTwoSectors),
                    check};
    for (std::int32_t j = 0; j < check.grid.rows; ++j) sampler.SampleRow(j);
    for (std::size_t i = 0; i < level.things.size(); ++i)
        sampler.CheckThing(static_cast<std::int32_t>(i));
    check.regions = WrongRegions(sampler, check.grid);
    return check;
}
