#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/number_reading.h"
#include "tests/support/test_support.h"

namespace {

// The words a shell makes of `text`: split at blanks, no quoting.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

CommandLine Parse(const std::string& text) { return ParseCommandLine(Split(text)); }

// A test name for a command line: its words joined by commas, so that one
// word holding a blank and two words get different names.
std::string NameOfWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ",") + word;
    return test_support::NameFromText(text);
}

TEST(ArgumentWords, AreTheArgumentsAfterTheProgramName) {
    const char* const argv[] = {"korvane", "my level.wad", "out", "-L", "7"};
    EXPECT_EQ(ArgumentWords(5, argv), (std::vector<std::string>{"my level.wad", "out", "-L", "7"}));
    EXPECT_EQ(ArgumentWords(1, argv), std::vector<std::string>{});
}

// The usage text, asked for with no arguments or with "-H", "-help" or
// "--help" as a word of its own, wherever it stands.
class UsageText : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageText, IsShown) { EXPECT_TRUE(ParseCommandLine(GetParam()).showUsage); }

INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageText,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"   "},
                    std::vector<std::string>{"-H"}, std::vector<std::string>{"-h"},
                    std::vector<std::string>{"-help"}, std::vector<std::string>{"--help"},
                    std::vector<std::string>{"IN.WAD", "-h"},
                    std::vector<std::string>{"IN.WAD", "OUT.WAD", "-Q", "-H"},
                    std::vector<std::string>{"-Q", "-L", "3", "-H"},
                    std::vector<std::string>{"map-l7.wad", "-h"},
                    std::vector<std::string>{"my-house.wad", "--HELP"}),
    [](const auto& caseInfo) { return NameOfWords(caseInfo.param); });

// "--help" alone adds the new options to the usage text; "--version" is
// the version, unless the usage text is asked for too.
TEST(CommandLine, HelpAndVersionWords) {
    EXPECT_TRUE(ParseCommandLine({"--help"}).showAddedOptions);
    EXPECT_TRUE(ParseCommandLine({"in.wad", "--HELP", "-h"}).showAddedOptions);
    for (const char* word : {"-H", "-h", "-help", "-HELP"}) {
        EXPECT_FALSE(ParseCommandLine({word}).showAddedOptions) << word;
    }
    EXPECT_TRUE(ParseCommandLine({"--version"}).showVersion);
    EXPECT_TRUE(ParseCommandLine({"in.wad", "--Version"}).showVersion);
    EXPECT_FALSE(ParseCommandLine({"--version", "-h"}).showVersion);
    EXPECT_FALSE(ParseCommandLine({"in.wad"}).showVersion);
}

// What a command line parses to: quiet mode, the level, and the names in
// upper case (as messages show them).
struct ParseCase {
    std::vector<std::string> words;
    bool quiet;
    std::int16_t level;  // 0: no -L given
    std::string inputName;
    std::string outputName;
};

void PrintTo(const ParseCase& c, std::ostream* stream) {
    *stream << testing::PrintToString(c.words);
}

class ParsedCommand : public testing::TestWithParam<ParseCase> {};

TEST_P(ParsedCommand, HasItsOptionsAndNames) {
    const ParseCase& c = GetParam();
    SCOPED_TRACE(testing::PrintToString(c.words));
    const CommandLine command = ParseCommandLine(c.words);
    EXPECT_FALSE(command.showUsage);
    EXPECT_EQ(command.refusal, "");
    EXPECT_EQ(command.quiet, c.quiet);
    EXPECT_EQ(command.levelGiven, c.level != 0);
    EXPECT_FALSE(command.levelInvalid);
    EXPECT_EQ(command.level, c.level);
    EXPECT_EQ(command.inputName, c.inputName);
    EXPECT_EQ(command.outputName, c.outputName);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParsedCommand,
    testing::Values(
        // Names, ".WAD" completion, in-place rewrite.
        ParseCase{{"IN.WAD"}, false, 0, "IN.WAD", "IN.WAD"},
        ParseCase{{"  in  "}, false, 0, "IN.WAD", "IN.WAD"},
        ParseCase{{"E1", "-Q"}, true, 0, "E1.WAD", "E1.WAD"},
        ParseCase{{"IN.WAD", "OUT"}, false, 0, "IN.WAD", "OUT.WAD"},
        ParseCase{{"IN.WAD", "OUT.DAT"}, false, 0, "IN.WAD", "OUT.DAT"},
        ParseCase{{"in.wad", "out.wad", "-q", "-l", "7"}, true, 7, "IN.WAD", "OUT.WAD"},
        ParseCase{{"MAPS.D/LEVEL"}, false, 0, "MAPS.D/LEVEL", "MAPS.D/LEVEL"},
        ParseCase{{"IN", "OUTS.D/NEW"}, false, 0, "IN.WAD", "OUTS.D/NEW"},
        // A word is an argument: blanks inside it belong to the name.
        ParseCase{{"my level.wad"}, false, 0, "MY LEVEL.WAD", "MY LEVEL.WAD"},
        ParseCase{{"Doom Maps/e1.wad", "built e1"}, false, 0, "DOOM MAPS/E1.WAD", "BUILT E1.WAD"},
        ParseCase{{"my level", "-Q"}, true, 0, "MY LEVEL.WAD", "MY LEVEL.WAD"},
        // -Q at the start of a word: cut, and the rest of the word stays.
        ParseCase{{"-Q", "IN.WAD"}, true, 0, "IN.WAD", "IN.WAD"},
        ParseCase{{"-QIN.WAD", "OUT"}, true, 0, "IN.WAD", "OUT.WAD"},
        // Options are whole words: a name holds "-H", "-L" or "-Q" like any
        // other letters, before or after the options.
        ParseCase{{"my-house.wad", "out.wad"}, false, 0, "MY-HOUSE.WAD", "OUT.WAD"},
        ParseCase{{"castle-hq.wad"}, false, 0, "CASTLE-HQ.WAD", "CASTLE-HQ.WAD"},
        ParseCase{{"map-l7.wad", "out", "-L", "7"}, false, 7, "MAP-L7.WAD", "OUT.WAD"},
        ParseCase{{"work-lq/a.wad", "-q"}, true, 0, "WORK-LQ/A.WAD", "WORK-LQ/A.WAD"},
        ParseCase{{"a-h.wad", "b-q-l-h"}, false, 0, "A-H.WAD", "B-Q-L-H.WAD"},
        ParseCase{{"my -house.wad", "my -level"}, false, 0, "MY -HOUSE.WAD", "MY -LEVEL.WAD"},
        ParseCase{{"my-quake.wad", "out.wad", "-q"}, true, 0, "MY-QUAKE.WAD", "OUT.WAD"},
        ParseCase{{"-q", "my-quake.wad"}, true, 0, "MY-QUAKE.WAD", "MY-QUAKE.WAD"},
        ParseCase{{"in.wad", "-l", "3", "map-l3.wad"}, false, 3, "IN.WAD", "MAP-L3.WAD"},
        ParseCase{{"doom-levels/a.wad", "-l3"}, false, 3, "DOOM-LEVELS/A.WAD", "DOOM-LEVELS/A.WAD"},
        // -L forms and the values the number rule accepts.
        ParseCase{{"IN.WAD", "-L7"}, false, 7, "IN.WAD", "IN.WAD"},
        ParseCase{{"IN.WAD", "-L", "1"}, false, 1, "IN.WAD", "IN.WAD"},
        ParseCase{{"IN.WAD", "-L", "32"}, false, 32, "IN.WAD", "IN.WAD"},
        ParseCase{{"IN.WAD", "-L", "2.5"}, false, 2, "IN.WAD", "IN.WAD"},
        ParseCase{{"IN.WAD", "-L", "3.5"}, false, 4, "IN.WAD", "IN.WAD"},
        ParseCase{{"IN.WAD", "-L", "32.5"}, false, 32, "IN.WAD", "IN.WAD"},
        ParseCase{{"IN.WAD", "-L", "&H20"}, false, 32, "IN.WAD", "IN.WAD"},
        ParseCase{{"IN.WAD", "-L", "&O17"}, false, 15, "IN.WAD", "IN.WAD"},
        ParseCase{{"IN.WAD", "-L", "1E1"}, false, 10, "IN.WAD", "IN.WAD"},
        ParseCase{{"IN.WAD", "-L", "1D1"}, false, 10, "IN.WAD", "IN.WAD"},
        ParseCase{{"IN.WAD", "-L", "7X"}, false, 7, "IN.WAD", "IN.WAD"},
        ParseCase{{"IN.WAD", "-L 7"}, false, 7, "IN.WAD", "IN.WAD"},
        // Names typed out of order still name the output, so the input is
        // not rewritten in place.
        ParseCase{{"IN.WAD", "-Q", "OUT.WAD"}, true, 0, "IN.WAD", "OUT.WAD"},
        ParseCase{{"IN.WAD", "-Q", "OUT"}, true, 0, "IN.WAD", "OUT.WAD"},
        ParseCase{{"IN.WAD", "-L", "5", "OUT.WAD"}, false, 5, "IN.WAD", "OUT.WAD"},
        ParseCase{{"IN.WAD", "-Q", "-L", "7", "OUT.DAT"}, true, 7, "IN.WAD", "OUT.DAT"},
        ParseCase{{"-Q", "IN.WAD", "OUT.WAD"}, true, 0, "IN.WAD", "OUT.WAD"},
        ParseCase{{"-L", "5", "IN.WAD", "OUT.WAD"}, false, 5, "IN.WAD", "OUT.WAD"}),
    [](const auto& caseInfo) { return NameOfWords(caseInfo.param.words); });

class InvalidLevel : public testing::TestWithParam<std::string> {};

TEST_P(InvalidLevel, IsFlagged) {
    const CommandLine command = Parse("IN.WAD -L" + GetParam());
    EXPECT_FALSE(command.showUsage);
    EXPECT_EQ(command.refusal, "");
    EXPECT_TRUE(command.levelGiven);
    EXPECT_TRUE(command.levelInvalid);
}

// 65537 and -65535 would wrap to 1 in 16 bits; they must stay out of range.
INSTANTIATE_TEST_SUITE_P(CommandLine, InvalidLevel,
                         testing::Values("", "   ", " 0", " 0.4", " 0.5", " -3", " 33", " 32.6",
                                         " X", " &H21", " 1E2", " 65537", " -65535", " 65568",
                                         " 1E400"),
                         [](const auto& caseInfo) {
                             return test_support::NameFromText(caseInfo.param);
                         });

// --extended, in any case and anywhere among the words, asks for the
// extended rules and leaves the names and the other options as they were.
TEST(CommandLine, ExtendedIsAWordOfItsOwn) {
    EXPECT_FALSE(Parse("in.wad out.wad -q").extended);
    for (const char* text :
         {"in.wad out.wad -q -l 3 --extended", "--EXTENDED in.wad out.wad -q -l 3",
          "in.wad --Extended out.wad -q -l3"}) {
        SCOPED_TRACE(text);
        const CommandLine command = Parse(text);
        EXPECT_EQ(command.refusal, "");
        EXPECT_TRUE(command.extended);
        EXPECT_TRUE(command.quiet);
        EXPECT_EQ(command.level, 3);
        EXPECT_EQ(command.inputName, "IN.WAD");
        EXPECT_EQ(command.outputName, "OUT.WAD");
    }
}

TEST(CommandLine, AWordBeginningWithLIsNotTheLevelOption) {
    // "-L" is searched for as two characters; a plain "L" in a name is not it.
    const CommandLine command = Parse("LEVEL OUTLAND");
    EXPECT_FALSE(command.levelGiven);
    EXPECT_EQ(command.inputName, "LEVEL.WAD");
    EXPECT_EQ(command.outputName, "OUTLAND.WAD");
}

TEST(CommandLine, ADotOnlyInADirectoryPartPreventsCompletion) {
    EXPECT_EQ(Parse("../maps/level").inputName, "../MAPS/LEVEL");
    EXPECT_EQ(Parse("./level").inputName, "./LEVEL");
}

TEST(CommandLine, SaysWhetherAnOutputNameWasTypedAndGotItsExtension) {
    const CommandLine inPlace = Parse("in.wad -q");
    EXPECT_FALSE(inPlace.outputGiven);
    const CommandLine completed = Parse("in.wad out");
    EXPECT_TRUE(completed.outputGiven);
    EXPECT_TRUE(completed.outputExtensionAppended);
    const CommandLine typed = Parse("in.wad out.wad");
    EXPECT_TRUE(typed.outputGiven);
    EXPECT_FALSE(typed.outputExtensionAppended);
}

// Command lines that would be misread: the line printed instead of a build,
// and whether the usage text's syntax line follows it.
struct RefusalCase {
    std::vector<std::string> words;
    std::string line;
    bool syntax;
};

void PrintTo(const RefusalCase& c, std::ostream* stream) {
    *stream << testing::PrintToString(c.words);
}

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesTheWord) {
    const RefusalCase& c = GetParam();
    SCOPED_TRACE(testing::PrintToString(c.words));
    const CommandLine command = ParseCommandLine(c.words);
    EXPECT_FALSE(command.showUsage);
    EXPECT_EQ(command.refusal, c.line);
    EXPECT_EQ(command.refusalShowsSyntax, c.syntax);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Refusal,
    testing::Values(
        // Words that begin with a dash and are no option.
        RefusalCase{{"in.wad", "-v"}, "error: -V is not an option", true},
        RefusalCase{{"in.wad", "-o", "out.wad"}, "error: -O is not an option", true},
        RefusalCase{{"in.wad", "-Q", "-OUT"}, "error: -OUT is not an option", true},
        RefusalCase{{"in.wad", "-L", "7", "-OUT"}, "error: -OUT is not an option", true},
        RefusalCase{{"in.wad", "-"}, "error: - is not an option", true},
        RefusalCase{{"in.wad", "-hx"}, "error: -HX is not an option", true},
        // Repeated options.
        RefusalCase{{"IN.WAD", "-L", "5", "-L", "6"}, "error: -L is given twice", true},
        RefusalCase{{"IN.WAD", "-Q", "-L", "5", "-Q"}, "error: -Q is given twice", true},
        RefusalCase{{"IN.WAD", "-q", "out", "-q"}, "error: -Q is given twice", true},
        RefusalCase{
            {"in.wad", "--extended", "--Extended"}, "error: --EXTENDED is given twice", true},
        // --extended is a whole word.
        RefusalCase{{"in.wad", "--extended-q"}, "error: --EXTENDED-Q is not an option", true},
        RefusalCase{{"in.wad", "--extendedx"}, "error: --EXTENDEDX is not an option", true},
        // A third name.
        RefusalCase{{"a1.wad", "a2.wad", "in.wad"},
                    "error: IN.WAD is a third name; give an input file and at most one output file",
                    true},
        RefusalCase{
            {"in.wad", "out.wad", "extra.wad", "-q"},
            "error: EXTRA.WAD is a third name; give an input file and at most one output file",
            true},
        RefusalCase{{"in.wad", "-L", "5", "out.wad", "extra"},
                    "error: EXTRA is a third name; give an input file and at most one output file",
                    true},
        // Every level: each option once, --map with its list, and no -L.
        RefusalCase{{"in.wad", "--all", "--ALL"}, "error: --ALL is given twice", true},
        RefusalCase{
            {"in.wad", "--map", "MAP01", "--map", "MAP02"}, "error: --MAP is given twice", true},
        RefusalCase{{"in.wad", "--map"},
                    "error: --map needs a list of levels, such as MAP01,MAP03-MAP05",
                    false},
        RefusalCase{{"in.wad", "--map", "-Q"},
                    "error: --map needs a list of levels, such as MAP01,MAP03-MAP05",
                    false},
        RefusalCase{{"in.wad", "--all", "-L", "3"},
                    "error: -L cannot be given with --all: each level keeps its name",
                    false},
        RefusalCase{{"-L3", "in.wad", "--map", "MAP01"},
                    "error: -L cannot be given with --map: each level keeps its name",
                    false},
        RefusalCase{{"in.wad", "--all2"}, "error: --ALL2 is not an option", true},
        // --nodes: once, with one of its formats, and under the extended rules.
        RefusalCase{{"in.wad", "--nodes", "xnod"},
                    "error: --nodes is an option of the extended rules; give --extended too",
                    false},
        RefusalCase{{"in.wad", "--all", "--nodes", "classic"},
                    "error: --nodes is an option of the extended rules; give --extended too",
                    false},
        RefusalCase{{"in.wad", "--extended", "--nodes"},
                    "error: --nodes needs auto, classic, xnod or znod",
                    false},
        RefusalCase{{"in.wad", "--extended", "--nodes", "gl"},
                    "error: --nodes needs auto, classic, xnod or znod",
                    false},
        RefusalCase{{"--nodes", "-q", "in.wad", "--extended"},
                    "error: --nodes needs auto, classic, xnod or znod",
                    false},
        RefusalCase{{"in.wad", "--extended", "--nodes", "xnod", "--NODES", "znod"},
                    "error: --NODES is given twice",
                    true},
        RefusalCase{{"in.wad", "--extended", "--nodes=xnod"},
                    "error: --NODES=XNOD is not an option",
                    true}),
    [](const auto& caseInfo) { return NameOfWords(caseInfo.param.words); });

TEST(CommandLine, AllAndMapAreWholeWordsInAnyCaseAndMapTakesTheNextWord) {
    const CommandLine all = Parse("in.wad --ALL");
    EXPECT_TRUE(all.wholeWad);
    EXPECT_FALSE(all.mapGiven);
    EXPECT_EQ(all.inputName, "IN.WAD");
    EXPECT_FALSE(all.outputGiven);
    const CommandLine map = Parse("--map map01,Map03-map05 in.wad out -q");
    EXPECT_TRUE(map.wholeWad);
    EXPECT_TRUE(map.mapGiven);
    EXPECT_EQ(map.mapList, "MAP01,MAP03-MAP05");
    EXPECT_TRUE(map.quiet);
    EXPECT_EQ(map.inputName, "IN.WAD");
    EXPECT_EQ(map.outputName, "OUT.WAD");
    const CommandLine names = Parse("all.wad map");
    EXPECT_TRUE(names.refusal.empty()) << names.refusal;
    EXPECT_FALSE(names.wholeWad);
}

// --nodes takes the next word, in any case, wherever it stands, and leaves
// the names as they were.
TEST(CommandLine, NodesTakesItsFormatFromTheNextWord) {
    const struct {
        const char* text;
        NodeFormat format;
    } cases[] = {
        {"in.wad --extended --nodes auto", NodeFormat::kAuto},
        {"in.wad out --nodes CLASSIC --extended", NodeFormat::kClassic},
        {"--Nodes xnod in.wad --extended -q", NodeFormat::kXnod},
        {"in.wad --all --extended --nodes ZnoD", NodeFormat::kZnod},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CommandLine command = Parse(c.text);
        EXPECT_TRUE(command.refusal.empty()) << command.refusal;
        EXPECT_EQ(command.nodes, c.format);
        EXPECT_EQ(command.inputName, "IN.WAD");
    }
    EXPECT_FALSE(Parse("in.wad --extended").nodes.has_value());
    EXPECT_EQ(Parse("in.wad --extended --nodes xnod xnod").outputName, "XNOD.WAD");
}

// The typed spelling is cut at the same places as the upper-case one and
// gets the same ".WAD" completion.
struct SpellingCase {
    std::vector<std::string> words;
    std::string inputTyped;
    std::string outputTyped;
};

void PrintTo(const SpellingCase& c, std::ostream* stream) {
    *stream << testing::PrintToString(c.words);
}

class TypedSpelling : public testing::TestWithParam<SpellingCase> {};

TEST_P(TypedSpelling, IsKeptBesideTheUpperCaseOne) {
    const SpellingCase& c = GetParam();
    SCOPED_TRACE(testing::PrintToString(c.words));
    const CommandLine command = ParseCommandLine(c.words);
    EXPECT_EQ(command.inputTyped, c.inputTyped);
    EXPECT_EQ(command.outputTyped, c.outputTyped);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, TypedSpelling,
    testing::Values(SpellingCase{{"maps/Level.wad", "NewOut"}, "maps/Level.wad", "NewOut.WAD"},
                    SpellingCase{{"e1", "-q"}, "e1.WAD", "e1.WAD"},
                    SpellingCase{{"-q", "in.Wad", "out.dat", "-l", "3"}, "in.Wad", "out.dat"},
                    SpellingCase{{"-qMy.wad"}, "My.wad", "My.wad"},
                    SpellingCase{{"in.wad", "-q", "Out"}, "in.wad", "Out.WAD"},
                    SpellingCase{{"in.wad", "-l", "7", "Out"}, "in.wad", "Out.WAD"},
                    SpellingCase{{"My Level.wad", "Final"}, "My Level.wad", "Final.WAD"}),
    [](const auto& caseInfo) { return NameOfWords(caseInfo.param.words); });

// ---- Today's reading ---------------------------------------------------------
//
// The reading of the command text before names became words, with the
// earlier mend for names typed out of order: the text is the words joined
// by single blanks, upper-cased and trimmed; the first "-Q" is cut out, the
// text is cut before the first "-L", and a name typed after "-L x" or after
// two blanks still names the output. Command lines whose arguments hold no
// blank must read the same now.

struct TodaysReading {
    bool quiet = false;
    std::int16_t level = 0;
    std::string inputName;
    std::string outputName;
};

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string TrimLeft(const std::string& text) {
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? "" : text.substr(start);
}

std::string FirstOf(const std::string& text) { return text.substr(0, text.find(' ')); }

std::string AfterBlank(const std::string& text) {
    const std::size_t blank = text.find(' ');
    return blank == std::string::npos ? "" : text.substr(blank + 1);
}

std::string Completed(const std::string& name) {
    return name.find('.') == std::string::npos ? name + ".WAD" : name;
}

TodaysReading ReadAsToday(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        text += Upper(word);
    }
    TodaysReading reading;
    if (const std::size_t at = text.find("-Q"); at != std::string::npos) {
        reading.quiet = true;
        text = TrimLeft(text.erase(at, 2));
    }
    std::string afterLevel;
    if (const std::size_t at = text.find("-L"); at != std::string::npos) {
        const std::string levelText = TrimLeft(text.substr(at + 2));
        text = text.substr(0, at);
        reading.level = static_cast<std::int16_t>(ReadNumber(FirstOf(levelText)));
        afterLevel = AfterBlank(levelText);
    }
    const std::string input = Completed(FirstOf(text));
    const std::string rest = AfterBlank(text);
    std::string output = FirstOf(rest);
    for (const std::string& misplaced : {rest, afterLevel}) {
        if (output.empty()) output = FirstOf(TrimLeft(misplaced));
    }
    reading.inputName = input;
    reading.outputName = output.empty() ? input : Completed(output);
    return reading;
}

// Every order of an input name, an optional output name and the options,
// the input always before the output and before "-L x" (the cut at "-L"
// drops the names that follow it; today's reading takes only an output name
// from there).
std::vector<std::vector<std::string>> CommandLinesToCompare() {
    const std::vector<std::vector<std::string>> inputs{{"in.wad"}, {"E1"}, {"../maps.d/Level"}};
    const std::vector<std::vector<std::string>> outputs{{}, {"out"}, {"OUT.DAT"}};
    const std::vector<std::vector<std::string>> quiets{{}, {"-q"}, {"-Q"}};
    const std::vector<std::vector<std::string>> levels{
        {}, {"-L", "7"}, {"-l7"}, {"-L", "2.5"}, {"-l", "&H20"}};
    std::vector<std::vector<std::string>> lines;
    for (const auto& input : inputs) {
        for (const auto& output : outputs) {
            for (const auto& quiet : quiets) {
                for (const auto& level : levels) {
                    // The pieces in every order that keeps input before output and level.
                    std::vector<std::vector<std::string>> pieces{input};
                    if (!output.empty()) pieces.push_back(output);
                    if (!quiet.empty()) pieces.push_back(quiet);
                    if (!level.empty()) pieces.push_back(level);
                    std::vector<std::size_t> order(pieces.size());
                    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
                    do {
                        const auto position = [&](std::size_t piece) {
                            return std::find(order.begin(), order.end(), piece) - order.begin();
                        };
                        if (!output.empty() && position(1) < position(0)) continue;
                        if (!level.empty() && position(pieces.size() - 1) < position(0)) continue;
                        std::vector<std::string> line;
                        for (const std::size_t piece : order) {
                            line.insert(line.end(), pieces[piece].begin(), pieces[piece].end());
                        }
                        lines.push_back(line);
                    } while (std::next_permutation(order.begin(), order.end()));
                }
            }
        }
    }
    return lines;
}

TEST(CommandLine, WordsWithoutBlanksReadAsToday) {
    const auto lines = CommandLinesToCompare();
    EXPECT_GT(lines.size(), 300u);
    for (const std::vector<std::string>& line : lines) {
        SCOPED_TRACE(testing::PrintToString(line));
        const CommandLine command = ParseCommandLine(line);
        const TodaysReading today = ReadAsToday(line);
        EXPECT_FALSE(command.showUsage);
        EXPECT_EQ(command.refusal, "");
        EXPECT_EQ(command.quiet, today.quiet);
        EXPECT_EQ(command.level, today.level);
        EXPECT_EQ(command.inputName, today.inputName);
        EXPECT_EQ(command.outputName, today.outputName);
    }
}

}  // namespace
