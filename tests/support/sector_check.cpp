/*
 * Judges a built WAD by asking, for a point, which sector its linedefs put it in and which sector
 * its node tree leads to, and comparing the two. ReadBuiltLevel decodes the lumps into a
 * BuiltLevel, which the other functions only read. CheckPoint gets the first answer from exact
 * integer geometry and the second from a walk down the nodes, then names a cause when they differ.
 * CheckThings runs it on the position of each thing and tallies the results, while the remaining
 * counters examine subsectors, nodes and segs without any point.
 */
#include "tests/support/sector_check.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/record_codec.h"
#include "core/record_fields.h"
#include "inspect/engine_walk.h"
#include "tests/support/test_support.h"

namespace sector_check {

namespace {

// Comparing two hits multiplies a numerator by a denominator that can each come near 2^32, so the
// product can pass the signed 64-bit range. `__extension__` keeps pedantic builds from warning
// about the non-standard type.
__extension__ using Wide = __int128;

// In a sidedef record two 16-bit offsets and three 8-byte texture names, 28 bytes in all, come
// before the sector number.
constexpr int kSidedefSectorOffset = 28;

// Returns a reference into `lumps`, which must outlive it. The first lump of the name wins, so in
// a WAD of several levels this finds the earliest one.
const test_support::LumpView& Lump(const std::vector<test_support::LumpView>& lumps,
                                   const std::string& name) {
    const auto at =
        std::find_if(lumps.begin(), lumps.end(),
                     [&](const test_support::LumpView& lump) { return lump.name == name; });
    if (at == lumps.end()) throw std::runtime_error("no " + name + " lump");
    return *at;
}

// Every record of a lump, each read by `read` from its own bytes.
template <typename Record, typename Read>
std::vector<Record> Records(const test_support::LumpView& lump, int size, Read read) {
    std::vector<Record> records;
    // The step is `size` however many bytes `read` consumes, so a reader may decode just part of a
    // record. A partial record at the end is dropped: 25 bytes at size 10 give two records.
    for (std::size_t at = 0; at + static_cast<std::size_t>(size) <= lump.data.size();
         at += static_cast<std::size_t>(size)) {
        FieldReader reader{lump.data.data() + at};
        records.push_back(read(reader));
    }
    return records;
}

template <typename Record, typename Fields>
std::vector<Record> FieldRecords(const test_support::LumpView& lump, int size,
                                 const Fields& fields) {
    return Records<Record>(lump, size,
                           [&](FieldReader& reader) { return ReadFields<Record>(reader, fields); });
}

// A node's fourteen 16-bit fields in their on-disk order: the line, the
// right box, the left box, the two children.
// The sector a seg faces, or -1 when its sidedef is missing.
std::int32_t SegSector(const BuiltLevel& level, const SegRecord& seg) {
    // A linedef number out of range throws, whereas a missing sidedef is an answer of its own, -1.
    const LinedefRecord& line = level.linedefs.at(static_cast<std::size_t>(seg.linedef));
    const std::int32_t sidedef = seg.side == 0 ? line.rightSidedef : line.leftSidedef;
    if (sidedef < 0 || static_cast<std::size_t>(sidedef) >= level.sidedefSectors.size()) return -1;
    return level.sidedefSectors[static_cast<std::size_t>(sidedef)];
}

// Compares with the first seg because CheckPoint takes a subsector's sector from that seg. A seg
// without a sidedef counts as facing another sector than one with a sector.
bool SubsectorIsMixed(const BuiltLevel& level, const SubsectorRecord& subsector) {
    const std::int32_t first =
        SegSector(level, level.segs.at(static_cast<std::size_t>(subsector.firstSeg)));
    for (std::int32_t i = 1; i < subsector.numSegs; ++i) {
        const SegRecord& seg = level.segs.at(static_cast<std::size_t>(subsector.firstSeg + i));
        if (SegSector(level, seg) != first) return true;
    }
    return false;
}

// The ray from the point runs along (65537, 1): no vertex within 65535
// units on x can lie on it, so it never passes through a line's end and
// the nearest line it meets tells the sector, by the side of it the point
// lies on. None when the point lies on a line or outside every sector.
std::optional<std::int32_t> LineSector(const BuiltLevel& level, std::int64_t px, std::int64_t py) {
    constexpr std::int64_t kRayX = 65537;
    constexpr std::int64_t kRayY = 1;
    std::optional<std::int32_t> found;
    Wide bestT = 0, bestDenominator = 1;
    bool tie = false;
    for (const LinedefRecord& line : level.linedefs) {
        const VertexRecord& a = level.vertexes.at(static_cast<std::size_t>(line.startVertex));
        const VertexRecord& b = level.vertexes.at(static_cast<std::size_t>(line.endVertex));
        const std::int64_t ex = b.x - a.x, ey = b.y - a.y;
        const std::int64_t ax = a.x - px, ay = a.y - py;
        // The ray meets the line at t / denominator of the ray vector and at s / denominator of
        // the way from a to b. From (32, 32), the line (64, 64) to (64, 0) gives -4194368, t -2048
        // and s -2097152; after the sign flip below, s is half the denominator, a hit at mid-line,
        // 32 units away.
        std::int64_t denominator = kRayX * ey - kRayY * ex;
        if (denominator == 0) continue;
        std::int64_t t = ax * ey - ay * ex;
        std::int64_t s = ax * kRayY - ay * kRayX;
        // A positive denominator lets the range tests and the comparison of fractions work without
        // dividing.
        if (denominator < 0) {
            denominator = -denominator;
            t = -t;
            s = -s;
        }
        if (t < 0 || s < 0 || s > denominator) continue;
        // The range test on s has passed, so the point is on the line itself and not merely on its
        // extension.
        if (t == 0) return std::nullopt;
        // Has the sign of t / denominator minus bestT / bestDenominator, so a positive value means
        // farther. For 1/4 against a best of 1/2 it is 1 * 2 - 1 * 4 = -2, and the new line
        // replaces the best.
        const Wide nearer = static_cast<Wide>(t) * bestDenominator - bestT * denominator;
        if (found && nearer > 0) continue;
        // Two lines met at the same distance may disagree on the sector, so a tie gives no answer
        // unless a nearer line turns up later and clears it.
        tie = found && nearer == 0;
        bestT = t;
        bestDenominator = denominator;
        // The point lies on the left of the line when (b - a) x (p - a) > 0.
        const bool onLeft = ex * -ay - ey * -ax > 0;
        const std::int32_t sidedef = onLeft ? line.leftSidedef : line.rightSidedef;
        found = sidedef < 0 || static_cast<std::size_t>(sidedef) >= level.sidedefSectors.size()
                    ? -1
                    : level.sidedefSectors[static_cast<std::size_t>(sidedef)];
    }
    // A nearest line with no sidedef on the point's side means the point is outside, even if a
    // farther line has a sector.
    if (!found || tie || *found < 0) return std::nullopt;
    return found;
}

}  // namespace

BuiltLevel ReadBuiltLevel(const std::vector<std::uint8_t>& wad) {
    const std::vector<test_support::LumpView> lumps = test_support::ReadLumps(wad);
    BuiltLevel level;
    level.things = FieldRecords<ThingRecord>(Lump(lumps, "THINGS"), kThingSize, kThingFields);
    level.linedefs =
        FieldRecords<LinedefRecord>(Lump(lumps, "LINEDEFS"), kLinedefSize, kLinedefFields);
    // Only the sector number of each sidedef is kept, at the sidedef's own index, so SegSector and
    // LineSector can look it up directly.
    level.sidedefSectors =
        Records<std::int16_t>(Lump(lumps, "SIDEDEFS"), kSidedefSize, [](FieldReader& reader) {
            reader.bytes += kSidedefSectorOffset;
            return reader.Int16();
        });
    level.vertexes =
        FieldRecords<VertexRecord>(Lump(lumps, "VERTEXES"), kVertexSize, kVertexFields);
    level.segs = FieldRecords<SegRecord>(Lump(lumps, "SEGS"), kSegSize, kSegFields);
    level.subsectors =
        FieldRecords<SubsectorRecord>(Lump(lumps, "SSECTORS"), kSubsectorSize, kSubsectorFields);
    level.nodes = FieldRecords<NodeRecord>(Lump(lumps, "NODES"), kNodeSize, kNodeFields);
    // The floor height is the first field of a sector record, so one read from its start is
    // enough.
    level.floorHeights = Records<std::int16_t>(Lump(lumps, "SECTORS"), kSectorSize,
                                               [](FieldReader& reader) { return reader.Int16(); });
    return level;
}

int EngineSide(const NodeRecord& node, std::int32_t x, std::int32_t y) {
    return EnginePointOnSide(ToFixed(x), ToFixed(y), node);
}

PointCheck CheckPoint(const BuiltLevel& level, std::int32_t x, std::int32_t y) {
    const std::optional<std::int32_t> lineSector = LineSector(level, x, y);
    if (!lineSector) return {false, -1, -1, Cause::kNone};
    bool passedZeroLength = false;
    // The root is the last node. A level without nodes has a single subsector, number 0.
    std::int32_t child =
        level.nodes.empty() ? SubsectorChild(0) : static_cast<std::int32_t>(level.nodes.size() - 1);
    for (std::size_t steps = 0; !IsSubsectorChild(child); ++steps) {
        // A path without a loop visits each node at most once, so with 3 nodes a fourth visit
        // proves a loop.
        if (steps >= level.nodes.size()) throw std::runtime_error("the node tree has a loop");
        const NodeRecord& node = level.nodes.at(static_cast<std::size_t>(child));
        passedZeroLength = passedZeroLength || (node.dx == 0 && node.dy == 0);
        child = EngineSide(node, x, y) == 0 ? node.rightChild : node.leftChild;
    }
    const SubsectorRecord& subsector =
        level.subsectors.at(static_cast<std::size_t>(SubsectorOfChild(child)));
    const std::int32_t treeSector =
        SegSector(level, level.segs.at(static_cast<std::size_t>(subsector.firstSeg)));
    Cause cause = Cause::kNone;
    if (treeSector != *lineSector) {
        // The order decides when several causes apply: a zero-length partition on the path hides a
        // mixed subsector, and an uncut crossing is what remains when neither is found.
        cause = passedZeroLength                     ? Cause::kZeroLengthPartition
                : SubsectorIsMixed(level, subsector) ? Cause::kMixedSubsector
                                                     : Cause::kUncutCrossing;
    }
    return {true, *lineSector, treeSector, cause};
}

std::int32_t MixedSubsectorCount(const BuiltLevel& level) {
    return static_cast<std::int32_t>(
        std::count_if(level.subsectors.begin(), level.subsectors.end(),
                      [&](const SubsectorRecord& s) { return SubsectorIsMixed(level, s); }));
}

// Counts such nodes anywhere in the tree, whether or not a checked point passes them.
std::int32_t ZeroLengthNodeCount(const BuiltLevel& level) {
    return static_cast<std::int32_t>(
        std::count_if(level.nodes.begin(), level.nodes.end(),
                      [](const NodeRecord& node) { return node.dx == 0 && node.dy == 0; }));
}

std::int32_t SegsOffTheirLinedef(const BuiltLevel& level) {
    const auto vertex = [&](std::int32_t index) {
        return level.vertexes.at(static_cast<std::size_t>(index));
    };
    return static_cast<std::int32_t>(
        std::count_if(level.segs.begin(), level.segs.end(), [&](const SegRecord& seg) {
            const LinedefRecord& line = level.linedefs.at(static_cast<std::size_t>(seg.linedef));
            const VertexRecord a = vertex(line.startVertex), b = vertex(line.endVertex);
            const auto within = [&](const VertexRecord& p) {
                // Tests the linedef's bounding box, not the line, since rounding a cut to whole
                // units can move its vertex off the line but not out of the box. On a line from
                // (0, 0) to (256, 4), a vertex at (100, 2) passes and one at (100, 5) does not.
                return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
                       std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
            };
            return !within(vertex(seg.startVertex)) || !within(vertex(seg.endVertex));
        }));
}

ThingTally CheckThings(const BuiltLevel& level) {
    ThingTally tally;
    for (const ThingRecord& thing : level.things) {
        const PointCheck check = CheckPoint(level, thing.x, thing.y);
        // Points the linedefs cannot place are left out of `checked` too, so they don't dilute the
        // share of wrong ones.
        if (!check.known) continue;
        ++tally.checked;
        if (check.cause == Cause::kNone) continue;
        ++tally.wrong;
        // Indexed by the numeric value of the cause, so `byCause` needs a slot for each Cause that
        // CheckPoint can return.
        ++tally.byCause[static_cast<int>(check.cause)];
        const auto floorOf = [&](std::int32_t sector) {
            return level.floorHeights.at(static_cast<std::size_t>(sector));
        };
        // A wrong sector with the same floor height counts in `wrong` but not here.
        if (floorOf(check.lineSector) != floorOf(check.treeSector)) ++tally.wrongFloor;
    }
    return tally;
}

}  // namespace sector_check
