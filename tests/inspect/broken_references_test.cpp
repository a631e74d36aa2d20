// A level whose records lead nowhere: korvane-inspect gives korvane's own
// verdict, in korvane's words, for each kind of broken index.
#include <gtest/gtest.h>

#include <string>

#include "inspect/inspection.h"
#include "tests/inspect/inspect_fixtures.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using wad_builder::Level;

// The two squares (7 linedefs, 8 sidedefs, 6 vertices, 2 sectors) with one
// index broken, and the reason korvane gives; the extended rules read the
// references unsigned, as the engines that read XNOD do.
const struct {
    const char* name;
    // Edits a fresh copy of the two squares in place; the lambdas capture nothing, which is what
    // lets them convert to this plain function pointer.
    void (*damage)(Level&);
    const char* reason;
    // Null where both readings give the same words, as for an index that is not negative. A
    // negative one wraps at 16 bits: vertex -4 reads as 65536 - 4 = 65532.
    const char* extendedReason;
} kBrokenIndices[] = {
    {"VertexBeyondLump", [](Level& l) { l.linedefs[2].endVertex = 6; },
     "linedef 2 uses vertex 6; VERTEXES holds 6", nullptr},
    {"NegativeVertex", [](Level& l) { l.linedefs[1].startVertex = -4; }, "linedef 1 uses vertex -4",
     "linedef 1 uses vertex 65532; VERTEXES holds 6"},
    {"RightSidedefBeyondLump", [](Level& l) { l.linedefs[4].rightSidedef = 8; },
     "linedef 4 names right sidedef 8; SIDEDEFS holds 8", nullptr},
    {"NegativeLeftSidedef", [](Level& l) { l.linedefs[2].leftSidedef = -2; },
     "linedef 2 names left sidedef -2; SIDEDEFS holds 8",
     "linedef 2 names left sidedef 65534; SIDEDEFS holds 8"},
    {"SectorBeyondLump", [](Level& l) { l.sidedefs[7].sector = 300; },
     "sidedef 7 names sector 300; SECTORS holds 2", nullptr},
    {"NegativeSector", [](Level& l) { l.sidedefs[0].sector = -1; },
     "sidedef 0 names sector -1; SECTORS holds 2", "sidedef 0 names sector 65535; SECTORS holds 2"},
};

// Each round starts from an undamaged level and overwrites level.wad, so no damage carries over to
// the next case.
TEST(BrokenReferences, TheInspectorGivesKorvanesVerdictInItsWords) {
    test_support::TempDir dir;
    for (const auto& broken : kBrokenIndices) {
        Level level = wad_builder::TwoSquares();
        broken.damage(level);
        test_support::WriteLevelWad(dir.File("level.wad"), level);
        const test_support::ProgramRun korvane =
            test_support::RunProgram({"level.wad", "out.wad", "-Q"}, dir.path);
        EXPECT_EQ(korvane.exitStatus, 1) << broken.name;
        // The newlines at both ends pin the reason to the whole last line: "uses vertex -4" would
        // fail if a count of VERTEXES followed it.
        EXPECT_TRUE(
            korvane.output.ends_with(std::string("\nerror: LEVEL.WAD: ") + broken.reason + "\n"))
            << broken.name << ": " << korvane.output;
        // The null test must come first, since a std::string cannot be made from a null pointer.
        const std::string extendedReason =
            broken.extendedReason ? broken.extendedReason : broken.reason;
        const test_support::ProgramRun extended =
            test_support::RunProgram({"level.wad", "out.wad", "-Q", "--extended"}, dir.path);
        EXPECT_EQ(extended.exitStatus, 1) << broken.name;
        EXPECT_TRUE(
            extended.output.ends_with(std::string("\nerror: LEVEL.WAD: ") + extendedReason + "\n"))
            << broken.name << ": " << extended.output;

        // Reads back the same level.wad both runs were given; one inspection holds the classic and
        // the extended verdict side by side.
        const LevelInspection inspection = InspectLevel(
            inspect_fixtures::FirstLevel(test_support::ReadFileBytes(dir.File("level.wad"))), 8);
        // The level's own fault keeps the classic wording even where the extended one differs:
        // sector -1 here, 65535 in extended.why.
        EXPECT_EQ(inspection.levelFault, broken.reason) << broken.name;
        EXPECT_FALSE(inspection.classic.builds) << broken.name;
        EXPECT_EQ(inspection.classic.why, broken.reason) << broken.name;
        EXPECT_FALSE(inspection.extended.builds) << broken.name;
        EXPECT_EQ(inspection.extended.why, extendedReason) << broken.name;
        EXPECT_TRUE(inspection.HasProblem()) << broken.name;
    }
}

}  // namespace
