#include "inspect/wrong_area.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "inspect/enclosing_sector.h"
#include "inspect/engine_walk.h"
#include "inspect/fixed_point_band.h"
#include "inspect/four_rays.h"

namespace {

// A trapezoid is judged at one point inside it, placed to 1/4096 of a
// unit, so one less than two of those wide or high at its middle is left
// out: it has no area to speak of, and its point might fall outside it.
constexpr std::int64_t kFineFractions = 4096;
// 4096 is 2 to the 12th, so this shift lifts a fine coordinate to the game's fixed point. With 16
// fraction bits it is 4: 1.5 units are 6144 fine, and 6144 << 4 is 98304, or 1.5 * 65536.
constexpr int kFineToFixedShift = kFractionBits - 12;
constexpr double kThinnest = 2.0 / kFineFractions;
// Ends of pieces closer than this in x are taken to be at one x.
constexpr double kSameX = 1e-7;

// A linedef's part within a region, west end first.
struct Piece {
    // The ends after clipping to the region, while `ax`, `ay` and `slope` come from the whole
    // linedef, so clipping adds no rounding to the line itself.
    double x0, x1;
    double ax, ay, slope;  // the linedef's line: y = ay + (x - ax) * slope

    double YAt(double x) const { return ay + (x - ax) * slope; }
};

// Positive when b lies to the left of the line from o to a: o (0,0), a (1,0), b (0,1) gives 1.
double Cross(PlanePoint o, PlanePoint a, PlanePoint b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The part of a..b inside the convex polygon, whose corners turn by
// `turn` (+1 anticlockwise, -1 clockwise); false when there is none.
bool ClipSegment(const ConvexPolygon& polygon, double turn, PlanePoint& a, PlanePoint& b) {
    // The part kept so far, as fractions of the way from a to b; each polygon edge can only narrow
    // it.
    double from = 0, to = 1;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PlanePoint p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        // Times `turn`, a value below zero is outside the edge whichever way the corners run. A
        // segment lying along an edge gives zeros and is kept.
        const double fa = turn * Cross(p, q, a), fb = turn * Cross(p, q, b);
        if (fa < 0 && fb < 0) return false;
        // Where the segment comes in over this edge: fa = -1 and fb = 3 give -1 / -4, a quarter of
        // the way along.
        if (fa < 0) from = std::max(from, fa / (fa - fb));
        if (fb < 0) to = std::min(to, fa / (fa - fb));
        // A segment that merely touches a corner shrinks to a point here and counts as having no
        // part inside.
        if (from >= to) return false;
    }
    // The second end is measured from the old a as well, so it must be saved before a is
    // overwritten.
    const PlanePoint start = a;
    a = {start.x + from * (b.x - start.x), start.y + from * (b.y - start.y)};
    b = {start.x + to * (b.x - start.x), start.y + to * (b.y - start.y)};
    return true;
}

// The lowest and highest y of the convex polygon at `x`.
std::pair<double, double> Extent(const ConvexPolygon& polygon, double x) {
    // An x outside the polygon leaves low above high. Callers stay clear of that because the
    // polygon's own corners are among the slab borders.
    double low = INFINITY, high = -INFINITY;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PlanePoint p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        if (x < std::min(p.x, q.x) || x > std::max(p.x, q.x)) continue;
        const double y0 = p.x == q.x ? p.y : p.y + (x - p.x) * (q.y - p.y) / (q.x - p.x);
        // An upright edge covers a range of y at its one x, so both its ends count.
        const double y1 = p.x == q.x ? q.y : y0;
        low = std::min({low, y0, y1});
        high = std::max({high, y0, y1});
    }
    return {low, high};
}

// The linedefs by the 256-unit cells their boxes touch, so that a region
// looks only at the lines near it.
class LineIndex {
  public:
    static constexpr std::int32_t kCellShift = 8;

    explicit LineIndex(const InspectedLevel& level) : level_(level), bounds_(BoundsOf(level)) {
        // The added one makes room for the last, partly filled cell: a width of 1000 gives 3 + 1
        // columns.
        columns_ = ((bounds_.maxX - bounds_.minX) >> kCellShift) + 1;
        rows_ = ((bounds_.maxY - bounds_.minY) >> kCellShift) + 1;
        cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
        for (std::size_t i = 0; i < level.linedefs.size(); ++i) {
            const auto [a, b] = Ends(i);
            ForCells(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                     [&](std::vector<std::int32_t>& cell) {
                         cell.push_back(static_cast<std::int32_t>(i));
                     });
        }
        seen_.assign(level.linedefs.size(), 0);
    }

    // Every linedef whose box may meet the given box, once each.
    std::vector<std::int32_t> Near(double minX, double minY, double maxX, double maxY) {
        // A fresh stamp for each call marks the lines already returned, so `seen_` need not be
        // cleared. It starts at 1, as the constructor fills `seen_` with 0.
        ++stamp_;
        std::vector<std::int32_t> lines;
        ForCells(minX, minY, maxX, maxY, [&](std::vector<std::int32_t>& cell) {
            for (const std::int32_t line : cell) {
                if (seen_[static_cast<std::size_t>(line)] == stamp_) continue;
                seen_[static_cast<std::size_t>(line)] = stamp_;
                lines.push_back(line);
            }
        });
        return lines;
    }

    std::pair<VertexRecord, VertexRecord> Ends(std::size_t line) const {
        const LinedefRecord& l = level_.linedefs[line];
        return {level_.vertexes[static_cast<std::size_t>(l.startVertex)],
                level_.vertexes[static_cast<std::size_t>(l.endVertex)]};
    }

  private:
    std::int32_t CellOf(double value, std::int32_t origin, std::int32_t count) const {
        const auto cell = static_cast<std::int32_t>(std::floor(value - origin)) >> kCellShift;
        // What lies outside the level's bounds goes to the border cells. Lines and queries are
        // clamped alike, so a box that overlaps a line's box still shares a cell with it.
        return std::clamp(cell, 0, count - 1);
    }

    // Calls `each` on every cell from the low corner to the high one, both included. The
    // constructor fills the cells through it and Near reads them.
    template <typename Each>
    void ForCells(double minX, double minY, double maxX, double maxY, Each each) {
        const std::int32_t x0 = CellOf(minX, bounds_.minX, columns_);
        const std::int32_t x1 = CellOf(maxX, bounds_.minX, columns_);
        const std::int32_t y0 = CellOf(minY, bounds_.minY, rows_);
        const std::int32_t y1 = CellOf(maxY, bounds_.minY, rows_);
        for (std::int32_t y = y0; y <= y1; ++y) {
            for (std::int32_t x = x0; x <= x1; ++x) {
                each(cells_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) +
                            static_cast<std::size_t>(x)]);
            }
        }
    }

    const InspectedLevel& level_;
    LevelBounds bounds_;
    std::int32_t columns_ = 0, rows_ = 0;
    // Row by row, `columns_` cells to a row. A line is entered in every cell its box touches,
    // hence the repeats that Near removes.
    std::vector<std::vector<std::int32_t>> cells_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t stamp_ = 0;
};

struct Measurer {
    const InspectedLevel& level;
    const std::vector<bool>& facesTwoSectors;
    std::vector<AreaPiece>* floor;
    std::vector<LineSpan> spans, columnSpans;
    LineIndex index;
    TreeParents parents;
    ExactAreas areas;

    // The linedefs' parts within the region; a vertical one only adds its
    // x to `xs`, where the slabs part.
    std::vector<Piece> PiecesIn(const ConvexPolygon& polygon, std::vector<double>& xs) {
        const PlaneBox box = BoxOf(polygon);
        // The polygon may turn either way; the sign of its area tells ClipSegment which side is
        // inside.
        const double turn = SignedArea(polygon) > 0 ? 1.0 : -1.0;
        std::vector<Piece> pieces;
        for (const std::int32_t line : index.Near(box.minX, box.minY, box.maxX, box.maxY)) {
            const auto [v, w] = index.Ends(static_cast<std::size_t>(line));
            // Sharing a cell only means being near, so the boxes are compared before the dearer
            // clipping.
            if (std::max(v.x, w.x) < box.minX || std::min(v.x, w.x) > box.maxX ||
                std::max(v.y, w.y) < box.minY || std::min(v.y, w.y) > box.maxY)
                continue;
            PlanePoint a{static_cast<double>(v.x), static_cast<double>(v.y)};
            PlanePoint b{static_cast<double>(w.x), static_cast<double>(w.y)};
            if (!ClipSegment(polygon, turn, a, b)) continue;
            // Both ends part the slabs, because the set of lines in the stack changes there.
            xs.push_back(a.x);
            xs.push_back(b.x);
            // A vertical line has no slope to divide out, and as a slab border it has already done
            // its work.
            if (v.x == w.x) continue;
            const double slope = static_cast<double>(w.y - v.y) / static_cast<double>(w.x - v.x);
            pieces.push_back({std::min(a.x, b.x), std::max(a.x, b.x), static_cast<double>(v.x),
                              static_cast<double>(v.y), slope});
        }
        return pieces;
    }

    // The trapezoid; `bands` are the band edges below and above it, if any.
    void Judge(std::int32_t subsector, const Trapezoid& t,
               const std::pair<const BandEdge*, const BandEdge*>& bands) {
        const auto& [x0, x1, lower, upper] = t;
        const double area =
            (x1 - x0) * ((upper.first - lower.first) + (upper.second - lower.second)) / 2;
        const double middleHeight = (upper.first + upper.second - lower.first - lower.second) / 2;
        if (middleHeight < kThinnest) return;
        const double x = (x0 + x1) / 2;
        const double y = (lower.first + lower.second + upper.first + upper.second) / 4;
        const auto fineX = std::llround(x * kFineFractions);
        const auto fineY = std::llround(y * kFineFractions);
        const Enclosing lines = EnclosingSector(CrossingsOfRow(spans, fineY), fineX);
        if (lines.kind == Enclosure::kPastSelfReference) {
            areas.inDoubt += area;
            return;
        }
        if (lines.kind != Enclosure::kSector) return;
        if (!ColumnAgrees(columnSpans, fineX, fineY, lines.sector)) {
            areas.inDoubt += area;
            return;
        }
        areas.judged += area;
        // The game's own walk, which its fixed-point side test may send
        // elsewhere than the region's exact lines near a partition.
        const std::int32_t reached = EngineSubsector(
            level, static_cast<Fixed>(static_cast<std::uint32_t>(fineX) << kFineToFixedShift),
            static_cast<Fixed>(static_cast<std::uint32_t>(fineY) << kFineToFixedShift));
        const AreaPiece piece{
            {{x0, lower.first}, {x0, upper.first}, {x1, upper.second}, {x1, lower.second}},
            subsector,
            SubsectorSector(level, reached),
            lines.sector};
        if (floor != nullptr) floor->push_back(piece);
        const bool wrong = piece.treeSector != piece.lineSector;
        for (const BandEdge* band : {bands.first, bands.second}) {
            if (band != nullptr)
                areas.fixedPointBand += BandWrongArea(level, *band, t, lines.sector, wrong);
        }
        if (!wrong) return;
        areas.wrong += area;
        if (facesTwoSectors[static_cast<std::size_t>(reached)])
            areas.wrongInTwoSectorSubsectors += area;
        areas.wrongPieces.push_back(piece);
    }

    // Vertical slabs between the x of every corner and every piece's end;
    // within a slab the pieces do not meet, so they stack into trapezoids.
    void MeasureRegion(std::int32_t subsector, const ConvexPolygon& polygon) {
        std::vector<double> xs;
        for (const PlanePoint& p : polygon) xs.push_back(p.x);
        const std::vector<Piece> pieces = PiecesIn(polygon, xs);
        const std::vector<BandEdge> bandEdges =
            BandEdgesOf(level, polygon, PathTo(parents, subsector));
        std::sort(xs.begin(), xs.end());
        std::vector<std::pair<double, double>> stack;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            const double x0 = xs[i], x1 = xs[i + 1];
            if (x1 - x0 < kThinnest) continue;
            // Plain names, not structured bindings: clang 14 lets no lambda
            // capture a binding.
            const std::pair<double, double> extent0 = Extent(polygon, x0);
            const std::pair<double, double> extent1 = Extent(polygon, x1);
            const double low0 = extent0.first, high0 = extent0.second;
            const double low1 = extent1.first, high1 = extent1.second;
            stack.clear();
            for (const Piece& piece : pieces) {
                if (piece.x0 > x0 + kSameX || piece.x1 < x1 - kSameX) continue;
                stack.emplace_back(std::clamp(piece.YAt(x0), low0, high0),
                                   std::clamp(piece.YAt(x1), low1, high1));
            }
            // A line along the region's edge bounds nothing, and would leave
            // the band along that edge to a trapezoid of no height.
            std::erase_if(stack, [&](const auto& p) {
                return (p.first - low0 < kThinnest && p.second - low1 < kThinnest) ||
                       (high0 - p.first < kThinnest && high1 - p.second < kThinnest);
            });
            std::sort(stack.begin(), stack.end(), [](const auto& p, const auto& q) {
                return p.first + p.second < q.first + q.second;
            });
            const BandEdge* below = BandEdgeAt(bandEdges, true, x0, x1);
            const BandEdge* above = BandEdgeAt(bandEdges, false, x0, x1);
            std::pair<double, double> lower{low0, low1};
            for (const auto& boundary : stack) {
                Judge(subsector, {x0, x1, lower, boundary}, {below, nullptr});
                lower = boundary;
                below = nullptr;
            }
            Judge(subsector, {x0, x1, lower, {high0, high1}}, {below, above});
        }
    }
};

// Disjoint sets of piece numbers: a piece that is its own parent stands for its set.
struct Joiner {
    std::vector<std::size_t> parent;

    // Halves the path as it climbs, so later calls are shorter: in the chain 3, 2, 1, 0, asking
    // for 3 makes 1 its parent and then steps on to 0.
    std::size_t Root(std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    }
    void Join(std::size_t a, std::size_t b) { parent[Root(a)] = Root(b); }
};

// Compares boxes, not outlines, so two slanted pieces may count as touching across a small gap.
// The slack covers borders that were computed separately.
bool Touch(const PlaneBox& a, const PlaneBox& b) {
    constexpr double kSlack = 1e-6;
    return a.minX <= b.maxX + kSlack && b.minX <= a.maxX + kSlack && a.minY <= b.maxY + kSlack &&
           b.minY <= a.maxY + kSlack;
}

// Pieces of the same two sectors whose boxes touch make one region; the
// pieces are sorted into 128-unit cells so that only neighbours are compared.
std::vector<WrongRegion> JoinRegions(const std::vector<AreaPiece>& pieces) {
    constexpr double kCell = 128;
    std::vector<PlaneBox> boxes;
    for (const AreaPiece& piece : pieces) boxes.push_back(BoxOf(piece.polygon));
    Joiner joiner{std::vector<std::size_t>(pieces.size())};
    std::iota(joiner.parent.begin(), joiner.parent.end(), std::size_t{0});
    std::unordered_map<std::int64_t, std::vector<std::size_t>> cells;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const PlaneBox& box = boxes[i];
        for (auto cx = static_cast<std::int64_t>(std::floor(box.minX / kCell));
             cx <= static_cast<std::int64_t>(std::floor(box.maxX / kCell)); ++cx) {
            for (auto cy = static_cast<std::int64_t>(std::floor(box.minY / kCell));
                 cy <= static_cast<std::int64_t>(std::floor(box.maxY / kCell)); ++cy) {
                // A box is entered in every cell it covers: x from 100 to 300 takes columns 0, 1
                // and 2. Should two cells ever share a key, the cost is only extra comparisons, as
                // the tests below still decide.
                std::vector<std::size_t>& cell = cells[cx * 65536 + cy];
                for (const std::size_t other : cell) {
                    if (pieces[other].treeSector == pieces[i].treeSector &&
                        pieces[other].lineSector == pieces[i].lineSector &&
                        Touch(box, boxes[other]))
                        joiner.Join(i, other);
                }
                // Entered after the comparisons, so a piece meets only earlier ones and never
                // itself.
                cell.push_back(i);
            }
        }
    }
    std::unordered_map<std::size_t, std::size_t> regionOf;
    std::vector<WrongRegion> regions;
    std::vector<PlaneBox> extents;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Roots are final only once all joins are done, hence a second pass. The first piece of a
        // set opens its region, numbered by the count so far.
        const auto [found, added] = regionOf.try_emplace(joiner.Root(i), regions.size());
        if (added) {
            // The four zeros are filled in from `extents` once every piece has been added.
            regions.push_back({0, 0, 0, 0, 0.0, pieces[i].treeSector, pieces[i].lineSector});
            extents.push_back(boxes[i]);
        }
        WrongRegion& region = regions[found->second];
        PlaneBox& extent = extents[found->second];
        region.area += PolygonArea(pieces[i].polygon);
        extent = {std::min(extent.minX, boxes[i].minX), std::min(extent.minY, boxes[i].minY),
                  std::max(extent.maxX, boxes[i].maxX), std::max(extent.maxY, boxes[i].maxY)};
    }
    for (std::size_t r = 0; r < regions.size(); ++r) {
        // Rounded outwards so that the whole-unit box holds the region: 10.25 to 20.5 becomes 10
        // to 21.
        regions[r].minX = static_cast<std::int32_t>(std::floor(extents[r].minX));
        regions[r].minY = static_cast<std::int32_t>(std::floor(extents[r].minY));
        regions[r].maxX = static_cast<std::int32_t>(std::ceil(extents[r].maxX));
        regions[r].maxY = static_cast<std::int32_t>(std::ceil(extents[r].maxY));
    }
    // Slivers thinner than this come from the game's fixed-point side test
    // along partition lines; they count in the area but make no region.
    constexpr double kLeastRegionArea = 1.0 / 16;
    std::erase_if(regions, [](const WrongRegion& r) { return r.area < kLeastRegionArea; });
    // Stable, so regions of equal area stay in the order in which their first pieces were found.
    std::stable_sort(regions.begin(), regions.end(),
                     [](const WrongRegion& a, const WrongRegion& b) { return a.area > b.area; });
    return regions;
}

}  // namespace

ExactAreas MeasureWrongArea(const InspectedLevel& level, const std::vector<bool>& facesTwoSectors,
                            std::vector<AreaPiece>* floor) {
    Measurer measurer{level,
                      facesTwoSectors,
                      floor,
                      LineSpans(level, kFineFractions),
                      ColumnSpans(level, kFineFractions),
                      LineIndex(level),
                      ParentsOf(level),
                      {}};
    VisitTreeRegions(level, BoundsOf(level), [&](const TreeRegion& region) {
        if (IsSubsectorChild(region.child) && region.reachable && !region.polygon.empty())
            measurer.MeasureRegion(SubsectorOfChild(region.child), region.polygon);
    });
    measurer.areas.regions = JoinRegions(measurer.areas.wrongPieces);
    return std::move(measurer.areas);
}
