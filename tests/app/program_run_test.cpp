// The whole program as a user runs it: banner, usage, error stops, how file
// names are found, status output on and off a terminal, and the report of
// an unhandled failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using test_support::ProgramRun;
using test_support::RunProgram;
using test_support::RunProgramOnTerminal;
using test_support::TempDir;

using test_support::kUsage;

// A terminal ends lines with "\r\n"; the tests compare plain line ends.
std::string WithPlainLineEnds(std::string text) {
    // Erasing the "\r" leaves `at` on the "\n" of that pair, so the next search goes on from
    // there: "a\r\nb" becomes "a\nb". A "\r" without a "\n" after it stays, and the terminal test
    // below relies on that when it looks for the one that starts a status line.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

// Checks the five banner lines at the start of `output` and returns what
// follows them.
std::string AfterBanner(const std::string& output) {
    std::istringstream lines(output);
    std::vector<std::string> banner(5);
    // Reads into the five strings in place, so `lines` stands just after the fifth line end. If
    // the output is shorter, the strings past its end stay empty and the comparisons below report
    // them.
    for (std::string& line : banner) std::getline(lines, line);
    EXPECT_EQ(banner[0], " ");
    EXPECT_EQ(banner[1], "Vantrel Korvane 2.0");
    EXPECT_FALSE(banner[2].empty());
    EXPECT_EQ(banner[3], " ");
    EXPECT_EQ(banner[4], " ");
    // tellg gives -1 once a read has failed or has run into the end of the text, as when the fifth
    // line has no line end. That must not reach substr as a huge offset, so the rest counts as
    // empty. The checks above are EXPECTs, so a wrong banner still lets the caller compare what
    // follows it.
    const auto consumed = lines.tellg();
    return consumed < 0 ? "" : output.substr(static_cast<std::size_t>(consumed));
}

void WriteSampleLevel(const std::string& path, const std::string& marker = "MAP01") {
    // Lets a case name a file in directories that do not exist yet, such as "Maps/Doom2/e1.wad".
    // Where the parent is already there, this changes nothing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test_support::WriteLevelWad(path, wad_builder::SampleLevel(), marker);
}

// The ordinary files under `directory`, by their paths relative to it.
std::set<std::string> FilesUnder(const std::string& directory) {
    // A set makes comparisons independent of the order in which the directory is walked.
    // Directories themselves are left out, so a test that compares these sets does not notice a
    // new empty directory.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) {
            files.insert(std::filesystem::relative(entry.path(), directory).string());
        }
    }
    return files;
}

// A lone level is its marker and ten lumps, which makes 11, with NODES at index 7 after THINGS,
// LINEDEFS, SIDEDEFS, VERTEXES, SEGS and SSECTORS. The size is tested first because the indexes
// after it need it. A WAD with one more lump, or with an empty NODES, does not pass.
bool IsBuiltLevel(const std::string& path, const std::string& marker) {
    const auto lumps = test_support::ReadLumps(test_support::ReadFileBytes(path));
    return lumps.size() == 11 && lumps[0].name == marker && lumps[7].name == "NODES" &&
           !lumps[7].data.empty();
}

// Runs that stop before any level is built: what follows the banner, and
// the exit status. Each runs in a directory that holds "dir.wad" as a
// directory, "nolevel.wad" as a WAD without a level, and two WADs whose
// levels only a run over every level finds: "episode.wad" an E1M1, and
// "late.wad" a MAP01 after TEXTURE1.
struct StopCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold
    // letters, digits or underscores.
    const char* name;
    std::vector<std::string> arguments;
    // Compared with the whole rest of the output, so extra text fails the case as much as missing
    // text.
    std::string afterBanner;
    int exitStatus;
};

class ProgramStop : public testing::TestWithParam<StopCase> {};

TEST_P(ProgramStop, PrintsTheBannerAndItsMessage) {
    const StopCase& c = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir.File("dir.wad"));
    // One lump that is no level marker: the file is found and read as a WAD, and the run stops at
    // the search for a level.
    test_support::WriteFileBytes(dir.File("nolevel.wad"),
                                 wad_builder::WadBytes({{"DEMO1", {1, 2, 3}}}));
    test_support::WriteLevelWad(dir.File("episode.wad"), wad_builder::SampleLevel(), "E1M1");
    std::vector<wad_builder::Lump> late{{"TEXTURE1", {1}}};
    const auto level = wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
    // TEXTURE1 has to come before the marker. The same level placed first would be found by an
    // ordinary run, and the case would no longer stop.
    late.insert(late.end(), level.begin(), level.end());
    test_support::WriteFileBytes(dir.File("late.wad"), wad_builder::WadBytes(late));
    // Taken after the inputs are written and before the run, so that the comparison at the end
    // shows files the program added or removed. It compares names, not contents.
    const std::set<std::string> files = FilesUnder(dir.path);
    const ProgramRun run = RunProgram(c.arguments, dir.path);
    EXPECT_EQ(AfterBanner(run.output), c.afterBanner);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(FilesUnder(dir.path), files);
}

// Kept apart from kUsage because -H and -h print the usage alone, while --help prints the usage
// and then this text.
const std::string kAddedOptions =
    "     --extended: the DOOM format's limits, every crossing seg cut\n"
    "     --all: build every level of the WAD, keep every other lump\n"
    "     --map LIST: build the levels LIST names (MAP01,MAP03-MAP05)\n"
    "     --reject keep|zero: keep each level's REJECT where it fits, or zeros\n"
    "     --nodes auto|classic|xnod|znod: with --extended, the node format\n"
    "     --help: this text; -H: the usage text alone\n"
    "     --version: print the program's name and version\n";

// The level cases name an "in.wad" that is not in the directory, yet expect the level message: the
// option is judged before the input is looked for. 65537 is 65536 + 1, which cut to 16 bits would
// be the valid level 1, so its case fails if the number is narrowed before the range check.
// "level" is reported as LEVEL.WAD, with the extension added and in capitals. The "error:" and
// "Error:" spellings both belong to the expected text.
INSTANTIATE_TEST_SUITE_P(
    Run, ProgramStop,
    testing::Values(
        StopCase{"NoArguments", {}, kUsage, 0}, StopCase{"OnlyBlanks", {"   "}, kUsage, 0},
        StopCase{"HelpOption", {"-H"}, kUsage, 0}, StopCase{"SmallHelpOption", {"-h"}, kUsage, 0},
        StopCase{"HelpWord", {"in.wad", "--help"}, kUsage + kAddedOptions, 0},
        StopCase{
            "HyphenatedNameIsAName", {"my-house.wad", "out"}, "error: MY-HOUSE.WAD not found\n", 1},
        StopCase{"LevelTooHigh", {"in.wad", "-L", "33"}, "error: Valid Levels are 1-32 \n", 1},
        StopCase{"LevelNotANumber", {"in.wad", "-l", "X"}, "error: Valid Levels are 1-32 \n", 1},
        StopCase{"BareLevelOption", {"in.wad", "-L"}, "error: Valid Levels are 1-32 \n", 1},
        StopCase{"LevelWrapsIn16Bits", {"in.wad", "-L65537"}, "error: Valid Levels are 1-32 \n", 1},
        StopCase{"MissingInput", {"level"}, "error: LEVEL.WAD not found\n", 1},
        StopCase{"MissingInputInADirectory",
                 {"maps/e1.wad", "out"},
                 "error: MAPS/E1.WAD not found\n",
                 1},
        StopCase{"InputIsADirectory", {"dir"}, "error: DIR.WAD not found\n", 1},
        StopCase{"NoLevelInTheInput", {"nolevel.wad", "out"}, "Error: Level data not found\n", 1},
        StopCase{"AnEpisodeLevel",
                 {"episode.wad", "out"},
                 "Error: Level data not found\n"
                 "note: the file holds E1M1; korvane --all builds every level\n",
                 1},
        StopCase{"ALevelAfterTexture1",
                 {"late.wad", "out", "-Q"},
                 "Error: Level data not found\n"
                 "note: the file holds MAP01; korvane --all builds every level\n",
                 1}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// An input typed in any case reaches the file whatever its case on disk,
// one path component at a time.
struct LookupCase {
    const char* name;
    std::string onDisk;
    std::string typed;
};

class InputLookup : public testing::TestWithParam<LookupCase> {};

// The exit status and the built output show that the file was really read. The search for "not
// found" comes first so that a failed lookup is reported with the program's output.
TEST_P(InputLookup, FindsTheFileIgnoringCase) {
    const LookupCase& c = GetParam();
    TempDir dir;
    WriteSampleLevel(dir.File(c.onDisk));
    const ProgramRun run = RunProgram({c.typed, "out.wad", "-q"}, dir.path);
    EXPECT_EQ(AfterBanner(run.output).find("not found"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(IsBuiltLevel(dir.File("out.wad"), "MAP01"));
}

// "LEVEL" has to gain its extension before it can match "Level.wad". In the last case both
// directories and the file name differ in case from those on disk, and the extension is missing as
// well.
INSTANTIATE_TEST_SUITE_P(Run, InputLookup,
                         testing::Values(LookupCase{"LowerFileUpperName", "level.wad", "LEVEL.WAD"},
                                         LookupCase{"LowerFileMixedName", "level.wad", "Level.Wad"},
                                         LookupCase{"UpperFileLowerName", "LEVEL.WAD", "level.wad"},
                                         LookupCase{"MixedFileCompletedName", "Level.wad", "LEVEL"},
                                         LookupCase{"EveryComponent", "Maps/Doom2/e1.wad",
                                                    "maps/DOOM2/E1"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// With "level.wad" and "LEVEL.WAD" both on disk, the one spelt exactly as
// typed is read, whichever sorts first.
struct ExactSpellingCase {
    // Also the source of the test's name, so there is no separate name field.
    std::string typed;
    std::string builtLevel;
};

class ExactSpelling : public testing::TestWithParam<ExactSpellingCase> {};

TEST_P(ExactSpelling, ComesFirst) {
    TempDir dir;
    // The two files differ in their marker, so the "built" line tells which one was read. They can
    // exist side by side only on a file system that tells upper case from lower case; elsewhere
    // the second write would replace the first.
    WriteSampleLevel(dir.File("level.wad"), "MAP01");
    WriteSampleLevel(dir.File("LEVEL.WAD"), "MAP05");
    const ProgramRun run = RunProgram({GetParam().typed, "out.wad", "-q"}, dir.path);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.output.find("Level " + GetParam().builtLevel + " built.\n"), std::string::npos)
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(Run, ExactSpelling,
                         testing::Values(ExactSpellingCase{"level.wad", "MAP01"},
                                         ExactSpellingCase{"LEVEL.WAD", "MAP05"}),
                         [](const auto& caseInfo) {
                             // Google Test does not accept the "." of a file name in a test name,
                             // so the typed text cannot serve as it is.
                             return test_support::NameFromText(caseInfo.param.typed);
                         });

// A new output file gets the name as typed (with ".WAD" where it has no
// "."), in the directory that matches its directory part ignoring case.
struct NewOutputCase {
    std::string typed;
    // Relative to the run's directory, with the spelling expected on disk.
    std::string created;
};

class NewOutput : public testing::TestWithParam<NewOutputCase> {};

TEST_P(NewOutput, KeepsTheTypedName) {
    TempDir dir;
    WriteSampleLevel(dir.File("in.wad"));
    // Made for every case, though one case writes into it. FilesUnder lists no directories, so the
    // expected set is the same with or without it.
    std::filesystem::create_directory(dir.File("outs"));
    const ProgramRun run = RunProgram({"in.wad", GetParam().typed, "-q"}, dir.path);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(IsBuiltLevel(dir.File(GetParam().created), "MAP01"));
    // The exact set matters: a file under a second spelling, or in a new "OUTS" directory, would
    // fail here even if the expected file were there too.
    EXPECT_EQ(FilesUnder(dir.path), (std::set<std::string>{"in.wad", GetParam().created}));
}

// "NewOut.dat" already has a "." and gains nothing. "OUTS/NewOut" takes the directory's spelling
// from disk and the file's from the command line, which gives "outs/NewOut.WAD".
INSTANTIATE_TEST_SUITE_P(Run, NewOutput,
                         testing::Values(NewOutputCase{"NewOut", "NewOut.WAD"},
                                         NewOutputCase{"NewOut.dat", "NewOut.dat"},
                                         NewOutputCase{"OUTS/NewOut", "outs/NewOut.WAD"}),
                         [](const auto& caseInfo) {
                             return test_support::NameFromText(caseInfo.param.typed);
                         });

// An existing output is the one spelt as typed; only the ".WAD" the program
// appends matches that extension in any case.
TEST(Run, AnExistingOutputDifferingOnlyInTheAppendedExtensionIsReplaced) {
    TempDir dir;
    WriteSampleLevel(dir.File("in.wad"));
    // The old output holds MAP09 and the input MAP01, so finding MAP01 in it afterwards proves
    // that it was replaced. "out" is completed to "out.WAD", and the set of files shows that no
    // such file was made beside "out.wad".
    WriteSampleLevel(dir.File("out.wad"), "MAP09");
    const ProgramRun run = RunProgram({"in.wad", "out", "-q"}, dir.path);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(FilesUnder(dir.path), (std::set<std::string>{"in.wad", "out.wad"}));
    EXPECT_TRUE(IsBuiltLevel(dir.File("out.wad"), "MAP01"));
}

TEST(Run, AnOutputNameInOtherCaseIsANewFile) {
    TempDir dir;
    WriteSampleLevel(dir.File("in.wad"));
    // Three bytes that are no WAD, so any write to this file shows in the comparison below. "OUT"
    // differs from "out" in the typed part of the name, not just in the extension, hence a second
    // file.
    test_support::WriteFileBytes(dir.File("out.wad"), {'o', 'l', 'd'});
    const ProgramRun run = RunProgram({"in.wad", "OUT", "-q"}, dir.path);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(FilesUnder(dir.path), (std::set<std::string>{"in.wad", "out.wad", "OUT.WAD"}));
    EXPECT_EQ(test_support::ReadFileBytes(dir.File("out.wad")),
              (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(IsBuiltLevel(dir.File("OUT.WAD"), "MAP01"));
}

TEST(Run, WithoutAnOutputNameTheInputIsRewrittenInPlace) {
    TempDir dir;
    WriteSampleLevel(dir.File("e1.wad"));
    const ProgramRun run = RunProgram({"E1", "-Q"}, dir.path);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // The result goes back under the spelling on disk, not as "E1.WAD", and no other file stays
    // behind.
    EXPECT_EQ(FilesUnder(dir.path), std::set<std::string>{"e1.wad"});
    EXPECT_TRUE(IsBuiltLevel(dir.File("e1.wad"), "MAP01"));
}

// A typed output name out of the documented order still names the output;
// the input is left as it was.
class OutOfOrderOutput : public testing::TestWithParam<std::vector<std::string>> {};

// The input holds MAP02 and "-l 3" asks for level 3, so the marker MAP03 in the output shows that
// the option took effect along with the late name. In the second case "out" follows the option's
// value, which must not be taken for a file name itself.
TEST_P(OutOfOrderOutput, IsWrittenInsteadOfTheInput) {
    TempDir dir;
    WriteSampleLevel(dir.File("in.wad"), "MAP02");
    const auto input = test_support::ReadFileBytes(dir.File("in.wad"));
    const ProgramRun run = RunProgram(GetParam(), dir.path);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(test_support::ReadFileBytes(dir.File("in.wad")), input);
    EXPECT_TRUE(IsBuiltLevel(dir.File("out.WAD"), "MAP03"));
}

INSTANTIATE_TEST_SUITE_P(Run, OutOfOrderOutput,
                         testing::Values(std::vector<std::string>{"in.wad", "-q", "out", "-l", "3"},
                                         std::vector<std::string>{"in.wad", "-q", "-l", "3",
                                                                  "out"}),
                         [](const auto& caseInfo) {
                             // Joins the arguments with spaces, so that the two orders of the same
                             // words give two different test names.
                             std::string text;
                             for (const std::string& argument : caseInfo.param)
                                 text += argument + " ";
                             return test_support::NameFromText(text);
                         });

// Status output appears only on a terminal and not in quiet mode; the
// ordinary lines appear in every case.
struct ConsoleCase {
    const char* name;
    bool terminal;
    bool quiet;
};

class RunConsole : public testing::TestWithParam<ConsoleCase> {};

TEST_P(RunConsole, ShowsStatusOnlyOnATerminalWithoutQuietMode) {
    const ConsoleCase& c = GetParam();
    TempDir dir;
    WriteSampleLevel(dir.File("in.wad"));
    std::vector<std::string> arguments{"in.wad", "out.wad"};
    if (c.quiet) arguments.push_back("-q");
    const ProgramRun run =
        c.terminal ? RunProgramOnTerminal(arguments, dir.path) : RunProgram(arguments, dir.path);
    EXPECT_EQ(run.exitStatus, 0);
    const std::string afterBanner = AfterBanner(WithPlainLineEnds(run.output));
    // Of the four combinations, one shows status: a terminal without -q. A pipe gets none even
    // when -q is not given.
    const bool statusShown = c.terminal && !c.quiet;
    // rfind with position 0 can match at the start alone, so this is a prefix test. The escape
    // sequence moves the cursor up one line and "\r" moves it to the first column. The 14
    // characters of "Writing Things" and 65 spaces fill 79 columns, which wipes what stood on that
    // line.
    if (statusShown) {
        // The first status line overwrites the banner's last blank line.
        EXPECT_EQ(afterBanner.rfind("\x1b[A\rWriting Things" + std::string(65, ' ') + "\n", 0), 0u);
    } else {
        // The status line starts with an escape character, so the absence of any such character
        // shows that no status was written.
        EXPECT_EQ(afterBanner.find('\x1b'), std::string::npos);
    }
    EXPECT_NE(afterBanner.find("Level MAP01 built.\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Run, RunConsole,
                         testing::Values(ConsoleCase{"Terminal", true, false},
                                         ConsoleCase{"QuietTerminal", true, true},
                                         ConsoleCase{"Pipe", false, false},
                                         ConsoleCase{"QuietPipe", false, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The version alone, without the banner, whatever else is given.
TEST(Run, VersionIsTheProgramsNameAndVersion) {
    TempDir dir;
    // The second command names an input that does not exist and spells the option in capitals; the
    // version still wins, with exit status 0.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"in.wad", "out.wad", "--VERSION"}}) {
        const ProgramRun run = RunProgram(arguments, dir.path);
        // Equality with the whole output is what proves that no banner was printed.
        EXPECT_EQ(run.output, "korvane 2.0\n");
        EXPECT_EQ(run.exitStatus, 0);
    }
    EXPECT_TRUE(FilesUnder(dir.path).empty());
}

TEST(Run, UnhandledFailureIsReportedWithItsPlace) {
    TempDir dir;
    auto lumps = wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
    // Index 0 is the marker. This stops the test if the next lump is not THINGS, since shortening
    // another lump would bring out a different failure.
    ASSERT_EQ(lumps[1].name, "THINGS");
    lumps[1].data.resize(5);  // too short for one thing
    test_support::WriteFileBytes(dir.File("short.wad"), wad_builder::WadBytes(lumps));
    const ProgramRun run = RunProgram({"short.wad", "out.wad"}, dir.path);
    EXPECT_EQ(run.exitStatus, 255);
    // regex_match has to match the whole text, so nothing may follow the report, not even the key
    // prompt that a terminal gets. The address is held to its form of four and four hexadecimal
    // digits, not to a value.
    EXPECT_TRUE(std::regex_match(AfterBanner(run.output),
                                 std::regex("\nSubscript out of range in line 0 of module KORVANE "
                                            "at address [0-9A-F]{4}:[0-9A-F]{4} "
                                            "\\(THINGS: 5 bytes, less than one record of 10\\)\n")))
        << run.output;
    // The failure must not leave a partly written output behind.
    EXPECT_FALSE(test_support::FileExists(dir.File("out.wad")));
}

TEST(Run, UnhandledFailureOnAConsoleWaitsForAKey) {
    TempDir dir;
    auto lumps = wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
    lumps[1].data.resize(5);
    test_support::WriteFileBytes(dir.File("short.wad"), wad_builder::WadBytes(lumps));
    const std::string prompt = "Hit any key to return to system";
    // Needs a terminal: the same failing input run without one ends without a prompt, as the test
    // above shows.
    const ProgramRun run =
        test_support::RunProgramOnTerminalPressingKey({"short.wad", "out.wad"}, dir.path, prompt);
    EXPECT_EQ(run.exitStatus, 255) << run.output;
    const std::size_t report =
        run.output.find("Subscript out of range in line 0 of module KORVANE");
    const std::size_t wait = run.output.find(prompt);
    // These two must be fatal: with npos as its start, the substr below would throw instead of
    // reporting a failed check.
    ASSERT_NE(report, std::string::npos) << run.output;
    ASSERT_NE(wait, std::string::npos) << run.output;
    EXPECT_LT(report, wait);
    // A line end after the report and another after the key press.
    EXPECT_NE(run.output.substr(report, wait - report).find_last_of('\n'), std::string::npos);
    EXPECT_NE(run.output.find('\n', wait), std::string::npos);
}

}  // namespace
