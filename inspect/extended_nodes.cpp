/*
 * Decodes the node tree in a NODES lump into the level's own records. DecodeExtendedTree picks the
 * body after the signature, inflates it for ZNOD, and hands it to ReadTree, which takes vertices,
 * subsectors, segs and nodes in turn from one TreeReader whose position they share. The helpers
 * write straight into the level and throw TreeUnreadable at the first thing that does not fit.
 * DecodeExtendedTree catches that, puts back the copy it took beforehand and records the reason.
 */
#include "inspect/extended_nodes.h"

#ifdef KORVANE_HAVE_ZLIB
#include <zlib.h>
#endif

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/little_endian.h"

namespace {

constexpr std::size_t kSignatureSize = 4;
// More than any level's tree inflates to; a larger one is not read.
constexpr std::size_t kLargestInflatedTree = 64u << 20;
constexpr std::size_t kVertexSize = 8;
constexpr std::size_t kSubsectorSize = 4;
// Two 32-bit vertex indices, a 16-bit linedef and one byte for the side, without padding.
constexpr std::size_t kSegSize = 11;
// Four 16-bit partition values, two boxes of four 16-bit values, and two 32-bit children: 8 + 16 +
// 8.
constexpr std::size_t kNodeSize = 32;

// The reason is worded to follow "cannot be read: " in the message DecodeExtendedTree builds.
struct TreeUnreadable {
    std::string reason;
};

// Reads the little-endian fields of the decoded tree, checking each against
// its end, so that no count a damaged tree gives can make it read past the
// end or reserve more than the tree's bytes can hold.
struct TreeReader {
    // Borrowed, not owned: the bytes must outlive the reader.
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    // Cannot wrap below zero, since Take compares with it before moving `at`.
    std::size_t Left() const { return size - at; }
    const std::uint8_t* Take(std::size_t count, const char* what) {
        if (count > Left()) throw TreeUnreadable{"the tree ends inside its " + std::string(what)};
        const std::uint8_t* bytes = data + at;
        at += count;
        return bytes;
    }
    std::uint32_t Uint32(const char* what) {
        return static_cast<std::uint32_t>(GetInt32(Take(4, what)));
    }
    // A count of records of `recordSize` bytes, each of which must be there.
    std::uint32_t Count(std::size_t recordSize, const char* what) {
        // The product is taken in 64 bits, so a huge count cannot wrap round to a small one. With
        // 100 bytes left, 9 segs of 11 bytes pass and 10 are refused.
        const std::uint32_t count = Uint32(what);
        if (static_cast<std::uint64_t>(count) * recordSize > Left())
            throw TreeUnreadable{"it has " + std::to_string(count) + " " + what +
                                 ", more than the rest of the tree holds"};
        return count;
    }
};

#ifdef KORVANE_HAVE_ZLIB
// The inflated size is not known beforehand, so the output starts at four times the input, at
// least 4096 bytes, and doubles whenever zlib has filled it.
std::vector<std::uint8_t> Inflate(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out(std::max<std::size_t>(size * 4, 4096));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw TreeUnreadable{"zlib cannot be started"};
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    // Z_OK means there may be more to come. Input that stops short makes zlib report that it can
    // get no further, which ends the loop with something other than Z_STREAM_END and so counts as
    // damage.
    while (result == Z_OK) {
        if (stream.total_out == out.size()) {
            if (out.size() >= kLargestInflatedTree) {
                // z_stream has no destructor, so its state is released by hand before the throw.
                inflateEnd(&stream);
                throw TreeUnreadable{"it inflates to more than 64 MiB"};
            }
            out.resize(out.size() * 2);
        }
        // Set anew on each pass, because the resize may have moved the buffer.
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        result = inflate(&stream, Z_NO_FLUSH);
    }
    // Drops the unused tail, which TreeReader would otherwise count as bytes of the tree.
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END) throw TreeUnreadable{"its compressed data is damaged"};
    return out;
}
#else
// Without zlib a ZNOD tree ends up as an unread tree with this reason, while XNOD trees are still
// decoded.
std::vector<std::uint8_t> Inflate(const std::uint8_t*, std::size_t) {
    throw TreeUnreadable{"this korvane-inspect was built without zlib"};
}
#endif

std::int16_t WholeUnits(std::int32_t fixed) {
    return static_cast<std::int16_t>(std::lround(static_cast<double>(fixed) / kFixedUnit));
}

// The angle and offset the classic records carry, from the seg's vertices
// and its linedef, exact: what a build that keeps fractions would store.
void CompleteSeg(SegRecord& seg, const InspectedLevel& level) {
    const auto exists = [&](std::int32_t index) {
        return index >= 0 && static_cast<std::size_t>(index) < level.vertexes.size();
    };
    // A seg with a broken reference keeps its zero angle and offset; it is still stored, so that
    // the tree's check can find it.
    if (!exists(seg.startVertex) || !exists(seg.endVertex) || seg.linedef < 0 ||
        static_cast<std::size_t>(seg.linedef) >= level.linedefs.size())
        return;
    const PlanePoint start = PointOf(level, seg.startVertex);
    const PlanePoint end = PointOf(level, seg.endVertex);
    // Half a turn is 32768: east gives 0, north 16384, south -16384. West gives 32768, which 16
    // bits hold as -32768.
    const double angle = std::atan2(end.y - start.y, end.x - start.x);
    seg.angle = static_cast<std::int16_t>(
        static_cast<std::int32_t>(std::lround(angle * 32768.0 / std::numbers::pi)));
    const LinedefRecord& line = level.linedefs[static_cast<std::size_t>(seg.linedef)];
    // The offset is measured from the end where the seg's side of the line begins. On a line from
    // (0, 0) to (128, 0), a seg of side 1 starting at (96, 0) has offset 32.
    const std::int32_t from = seg.side == 0 ? line.startVertex : line.endVertex;
    if (!exists(from)) return;
    const PlanePoint lineStart = PointOf(level, from);
    seg.offset = static_cast<std::int16_t>(
        std::lround(std::hypot(start.x - lineStart.x, start.y - lineStart.y)));
}

// The formats' child references are the tree's own.
std::int32_t Child(std::uint32_t child) { return static_cast<std::int32_t>(child); }

// A vertex index of the tree, held at full width: those past the int32
// range stay out of range, for the tree's check to name.
std::int32_t VertexIndex(std::uint64_t mapped) {
    return mapped > static_cast<std::uint64_t>(INT32_MAX) ? -1 : static_cast<std::int32_t>(mapped);
}

// The original vertices are the first `original` of VERTEXES; the new ones
// are numbered after them and appended after the whole lump, every vertex
// with its exact place.
void ReadVertices(TreeReader& tree, InspectedLevel& level, std::uint32_t& original,
                  std::size_t& firstAdded) {
    original = tree.Uint32("vertices");
    if (original > level.vertexes.size())
        throw TreeUnreadable{"it uses " + std::to_string(original) +
                             " vertices of VERTEXES, which holds " +
                             std::to_string(level.vertexes.size())};
    const std::uint32_t added = tree.Count(kVertexSize, "vertices");
    // Taken before anything is appended, and from the whole lump rather than `original`, which may
    // be smaller.
    firstAdded = level.vertexes.size();
    level.fixedVertexes.reserve(firstAdded + added);
    // The lump's vertices go in first, so that, with the list empty at the start, an index means
    // the same vertex in both lists.
    for (const VertexRecord& v : level.vertexes) level.fixedVertexes.push_back(FixedOf(v));
    level.vertexes.reserve(firstAdded + added);
    for (std::uint32_t i = 0; i < added; ++i) {
        const std::uint8_t* point = tree.Take(kVertexSize, "vertices");
        const FixedVertex fixed{GetInt32(point), GetInt32(point + 4)};
        level.fixedVertexes.push_back(fixed);
        level.vertexes.push_back({WholeUnits(fixed.x), WholeUnits(fixed.y)});
    }
}

// Each subsector's seg count; together they may hold no more segs than the
// rest of the tree has room for.
void ReadSubsectors(TreeReader& tree, InspectedLevel& level) {
    const std::uint32_t subsectors = tree.Count(kSubsectorSize, "subsectors");
    level.subsectors.reserve(subsectors);
    // The seg counts themselves are still unread, so their bytes are taken off first; Count has
    // shown that they fit. With 100 bytes left and 3 subsectors, (100 - 12) / 11 leaves room for 8
    // segs.
    const std::uint64_t roomForSegs =
        (tree.Left() - std::uint64_t{subsectors} * kSubsectorSize) / kSegSize;
    std::uint64_t firstSeg = 0;
    for (std::uint32_t i = 0; i < subsectors; ++i) {
        const std::uint32_t segCount = tree.Uint32("subsectors");
        if (firstSeg + segCount > roomForSegs)
            throw TreeUnreadable{"its subsectors hold more segs than the rest of the tree holds"};
        level.subsectors.push_back(
            {static_cast<std::int32_t>(segCount), static_cast<std::int32_t>(firstSeg)});
        // The tree stores counts alone, so each first seg is the sum of the counts before it:
        // counts 3, 4, 2 start at 0, 3, 7.
        firstSeg += segCount;
    }
}

void ReadSegs(TreeReader& tree, std::uint32_t original, std::size_t firstAdded,
              InspectedLevel& level) {
    // Moves new vertices past the lump's unused ones. With 10 vertices in VERTEXES and 8 of them
    // original, the tree's index 9 becomes 10 + (9 - 8) = 11.
    const auto vertexIndex = [&](std::uint32_t index) {
        return VertexIndex(index < original ? index
                                            : std::uint64_t{firstAdded} + (index - original));
    };
    const std::uint32_t segs = tree.Count(kSegSize, "segs");
    level.segs.reserve(segs);
    for (std::uint32_t i = 0; i < segs; ++i) {
        const std::uint8_t* bytes = tree.Take(kSegSize, "segs");
        SegRecord seg{};
        seg.startVertex = vertexIndex(static_cast<std::uint32_t>(GetInt32(bytes)));
        seg.endVertex = vertexIndex(static_cast<std::uint32_t>(GetInt32(bytes + 4)));
        // Read as unsigned, so that linedef 40000 does not turn into -25536.
        seg.linedef = static_cast<std::uint16_t>(GetInt16(bytes + 8));
        seg.side = bytes[10];
        CompleteSeg(seg, level);
        level.segs.push_back(seg);
    }
}

void ReadNodes(TreeReader& tree, InspectedLevel& level) {
    const std::uint32_t nodes = tree.Count(kNodeSize, "nodes");
    level.nodes.reserve(nodes);
    for (std::uint32_t i = 0; i < nodes; ++i) {
        const std::uint8_t* bytes = tree.Take(kNodeSize, "nodes");
        NodeRecord node{};
        node.x = GetInt16(bytes);
        node.y = GetInt16(bytes + 2);
        node.dx = GetInt16(bytes + 4);
        node.dy = GetInt16(bytes + 6);
        node.rightBox = {GetInt16(bytes + 8), GetInt16(bytes + 10), GetInt16(bytes + 12),
                         GetInt16(bytes + 14)};
        node.leftBox = {GetInt16(bytes + 16), GetInt16(bytes + 18), GetInt16(bytes + 20),
                        GetInt16(bytes + 22)};
        node.rightChild = Child(static_cast<std::uint32_t>(GetInt32(bytes + 24)));
        node.leftChild = Child(static_cast<std::uint32_t>(GetInt32(bytes + 28)));
        level.nodes.push_back(node);
    }
}

// The order is fixed: no section has an offset, each starting where the last ended. ReadSegs also
// needs the two numbers ReadVertices sets, and the finished vertices for the segs' angles and
// offsets.
void ReadTree(TreeReader& tree, InspectedLevel& level) {
    std::uint32_t original = 0;
    std::size_t firstAdded = 0;
    ReadVertices(tree, level, original, firstAdded);
    ReadSubsectors(tree, level);
    ReadSegs(tree, original, firstAdded, level);
    ReadNodes(tree, level);
}

}  // namespace

std::string ExtendedTreeSignature(const std::uint8_t* data, std::int32_t size) {
    // Tested first, so that a short or empty lump is not read at all.
    if (size < static_cast<std::int32_t>(kSignatureSize)) return "";
    const std::string signature(reinterpret_cast<const char*>(data), kSignatureSize);
    // The GL signatures are recognised too, so that DecodeExtendedTree can name the format it
    // turns down.
    for (const char* known : {"XNOD", "ZNOD", "XGLN", "ZGLN", "XGL2", "ZGL2", "XGL3", "ZGL3"}) {
        if (signature == known) return signature;
    }
    return "";
}

void DecodeExtendedTree(const std::uint8_t* data, std::int32_t size, InspectedLevel& level) {
    const std::string signature = ExtendedTreeSignature(data, size);
    if (signature != "XNOD" && signature != "ZNOD") {
        level.unreadTree = "NODES holds a tree in the " + signature +
                           " format (GL nodes), which korvane-inspect does not read";
        return;
    }
    // The readers fill the level in place, so a failure halfway would leave added vertices or part
    // of the segs behind without this copy.
    const InspectedLevel classic = level;
    try {
        const std::uint8_t* body = data + kSignatureSize;
        const std::size_t bodySize = static_cast<std::size_t>(size) - kSignatureSize;
        // Declared out here because the reader only points into it and uses it until ReadTree
        // returns.
        std::vector<std::uint8_t> inflated;
        if (signature == "ZNOD") inflated = Inflate(body, bodySize);
        TreeReader tree = signature == "ZNOD" ? TreeReader{inflated.data(), inflated.size()}
                                              : TreeReader{body, bodySize};
        ReadTree(tree, level);
        level.treeFormat = signature;
        // Nodes are not asked for, as a tree of a single subsector has none.
        level.hasTree = !level.segs.empty() && !level.subsectors.empty();
    } catch (const TreeUnreadable& unreadable) {
        // Restored before the reason is set, since the assignment overwrites `unreadTree` as well.
        level = classic;
        level.unreadTree =
            "the " + signature + " tree in NODES cannot be read: " + unreadable.reason;
    }
}
