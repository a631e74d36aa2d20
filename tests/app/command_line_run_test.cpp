// Command lines that must cost no file, through the real program: in-place
// rewrites of files that hold more than the level, names with blanks,
// options inside names, stray words and output names in another case. Every
// refused run must leave every file exactly as it was (bytes, permission
// bits, links) and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::TempDir;
using wad_builder::Lump;

using test_support::kBanner;
using test_support::kSyntaxLine;
using test_support::kUsage;

// One entry below a directory as a run may change it: what it is, its
// permission bits, and its bytes or the target of a link.
struct Entry {
    char kind;  // 'f' file, 'd' directory, 'l' symbolic link
    unsigned mode;
    std::vector<std::uint8_t> bytes;
    std::string target;

    bool operator==(const Entry&) const = default;
};

using Tree = std::map<std::string, Entry>;

Tree TakeTree(const std::string& root) {
    Tree tree;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        struct stat status {};
        if (lstat(item.path().c_str(), &status) != 0) continue;
        Entry entry{'f', static_cast<unsigned>(status.st_mode) & 07777u, {}, {}};
        if (S_ISLNK(status.st_mode)) {
            entry.kind = 'l';
            entry.target = fs::read_symlink(item.path()).string();
        } else if (S_ISDIR(status.st_mode)) {
            entry.kind = 'd';
        } else {
            entry.bytes = test_support::ReadFileBytes(item.path().string());
        }
        tree[fs::relative(item.path(), root).string()] = entry;
    }
    return tree;
}

// The names of the entries that a run added, removed or changed.
std::vector<std::string> Differences(const Tree& before, const Tree& after) {
    std::vector<std::string> names;
    for (const auto& [name, entry] : before) {
        const auto now = after.find(name);
        if (now == after.end()) {
            names.push_back("removed " + name);
        } else if (!(now->second == entry)) {
            names.push_back("changed " + name);
        }
    }
    for (const auto& [name, entry] : after) {
        if (!before.contains(name)) names.push_back("added " + name);
    }
    return names;
}

std::vector<std::uint8_t> LevelWad(const wad_builder::Level& level,
                                   const std::string& marker = "MAP01") {
    return wad_builder::WadBytes(wad_builder::LevelLumps(marker, level));
}

// A project WAD as map authors keep one: three levels, a MAPINFO and a song.
std::vector<Lump> ProjectLumps() {
    std::vector<Lump> lumps;
    for (const char* marker : {"MAP01", "MAP02", "MAP05"}) {
        const auto level = wad_builder::LevelLumps(marker, wad_builder::SampleLevel());
        lumps.insert(lumps.end(), level.begin(), level.end());
    }
    lumps.push_back({"MAPINFO", {'m', 'a', 'p', ' ', 'M', 'A', 'P', '0', '1'}});
    lumps.push_back({"D_RUNNIN", std::vector<std::uint8_t>(300, 0x4D)});
    return lumps;
}

bool IsBuiltLevel(const std::string& path, const std::string& marker) {
    const auto lumps = test_support::ReadLumps(test_support::ReadFileBytes(path));
    return lumps.size() == 11 && lumps[0].name == marker && lumps[7].name == "NODES" &&
           !lumps[7].data.empty();
}

// A scratch directory, the place of every run.
struct Scene {
    TempDir dir;

    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        fs::create_directories(fs::path(dir.File(name)).parent_path());
        test_support::WriteFileBytes(dir.File(name), bytes);
    }
    ProgramRun Run(const std::vector<std::string>& arguments) const {
        return test_support::RunProgram(arguments, dir.path);
    }

    // Runs `arguments`, which must stop with exit status `exitStatus` after
    // printing `afterBanner`, and leave every entry as it was.
    void ExpectRefusal(const std::vector<std::string>& arguments, const std::string& afterBanner,
                       int exitStatus = 1) const {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const Tree before = TakeTree(dir.path);
        const ProgramRun run = Run(arguments);
        EXPECT_EQ(run.output, kBanner + afterBanner);
        EXPECT_EQ(run.exitStatus, exitStatus);
        EXPECT_EQ(Differences(before, TakeTree(dir.path)), std::vector<std::string>{});
    }
};

std::string InPlaceRefusal(const std::string& name, int discarded, int lumps,
                           const std::string& level) {
    return "error: " + name + ": rewriting it in place would discard " + std::to_string(discarded) +
           " of its " + std::to_string(lumps) + " lumps, all but level " + level +
           "; name an output file\n";
}

// ---- In-place rewrites keep everything or nothing ---------------------------

TEST(InPlace, AProjectWadIsRefused) {
    Scene scene;
    scene.Write("project.wad", wad_builder::WadBytes(ProjectLumps()));
    scene.ExpectRefusal({"project.wad"}, InPlaceRefusal("PROJECT.WAD", 24, 35, "MAP01"));
    scene.ExpectRefusal({"PROJECT", "-Q"}, InPlaceRefusal("PROJECT.WAD", 24, 35, "MAP01"));
    scene.ExpectRefusal({"project.wad", "-L", "3"}, InPlaceRefusal("PROJECT.WAD", 24, 35, "MAP01"));
}

TEST(InPlace, AReadOnlyProjectWadIsRefused) {
    Scene scene;
    scene.Write("project.wad", wad_builder::WadBytes(ProjectLumps()));
    ASSERT_EQ(chmod(scene.dir.File("project.wad").c_str(), 0444), 0);
    scene.ExpectRefusal({"project.wad"}, InPlaceRefusal("PROJECT.WAD", 24, 35, "MAP01"));
}

// The output names the input by another spelling or through a link: the
// same device and inode.
TEST(InPlace, AnOutputThatReachesTheInputIsRefused) {
    Scene scene;
    scene.Write("maps/project.wad", wad_builder::WadBytes(ProjectLumps()));
    fs::create_directory(scene.dir.File("other"));
    fs::create_symlink("maps/project.wad", scene.dir.File("link.wad"));
    fs::create_hard_link(scene.dir.File("maps/project.wad"), scene.dir.File("hard.wad"));
    const std::string refusal = InPlaceRefusal("MAPS/PROJECT.WAD", 24, 35, "MAP01");
    const std::vector<std::string> outputs{"maps/project.wad",
                                           "./maps/project.wad",
                                           "maps/../maps/project.wad",
                                           "other/../maps//project.wad",
                                           scene.dir.File("maps/project.wad"),
                                           "link.wad",
                                           "link",
                                           "hard.wad",
                                           "hard"};
    for (const std::string& output : outputs) {
        scene.ExpectRefusal({"maps/project.wad", output}, refusal);
    }
    scene.ExpectRefusal({"link.wad"}, InPlaceRefusal("LINK.WAD", 24, 35, "MAP01"));
}

TEST(InPlace, AnIwadWithOneLevelIsRefused) {
    std::vector<Lump> lumps{{"PLAYPAL", std::vector<std::uint8_t>(768, 9)}};
    const auto level = wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
    lumps.insert(lumps.end(), level.begin(), level.end());
    lumps.push_back({"TEXTURE1", std::vector<std::uint8_t>(40, 1)});
    lumps.push_back({"WALL1", std::vector<std::uint8_t>(64, 2)});
    Scene scene;
    scene.Write("game.wad", wad_builder::WadBytes(lumps, "IWAD"));
    scene.ExpectRefusal({"game.wad"}, InPlaceRefusal("GAME.WAD", 3, 14, "MAP01"));
}

// Ten lumps in all, but the first is no part of the level.
TEST(InPlace, AMarkerAfterTheFirstEntryIsRefused) {
    std::vector<Lump> lumps{{"DEHACKED", {'p', 'a', 't', 'c', 'h'}}};
    auto level = wad_builder::LevelLumps("MAP04", wad_builder::SampleLevel());
    level.resize(9);  // up to SECTORS
    lumps.insert(lumps.end(), level.begin(), level.end());
    Scene scene;
    scene.Write("small.wad", wad_builder::WadBytes(lumps));
    scene.ExpectRefusal({"small.wad"}, InPlaceRefusal("SMALL.WAD", 1, 10, "MAP04"));
}

TEST(InPlace, TheFreedoom2IwadIsRefused) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    const std::vector<std::uint8_t> iwad =
        test_support::ReadFileBytes(test_support::Freedoom2Path());
    const std::vector<test_support::LumpView> lumps = test_support::ReadLumps(iwad);
    const auto count = static_cast<std::int32_t>(lumps.size());
    ASSERT_TRUE(std::any_of(lumps.begin(), lumps.end(), [](const test_support::LumpView& lump) {
        return lump.name == "MAP01";
    }));
    Scene scene;
    scene.Write("freedoom2.wad", iwad);
    scene.ExpectRefusal({"freedoom2.wad"},
                        InPlaceRefusal("FREEDOOM2.WAD", count - 11, count, "MAP01"));
}

// The documented example: a file that holds just its level is rewritten.
TEST(InPlace, AOneLevelWadIsStillRewritten) {
    Scene scene;
    scene.Write("e1.wad", LevelWad(wad_builder::SampleLevel()));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"E1", "-Q"}, std::vector<std::string>{"e1.wad", "./e1.wad"}}) {
        const ProgramRun run = scene.Run(arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(IsBuiltLevel(scene.dir.File("e1.wad"), "MAP01"));
        EXPECT_EQ(TakeTree(scene.dir.path).size(), 1u);
    }
}

// ---- A word is an argument ----------------------------------------------------

TEST(WordsWithBlanks, NameOneFile) {
    Scene scene;
    scene.Write("my.wad", LevelWad(wad_builder::SampleLevel(), "MAP02"));
    scene.Write("level.wad", wad_builder::WadBytes(ProjectLumps()));
    scene.Write("my level.wad", LevelWad(wad_builder::TwoSquares(), "MAP03"));
    const std::vector<std::uint8_t> my = test_support::ReadFileBytes(scene.dir.File("my.wad"));
    const std::vector<std::uint8_t> project =
        test_support::ReadFileBytes(scene.dir.File("level.wad"));
    const ProgramRun run = scene.Run({"my level.wad", "-q"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(run.output.ends_with("\nLevel MAP03 built.\n")) << run.output;
    EXPECT_TRUE(IsBuiltLevel(scene.dir.File("my level.wad"), "MAP03"));
    EXPECT_EQ(test_support::ReadFileBytes(scene.dir.File("my.wad")), my);
    EXPECT_EQ(test_support::ReadFileBytes(scene.dir.File("level.wad")), project);
    EXPECT_EQ(TakeTree(scene.dir.path).size(), 3u);
}

TEST(WordsWithBlanks, ReachFoldersAndNewOutputs) {
    Scene scene;
    scene.Write("Doom Maps/e1.wad", LevelWad(wad_builder::SampleLevel()));
    const ProgramRun run = scene.Run({"Doom Maps/e1.wad", "Doom Maps/built e1", "-q"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(IsBuiltLevel(scene.dir.File("Doom Maps/built e1.WAD"), "MAP01"));
    const ProgramRun missing = scene.Run({"my level.wad"});
    EXPECT_EQ(missing.output, kBanner + "error: MY LEVEL.WAD not found\n");
    EXPECT_EQ(missing.exitStatus, 1);
}

// ---- No stray words, options only where a word begins -------------------------

// The words a shell makes of "korvane *.wad" in a folder of three WADs.
TEST(StrayWords, AThirdNameIsRefused) {
    Scene scene;
    scene.Write("a1.wad", LevelWad(wad_builder::SampleLevel(), "MAP01"));
    scene.Write("a2.wad", wad_builder::WadBytes(ProjectLumps()));
    scene.Write("in.wad", LevelWad(wad_builder::LShapedRoom(), "MAP07"));
    scene.ExpectRefusal({"a1.wad", "a2.wad", "in.wad"},
                        "error: IN.WAD is a third name; give an input file and at most one output "
                        "file\n" +
                            kSyntaxLine);
    scene.ExpectRefusal({"in.wad", "out.wad", "extra.wad"},
                        "error: EXTRA.WAD is a third name; give an input file and at most one "
                        "output file\n" +
                            kSyntaxLine);
}

TEST(StrayWords, AWordBeginningWithADashMustBeAnOption) {
    Scene scene;
    scene.Write("in.wad", LevelWad(wad_builder::SampleLevel()));
    scene.ExpectRefusal({"in.wad", "-v"}, "error: -V is not an option\n" + kSyntaxLine);
    scene.ExpectRefusal({"in.wad", "-o", "out.wad"}, "error: -O is not an option\n" + kSyntaxLine);
    scene.ExpectRefusal({"in.wad", "--version"},
                        "error: --VERSION is not an option\n" + kSyntaxLine);
    scene.ExpectRefusal({"in.wad", "out.wad", "-L", "5", "-L", "6"},
                        "error: -L is given twice\n" + kSyntaxLine);
    scene.ExpectRefusal({"in.wad", "out.wad", "-q", "-Q"},
                        "error: -Q is given twice\n" + kSyntaxLine);
}

const std::string kReadAsAnOption =
    ", which is read as an option; rename the file or reach it through a link\n";

TEST(OptionsInsideNames, AreRefused) {
    Scene scene;
    scene.Write("map.wad", wad_builder::WadBytes(ProjectLumps()));
    scene.Write("map-l7.wad", LevelWad(wad_builder::SampleLevel()));
    scene.Write("doom-levels/a.wad", LevelWad(wad_builder::SampleLevel()));
    scene.Write("my-quests/a.wad", LevelWad(wad_builder::SampleLevel()));
    scene.Write("doom-hub/a.wad", LevelWad(wad_builder::SampleLevel()));
    scene.ExpectRefusal({"map-l7.wad"}, "error: MAP-L7.WAD holds \"-L\"" + kReadAsAnOption);
    scene.ExpectRefusal({"doom-levels/a.wad"},
                        "error: DOOM-LEVELS/A.WAD holds \"-L\"" + kReadAsAnOption);
    scene.ExpectRefusal({"my-quests/a.wad", "out.wad"},
                        "error: MY-QUESTS/A.WAD holds \"-Q\"" + kReadAsAnOption);
    // "-H" inside a name still shows the usage text, but nothing was built.
    scene.ExpectRefusal({"doom-hub/a.wad", "out.wad"}, kUsage, 1);
    scene.ExpectRefusal({"-h"}, kUsage, 0);
    scene.ExpectRefusal({"--help"}, kUsage, 0);
}

// ---- Output names as typed -------------------------------------------------------

TEST(OutputName, InAnotherCaseIsANewFile) {
    Scene scene;
    scene.Write("edit.wad", LevelWad(wad_builder::SampleLevel()));
    scene.Write("final.wad", wad_builder::WadBytes(ProjectLumps()));
    const std::vector<std::uint8_t> final =
        test_support::ReadFileBytes(scene.dir.File("final.wad"));
    const ProgramRun run = scene.Run({"edit.wad", "Final.wad"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(IsBuiltLevel(scene.dir.File("Final.wad"), "MAP01"));
    EXPECT_EQ(test_support::ReadFileBytes(scene.dir.File("final.wad")), final);
    EXPECT_EQ(TakeTree(scene.dir.path).size(), 3u);
}

TEST(OutputName, GetsItsAppendedExtensionMatchedInAnyCase) {
    Scene scene;
    scene.Write("edit.wad", LevelWad(wad_builder::SampleLevel()));
    scene.Write("Final.Wad", {'o', 'l', 'd'});
    const ProgramRun run = scene.Run({"edit.wad", "Final"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(IsBuiltLevel(scene.dir.File("Final.Wad"), "MAP01"));
    EXPECT_EQ(TakeTree(scene.dir.path).size(), 2u);
}

}  // namespace
