// The --map list: its items, the levels a range takes in, and the errors of
// a list that names no level or is no list.
#include "app/level_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.h"
#include "tests/support/test_support.h"

namespace {

// One item as typed and one level name, with whether the item takes that level in. The item must
// hold no comma, since the test looks at a single parsed range.
struct CoverCase {
    const char* item;
    const char* level;
    bool covered;
};

class RangeCover : public testing::TestWithParam<CoverCase> {};

TEST_P(RangeCover, TakesInTheLevelsNumberedBetweenItsEnds) {
    const CoverCase& c = GetParam();
    const std::vector<LevelRange> list = ParseLevelList(c.item);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(Covers(list[0], c.level), c.covered) << c.item << " and " << c.level;
}

// MAP03-MAP05 leaves out E1M4 although its last number, 4, lies between 3 and 5, because the
// numbering pattern must match as well. E1M8-E2M2 runs across the first number, so E1M9 is inside
// and E2M3 is past the end. MAP01 does not take in MAP1: the digits must agree, not just their
// value.
INSTANTIATE_TEST_SUITE_P(
    LevelList, RangeCover,
    testing::Values(
        CoverCase{"MAP03-MAP05", "MAP03", true}, CoverCase{"MAP03-MAP05", "MAP04", true},
        CoverCase{"MAP03-MAP05", "MAP05", true}, CoverCase{"MAP03-MAP05", "MAP02", false},
        CoverCase{"MAP03-MAP05", "MAP06", false}, CoverCase{"map03-Map05", "map04", true},
        CoverCase{"MAP08-MAP12", "MAP10", true}, CoverCase{"MAP03-MAP05", "E1M4", false},
        CoverCase{"E1M1-E1M9", "E1M9", true}, CoverCase{"E1M1-E1M9", "E2M1", false},
        CoverCase{"E1M8-E2M2", "E1M9", true}, CoverCase{"E1M8-E2M2", "E2M3", false},
        CoverCase{"MAP01", "map01", true}, CoverCase{"MAP01", "MAP1", false},
        CoverCase{"MAP01", "MAP02", false}),
    [](const auto& caseInfo) {
        return test_support::NameFromText(std::string(caseInfo.param.item) + " " +
                                          caseInfo.param.level);
    });

TEST(LevelList, IsSplitAtCommas) {
    const std::vector<LevelRange> list = ParseLevelList("MAP01,MAP03-MAP05,E1M1");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, "MAP01");
    EXPECT_EQ(list[0].last, "MAP01");
    EXPECT_EQ(list[1].first, "MAP03");
    EXPECT_EQ(list[1].last, "MAP05");
    EXPECT_EQ(list[2].first, "E1M1");
}

// The error line of a list that is no list of names and ranges.
std::string ErrorOf(const std::string& list) {
    // The error line is printed by the time RunStop is caught, so the capture has to start before
    // the parse. A list that is accepted returns without an error line, and the caller's
    // comparison then fails.
    testing::internal::CaptureStdout();
    try {
        ParseLevelList(list);
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.exitStatus, kExitError);
    }
    return testing::internal::GetCapturedStdout();
}

TEST(LevelList, RefusesWhatIsNoNameOrRange) {
    const std::string noName = "is not a level name or a range of them, such as MAP03-MAP05\n";
    // An empty item is refused, not skipped, whether it stands between two commas or after the
    // last one.
    EXPECT_EQ(ErrorOf("MAP01,,MAP02"), "error: --map: \"\" " + noName);
    EXPECT_EQ(ErrorOf("MAP01,"), "error: --map: \"\" " + noName);
    EXPECT_EQ(ErrorOf("MAP01-MAP02-MAP03"), "error: --map: \"MAP01-MAP02-MAP03\" " + noName);
    EXPECT_EQ(ErrorOf("LONGLEVEL1"), "error: --map: \"LONGLEVEL1\" " + noName);
    // Both ends are valid names here, so the message differs: it offers the same range with its
    // ends swapped.
    EXPECT_EQ(ErrorOf("MAP05-MAP01"),
              "error: --map: MAP05-MAP01 runs backwards; write MAP01-MAP05\n");
    EXPECT_EQ(ErrorOf("E1M1-MAP05"),
              "error: --map: E1M1-MAP05 is no range: its ends are not numbered alike\n");
}

std::vector<LevelEntries> LevelsNamed(const std::vector<std::string>& names) {
    std::vector<LevelEntries> levels;
    for (const std::string& name : names) levels.push_back(LevelEntries{0, name});
    return levels;
}

TEST(LevelList, SelectsTheLevelsItNamesInAnyCase) {
    // The result holds one flag for each level, in the order of the levels and not of the list.
    // The items map02, MAP03 and map01-map01 set flags 1, 3 and 0, and E1M1 at 2 stays false.
    const std::vector<LevelEntries> levels = LevelsNamed({"MAP01", "MAP02", "E1M1", "map03"});
    EXPECT_EQ(SelectLevels(ParseLevelList("map02,MAP03,map01-map01"), levels),
              (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(SelectLevels(ParseLevelList("MAP01-MAP03"), levels),
              (std::vector<bool>{true, true, false, true}));
}

TEST(LevelList, ANameOrARangeEndThatIsNoLevelIsAnInputError) {
    const std::vector<LevelEntries> levels = LevelsNamed({"MAP01", "MAP02"});
    // One missing end is enough to refuse a range: MAP01-MAP03 lacks its upper end and MAP00-MAP02
    // its lower, though both take in levels that exist.
    for (const char* list : {"MAP03", "MAP01-MAP03", "MAP00-MAP02"}) {
        try {
            SelectLevels(ParseLevelList(list), levels);
            // Reached only when nothing was thrown; without it an accepted list would pass
            // unnoticed.
            ADD_FAILURE() << list << " was accepted";
        } catch (const InputError& error) {
            EXPECT_NE(error.reason.find("but no level has that name"), std::string::npos)
                << error.reason;
        }
    }
}

}  // namespace
