#include "core/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

TEST(JoinArguments, JoinsWithSingleBlanksAfterTheProgramName) {
    const char* const argv[] = {"korvane", "in.wad", "out", "-L", "7"};
    EXPECT_EQ(JoinArguments(5, argv), "in.wad out -L 7");
    EXPECT_EQ(JoinArguments(1, argv), "");
}

class UsageText : public testing::TestWithParam<std::string> {};

TEST_P(UsageText, IsAskedFor) { EXPECT_TRUE(ParseCommandLine(GetParam()).showUsage); }

INSTANTIATE_TEST_SUITE_P(CommandLine, UsageText,
                         testing::Values("", "   ", "-H", "-h", "IN.WAD -h", "my-house.wad",
                                         "IN.WAD OUT.WAD -Q -H", "-Q -L 3 -H"),
                         [](const auto& info) { return test_support::NameFromText(info.param); });

// What a command text parses to: quiet mode, the level, and the names in
// upper case (as messages show them).
struct ParseCase {
    std::string text;
    bool quiet;
    std::int16_t level;  // 0: no -L given
    std::string inputName;
    std::string outputName;
};

class ParsedCommand : public testing::TestWithParam<ParseCase> {};

TEST_P(ParsedCommand, HasItsOptionsAndNames) {
    const ParseCase& c = GetParam();
    SCOPED_TRACE(c.text);
    const CommandLine command = ParseCommandLine(c.text);
    EXPECT_FALSE(command.showUsage);
    EXPECT_EQ(command.quiet, c.quiet);
    EXPECT_EQ(command.levelGiven, c.level != 0);
    EXPECT_FALSE(command.levelInvalid);
    EXPECT_EQ(command.level, c.level);
    EXPECT_EQ(command.inputName, c.inputName);
    EXPECT_EQ(command.outputName, c.outputName);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ParsedCommand,
                         testing::Values(
                             // Names, ".WAD" completion, in-place rewrite.
                             ParseCase{"IN.WAD", false, 0, "IN.WAD", "IN.WAD"},
                             ParseCase{"  in  ", false, 0, "IN.WAD", "IN.WAD"},
                             ParseCase{"E1 -Q", true, 0, "E1.WAD", "E1.WAD"},
                             ParseCase{"IN.WAD OUT", false, 0, "IN.WAD", "OUT.WAD"},
                             ParseCase{"IN.WAD OUT.DAT", false, 0, "IN.WAD", "OUT.DAT"},
                             ParseCase{"in.wad out.wad -q -l 7", true, 7, "IN.WAD", "OUT.WAD"},
                             ParseCase{"MAPS.D/LEVEL", false, 0, "MAPS.D/LEVEL", "MAPS.D/LEVEL"},
                             ParseCase{"IN OUTS.D/NEW", false, 0, "IN.WAD", "OUTS.D/NEW"},
                             // -Q anywhere: only the first occurrence is cut, leading blanks go.
                             ParseCase{"-Q IN.WAD", true, 0, "IN.WAD", "IN.WAD"},
                             ParseCase{"-QIN.WAD OUT", true, 0, "IN.WAD", "OUT.WAD"},
                             ParseCase{"MY-QMAP.WAD", true, 0, "MYMAP.WAD", "MYMAP.WAD"},
                             // -L forms and the values the number rule accepts.
                             ParseCase{"IN.WAD -L7", false, 7, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -L   7", false, 7, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -L 1", false, 1, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -L 32", false, 32, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -L 2.5", false, 2, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -L 3.5", false, 4, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -L 32.5", false, 32, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -L &H20", false, 32, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -L &O17", false, 15, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -L 1E1", false, 10, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -L 1D1", false, 10, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -L 7X", false, 7, "IN.WAD", "IN.WAD"},
                             // A name holding "-L" loses everything from it on; what follows is
                             // read as the level.
                             ParseCase{"MAP-L5.WAD", false, 5, "MAP.WAD", "MAP.WAD"},
                             // Names typed out of order still name the output, so the input is
                             // not rewritten in place.
                             ParseCase{"IN.WAD -Q OUT.WAD", true, 0, "IN.WAD", "OUT.WAD"},
                             ParseCase{"IN.WAD -Q OUT", true, 0, "IN.WAD", "OUT.WAD"},
                             ParseCase{"IN.WAD -L 7 OUT", false, 7, "IN.WAD", "OUT.WAD"},
                             ParseCase{"IN.WAD -Q -L 7 OUT.DAT", true, 7, "IN.WAD", "OUT.DAT"},
                             // A name out of order may begin with a dash; a repeated option
                             // is not a name.
                             ParseCase{"IN.WAD -Q -OUT", true, 0, "IN.WAD", "-OUT.WAD"},
                             ParseCase{"IN.WAD -L 7 -OUT", false, 7, "IN.WAD", "-OUT.WAD"},
                             ParseCase{"IN.WAD -L 5 -L 6", false, 5, "IN.WAD", "IN.WAD"},
                             ParseCase{"IN.WAD -Q -L 5 -Q", true, 5, "IN.WAD", "IN.WAD"}),
                         [](const auto& info) { return test_support::NameFromText(info.param.text); });

class InvalidLevel : public testing::TestWithParam<std::string> {};

TEST_P(InvalidLevel, IsFlagged) {
    const CommandLine command = ParseCommandLine("IN.WAD -L" + GetParam());
    EXPECT_FALSE(command.showUsage);
    EXPECT_TRUE(command.levelGiven);
    EXPECT_TRUE(command.levelInvalid);
}

// 65537 and -65535 would wrap to 1 in 16 bits; they must stay out of range.
INSTANTIATE_TEST_SUITE_P(CommandLine, InvalidLevel,
                         testing::Values("", "   ", " 0", " 0.4", " 0.5", " -3", " 33", " 32.6",
                                         " X", " &H21", " 1E2", " 65537", " -65535", " 65568",
                                         " 1E400"),
                         [](const auto& info) { return test_support::NameFromText(info.param); });

TEST(CommandLine, AWordBeginningWithLIsNotTheLevelOption) {
    // "-L" is searched for as two characters; a plain "L" in a name is not it.
    const CommandLine command = ParseCommandLine("LEVEL OUTLAND");
    EXPECT_FALSE(command.levelGiven);
    EXPECT_EQ(command.inputName, "LEVEL.WAD");
    EXPECT_EQ(command.outputName, "OUTLAND.WAD");
}

TEST(CommandLine, ADotOnlyInADirectoryPartPreventsCompletion) {
    EXPECT_EQ(ParseCommandLine("../maps/level").inputName, "../MAPS/LEVEL");
    EXPECT_EQ(ParseCommandLine("./level").inputName, "./LEVEL");
}

// The typed spelling is cut at the same places as the upper-case one and
// gets the same ".WAD" completion.
struct SpellingCase {
    std::string text;
    std::string inputTyped;
    std::string outputTyped;
};

class TypedSpelling : public testing::TestWithParam<SpellingCase> {};

TEST_P(TypedSpelling, IsKeptBesideTheUpperCaseOne) {
    const SpellingCase& c = GetParam();
    SCOPED_TRACE(c.text);
    const CommandLine command = ParseCommandLine(c.text);
    EXPECT_EQ(command.inputTyped, c.inputTyped);
    EXPECT_EQ(command.outputTyped, c.outputTyped);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, TypedSpelling,
    testing::Values(SpellingCase{"maps/Level.wad NewOut", "maps/Level.wad", "NewOut.WAD"},
                    SpellingCase{"e1 -q", "e1.WAD", "e1.WAD"},
                    SpellingCase{"-q in.Wad out.dat -l 3", "in.Wad", "out.dat"},
                    SpellingCase{"my-qMap.wad", "myMap.wad", "myMap.wad"},
                    SpellingCase{"in.wad -q Out", "in.wad", "Out.WAD"},
                    SpellingCase{"in.wad -l 7 Out", "in.wad", "Out.WAD"}),
    [](const auto& info) { return test_support::NameFromText(info.param.text); });

}  // namespace
