/*
 * Writes the node tree of a level in the format the rules name: the classic lumps, or one NODES
 * lump that holds new vertices, subsectors, segs and nodes together. For that single lump
 * EncodeTree puts out the fields in a fixed order into TreeBytes, which passes them on in pieces,
 * either straight to the file or through a Deflater. Subsectors, segs, nodes and child numbers all
 * have to use the same file order, since the records refer to each other by position. The lump
 * sizes are noted in the LevelOutput as the last step.
 */
#include "wad_output/extended_node_lumps.h"

#ifdef KORVANE_HAVE_ZLIB
#include <zlib.h>
#endif

#include <cstddef>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/little_endian.h"
#include "wad_output/file_order.h"
#include "wad_output/node_lumps.h"

namespace {

// Set in a child number that means a subsector, which leaves 31 bits for the index.
constexpr std::uint32_t kSubsectorChildBit = 0x80000000u;
// The tree's bytes gather in pieces of this size on their way out.
constexpr std::size_t kPieceSize = 1 << 16;
// zlib's level 4: on freedoom2's MAP12 its stream is 0.6 % longer than the
// shortest of levels 1 to 9 (level 6; level 9, which zdbsp takes, is no
// shorter) and takes a fifth of level 9's time, 13 ms against 66 ms, where
// the whole tree is built in 20 ms. Level 1 takes 8 ms for 4 % more bytes.
constexpr int kCompressionLevel = 4;

// The tree's little-endian fields, gathered in pieces; each full piece, and
// the last, goes to `deliver`.
class TreeBytes {
  public:
    // The piece is allocated in full at once and used again after each delivery, so `deliver` must
    // be done with the bytes when it returns.
    explicit TreeBytes(std::function<void(const std::uint8_t*, std::size_t)> deliver)
        : deliver_(std::move(deliver)), piece_(kPieceSize) {}

    void Uint32(std::uint32_t value) { PutInt32(At(4), static_cast<std::int32_t>(value)); }
    void Int32(std::int32_t value) { PutInt32(At(4), value); }
    void Int16(std::int16_t value) { PutInt16(At(2), value); }
    void Uint16(std::uint16_t value) { PutInt16(At(2), static_cast<std::int16_t>(value)); }
    void Uint8(std::uint8_t value) { *At(1) = value; }

    // Hands on what is gathered.
    void Flush() {
        // Nothing is delivered when nothing is waiting. No destructor does this, so whoever writes
        // the last field has to call Flush.
        if (used_ > 0) deliver_(piece_.data(), used_);
        total_ += static_cast<std::int64_t>(used_);
        used_ = 0;
    }
    // Counts the bytes before any compression, those still waiting included.
    std::int64_t Total() const { return total_ + static_cast<std::int64_t>(used_); }

  private:
    // Room for `count` bytes more, the piece handed on first if it is full.
    std::uint8_t* At(std::size_t count) {
        // A field is never split between pieces, so a piece may go out a few bytes short: with
        // 65534 used, a 4-byte field first sends those 65534. The pointer returned is good only
        // until the next call.
        if (kPieceSize - used_ < count) Flush();
        std::uint8_t* bytes = piece_.data() + used_;
        used_ += count;
        return bytes;
    }

    std::function<void(const std::uint8_t*, std::size_t)> deliver_;
    std::vector<std::uint8_t> piece_;
    std::size_t used_ = 0;
    std::int64_t total_ = 0;
};

// A record index or count of the tree as the formats number it.
std::uint32_t Number(std::int32_t field) { return static_cast<std::uint32_t>(field); }

std::uint32_t ChildNumber(std::int32_t child, std::int32_t subsectorTotal, std::int32_t nodeTotal) {
    // The child is renumbered first and marked afterwards: a subsector at index 5 in the file
    // becomes 0x80000005.
    const FileOrderChild inFile = ChildInFileOrder(child, subsectorTotal, nodeTotal);
    const auto index = static_cast<std::uint32_t>(inFile.index);
    return inFile.isSubsector ? index | kSubsectorChildBit : index;
}

void EncodeVertices(const Tree& tree, std::int32_t levelVertices, TreeBytes& out) {
    // Only the vertices after the level's own are written here, as the others stand in the
    // VERTEXES lump. With 500 in the tree and 480 from the level, 20 follow, from index 480 on.
    const std::int32_t added = tree.vertexes.Count() - levelVertices;
    out.Uint32(static_cast<std::uint32_t>(levelVertices));
    out.Uint32(static_cast<std::uint32_t>(added));
    for (std::int32_t i = 0; i < added; ++i) {
        const FixedVertex v = FixedPosition(tree, levelVertices + i);
        out.Int32(v.x);
        out.Int32(v.y);
    }
}

// The subsectors in file order, each by its seg count alone: an engine
// takes a subsector's first seg as the sum of the counts before it, so the
// segs follow in the same order (EncodeSegs).
void EncodeSubsectors(const SubsectorArray& subsectors, TreeBytes& out) {
    const std::int32_t total = subsectors.Count();
    out.Uint32(static_cast<std::uint32_t>(total));
    for (std::int32_t k = 0; k < total; ++k) {
        // Goes through ReversedIndex just as EncodeSegs does; if only one of the two changed,
        // subsectors would get each other's segs.
        out.Uint32(Number(subsectors[ReversedIndex(k, total)].numSegs));
    }
}

// Takes 11 bytes: two vertex numbers of 4, the linedef in 2 and the side in 1.
void EncodeSeg(const SegRecord& seg, TreeBytes& out) {
    out.Uint32(Number(seg.startVertex));
    out.Uint32(Number(seg.endVertex));
    out.Uint16(static_cast<std::uint16_t>(seg.linedef));
    out.Uint8(static_cast<std::uint8_t>(seg.side));
}

// Each subsector's segs, subsector by subsector in file order.
void EncodeSegs(const Tree& tree, TreeBytes& out) {
    const std::int32_t total = tree.subsectors.Count();
    // The count stands before the segs, so it is summed up in a pass of its own. It comes from the
    // subsectors, as the segs written do, so the two agree. The order does not matter for a sum.
    std::uint32_t segCount = 0;
    for (std::int32_t k = 0; k < total; ++k) segCount += Number(tree.subsectors[k].numSegs);
    out.Uint32(segCount);
    for (std::int32_t k = 0; k < total; ++k) {
        const SubsectorRecord& subsector = tree.subsectors[ReversedIndex(k, total)];
        // The segs of one subsector keep their order; only the subsectors are turned round.
        const auto first = static_cast<std::int32_t>(Number(subsector.firstSeg));
        for (std::uint32_t i = 0; i < Number(subsector.numSegs); ++i) {
            EncodeSeg(tree.segs[first + static_cast<std::int32_t>(i)], out);
        }
    }
}

void EncodeBox(const BoundingBox& box, TreeBytes& out) {
    // The order of the edges is part of the format and applies to both boxes of a node.
    for (const std::int16_t edge : {box.top, box.bottom, box.left, box.right}) out.Int16(edge);
}

void EncodeNodes(const Tree& tree, TreeBytes& out) {
    const std::int32_t total = tree.nodes.Count();
    const std::int32_t subsectorTotal = tree.subsectors.Count();
    out.Uint32(static_cast<std::uint32_t>(total));
    for (std::int32_t k = 0; k < total; ++k) {
        const NodeRecord& node = tree.nodes[ReversedIndex(k, total)];
        // A node takes 32 bytes: 8 for its line, 8 for each box and 4 for each child, with the
        // right side before the left.
        for (const std::int16_t field : {node.x, node.y, node.dx, node.dy}) out.Int16(field);
        EncodeBox(node.rightBox, out);
        EncodeBox(node.leftBox, out);
        out.Uint32(ChildNumber(node.rightChild, subsectorTotal, total));
        out.Uint32(ChildNumber(node.leftChild, subsectorTotal, total));
    }
}

// The tree after the signature, the same bytes in both formats.
void EncodeTree(const Tree& tree, std::int32_t levelVertices, TreeBytes& out) {
    // A reader finds each part only by going through the ones before it, so this order is fixed.
    EncodeVertices(tree, levelVertices, out);
    EncodeSubsectors(tree.subsectors, out);
    EncodeSegs(tree, out);
    EncodeNodes(tree, out);
    // Sends the last, partly filled piece; without it the end of the tree would be missing.
    out.Flush();
}

#ifdef KORVANE_HAVE_ZLIB
// One zlib stream into the output.
class Deflater {
  public:
    explicit Deflater(OutputFile& file) : file_(file), compressed_(kPieceSize) {
        // If this throws, the destructor does not run, as the object was never finished. The
        // zeroed stream_ makes zlib use its own allocation functions.
        Check(deflateInit(&stream_, kCompressionLevel));
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    // Also frees zlib's state when an exception ends the writing early.
    ~Deflater() { deflateEnd(&stream_); }

    void Deflate(const std::uint8_t* bytes, std::size_t count) {
        // The cast is there for zlib's field type; deflate only reads the input. The loop goes on
        // until all of it is taken, so the caller may then overwrite its bytes.
        stream_.next_in = const_cast<Bytef*>(bytes);
        stream_.avail_in = static_cast<uInt>(count);
        while (stream_.avail_in > 0) Run(Z_NO_FLUSH);
    }
    void Finish() {
        // What zlib still holds back may fill the buffer more than once, so the call is repeated
        // until the stream reports its end. It comes once, after the last Deflate.
        while (Run(Z_FINISH) != Z_STREAM_END) {
        }
    }

  private:
    // One call of deflate; what it compressed goes to the output.
    int Run(int flush) {
        // Each call gets the whole buffer anew, because the previous contents have already been
        // written.
        stream_.next_out = compressed_.data();
        stream_.avail_out = static_cast<uInt>(compressed_.size());
        const int result = deflate(&stream_, flush);
        if (result != Z_STREAM_END) Check(result);
        // What is left of avail_out tells how much was produced; that may be nothing while zlib is
        // still gathering input.
        WriteBytes(file_, compressed_.data(), compressed_.size() - stream_.avail_out);
        return result;
    }
    static void Check(int result) {
        if (result == Z_MEM_ERROR) throw std::bad_alloc();
        // Z_BUF_ERROR only says that this call could make no progress, so it does not end the run.
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw std::logic_error("zlib's deflate failed with " + std::to_string(result));
    }

    OutputFile& file_;
    z_stream stream_{};
    std::vector<std::uint8_t> compressed_;
};

std::int64_t WriteCompressedTree(OutputFile& file, const Tree& tree, std::int32_t levelVertices) {
    // Declared before `out`, whose callback refers to it.
    Deflater deflater(file);
    TreeBytes out(
        [&](const std::uint8_t* bytes, std::size_t count) { deflater.Deflate(bytes, count); });
    EncodeTree(tree, levelVertices, out);
    // Must come after EncodeTree, whose flush hands over the last input.
    deflater.Finish();
    // The size before compression and without the signature, for comparison with the lump.
    return out.Total();
}
#else
std::int64_t WriteCompressedTree(OutputFile&, const Tree&, std::int32_t) {
    // Reached only when ZNOD is chosen although CompressedNodesAvailable gives false.
    throw std::logic_error("ZNOD asked of a build without zlib");
}
#endif

std::int64_t WritePlainTree(OutputFile& file, const Tree& tree, std::int32_t levelVertices) {
    TreeBytes out(
        [&](const std::uint8_t* bytes, std::size_t count) { WriteBytes(file, bytes, count); });
    EncodeTree(tree, levelVertices, out);
    return out.Total();
}

}  // namespace

bool CompressedNodesAvailable() {
#ifdef KORVANE_HAVE_ZLIB
    return true;
#else
    return false;
#endif
}

ExtendedTreeSize WriteExtendedNodeLumps(LevelOutput& output, const Tree& tree,
                                        std::int32_t levelVertices, ExtendedNodeFormat format,
                                        BuildReport& report) {
    OutputFile& file = output.file;
    WriteVertexes(file, tree.vertexes, levelVertices, report);
    report.Status("Writing Nodes");
    // Taken after the vertices are written, so that the difference below covers the NODES lump
    // alone.
    const std::int32_t start = OutputLength(file);
    const bool compressed = format == ExtendedNodeFormat::kZnod;
    // The signature stays outside the compressed stream, so a reader can tell the format before it
    // inflates anything.
    WriteBytes(file, compressed ? "ZNOD" : "XNOD", 4);
    const std::int64_t treeBytes = compressed ? WriteCompressedTree(file, tree, levelVertices)
                                              : WritePlainTree(file, tree, levelVertices);
    output.sizes.vertexes = levelVertices * kVertexSize;
    // Segs and subsectors are inside the NODES lump, so their own lumps are left empty.
    output.sizes.segs = 0;
    output.sizes.subsectors = 0;
    output.sizes.nodes = OutputLength(file) - start;
    return {treeBytes, output.sizes.nodes};
}

std::string ExtendedNodesLine(ExtendedNodeFormat format) {
    return std::string("Nodes written as ") +
           (format == ExtendedNodeFormat::kZnod ? "ZNOD" : "XNOD") +
           ": crispy-doom, woof and dsda-doom play the level, chocolate-doom and vanilla DOOM "
           "cannot";
}

std::string ZnodInflationLine(const ExtendedTreeSize& size) {
    // Takes off the 4 bytes of the signature. A tree of 1,000,000 bytes in a lump of 100,004 gives
    // 10.00.
    const std::int64_t stream = size.lumpBytes - 4;
    const double inflation = static_cast<double>(size.treeBytes) / static_cast<double>(stream);
    // An empty string means no warning; a ratio of exactly the limit gives none.
    if (inflation <= kMostZnodInflation) return "";
    char times[32];
    std::snprintf(times, sizeof times, "%.2f", inflation);
    return std::string("warning: the ZNOD tree inflates to ") + times +
           " times its lump; crispy-doom 5.12 cannot load it";
}

void WriteTreeLumps(LevelOutput& output, const Tree& tree, std::int32_t levelVertices,
                    const BuildRules& rules, BuildReport& report) {
    if (rules.nodes == NodeFormat::kClassic) {
        WriteNodeLumps(output, tree, report);
        return;
    }
    // Whatever is neither kClassic nor kZnod is written as XNOD; a choice still left at kAuto is
    // not weighed here.
    const ExtendedNodeFormat format =
        rules.nodes == NodeFormat::kZnod ? ExtendedNodeFormat::kZnod : ExtendedNodeFormat::kXnod;
    const ExtendedTreeSize size =
        WriteExtendedNodeLumps(output, tree, levelVertices, format, report);
    report.Line(ExtendedNodesLine(format));
    if (format == ExtendedNodeFormat::kZnod) {
        // The ratio is known only once the lump has been written, so the warning comes after the
        // line that names the format.
        const std::string inflation = ZnodInflationLine(size);
        if (!inflation.empty()) report.Line(inflation);
    }
}
