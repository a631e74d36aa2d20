// Trees in zdbsp's extended formats: XNOD and its zlib-compressed form ZNOD
// are read and checked like classic records; a tree in a format the
// inspector does not read is named and is a problem, never "ok".
#include "inspect/extended_nodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/inspection.h"
#include "inspect/text_report.h"
#include "tests/inspect/inspect_fixtures.h"
#include "tests/support/test_support.h"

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
    // Gives the first NODES lump as a place in the WAD: its filePos and size are applied to the
    // bytes by the caller.
    const auto nodesOf = [](const std::vector<std::uint8_t>& wad) {
        for (const test_support::LumpView& lump : test_support::ReadLumps(wad))
            if (lump.name == "NODES") return lump;
        return test_support::LumpView{};
    };
    // Takes the WAD by value, so each case damages its own copy, and xnod and znod stay whole for
    // the next. The bytes change in place and the lump keeps its size, so the WAD's directory
    // still fits and only the tree is at fault.
    const auto withNodes = [&](std::vector<std::uint8_t> wad,
                               const std::function<void(std::uint8_t*, std::size_t)>& damage) {
        const test_support::LumpView nodes = nodesOf(wad);
        damage(wad.data() + nodes.filePos, static_cast<std::size_t>(nodes.size));
        return inspect_fixtures::FirstLevel(wad);
    };
    // The same GL nodes under the marker of a level with a long name.
    std::vector<std::uint8_t> glLevel = test_support::ReadFileBytes(Fixture("sample_zdbsp_gl.wad"));
    const std::string_view glName = "GL_MAP01";
    // Finds the first place where these bytes stand. Both names are 8 characters long, so the copy
    // below replaces the old name exactly and moves nothing.
    const auto glMarker = std::search(glLevel.begin(), glLevel.end(), glName.begin(), glName.end());
    ASSERT_NE(glMarker, glLevel.end());
    std::memcpy(&*glMarker, "GL_LEVEL", 8);
    // The subsector count stands at offset 4 + 2 * 4 + 4 * 8 = 44, low byte first. E8 03 makes it
    // 1000, more than the lump has bytes for, so reading runs into the end; FF FF makes it 65535,
    // which is refused for its size instead. The ZNOD case changes the middle byte of the lump: a
    // XOR with a nonzero value is sure to alter it, whatever it was.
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
        // The subsector count follows the signature, two counts and 4 new
        // vertices of 8 bytes.
        {"XNOD cut short",
         withNodes(xnod, [](std::uint8_t* n, std::size_t) { n[44] = 0xE8, n[45] = 0x03; }),
         "the XNOD tree in NODES cannot be read: the tree ends inside its subsectors"},
        {"XNOD beyond the classic records",
         withNodes(xnod, [](std::uint8_t* n, std::size_t) { n[44] = n[45] = 0xFF; }),
         "the XNOD tree in NODES cannot be read: it has 65535 subsectors, more than the classic "
         "records can number"},
        {"ZNOD damaged",
         withNodes(znod, [](std::uint8_t* n, std::size_t size) { n[size / 2] ^= 0x5A; }),
         kReadsZnod ? "the ZNOD tree in NODES cannot be read: its compressed data is damaged"
                    : "the ZNOD tree in NODES cannot be read: this korvane-inspect was built "
                      "without zlib"},
    };
    for (const auto& c : cases) {
        const LevelInspection inspection = InspectLevel(c.level, 8);
        // Only the start is compared, so the message may go on after the reason.
        EXPECT_TRUE(inspection.unreadTree.starts_with(c.reason))
            << c.name << ": " << inspection.unreadTree;
        EXPECT_TRUE(inspection.HasProblem()) << c.name;
        EXPECT_FALSE(inspection.sectorsChecked) << c.name;
        // The headline is the same for each case, whether the tree is damaged or in an unsupported
        // format; the exact reason is in unreadTree.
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

}  // namespace
