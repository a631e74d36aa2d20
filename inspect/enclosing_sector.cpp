/*
 * Finds the sector around a point from the linedefs alone. LineSpans scales the linedefs once per
 * level, CrossingsOfRow intersects them with one horizontal row, and EnclosingSector casts a ray
 * each way along that row and compares what the two rays meet. The crossings point into the span
 * vector, so it must outlive the row and stay unmodified while the row is in use.
 * SectorBesideLinesThrough works apart from these, on whole-unit positions, by going through every
 * linedef.
 */
#include "inspect/enclosing_sector.h"

#include <algorithm>
#include <cmath>

namespace {

// Crossings this close to the point, in quarter units, are placed by the
// exact test rather than by their rounded position.
constexpr double kExactBand = 1e-3;

std::int32_t SideSector(const InspectedLevel& level, std::int32_t sidedef) {
    return sidedef < 0 ? -1 : level.sidedefs[static_cast<std::size_t>(sidedef)].sector;
}

// A line with no sector on either side does not count as self-referencing: it stops the ray and
// reports the void.
bool IsSelfReferencing(const RowCrossing& c) {
    return c.westSector == c.eastSector && c.westSector >= 0;
}

// -1 when the line passes west of (x4, y4), 0 through it, 1 east of it.
int ExactPlace(const RowCrossing& c, std::int64_t x4, std::int64_t y4) {
    const LineSpan& span = *c.span;
    const std::int64_t dx = span.bx4 - span.ax4, dy = span.by4 - span.ay4;
    // Where the line meets the row, relative to the point, times dy.
    const std::int64_t offset = (y4 - span.ay4) * dx - (x4 - span.ax4) * dy;
    if (offset == 0) return 0;
    // Dividing by dy would flip the sign when dy is negative, hence the comparison of signs. For a
    // span from (0, 0) to (8, 16) and the point (3, 8), the offset is 8 * 8 - 3 * 16 = 16; dy is
    // positive too, so the line passes east, at x = 4. dy cannot be 0 here, since level lines
    // become touches and not crossings.
    return (offset > 0) == (dy > 0) ? 1 : -1;
}

int Place(const RowCrossing& c, std::int64_t x4, std::int64_t y4) {
    const double gap = c.x - static_cast<double>(x4);
    if (std::fabs(gap) > kExactBand) return gap > 0 ? 1 : -1;
    return ExactPlace(c, x4, y4);
}

struct RayHit {
    std::int32_t sector = -1;  // the sector facing the point; -1 for the void or no line
    // Self-referencing sectors whose lines the ray crossed an odd number of
    // times: the point lies inside their lines.
    std::vector<std::int32_t> enclosingSelfReferences;
    std::vector<std::int32_t> passedSelfReferences;  // every one the ray crossed
    bool tied = false;                               // an overlapping line facing another sector
};

// Keeps a sector listed while it has been met an odd number of times: a second meeting removes it,
// as the ray has then both entered and left its lines.
void Toggle(std::vector<std::int32_t>& sectors, std::int32_t sector) {
    const auto found = std::find(sectors.begin(), sectors.end(), sector);
    if (found == sectors.end()) {
        sectors.push_back(sector);
    } else {
        sectors.erase(found);
    }
}

// Walks from crossing `first` by `direction` (+1 east, -1 west), past
// self-referencing lines, to the first line that bounds a sector.
RayHit Cast(const LevelRow& row, std::ptrdiff_t first, int direction) {
    RayHit hit;
    const auto count = static_cast<std::ptrdiff_t>(row.crossings.size());
    for (std::ptrdiff_t k = first; k >= 0 && k < count; k += direction) {
        const RowCrossing& c = row.crossings[static_cast<std::size_t>(k)];
        if (IsSelfReferencing(c)) {
            Toggle(hit.enclosingSelfReferences, c.westSector);
            hit.passedSelfReferences.push_back(c.westSector);
            continue;
        }
        // The side facing the point is the one the ray reaches first: the west side going east,
        // the east side going west.
        hit.sector = direction > 0 ? c.westSector : c.eastSector;
        const std::ptrdiff_t next = k + direction;
        if (next >= 0 && next < count) {
            const RowCrossing& n = row.crossings[static_cast<std::size_t>(next)];
            const std::int32_t nextFacing = direction > 0 ? n.westSector : n.eastSector;
            // Equal position and slope mean that the two lines overlap on this row, so neither can
            // be called the nearer; it matters only if they face different sectors.
            if (n.x == c.x && n.slope == c.slope && nextFacing != hit.sector) hit.tied = true;
        }
        return hit;
    }
    return hit;
}

}  // namespace

std::vector<LineSpan> LineSpans(const InspectedLevel& level, std::int64_t fractions) {
    std::vector<LineSpan> spans;
    spans.reserve(level.linedefs.size());
    for (const LinedefRecord& line : level.linedefs) {
        const VertexRecord& a = level.vertexes[static_cast<std::size_t>(line.startVertex)];
        const VertexRecord& b = level.vertexes[static_cast<std::size_t>(line.endVertex)];
        const std::int32_t right = SideSector(level, line.rightSidedef);
        const std::int32_t left = SideSector(level, line.leftSidedef);
        // A line going north has its right side to the east.
        const bool north = b.y > a.y;
        spans.push_back({fractions * a.x, fractions * a.y, fractions * b.x, fractions * b.y,
                         fractions * std::min(a.y, b.y), fractions * std::max(a.y, b.y),
                         north ? left : right, north ? right : left});
    }
    // CrossingsOfRow relies on this order to stop early.
    std::sort(spans.begin(), spans.end(),
              [](const LineSpan& p, const LineSpan& q) { return p.lowY4 < q.lowY4; });
    return spans;
}

LevelRow CrossingsOfRow(const std::vector<LineSpan>& spans, std::int64_t y4) {
    LevelRow row{y4, {}, {}};
    for (const LineSpan& span : spans) {
        if (span.lowY4 > y4) break;
        if (span.highY4 < y4) continue;
        if (span.lowY4 == span.highY4) {
            row.touches.push_back({std::min(span.ax4, span.bx4), std::max(span.ax4, span.bx4)});
            continue;
        }
        // A line ending on the row from below is a touch, while one starting there and going up is
        // a crossing. A wall made of two lines that meet on the row, one below and one above, is
        // thus crossed once and not twice.
        if (span.highY4 == y4) {
            const std::int64_t topX4 = span.ay4 > span.by4 ? span.ax4 : span.bx4;
            row.touches.push_back({topX4, topX4});
            continue;
        }
        const double slope =
            static_cast<double>(span.bx4 - span.ax4) / static_cast<double>(span.by4 - span.ay4);
        const double x = static_cast<double>(span.ax4) + static_cast<double>(y4 - span.ay4) * slope;
        row.crossings.push_back({x, slope, &span, span.westSector, span.eastSector});
    }
    std::sort(row.crossings.begin(), row.crossings.end(),
              [](const RowCrossing& p, const RowCrossing& q) {
                  // Among crossings at one x, the smaller slope lies further west just above the
                  // row, which is where the crossings are meant to be ordered.
                  return p.x != q.x ? p.x < q.x : p.slope < q.slope;
              });
    return row;
}

Enclosing EnclosingSector(const LevelRow& row, std::int64_t x4) {
    // Touches come first because the crossings leave them out, so the rays could not notice that
    // the point lies on such a line.
    for (const RowTouch& touch : row.touches) {
        if (touch.fromX4 <= x4 && x4 <= touch.toX4) return {Enclosure::kOnLine, -1};
    }
    // The first crossing that is not west of the point.
    const auto firstNotWest = std::partition_point(
        row.crossings.begin(), row.crossings.end(),
        [&](const RowCrossing& c) { return c.x < static_cast<double>(x4) - kExactBand; });
    // The search leaves out only crossings clearly west of the point; those within the band are
    // settled one by one by the exact test.
    auto east = firstNotWest;
    while (east != row.crossings.end() && Place(*east, x4, row.y4) < 0) ++east;
    if (east != row.crossings.end() && Place(*east, x4, row.y4) == 0)
        return {Enclosure::kOnLine, -1};
    // Both rays start from this one split, so no crossing is seen by both. An index of 0 starts
    // the west ray at -1, where it meets nothing and reports the void.
    const std::ptrdiff_t eastIndex = east - row.crossings.begin();
    const RayHit eastHit = Cast(row, eastIndex, 1);
    const RayHit westHit = Cast(row, eastIndex - 1, -1);
    if (eastHit.tied || westHit.tied || eastHit.sector != westHit.sector)
        return {Enclosure::kBroken, -1};
    // A self-referencing line of the very sector that the rays found casts no doubt on the answer,
    // so only other sectors count.
    const auto another = [](const std::vector<std::int32_t>& sectors, std::int32_t sector) {
        return std::any_of(sectors.begin(), sectors.end(),
                           [&](std::int32_t other) { return other != sector; });
    };
    if (another(eastHit.enclosingSelfReferences, eastHit.sector) ||
        another(westHit.enclosingSelfReferences, westHit.sector))
        return {Enclosure::kSelfReferencing, -1};
    // Tested before the passed lines, so a point in the void stays kOutside even when a ray went
    // through a self-referencing sector on its way.
    if (eastHit.sector < 0) return {Enclosure::kOutside, -1};
    if (another(eastHit.passedSelfReferences, eastHit.sector) ||
        another(westHit.passedSelfReferences, westHit.sector))
        return {Enclosure::kPastSelfReference, -1};
    return {Enclosure::kSector, eastHit.sector};
}

std::int32_t SectorBesideLinesThrough(const InspectedLevel& level, std::int32_t x, std::int32_t y) {
    std::int32_t found = -1;
    for (const LinedefRecord& line : level.linedefs) {
        const VertexRecord& a = level.vertexes[static_cast<std::size_t>(line.startVertex)];
        const VertexRecord& b = level.vertexes[static_cast<std::size_t>(line.endVertex)];
        const std::int64_t across = static_cast<std::int64_t>(b.x - a.x) * (y - a.y) -
                                    static_cast<std::int64_t>(b.y - a.y) * (x - a.x);
        // A zero cross product puts the point on the endless line; the bounds then confine it to
        // the stretch between the two ends.
        if (across != 0 || x < std::min(a.x, b.x) || x > std::max(a.x, b.x) ||
            y < std::min(a.y, b.y) || y > std::max(a.y, b.y))
            continue;
        for (const std::int32_t side : {line.rightSidedef, line.leftSidedef}) {
            const std::int32_t sector = SideSector(level, side);
            if (sector < 0) continue;
            // The first sector found must be matched by all later ones: a one-sided wall of sector
            // 3 gives 3, but a further line through the point between 3 and 4 gives -1.
            if (found >= 0 && sector != found) return -1;
            found = sector;
        }
    }
    return found;
}
