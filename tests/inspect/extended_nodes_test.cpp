// Trees in zdbsp's extended formats: XNOD and its zlib-compressed form ZNOD
// are read and checked like classic records, with their new vertices where
// they stand in 16.16 fixed point and as many records as the tree holds; a
// damaged tree, or one in a format the inspector does not read, is named
// and is a problem, never "ok".
#include "inspect/extended_nodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/little_endian.h"
#include "inspect/engine_walk.h"
#include "inspect/inspection.h"
#include "inspect/text_report.h"
#include "inspect/tree_check.h"
#include "tests/inspect/inspect_fixtures.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"
#include "wad_output/blockmap.h"

namespace {

#ifdef KORVANE_HAVE_ZLIB
// A constant rather than further conditional blocks: the code on both sides of each test of it
// compiles with or without zlib.
constexpr bool kReadsZnod = true;
#else
constexpr bool kReadsZnod = false;
#endif

std::string Fixture(const std::string& name) {
    return std::string(KORVANE_SOURCE_DIR) + "/tests/inspect/zdbsp/" + name;
}

InspectedLevel FixtureLevel(const std::string& name) {
    return inspect_fixtures::FirstLevel(test_support::ReadFileBytes(Fixture(name)));
}

// Inspects the classic WAD once as the yardstick, then holds each extended WAD's tree counts and
// sector figures against it; they must match exactly, percentages included.
TEST(ExtendedNodes, XnodAndZnodTreesReadAsTheClassicTreeOfTheSameBuild) {
    const LevelInspection classic = InspectLevel(FixtureLevel("sample_zdbsp.wad"), 1);
    // Stops here if the classic tree was not judged, since the comparisons below could then set
    // one unfilled result against another.
    ASSERT_TRUE(classic.sectorsChecked);
    for (const char* name : {"sample_zdbsp_x.wad", "sample_zdbsp_z.wad"}) {
        // Without zlib the compressed tree cannot be read; the next test checks the reason given
        // in that case.
        if (!kReadsZnod && std::string(name).ends_with("z.wad")) continue;
        const LevelInspection extended = InspectLevel(FixtureLevel(name), 1);
        ASSERT_TRUE(extended.sectorsChecked) << name << ": " << extended.unreadTree;
        EXPECT_EQ(extended.treeFormat, std::string(name).ends_with("x.wad") ? "XNOD" : "ZNOD");
        EXPECT_EQ(extended.tree.nodes, classic.tree.nodes) << name;
        EXPECT_EQ(extended.tree.depth, classic.tree.depth) << name;
        EXPECT_EQ(extended.tree.segs, classic.tree.segs) << name;
        EXPECT_EQ(extended.tree.splitSegs, classic.tree.splitSegs) << name;
        EXPECT_EQ(extended.tree.subsectors, classic.tree.subsectors) << name;
        EXPECT_EQ(extended.sectors.judgedPoints, classic.sectors.judgedPoints) << name;
        EXPECT_EQ(extended.sectors.WrongAreaPercent(), classic.sectors.WrongAreaPercent()) << name;
        EXPECT_FALSE(extended.HasProblem()) << name;
    }
    // Fixed numbers as well, since the comparisons in the loop would also pass if every count were
    // 0.
    EXPECT_EQ(classic.tree.nodes, 4);
    EXPECT_EQ(classic.tree.segs, 18);
}

// A damaged or unread tree: named, and a problem.
TEST(ExtendedNodes, TreesThatCannotBeReadAreNamedAndAreProblems) {
    const std::vector<std::uint8_t> xnod =
        test_support::ReadFileBytes(Fixture("sample_zdbsp_x.wad"));
    const std::vector<std::uint8_t> znod =
        test_support::ReadFileBytes(Fixture("sample_zdbsp_z.wad"));
    const auto nodesOf = [](const std::vector<std::uint8_t>& wad) {
        for (const test_support::LumpView& lump : test_support::ReadLumps(wad))
            if (lump.name == "NODES") return lump;
        return test_support::LumpView{};
    };
    const auto withNodes = [&](std::vector<std::uint8_t> wad,
                               const std::function<void(std::uint8_t*, std::size_t)>& damage) {
        const test_support::LumpView nodes = nodesOf(wad);
        damage(wad.data() + nodes.filePos, static_cast<std::size_t>(nodes.size));
        return inspect_fixtures::FirstLevel(wad);
    };
    // The same GL nodes under the marker of a level with a long name.
    std::vector<std::uint8_t> glLevel = test_support::ReadFileBytes(Fixture("sample_zdbsp_gl.wad"));
    const std::string_view glName = "GL_MAP01";
    const auto glMarker = std::search(glLevel.begin(), glLevel.end(), glName.begin(), glName.end());
    ASSERT_NE(glMarker, glLevel.end());
    std::memcpy(&*glMarker, "GL_LEVEL", 8);
    const struct {
        const char* name;
        InspectedLevel level;
        const char* reason;
    } cases[] = {
        {"GL nodes only", FixtureLevel("sample_zdbsp_gl.wad"),
         "the level has GL nodes only (GL_MAP01), which korvane-inspect does not read"},
        {"GL nodes only, GL_LEVEL", inspect_fixtures::FirstLevel(glLevel),
         "the level has GL nodes only (GL_LEVEL), which korvane-inspect does not read"},
        {"GL signature",
         withNodes(xnod, [](std::uint8_t* n, std::size_t) { std::memcpy(n, "XGLN", 4); }),
         "NODES holds a tree in the XGLN format (GL nodes), which korvane-inspect does not read"},
        // Counts past what the tree's bytes hold, which no reading may
        // follow: its 12 original and 4 new vertices' counts at bytes 4 and
        // 8, its 5 subsectors' at 44 and the first one's segs at 48, its 18
        // segs' at 68 and its 4 nodes' at 270.
        {"XNOD with more original vertices than VERTEXES",
         withNodes(xnod, [](std::uint8_t* n, std::size_t) { PutInt32(n + 4, 13); }),
         "the XNOD tree in NODES cannot be read: it uses 13 vertices of VERTEXES, which holds 12"},
        {"XNOD with 4,294,967,295 new vertices",
         withNodes(xnod, [](std::uint8_t* n, std::size_t) { PutInt32(n + 8, -1); }),
         "the XNOD tree in NODES cannot be read: it has 4294967295 vertices, more than the rest "
         "of the tree holds"},
        {"XNOD with 1,000 subsectors",
         withNodes(xnod, [](std::uint8_t* n, std::size_t) { PutInt32(n + 44, 1000); }),
         "the XNOD tree in NODES cannot be read: it has 1000 subsectors, more than the rest of "
         "the tree holds"},
        {"XNOD with a subsector of 4,294,967,295 segs",
         withNodes(xnod, [](std::uint8_t* n, std::size_t) { PutInt32(n + 48, -1); }),
         "the XNOD tree in NODES cannot be read: its subsectors hold more segs than the rest of "
         "the tree holds"},
        {"XNOD with 2,147,483,648 segs",
         withNodes(xnod, [](std::uint8_t* n, std::size_t) { PutInt32(n + 68, INT32_MIN); }),
         "the XNOD tree in NODES cannot be read: it has 2147483648 segs, more than the rest of "
         "the tree holds"},
        {"XNOD with one node more than it holds",
         withNodes(xnod, [](std::uint8_t* n, std::size_t) { PutInt32(n + 270, 5); }),
         "the XNOD tree in NODES cannot be read: it has 5 nodes, more than the rest of the tree "
         "holds"},
        {"ZNOD damaged",
         withNodes(znod, [](std::uint8_t* n, std::size_t size) { n[size / 2] ^= 0x5A; }),
         kReadsZnod ? "the ZNOD tree in NODES cannot be read: its compressed data is damaged"
                    : "the ZNOD tree in NODES cannot be read: this korvane-inspect was built "
                      "without zlib"},
    };
    for (const auto& c : cases) {
        const LevelInspection inspection = InspectLevel(c.level, 8);
        EXPECT_TRUE(inspection.unreadTree.starts_with(c.reason))
            << c.name << ": " << inspection.unreadTree;
        EXPECT_TRUE(inspection.HasProblem()) << c.name;
        EXPECT_FALSE(inspection.sectorsChecked) << c.name;
        EXPECT_TRUE(
            TextReport(inspection)
                .starts_with("MAP01: PROBLEM: a tree in a format korvane-inspect does not read"))
            << c.name;
    }
}

// Runs the program itself, where the tests above call InspectLevel directly, so that the exit
// status and the printed text are covered too.
TEST(ExtendedNodes, TheProgramReadsACompressedTree) {
    if (!kReadsZnod) GTEST_SKIP() << "built without zlib";
    const auto run = inspect_fixtures::RunInspectProgram({Fixture("sample_zdbsp_z.wad"), "--json"});
    EXPECT_EQ(run.exitStatus, kExitClean) << run.output;
    EXPECT_NE(run.output.find("\"has_tree\": true, \"tree_format\": \"ZNOD\""), std::string::npos)
        << run.output;
    const auto gl = inspect_fixtures::RunInspectProgram({Fixture("sample_zdbsp_gl.wad")});
    // An unread tree gives kExitProblem rather than kExitUnreadable: the file was read and its
    // level reported on.
    EXPECT_EQ(gl.exitStatus, kExitProblem) << gl.output;
    EXPECT_NE(gl.output.find("  tree not read: the level has GL nodes only"), std::string::npos)
        << gl.output;
}

// The records of an XNOD tree in the order the format lays them out:
// NODES holds it after its signature.
struct XnodRecords {
    std::uint32_t originalVertices = 0;
    std::vector<FixedVertex> newVertices;
    std::vector<std::uint32_t> subsectorSegs;  // each subsector's seg count
    std::vector<SegRecord> segs;               // vertices numbered as the tree numbers them
    std::vector<NodeRecord> nodes;             // the root last
};

std::vector<std::uint8_t> XnodBytes(const XnodRecords& tree) {
    std::vector<std::uint8_t> bytes = {'X', 'N', 'O', 'D'};
    const auto put = [&](std::int32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
    };
    const auto count = [&](std::size_t n) { put(static_cast<std::int32_t>(n), 4); };
    count(tree.originalVertices);
    count(tree.newVertices.size());
    for (const FixedVertex& v : tree.newVertices) {
        put(v.x, 4);
        put(v.y, 4);
    }
    count(tree.subsectorSegs.size());
    for (const std::uint32_t segs : tree.subsectorSegs) count(segs);
    count(tree.segs.size());
    for (const SegRecord& seg : tree.segs) {
        put(seg.startVertex, 4);
        put(seg.endVertex, 4);
        put(seg.linedef, 2);
        put(seg.side, 1);
    }
    count(tree.nodes.size());
    for (const NodeRecord& node : tree.nodes) {
        for (const std::int16_t field : {node.x, node.y, node.dx, node.dy}) put(field, 2);
        for (const BoundingBox& box : {node.rightBox, node.leftBox})
            for (const std::int16_t side : {box.top, box.bottom, box.left, box.right}) put(side, 2);
        put(node.rightChild, 4);
        put(node.leftChild, 4);
    }
    return bytes;
}

// `drawn` as MAP01 with NODES holding `tree` (none when empty) and BLOCKMAP
// korvane's, so that nothing but the tree is in question.
InspectedLevel WithTree(const wad_builder::Level& drawn, const std::vector<std::uint8_t>& tree) {
    std::vector<wad_builder::Lump> lumps = wad_builder::LevelLumps("MAP01", drawn);
    const ::Level loaded = test_support::LevelOf(drawn);
    for (wad_builder::Lump& lump : lumps) {
        if (lump.name == "NODES") lump.data = tree;
        if (lump.name == "BLOCKMAP")
            lump.data = BuildBlockmap(loaded.vertexes, loaded.linedefs, kExtendedRules.blockmap);
    }
    return inspect_fixtures::FirstLevel(wad_builder::WadBytes(lumps));
}

constexpr FixedVertex Fixed(double x, double y) {
    return {static_cast<std::int32_t>(x * kFixedUnit), static_cast<std::int32_t>(y * kFixedUnit)};
}

// One room, (0, 0) to (64, 64) with its east wall in two lines that meet at
// (64, 47), halved by one partition from (1, 0) along (4, 3). The partition
// cuts the bottom wall at (1, 0) and the upper east wall at (64, 47.25), a
// quarter unit above the corner: the seg from there to the corner is a
// quarter unit long, and none where the cut is rounded to (64, 47). Its
// vertices: the room's five corners, then the cut on the east wall and the
// one on the bottom wall.
struct QuarterUnitCut {
    wad_builder::Level drawn;
    std::vector<FixedVertex> cuts = {Fixed(64, 47.25), Fixed(1, 0)};
    // The subsector below the partition, then the one above it.
    std::vector<SegRecord> segs = {{5, 3, 0, 2, 0, 0}, {3, 4, 0, 3, 0, 0}, {4, 6, 0, 4, 0, 0},
                                   {0, 1, 0, 0, 0, 0}, {1, 2, 0, 1, 0, 0}, {2, 5, 0, 2, 0, 0},
                                   {6, 0, 0, 4, 0, 0}};
    NodeRecord root{1, 0, 4, 3, {48, 0, 1, 64}, {64, 0, 0, 64}, 0, 0};

    QuarterUnitCut() {
        const std::int16_t sector = wad_builder::AddSector(drawn);
        wad_builder::AddRoom(drawn, {{0, 0}, {0, 64}, {64, 64}, {64, 47}, {64, 0}}, sector);
        wad_builder::AddThing(drawn, 32, 32, 1);
    }

    std::vector<std::uint8_t> Xnod(const std::vector<FixedVertex>& newVertices) const {
        NodeRecord node = root;
        node.rightChild = SubsectorChild(0);
        node.leftChild = SubsectorChild(1);
        return XnodBytes({5, newVertices, {3, 4}, segs, {node}});
    }

    // The tree as korvane builds it in memory: subsectors and nodes in the
    // order they were made, the one above the partition first.
    Tree InMemory() const {
        Tree tree;
        tree.vertexes.elements = drawn.vertexes;
        for (const VertexRecord& corner : drawn.vertexes)
            tree.fixedVertexes.push_back(FixedOf(corner));
        for (const FixedVertex& cut : cuts) {
            tree.vertexes.elements.push_back({static_cast<std::int16_t>(cut.x / kFixedUnit),
                                              static_cast<std::int16_t>(cut.y / kFixedUnit)});
            tree.fixedVertexes.push_back(cut);
        }
        for (const SegRecord& seg : segs) tree.segs.Append(seg);
        tree.subsectors.Append({4, 3});
        tree.subsectors.Append({3, 0});
        NodeRecord node = root;
        node.rightChild = SubsectorChild(1);
        node.leftChild = SubsectorChild(0);
        tree.nodes.Append(node);
        return tree;
    }
};

LevelInspection InspectExtended(const InspectedLevel& level) {
    InspectRules rules;
    rules.extended = true;
    return InspectLevel(level, 8, kDefaultMaxWrongAreaPercent, rules);
}

// Read exactly, the quarter-unit seg is a seg like any; the same tree with
// its cut rounded to whole units, as DOOM nodes would hold it, has a seg of
// no length, which an XNOD tree has no cause to hold.
TEST(ExtendedNodes, ACutVertexIsJudgedWhereItStandsInFixedPoint) {
    const QuarterUnitCut room;
    const InspectedLevel exact = WithTree(room.drawn, room.Xnod(room.cuts));
    ASSERT_EQ(exact.fixedVertexes.size(), 7u);
    EXPECT_EQ(exact.fixedVertexes[2].x, 64 * kFixedUnit);
    EXPECT_EQ(exact.fixedVertexes[5].y, 47 * kFixedUnit + kFixedUnit / 4);
    EXPECT_EQ(exact.vertexes[5].y, 47);  // the nearest whole unit
    EXPECT_EQ(PointOf(exact, 5).y, 47.25);
    const LevelInspection judged = InspectExtended(exact);
    ASSERT_TRUE(judged.sectorsChecked) << judged.unreadTree << judged.treeFault;
    EXPECT_TRUE(judged.tree.exactPositions);
    EXPECT_TRUE(judged.tree.zeroLengthSegs.empty());
    EXPECT_EQ(judged.tree.segs, 7);
    EXPECT_TRUE(judged.Problems().empty()) << TextReport(judged);
    EXPECT_NE(TextReport(judged).find("\n  zero-length segs: 0\n"), std::string::npos);

    const LevelInspection rounded =
        InspectExtended(WithTree(room.drawn, room.Xnod({Fixed(64, 47), Fixed(1, 0)})));
    ASSERT_EQ(rounded.tree.zeroLengthSegs.size(), 1u);
    EXPECT_EQ(rounded.tree.zeroLengthSegs[0].seg, 0);
    EXPECT_EQ(rounded.Problems(), std::vector<std::string>{"1 zero-length seg"});
    EXPECT_NE(TextReport(rounded).find("\n  zero-length segs: 1: seg 0 at (64.0000, 47.0000)\n"),
              std::string::npos)
        << TextReport(rounded);
    // The classic rules hold it no problem: DOOM nodes round their cuts.
    EXPECT_FALSE(InspectLevel(WithTree(room.drawn, room.Xnod({Fixed(64, 47), Fixed(1, 0)})), 8)
                     .HasProblem());
}

// Korvane's tree judged in memory keeps the positions it was built with.
TEST(ExtendedNodes, KorvanesTreeInMemoryKeepsItsFixedPointPositions) {
    const QuarterUnitCut room;
    InspectedLevel level = WithTree(room.drawn, {});
    ASSERT_FALSE(level.hasTree);
    Tree tree = room.InMemory();
    UseKorvaneTree(tree, "XNOD", level);
    ASSERT_EQ(CheckTreeReferences(level), "");
    EXPECT_EQ(level.fixedVertexes.size(), 7u);
    const TreeFigures exact = CheckTree(level);
    EXPECT_TRUE(exact.exactPositions);
    EXPECT_TRUE(exact.zeroLengthSegs.empty());
    // Without them its whole units are all it has.
    tree.fixedVertexes.clear();
    UseKorvaneTree(tree, "", level);
    const TreeFigures whole = CheckTree(level);
    EXPECT_FALSE(whole.exactPositions);
    ASSERT_EQ(whole.zeroLengthSegs.size(), 1u);
    EXPECT_EQ(whole.zeroLengthSegs[0].seg, 0);
}

// A room 16,400 by 128 units, (-8200, 0) to (8200, 128), parted at y = 64
// and each half into strips a unit wide by a balanced tree of vertical
// partitions: 32,799 nodes, 32,800 subsectors, 32,804 segs and 32,800 new
// vertices, each past what DOOM nodes number.
constexpr std::int16_t kStripsWest = -8200, kStrips = 16400;

wad_builder::Level StripsRoom() {
    wad_builder::Level drawn;
    const std::int16_t sector = wad_builder::AddSector(drawn);
    const std::int16_t east = kStripsWest + kStrips;
    wad_builder::AddRoom(drawn, {{kStripsWest, 0}, {kStripsWest, 128}, {east, 128}, {east, 0}},
                         sector);
    wad_builder::AddThing(drawn, 100, 32, 1);
    return drawn;
}

XnodRecords StripsTree() {
    XnodRecords tree;
    tree.originalVertices = 4;  // the corners, from the south-west clockwise
    const auto x = [](std::int32_t k) { return static_cast<std::int16_t>(kStripsWest + k); };
    // The west and east walls' cuts are new vertices 4 and 5; cut k of the
    // top wall, 0 < k < kStrips, is 4 + 2k, the bottom wall's 5 + 2k.
    tree.newVertices = {{x(0) * kFixedUnit, 64 * kFixedUnit},
                        {x(kStrips) * kFixedUnit, 64 * kFixedUnit}};
    for (std::int32_t k = 1; k < kStrips; ++k) {
        tree.newVertices.push_back({x(k) * kFixedUnit, 128 * kFixedUnit});
        tree.newVertices.push_back({x(k) * kFixedUnit, 0});
    }
    const auto top = [](std::int32_t k) { return k == 0 ? 1 : k == kStrips ? 2 : 4 + 2 * k; };
    const auto bottom = [](std::int32_t k) { return k == 0 ? 0 : k == kStrips ? 3 : 5 + 2 * k; };
    // The lower strips are subsectors 0 to kStrips - 1, the upper ones follow.
    for (const bool upper : {false, true}) {
        for (std::int32_t i = 0; i < kStrips; ++i) {
            tree.segs.push_back(upper ? SegRecord{top(i), top(i + 1), 0, 1, 0, 0}
                                      : SegRecord{bottom(i + 1), bottom(i), 0, 3, 0, 0});
            const std::size_t first = tree.segs.size() - 1;
            // The west and east walls' halves close the end strips.
            if (i == 0)
                tree.segs.push_back(upper ? SegRecord{4, 1, 0, 0, 0, 0}
                                          : SegRecord{0, 4, 0, 0, 0, 0});
            if (i == kStrips - 1)
                tree.segs.push_back(upper ? SegRecord{2, 5, 0, 2, 0, 0}
                                          : SegRecord{5, 3, 0, 2, 0, 0});
            const auto segs = static_cast<std::uint32_t>(tree.segs.size() - first);
            tree.subsectorSegs.push_back(segs);
        }
    }
    // The strips from..to-1 of a half, parted at their middle; the children
    // are made first, so the root comes last.
    const std::function<std::int32_t(bool, std::int32_t, std::int32_t)> part =
        [&](bool upper, std::int32_t from, std::int32_t to) {
            if (to - from == 1) return SubsectorChild(from + (upper ? kStrips : 0));
            const std::int32_t middle = (from + to) / 2;
            const std::int16_t bottomY = upper ? 64 : 0;
            const std::int16_t topY = upper ? 128 : 64;
            const std::int32_t east = part(upper, middle, to);
            const std::int32_t west = part(upper, from, middle);
            tree.nodes.push_back({x(middle),
                                  0,
                                  0,
                                  64,
                                  {topY, bottomY, x(middle), x(to)},
                                  {topY, bottomY, x(from), x(middle)},
                                  east,
                                  west});
            return static_cast<std::int32_t>(tree.nodes.size() - 1);
        };
    const std::int32_t lower = part(false, 0, kStrips);
    const std::int32_t upper = part(true, 0, kStrips);
    tree.nodes.push_back({x(0),
                          64,
                          kStrips,
                          0,
                          {64, 0, x(0), x(kStrips)},
                          {128, 64, x(0), x(kStrips)},
                          lower,
                          upper});
    return tree;
}

TEST(ExtendedNodes, ATreePastTheClassicRecordsReadsAndIsJudged) {
    const LevelInspection judged = InspectExtended(WithTree(StripsRoom(), XnodBytes(StripsTree())));
    ASSERT_TRUE(judged.sectorsChecked) << judged.unreadTree << judged.treeFault;
    EXPECT_EQ(judged.tree.nodes, 32799);
    EXPECT_EQ(judged.tree.subsectors, 32800);
    EXPECT_EQ(judged.tree.segs, 32804);
    EXPECT_EQ(judged.tree.depth, 16);
    EXPECT_EQ(judged.sectors.thingsJudged, 1);
    EXPECT_EQ(judged.sectors.exact.wrong, 0.0);
    EXPECT_TRUE(judged.Problems().empty()) << TextReport(judged).substr(0, 3000);
}

}  // namespace
