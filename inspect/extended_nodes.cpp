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
// The classic records number their segs, subsectors, nodes and vertices
// with 16-bit fields, and a child with 15 bits.
constexpr std::uint32_t kMostClassicRecords = 0x7FFF;
constexpr std::uint32_t kSubsectorChildBit = 0x80000000u;
constexpr std::size_t kSegSize = 11;
constexpr std::size_t kNodeSize = 32;

struct TreeUnreadable {
    std::string reason;
};

// Reads the little-endian fields of the decoded tree, checking each against
// its end.
struct TreeReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    const std::uint8_t* Take(std::size_t count, const char* what) {
        if (count > size - at)
            throw TreeUnreadable{"the tree ends inside its " + std::string(what)};
        const std::uint8_t* bytes = data + at;
        at += count;
        return bytes;
    }
    std::uint32_t Uint32(const char* what) {
        return static_cast<std::uint32_t>(GetInt32(Take(4, what)));
    }
    // A count of records of `recordSize` bytes, each of which must be there.
    std::uint32_t Count(std::size_t recordSize, const char* what) {
        const std::uint32_t count = Uint32(what);
        if (count > kMostClassicRecords)
            throw TreeUnreadable{"it has " + std::to_string(count) + " " + what +
                                 ", more than the classic records can number"};
        if (static_cast<std::size_t>(count) * recordSize > size - at)
            throw TreeUnreadable{"the tree ends inside its " + std::string(what)};
        return count;
    }
};

#ifdef KORVANE_HAVE_ZLIB
std::vector<std::uint8_t> Inflate(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out(std::max<std::size_t>(size * 4, 4096));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw TreeUnreadable{"zlib cannot be started"};
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    while (result == Z_OK) {
        if (stream.total_out == out.size()) {
            if (out.size() >= kLargestInflatedTree) {
                inflateEnd(&stream);
                throw TreeUnreadable{"it inflates to more than 64 MiB"};
            }
            out.resize(out.size() * 2);
        }
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        result = inflate(&stream, Z_NO_FLUSH);
    }
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END) throw TreeUnreadable{"its compressed data is damaged"};
    return out;
}
#else
std::vector<std::uint8_t> Inflate(const std::uint8_t*, std::size_t) {
    throw TreeUnreadable{"this korvane-inspect was built without zlib"};
}
#endif

std::int16_t WholeUnits(std::int32_t fixed) {
    return static_cast<std::int16_t>(std::lround(fixed / 65536.0));
}

// The angle and offset the classic records carry, from the seg's vertices
// and its linedef: what a classic build would have stored.
void CompleteSeg(SegRecord& seg, const InspectedLevel& level) {
    const auto vertex = [&](std::int32_t index) -> const VertexRecord* {
        return index >= 0 && static_cast<std::size_t>(index) < level.vertexes.size()
                   ? &level.vertexes[static_cast<std::size_t>(index)]
                   : nullptr;
    };
    const VertexRecord* start = vertex(seg.startVertex);
    const VertexRecord* end = vertex(seg.endVertex);
    if (start == nullptr || end == nullptr || seg.linedef < 0 ||
        static_cast<std::size_t>(seg.linedef) >= level.linedefs.size())
        return;
    const double angle = std::atan2(end->y - start->y, end->x - start->x);
    seg.angle = static_cast<std::int16_t>(
        static_cast<std::int32_t>(std::lround(angle * 32768.0 / std::numbers::pi)));
    const LinedefRecord& line = level.linedefs[static_cast<std::size_t>(seg.linedef)];
    const VertexRecord* from = vertex(seg.side == 0 ? line.startVertex : line.endVertex);
    if (from != nullptr)
        seg.offset = static_cast<std::int16_t>(
            std::lround(std::hypot(start->x - from->x, start->y - from->y)));
}

// The formats' child references are the tree's own.
std::int32_t Child(std::uint32_t child) { return static_cast<std::int32_t>(child); }

void ReadTree(TreeReader& tree, InspectedLevel& level) {
    const std::uint32_t original = tree.Uint32("vertices");
    if (original > level.vertexes.size())
        throw TreeUnreadable{"it uses " + std::to_string(original) +
                             " vertices of VERTEXES, which holds " +
                             std::to_string(level.vertexes.size())};
    // New vertices are numbered after the original ones; they are appended
    // after the whole VERTEXES lump.
    const std::uint32_t added = tree.Count(8, "vertices");
    const std::size_t firstAdded = level.vertexes.size();
    if (firstAdded + added > kMostClassicRecords)
        throw TreeUnreadable{"it has more vertices than the classic records can number"};
    for (std::uint32_t i = 0; i < added; ++i) {
        const std::uint8_t* point = tree.Take(8, "vertices");
        level.vertexes.push_back({WholeUnits(GetInt32(point)), WholeUnits(GetInt32(point + 4))});
    }
    const auto vertexIndex = [&](std::uint32_t index) {
        const std::size_t mapped = index < original ? index : firstAdded + (index - original);
        return static_cast<std::int32_t>(mapped);
    };
    const std::uint32_t subsectors = tree.Count(4, "subsectors");
    std::uint32_t firstSeg = 0;
    for (std::uint32_t i = 0; i < subsectors; ++i) {
        const std::uint32_t segCount = tree.Uint32("subsectors");
        if (segCount > kMostClassicRecords || firstSeg + segCount > kMostClassicRecords)
            throw TreeUnreadable{
                "its subsectors hold more segs than the classic records can number"};
        level.subsectors.push_back(
            {static_cast<std::int32_t>(segCount), static_cast<std::int32_t>(firstSeg)});
        firstSeg += segCount;
    }
    const std::uint32_t segs = tree.Count(kSegSize, "segs");
    for (std::uint32_t i = 0; i < segs; ++i) {
        const std::uint8_t* bytes = tree.Take(kSegSize, "segs");
        SegRecord seg{};
        seg.startVertex = vertexIndex(static_cast<std::uint32_t>(GetInt32(bytes)));
        seg.endVertex = vertexIndex(static_cast<std::uint32_t>(GetInt32(bytes + 4)));
        seg.linedef = GetInt16(bytes + 8);
        seg.side = bytes[10];
        CompleteSeg(seg, level);
        level.segs.push_back(seg);
    }
    const std::uint32_t nodes = tree.Count(kNodeSize, "nodes");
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

}  // namespace

std::string ExtendedTreeSignature(const std::uint8_t* data, std::int32_t size) {
    if (size < static_cast<std::int32_t>(kSignatureSize)) return "";
    const std::string signature(reinterpret_cast<const char*>(data), kSignatureSize);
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
    const InspectedLevel classic = level;
    try {
        const std::uint8_t* body = data + kSignatureSize;
        const std::size_t bodySize = static_cast<std::size_t>(size) - kSignatureSize;
        std::vector<std::uint8_t> inflated;
        if (signature == "ZNOD") inflated = Inflate(body, bodySize);
        TreeReader tree = signature == "ZNOD" ? TreeReader{inflated.data(), inflated.size()}
                                              : TreeReader{body, bodySize};
        ReadTree(tree, level);
        level.treeFormat = signature;
        level.hasTree = !level.segs.empty() && !level.subsectors.empty();
    } catch (const TreeUnreadable& unreadable) {
        level = classic;
        level.unreadTree =
            "the " + signature + " tree in NODES cannot be read: " + unreadable.reason;
    }
}
