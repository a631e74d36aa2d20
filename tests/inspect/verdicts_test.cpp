// The two build verdicts of every level of a file: what a plain korvane run
// of the file builds (the first MAPxx level before TEXTURE1, within the
// classic limits) and what korvane --extended builds (any level within the
// DOOM format's limits), checked against korvane itself.
#include <gtest/gtest.h>

#include "inspect/inspection.h"
#include "inspect/run.h"
#include "tests/inspect/inspect_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using test_support::TempDir;

constexpr const char* kNotMapLevel =
    "a plain korvane run builds only a level whose marker is MAP and two characters";
constexpr const char* kSecondLevel =
    "a plain korvane run builds only the first level of the file, MAP01";
constexpr const char* kAfterTexture1 =
    "a plain korvane run reads the directory only up to TEXTURE1, which comes before this level";

// The two squares with `sidedefs` sidedefs, the extra ones unused.
wad_builder::Level SquaresWithSidedefs(std::size_t sidedefs) {
    wad_builder::Level level = wad_builder::TwoSquares();
    level.sidedefs.resize(sidedefs, level.sidedefs[0]);
    return level;
}

void Append(std::vector<wad_builder::Lump>& lumps, const std::vector<wad_builder::Lump>& more) {
    lumps.insert(lumps.end(), more.begin(), more.end());
}

// E1M1, MAP01, MAP02 over the classic sidedef limit, MAP03, TEXTURE1, MAP04.
std::vector<std::uint8_t> ProjectWad() {
    std::vector<wad_builder::Lump> lumps;
    Append(lumps, wad_builder::LevelLumps("E1M1", wad_builder::TwoSquares()));
    Append(lumps, wad_builder::LevelLumps("MAP01", wad_builder::LShapedRoom()));
    Append(lumps, wad_builder::LevelLumps("MAP02", SquaresWithSidedefs(2185)));
    Append(lumps, wad_builder::LevelLumps("MAP03", wad_builder::TwoSquares()));
    lumps.push_back({"TEXTURE1", {0, 0, 0, 0}});
    Append(lumps, wad_builder::LevelLumps("MAP04", wad_builder::SampleLevel()));
    return wad_builder::WadBytes(lumps);
}

// The JSON report's line of `level`: one object per line.
std::string LevelLine(const std::string& report, const std::string& level) {
    const std::size_t at = report.find("{\"level\": \"" + level + "\"");
    if (at == std::string::npos) return "";
    return report.substr(at, report.find('\n', at) - at);
}

struct Expected {
    const char* level;
    bool classic;
    std::string classicWhy;
};

TEST(BuildVerdicts, EachLevelOfAFileAsAPlainRunAndAnExtendedRunBuildIt) {
    InspectOptions options;
    options.input = "project.wad";
    options.json = true;
    std::string output, errors;
    InspectBytes(ProjectWad(), options, output, errors);
    const Expected expected[] = {
        {"E1M1", false, kNotMapLevel},
        {"MAP01", true, ""},
        {"MAP02", false,
         std::string(kSecondLevel) +
             "; alone in a file: Subscript out of range (SIDEDEFS: 2185 records, at most 2184)"},
        {"MAP03", false, kSecondLevel},
        {"MAP04", false, kAfterTexture1},
    };
    for (const Expected& e : expected) {
        const std::string verdicts =
            std::string("\"classic\": {\"builds\": ") + (e.classic ? "true" : "false") +
            ", \"why\": \"" + e.classicWhy + "\"}, \"extended\": {\"builds\": true, \"why\": \"\"}";
        EXPECT_NE(LevelLine(output, e.level).find(verdicts), std::string::npos)
            << e.level << ": " << LevelLine(output, e.level);
    }
    EXPECT_EQ(errors, "");
}

// A file whose levels only the names of their lumps reveal: one with a
// marker of another name, a marker that no level lumps follow, one after
// TEXTURE1 and one without SECTORS.
std::vector<std::uint8_t> LevelsByTheirLumps() {
    std::vector<wad_builder::Lump> lumps =
        wad_builder::LevelLumps("START", wad_builder::TwoSquares());
    lumps.push_back({"MAP09", {}});
    lumps.push_back({"PLAYPAL", {1, 2, 3}});
    lumps.push_back({"TEXTURE1", {0, 0, 0, 0}});
    Append(lumps, wad_builder::LevelLumps("MAP05", wad_builder::LShapedRoom()));
    std::vector<wad_builder::Lump> noSectors =
        wad_builder::LevelLumps("MAP07", wad_builder::TwoSquares());
    std::erase_if(noSectors, [](const wad_builder::Lump& lump) { return lump.name == "SECTORS"; });
    Append(lumps, noSectors);
    return wad_builder::WadBytes(lumps);
}

// The inspector inspects the levels korvane finds in the file, whatever
// their markers' names and wherever they stand, and no marker besides.
TEST(BuildVerdicts, TheLevelsInspectedAreTheLevelsKorvaneFinds) {
    InspectOptions options;
    options.input = "levels.wad";
    options.json = true;
    std::string output, errors;
    EXPECT_EQ(InspectBytes(LevelsByTheirLumps(), options, output, errors), kExitProblem);
    const std::string extendedBuilds = "\"extended\": {\"builds\": true, \"why\": \"\"}";
    EXPECT_NE(LevelLine(output, "START")
                  .find(std::string("\"classic\": {\"builds\": false, ") + "\"why\": \"" +
                        kNotMapLevel + "\"}, " + extendedBuilds),
              std::string::npos)
        << output;
    EXPECT_NE(LevelLine(output, "START").find("\"has_tree\": false"), std::string::npos) << output;
    EXPECT_NE(LevelLine(output, "MAP05").find(extendedBuilds), std::string::npos) << output;
    EXPECT_NE(LevelLine(output, "MAP07")
                  .find("\"extended\": {\"builds\": false, \"why\": \"MAP07 "
                        "has no SECTORS lump\"}, \"rules\": \"classic\", "
                        "\"missing_lump\": \"SECTORS\"}"),
              std::string::npos)
        << output;
    EXPECT_EQ(LevelLine(output, "MAP09"), "") << output;

    options.map = "start";
    std::string one;
    InspectBytes(LevelsByTheirLumps(), options, one, errors);
    EXPECT_EQ(one.find("\"level\": \"MAP05\""), std::string::npos) << one;
    EXPECT_NE(LevelLine(one, "START"), "") << one;
    EXPECT_EQ(errors, "");

    // korvane --all builds the two and keeps the third as it was.
    TempDir dir;
    test_support::WriteFileBytes(dir.File("levels.wad"), LevelsByTheirLumps());
    const test_support::ProgramRun all =
        test_support::RunProgram({"levels.wad", "out.wad", "--all"}, dir.path);
    EXPECT_EQ(all.exitStatus, 2) << all.output;
    EXPECT_NE(all.output.find("Level START built."), std::string::npos) << all.output;
    EXPECT_NE(all.output.find("Level MAP05 built."), std::string::npos) << all.output;
    EXPECT_EQ(all.output.find("MAP09"), std::string::npos) << all.output;
}

// Korvane does what the verdicts say: a plain run of the file builds
// MAP01 as a run of MAP01 alone does; a file whose only level is E1M1 has
// no level for it.
TEST(BuildVerdicts, KorvaneBuildsTheLevelThePlainVerdictNames) {
    TempDir dir;
    test_support::WriteFileBytes(dir.File("project.wad"), ProjectWad());
    test_support::WriteLevelWad(dir.File("map01.wad"), wad_builder::LShapedRoom());
    ASSERT_EQ(test_support::RunProgram({"project.wad", "a.wad", "-Q"}, dir.path).exitStatus, 0);
    ASSERT_EQ(test_support::RunProgram({"map01.wad", "b.wad", "-Q"}, dir.path).exitStatus, 0);
    EXPECT_EQ(test_support::ReadFileBytes(dir.File("a.wad")),
              test_support::ReadFileBytes(dir.File("b.wad")));

    test_support::WriteLevelWad(dir.File("e1m1.wad"), wad_builder::TwoSquares(), "E1M1");
    const test_support::ProgramRun plain =
        test_support::RunProgram({"e1m1.wad", "c.wad", "-Q"}, dir.path);
    EXPECT_EQ(plain.exitStatus, 1);
    EXPECT_NE(plain.output.find("Error: Level data not found"), std::string::npos) << plain.output;
}

// The text report gives both verdicts, and the problem follows the rules
// chosen: a level over a classic limit is one without --extended only.
TEST(BuildVerdicts, TheTextReportAndTheProblemFollowTheRulesChosen) {
    InspectOptions options;
    options.input = "map02.wad";
    options.map = "MAP02";
    std::string classic, extended, errors;
    EXPECT_EQ(InspectBytes(ProjectWad(), options, classic, errors), kExitProblem);
    EXPECT_NE(classic.find("MAP02: PROBLEM: korvane cannot build it"), std::string::npos)
        << classic;
    EXPECT_NE(classic.find("  classic: korvane does not build MAP02: " + std::string(kSecondLevel)),
              std::string::npos)
        << classic;
    EXPECT_NE(classic.find("  extended: korvane --extended builds MAP02\n"), std::string::npos)
        << classic;
    options.extended = true;
    EXPECT_EQ(InspectBytes(ProjectWad(), options, extended, errors), kExitClean) << extended;
    EXPECT_NE(extended.find("MAP02: ok\n"), std::string::npos) << extended;
    EXPECT_NE(extended.find("  sidedefs              2185    32767"), std::string::npos)
        << extended;
    EXPECT_NE(extended.find("checked the tree korvane --extended builds"), std::string::npos)
        << extended;
}

// A level without a tree is checked on the tree korvane writes for it under
// the rules followed: the same figures as korvane's output, classic or
// extended (a grid of rooms, whose trees differ under the two rules).
TEST(BuildVerdicts, ALevelWithoutATreeIsCheckedOnTheTreeKorvaneWrites) {
    TempDir dir;
    test_support::WriteLevelWad(dir.File("bare.wad"), wad_builder::RoomGrid(6));
    const InspectedLevel bare =
        inspect_fixtures::FirstLevel(test_support::ReadFileBytes(dir.File("bare.wad")));
    ASSERT_FALSE(bare.hasTree);
    std::vector<std::int32_t> segs;
    for (const bool extended : {false, true}) {
        std::vector<std::string> arguments{"bare.wad", "built.wad", "-Q"};
        if (extended) arguments.push_back("--extended");
        ASSERT_EQ(test_support::RunProgram(arguments, dir.path).exitStatus, 0);
        const LevelInspection written = InspectLevel(
            inspect_fixtures::FirstLevel(test_support::ReadFileBytes(dir.File("built.wad"))), 8);
        const LevelInspection inMemory =
            InspectLevel(bare, 8, kDefaultMaxWrongAreaPercent, {extended, "", std::nullopt});
        EXPECT_TRUE(inMemory.checksKorvaneTree) << extended;
        EXPECT_FALSE(inMemory.hasTree) << extended;
        EXPECT_EQ(inMemory.tree.nodes, written.tree.nodes) << extended;
        EXPECT_EQ(inMemory.tree.depth, written.tree.depth) << extended;
        EXPECT_EQ(inMemory.tree.segs, written.tree.segs) << extended;
        EXPECT_EQ(inMemory.tree.splitSegs, written.tree.splitSegs) << extended;
        EXPECT_EQ(inMemory.sectors.exact.wrong, written.sectors.exact.wrong) << extended;
        EXPECT_EQ(inMemory.sectors.thingsJudged, written.sectors.thingsJudged) << extended;
        segs.push_back(written.tree.segs);
    }
    EXPECT_NE(segs[0], segs[1]);
}

// A plain run loads the level it takes at the place its own finding gives:
// a MAP01 whose SEGS entry is renamed still has its SECTORS where the
// standard order puts it, which the plain run takes and a run over every
// level, reading the level's lumps by name, does not. The JSON report
// names the rules judged by.
TEST(BuildVerdicts, ThePlainVerdictLoadsTheLevelWhereThePlainRunFindsIt) {
    std::vector<wad_builder::Lump> lumps =
        wad_builder::LevelLumps("MAP01", wad_builder::TwoSquares());
    lumps[5].name = "JUNK";
    TempDir dir;
    test_support::WriteFileBytes(dir.File("junk.wad"), wad_builder::WadBytes(lumps));
    EXPECT_EQ(test_support::RunProgram({"junk.wad", "a.wad", "-Q"}, dir.path).exitStatus, 0);
    const test_support::ProgramRun all =
        test_support::RunProgram({"junk.wad", "b.wad", "-Q", "--all"}, dir.path);
    EXPECT_NE(all.output.find("Level MAP01 kept as it was: MAP01 has no SECTORS lump"),
              std::string::npos)
        << all.output;

    InspectOptions options;
    options.input = "junk.wad";
    options.json = true;
    for (const bool extended : {false, true}) {
        options.extended = extended;
        std::string output, errors;
        InspectBytes(wad_builder::WadBytes(lumps), options, output, errors);
        const std::string line = LevelLine(output, "MAP01");
        EXPECT_NE(line.find("\"classic\": {\"builds\": true, \"why\": \"\"}, \"extended\": "
                            "{\"builds\": false, \"why\": \"MAP01 has no SECTORS lump\"}"),
                  std::string::npos)
            << line;
        const std::string rules =
            extended ? "\"build_rules\": {\"array_limits\": \"format\", \"level_finding\": "
                       "\"first by its lumps\", \"level_naming\": \"the marker's name\", "
                       "\"things_may_be_empty\": true, \"blockmap_most_blocks\": null, "
                       "\"blockmap_last_list_word\": 32767, \"blockmap_share_equal_lists\": true, "
                       "\"blockmap_empty_past_last_word\": false, \"nodes\": \"auto\", "
                       "\"near_endpoint\": 7, \"cut_every_crossing\": true, "
                       "\"uncut_to_farther_end\": true}, \"tree_rules\": null"
                     : "\"build_rules\": {\"array_limits\": \"classic\", \"level_finding\": "
                       "\"first MAPxx before TEXTURE1\", \"level_naming\": \"MAPxx of the "
                       "marker's number\", \"things_may_be_empty\": false, "
                       "\"blockmap_most_blocks\": 16383, \"blockmap_last_list_word\": 65535, "
                       "\"blockmap_share_equal_lists\": false, "
                       "\"blockmap_empty_past_last_word\": false, \"nodes\": \"classic\", "
                       "\"near_endpoint\": 7, \"cut_every_crossing\": false, "
                       "\"uncut_to_farther_end\": false}, \"tree_rules\": {\"array_limits\"";
        EXPECT_NE(line.find(rules), std::string::npos) << line;
    }
}

}  // namespace
