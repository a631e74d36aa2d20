// The extended node formats: zdbsp's XNOD of a tree comes out byte for
// byte when the tree is zdbsp's own, ZNOD inflates to it, and
// korvane-inspect's reader finds in Korvane's XNOD and ZNOD trees the
// records of its classic lumps. A ZNOD is compared inflated: its compressed
// bytes are the zlib library's, and another build of zlib (zlib-ng) may
// compress the same tree to other bytes.
#include "wad_output/extended_node_lumps.h"

#include <gtest/gtest.h>

#ifdef KORVANE_HAVE_ZLIB
#include <zlib.h>
#endif

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bsp/node_builder.h"
#include "core/record_fields.h"
#include "inspect/extended_nodes.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"
#include "wad_output/node_lumps.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string ZdbspFixture(const std::string& name) {
    return std::string(KORVANE_SOURCE_DIR) + "/tests/inspect/zdbsp/" + name;
}

Bytes LumpOf(const Bytes& wad, const std::string& name) {
    for (const test_support::LumpView& lump : test_support::ReadLumps(wad))
        if (lump.name == name) return lump.data;
    ADD_FAILURE() << "no " << name;
    return {};
}

template <typename Record, typename Fields>
std::vector<Record> RecordsOf(const Bytes& lump, std::size_t size, const Fields& fields) {
    std::vector<Record> records;
    for (std::size_t at = 0; at + size <= lump.size(); at += size) {
        FieldReader reader{lump.data() + at};
        records.push_back(ReadFields<Record>(reader, fields));
    }
    return records;
}

// The four lumps of a tree in the classic records, as written.
struct ClassicLumps {
    std::vector<VertexRecord> vertexes;
    std::vector<SegRecord> segs;
    std::vector<SubsectorRecord> subsectors;
    std::vector<NodeRecord> nodes;
};

ClassicLumps ClassicLumpsOf(const Bytes& wad) {
    return {RecordsOf<VertexRecord>(LumpOf(wad, "VERTEXES"), kVertexSize, kVertexFields),
            RecordsOf<SegRecord>(LumpOf(wad, "SEGS"), kSegSize, kSegFields),
            RecordsOf<SubsectorRecord>(LumpOf(wad, "SSECTORS"), kSubsectorSize, kSubsectorFields),
            RecordsOf<NodeRecord>(LumpOf(wad, "NODES"), kNodeSize, kNodeFields)};
}

// The tree whose classic lumps are `lumps`, in creation order again: the
// lumps hold subsectors and nodes last to first, and the renumbering of
// children is its own inverse.
Tree TreeOf(const ClassicLumps& lumps) {
    Tree tree;
    tree.vertexes.elements = lumps.vertexes;
    for (const SegRecord& seg : lumps.segs) tree.segs.Append(seg);
    for (auto s = lumps.subsectors.rbegin(); s != lumps.subsectors.rend(); ++s)
        tree.subsectors.Append(*s);
    const auto subsectors = static_cast<std::int32_t>(lumps.subsectors.size());
    const auto nodes = static_cast<std::int32_t>(lumps.nodes.size());
    for (auto n = lumps.nodes.rbegin(); n != lumps.nodes.rend(); ++n) {
        NodeRecord node = *n;
        node.rightChild = FileChild(node.rightChild, subsectors, nodes);
        node.leftChild = FileChild(node.leftChild, subsectors, nodes);
        tree.nodes.Append(node);
    }
    return tree;
}

// What the writer put into a file of its own: VERTEXES, then NODES.
struct WrittenTree {
    Bytes vertexes, nodes;
    LumpSizes sizes;
    ExtendedTreeSize size;
};

WrittenTree WriteTree(const Tree& tree, std::int32_t levelVertices, ExtendedNodeFormat format) {
    test_support::TempDir dir;
    LevelOutput output;
    CollectedReport report;
    CreateOutput(output.file, dir.File("tree"));
    WrittenTree written{};
    written.size = WriteExtendedNodeLumps(output, tree, levelVertices, format, report);
    CommitOutput(output.file);
    written.sizes = output.sizes;
    const Bytes bytes = test_support::ReadFileBytes(dir.File("tree"));
    const auto vertexBytes = static_cast<std::size_t>(output.sizes.vertexes);
    written.vertexes.assign(bytes.begin(), bytes.begin() + static_cast<long>(vertexBytes));
    written.nodes.assign(bytes.begin() + static_cast<long>(vertexBytes), bytes.end());
    return written;
}

// The XNOD lump that the ZNOD lump `znod` inflates to.
Bytes Inflated(const Bytes& znod) {
#ifdef KORVANE_HAVE_ZLIB
    Bytes tree(16u << 20);
    std::memcpy(tree.data(), "XNOD", 4);
    uLongf size = tree.size() - 4;
    EXPECT_EQ(uncompress(tree.data() + 4, &size, znod.data() + 4, znod.size() - 4), Z_OK);
    tree.resize(4 + size);
    return tree;
#else
    ADD_FAILURE() << "ZNOD inflated without zlib";
    return znod;
#endif
}

TEST(ExtendedNodeLumps, ZdbspsOwnTreeComesOutAsItsXnodByteForByte) {
    const ClassicLumps classic =
        ClassicLumpsOf(test_support::ReadFileBytes(ZdbspFixture("sample_zdbsp.wad")));
    const Bytes xnodWad = test_support::ReadFileBytes(ZdbspFixture("sample_zdbsp_x.wad"));
    const Bytes levelVertexes = LumpOf(xnodWad, "VERTEXES");
    const auto levelVertices = static_cast<std::int32_t>(levelVertexes.size() / kVertexSize);
    // Its cuts fall on whole units, so the classic records hold them exactly.
    ASSERT_EQ(classic.vertexes.size(), 16u);
    ASSERT_EQ(levelVertices, 12);
    const Tree tree = TreeOf(classic);

    const WrittenTree xnod = WriteTree(tree, levelVertices, ExtendedNodeFormat::kXnod);
    EXPECT_EQ(xnod.vertexes, levelVertexes);
    EXPECT_EQ(xnod.nodes, LumpOf(xnodWad, "NODES"));
    EXPECT_EQ(xnod.sizes.segs, 0);
    EXPECT_EQ(xnod.sizes.subsectors, 0);
    EXPECT_EQ(xnod.sizes.vertexes, 48);
    EXPECT_EQ(xnod.sizes.nodes, static_cast<std::int32_t>(xnod.nodes.size()));
    EXPECT_EQ(xnod.size.treeBytes + 4, xnod.size.lumpBytes);

    if (CompressedNodesAvailable()) {
        const WrittenTree znod = WriteTree(tree, levelVertices, ExtendedNodeFormat::kZnod);
        EXPECT_EQ(znod.vertexes, levelVertexes);
        EXPECT_EQ(Inflated(znod.nodes), xnod.nodes);
        EXPECT_EQ(znod.size.treeBytes, xnod.size.treeBytes);
        EXPECT_EQ(znod.size.lumpBytes, static_cast<std::int32_t>(znod.nodes.size()));
    }
}

// Korvane's tree of `drawn`, its classic lumps, and its XNOD and ZNOD.
struct BuiltTree {
    ::Level level;
    Tree tree;
    ClassicLumps classic;
};

BuiltTree Build(const wad_builder::Level& drawn) {
    BuiltTree built{test_support::LevelOf(drawn), {}, {}};
    CollectedReport report;
    BuildTree(built.level, built.tree, kExtendedRules, report);
    test_support::TempDir dir;
    LevelOutput output;
    CreateOutput(output.file, dir.File("classic"));
    WriteNodeLumps(output, built.tree, report);
    CommitOutput(output.file);
    const Bytes bytes = test_support::ReadFileBytes(dir.File("classic"));
    std::size_t at = 0;
    const auto lump = [&](std::int32_t size) {
        const Bytes data(bytes.begin() + static_cast<long>(at),
                         bytes.begin() + static_cast<long>(at + static_cast<std::size_t>(size)));
        at += static_cast<std::size_t>(size);
        return data;
    };
    built.classic.vertexes =
        RecordsOf<VertexRecord>(lump(output.sizes.vertexes), kVertexSize, kVertexFields);
    built.classic.segs = RecordsOf<SegRecord>(lump(output.sizes.segs), kSegSize, kSegFields);
    built.classic.subsectors =
        RecordsOf<SubsectorRecord>(lump(output.sizes.subsectors), kSubsectorSize, kSubsectorFields);
    built.classic.nodes = RecordsOf<NodeRecord>(lump(output.sizes.nodes), kNodeSize, kNodeFields);
    return built;
}

// The inspector's reading of the VERTEXES and NODES that `written` holds,
// of the level `built`.
InspectedLevel ReadBack(const BuiltTree& built, const WrittenTree& written) {
    InspectedLevel read;
    read.vertexes = RecordsOf<VertexRecord>(written.vertexes, kVertexSize, kVertexFields);
    read.linedefs = built.level.linedefs.elements;
    DecodeExtendedTree(written.nodes.data(), static_cast<std::int32_t>(written.nodes.size()), read);
    EXPECT_EQ(read.unreadTree, "");
    return read;
}

// The extended formats hold each subsector's segs after those of the
// subsectors before it in the file; the classic SEGS hold them in the order
// they were made.
void ExpectSameTree(const InspectedLevel& read, const ClassicLumps& classic) {
    ASSERT_EQ(read.vertexes.size(), classic.vertexes.size());
    for (std::size_t v = 0; v < classic.vertexes.size(); ++v) {
        EXPECT_EQ(read.vertexes[v].x, classic.vertexes[v].x) << "vertex " << v;
        EXPECT_EQ(read.vertexes[v].y, classic.vertexes[v].y) << "vertex " << v;
    }
    ASSERT_EQ(read.subsectors.size(), classic.subsectors.size());
    ASSERT_EQ(read.segs.size(), classic.segs.size());
    for (std::size_t s = 0; s < classic.subsectors.size(); ++s) {
        const SubsectorRecord& inClassic = classic.subsectors[s];
        const SubsectorRecord& inRead = read.subsectors[s];
        ASSERT_EQ(inRead.numSegs, inClassic.numSegs) << "subsector " << s;
        for (std::int16_t i = 0; i < inClassic.numSegs; ++i) {
            const SegRecord& a = read.segs[static_cast<std::size_t>(inRead.firstSeg + i)];
            const SegRecord& b = classic.segs[static_cast<std::size_t>(inClassic.firstSeg + i)];
            EXPECT_EQ(a.startVertex, b.startVertex) << "subsector " << s << " seg " << i;
            EXPECT_EQ(a.endVertex, b.endVertex) << "subsector " << s << " seg " << i;
            EXPECT_EQ(a.linedef, b.linedef) << "subsector " << s << " seg " << i;
            EXPECT_EQ(a.side, b.side) << "subsector " << s << " seg " << i;
        }
    }
    ASSERT_EQ(read.nodes.size(), classic.nodes.size());
    for (std::size_t n = 0; n < classic.nodes.size(); ++n) {
        const NodeRecord& a = read.nodes[n];
        const NodeRecord& b = classic.nodes[n];
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "node " << n;
    }
}

// A grid of 24 by 24 rooms: some 4,800 segs and cuts, a tree of more than
// 64 KiB, so its bytes go out in several pieces, a record across the end of
// one.
TEST(ExtendedNodeLumps, KorvanesTreeReadsBackAsItsClassicLumps) {
    for (const int rooms : {1, 3, 24}) {
        SCOPED_TRACE("grid of " + std::to_string(rooms));
        const BuiltTree built = Build(wad_builder::RoomGrid(static_cast<std::int16_t>(rooms)));
        const std::int32_t levelVertices = built.level.vertexes.Count();
        const WrittenTree xnod = WriteTree(built.tree, levelVertices, ExtendedNodeFormat::kXnod);
        if (rooms == 24) {
            EXPECT_GT(xnod.nodes.size(), 1u << 16);
        }
        EXPECT_EQ(xnod.sizes.vertexes, levelVertices * kVertexSize);
        ExpectSameTree(ReadBack(built, xnod), built.classic);
        if (!CompressedNodesAvailable()) continue;
        const WrittenTree znod = WriteTree(built.tree, levelVertices, ExtendedNodeFormat::kZnod);
        EXPECT_EQ(znod.vertexes, xnod.vertexes);
        EXPECT_EQ(Inflated(znod.nodes), xnod.nodes);
        EXPECT_EQ(znod.size.treeBytes, xnod.size.treeBytes);
        ExpectSameTree(ReadBack(built, znod), built.classic);
    }
}

TEST(ExtendedNodeLumps, ZnodOfABuildWithoutZlibIsAFaultOfTheCaller) {
    if (CompressedNodesAvailable()) GTEST_SKIP() << "built with zlib";
    const BuiltTree built = Build(wad_builder::LShapedRoom());
    EXPECT_THROW(WriteTree(built.tree, built.level.vertexes.Count(), ExtendedNodeFormat::kZnod),
                 std::logic_error);
}

// A ZNOD is one crispy-doom 5.12 loads while its tree inflates to at most
// 2.5 times the stream after the signature.
TEST(ExtendedNodeLumps, AZnodThatInflatesPast2Point5TimesGetsItsLine) {
    const struct {
        ExtendedTreeSize size;
        std::string line;
    } cases[] = {
        {{250, 104}, ""},
        {{251, 104},
         "warning: the ZNOD tree inflates to 2.51 times its lump; crispy-doom 5.12 cannot load it"},
        {{1000, 104},
         "warning: the ZNOD tree inflates to 10.00 times its lump; crispy-doom 5.12 cannot load "
         "it"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZnodInflationLine(c.size), c.line) << c.size.treeBytes;
}

// The node format and the blockmap's reach are settled together by the
// built tree and its level: `auto` gives DOOM nodes up to 32,767 records of
// a kind and block lists that begin by word 32,767, XNOD past them; with XNOD or ZNOD block lists
// may begin up to word 65,535, with DOOM nodes under the extended rules at most at word 32,767.
TEST(RulesForTree, SettleTheNodeFormatAndTheBlockmapsReach) {
    const auto withVertices = [](std::int32_t count) {
        Tree tree;
        tree.vertexes.HoldTo(ArrayLimits::kUnbounded);
        tree.vertexes.Create(count);
        return tree;
    };
    const auto withSidedefs = [](std::int32_t count) {
        Level level;
        level.sidedefs.HoldTo(ArrayLimits::kExtendedFormats);
        level.sidedefs.Create(count);
        return level;
    };
    const auto rules = [](NodeFormat format) { return WithNodeFormat(kExtendedRules, format); };
    const struct {
        const char* name;
        BuildRules rules;
        std::int32_t sidedefs, vertices;
        std::int64_t farthestListWord;
        NodeFormat format;
        std::int32_t lastListWord;
        bool emptyPastLastWord;  // the engines of every XNOD and ZNOD build their own
    } cases[] = {
        {"classic rules", kClassicRules, 10, 10, 0, NodeFormat::kClassic, kLastUnsignedListWord,
         false},
        {"auto, fits", kExtendedRules, 32767, 32767, 32767, NodeFormat::kClassic,
         kLastSignedListWord, false},
        {"auto, tree past", kExtendedRules, 10, 32768, 0, NodeFormat::kXnod, kLastUnsignedListWord,
         true},
        {"auto, level past", kExtendedRules, 32768, 10, 0, NodeFormat::kXnod, kLastUnsignedListWord,
         true},
        {"auto, block lists past", kExtendedRules, 10, 10, 32768, NodeFormat::kXnod,
         kLastUnsignedListWord, true},
        {"classic", rules(NodeFormat::kClassic), 10, 32768, 40000, NodeFormat::kClassic,
         kLastSignedListWord, false},
        {"xnod", rules(NodeFormat::kXnod), 10, 10, 0, NodeFormat::kXnod, kLastUnsignedListWord,
         true},
        {"znod", rules(NodeFormat::kZnod), 10, 10, 0, NodeFormat::kZnod, kLastUnsignedListWord,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BuildRules settled = RulesForTree(c.rules, withSidedefs(c.sidedefs),
                                                withVertices(c.vertices), c.farthestListWord);
        EXPECT_EQ(settled.nodes, c.format);
        EXPECT_EQ(settled.blockmap.lastListWord, c.lastListWord);
        EXPECT_EQ(settled.blockmap.emptyPastLastWord, c.emptyPastLastWord);
        EXPECT_EQ(settled.blockmap.shareEqualLists, c.rules.blockmap.shareEqualLists);
    }
    EXPECT_FALSE(kClassicRules.blockmap.shareEqualLists);
    EXPECT_TRUE(kExtendedRules.blockmap.shareEqualLists);
}

}  // namespace
