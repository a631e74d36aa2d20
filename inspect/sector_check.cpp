/*
 * Judges how much of a level the node tree puts in the wrong sector, by comparing the sector of
 * the subsector that a walk down the tree reaches with the sector the linedefs enclose.
 * CheckSectors samples a grid row by row, then checks the things, and last has the wrong area
 * measured exactly. Sampler adds its counts to a SectorCheck it holds by reference and reads the
 * grid from it, so the grid must be set before sampling. Points with no clear enclosing sector
 * stay out of the judged counts and the percentages.
 */
#include "inspect/sector_check.h"

#include <algorithm>
#include <utility>

#include "inspect/enclosing_sector.h"
#include "inspect/engine_walk.h"
#include "inspect/four_rays.h"
#include "inspect/subsector_regions.h"

namespace {

// Quarter units to 16.16 fixed point.
constexpr int kQuarterToFixedShift = kFractionBits - 2;

// The shift is done unsigned so that a negative coordinate wraps as two's complement: -1 quarter
// becomes 0xFFFFC000, which is -16384, or -0.25 in 16.16.
Fixed QuarterToFixed(std::int64_t quarters) {
    return static_cast<Fixed>(static_cast<std::uint32_t>(quarters) << kQuarterToFixedShift);
}

// Worked out once for each subsector, so that a sample costs one tree walk and one lookup.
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
    const LevelBounds bounds = BoundsOf(level);
    grid.originX = bounds.minX;
    grid.originY = bounds.minY;
    // The first factor is widened to make the product 64-bit. A span of 65535 units each way at
    // step 1 gives 65536 * 65536 cells; doubling stops at step 16, where 4096 * 4096 equals
    // kMostCells exactly.
    const auto cellsAt = [&](std::int32_t s) {
        return static_cast<std::int64_t>((bounds.maxX - bounds.minX) / s + 1) *
               ((bounds.maxY - bounds.minY) / s + 1);
    };
    while (cellsAt(grid.step) > kMostCells) grid.step *= 2;
    grid.columns = (bounds.maxX - bounds.minX) / grid.step + 1;
    grid.rows = (bounds.maxY - bounds.minY) / grid.step + 1;
    return grid;
}

// The sample point of a cell, in quarter units.
std::int64_t SampleQuarters(std::int32_t origin, std::int32_t step, std::int32_t index) {
    // This is the cell's centre plus a quarter unit: for origin 0, step 8 and index 0 it is 16 + 1
    // = 17 quarters, or 4.25 units. The odd quarter keeps samples off whole units, so a row meets
    // no vertex that lies on them.
    return kQuarterUnits *
               (static_cast<std::int64_t>(origin) + static_cast<std::int64_t>(step) * index) +
           2 * static_cast<std::int64_t>(step) + 1;
}

struct Sampler {
    const InspectedLevel& level;
    std::vector<LineSpan> spans, columnSpans;
    std::vector<std::int32_t> subsectorSectors;
    SectorCheck& check;

    std::int32_t TreeSubsector(std::int64_t x4, std::int64_t y4) const {
        return EngineSubsector(level, QuarterToFixed(x4), QuarterToFixed(y4));
    }

    std::int32_t TreeSector(std::int64_t x4, std::int64_t y4) const {
        return subsectorSectors[static_cast<std::size_t>(TreeSubsector(x4, y4))];
    }

    // A point of kind kOutside matches none of these tests and is left out of the counts
    // altogether.
    void CountApart(Enclosure kind) {
        if (kind == Enclosure::kSelfReferencing || kind == Enclosure::kPastSelfReference)
            ++check.selfReferencingPoints;
        if (kind == Enclosure::kBroken) ++check.brokenPoints;
        if (kind == Enclosure::kOnLine) ++check.onLinePoints;
    }

    void SampleRow(std::int32_t j) {
        const SampleGrid& grid = check.grid;
        const LevelRow row = CrossingsOfRow(spans, SampleQuarters(grid.originY, grid.step, j));
        for (std::int32_t i = 0; i < grid.columns; ++i) {
            const std::int64_t x4 = SampleQuarters(grid.originX, grid.step, i);
            const Enclosing enclosing = EnclosingSector(row, x4);
            if (enclosing.kind != Enclosure::kSector) {
                CountApart(enclosing.kind);
                continue;
            }
            ++check.judgedPoints;
            check.sampledWrongPoints += TreeSector(x4, row.y4) != enclosing.sector;
        }
    }

    // Things stand on whole units, so unlike the grid samples they may lie on a line or level with
    // a vertex. Hence the extra care: a thing on a line takes its sector from the lines through
    // it, and the answer must also agree with a scan along its column.
    void CheckThing(std::int32_t index) {
        const ThingRecord& thing = level.things[static_cast<std::size_t>(index)];
        const std::int64_t x4 = kQuarterUnits * static_cast<std::int64_t>(thing.x);
        const LevelRow row =
            CrossingsOfRow(spans, kQuarterUnits * static_cast<std::int64_t>(thing.y));
        Enclosing enclosing = EnclosingSector(row, x4);
        if (enclosing.kind == Enclosure::kOutside) return;
        if (enclosing.kind == Enclosure::kOnLine) {
            const std::int32_t sector = SectorBesideLinesThrough(level, thing.x, thing.y);
            // A negative answer leaves the kind at kOnLine, so the thing is counted apart below.
            if (sector >= 0) enclosing = {Enclosure::kSector, sector};
        }
        if (enclosing.kind != Enclosure::kSector ||
            !ColumnAgrees(columnSpans, x4, row.y4, enclosing.sector)) {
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

}  // namespace

// With nothing judged the share is 0, which avoids dividing by zero.
double SectorCheck::WrongAreaPercent() const {
    return exact.judged > 0 ? 100.0 * exact.wrong / exact.judged : 0.0;
}

double SectorCheck::SampledWrongAreaPercent() const {
    return judgedPoints == 0 ? 0.0
                             : 100.0 * static_cast<double>(sampledWrongPoints) /
                                   static_cast<double>(judgedPoints);
}

SectorCheck CheckSectors(const InspectedLevel& level, const TreeFigures& tree, std::int32_t step) {
    SectorCheck check;
    check.grid = GridOver(level, step);
    // Marks by subsector index, for the exact measure alone; the grid samples and the things do
    // not consult them.
    std::vector<bool> facesTwoSectors(level.subsectors.size(), false);
    for (const TwoSectorSubsector& s : tree.twoSectorSubsectors)
        facesTwoSectors[static_cast<std::size_t>(s.subsector)] = true;
    Sampler sampler{level, LineSpans(level), ColumnSpans(level, kQuarterUnits),
                    SubsectorSectors(level), check};
    for (std::int32_t j = 0; j < check.grid.rows; ++j) sampler.SampleRow(j);
    for (std::size_t i = 0; i < level.things.size(); ++i)
        sampler.CheckThing(static_cast<std::int32_t>(i));
    // This measure is given no step, so it does not depend on the grid as the sampled counts do.
    check.exact = MeasureWrongArea(level, facesTwoSectors);
    return check;
}
