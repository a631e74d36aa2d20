// Command lines that must cost no file, through the real program: in-place
// rewrites of files that hold more than the level, names with blanks or
// hyphens, stray words and output names in another case. Every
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

#include "core/little_endian.h"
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
    char kind;  // 'f' file, 'd' directory, 'l' symbolic link, 'p' FIFO
    // The low twelve bits of st_mode: read, write and execute for three classes, with set-user-ID,
    // set-group-ID and sticky.
    unsigned mode;
    // Filled for kind 'f' only, and `target` for kind 'l' only; elsewhere they stay empty and
    // compare equal.
    std::vector<std::uint8_t> bytes;
    std::string target;

    // Compares all four fields, so a file with the same bytes but other permission bits counts as
    // changed.
    bool operator==(const Entry&) const = default;
};

using Tree = std::map<std::string, Entry>;

// Takes a snapshot of everything below `root`, at any depth, to be compared with a later one by
// Differences. The directory iterator doesn't descend through links to folders.
Tree TakeTree(const std::string& root) {
    Tree tree;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        // The word `struct` is needed here, because a function named stat hides the type of that
        // name.
        struct stat status {};
        // lstat describes a link itself where stat would describe the file behind it. An entry
        // that can't be examined is left out of the snapshot.
        if (lstat(item.path().c_str(), &status) != 0) continue;
        Entry entry{'f', static_cast<unsigned>(status.st_mode) & 07777u, {}, {}};
        if (S_ISLNK(status.st_mode)) {
            entry.kind = 'l';
            // The text stored in the link, not resolved, so a relative target stays relative.
            entry.target = fs::read_symlink(item.path()).string();
        } else if (S_ISDIR(status.st_mode)) {
            entry.kind = 'd';
        } else if (S_ISFIFO(status.st_mode)) {
            // A FIFO is recorded by kind and mode alone: opening it to read would wait for a
            // writer and hang the test.
            entry.kind = 'p';
        } else {
            entry.bytes = test_support::ReadFileBytes(item.path().string());
        }
        tree[fs::relative(item.path(), root).string()] = entry;
    }
    return tree;
}

// The names of the entries that a run added, removed or changed.
std::vector<std::string> Differences(const Tree& before, const Tree& after) {
    // The first pass finds what is gone or different, the second what is new. No names at all
    // means that the two trees are equal; a renamed file gives two, one removed and one added.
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

// A file with one level and nothing else, the kind that may be rewritten in place.
std::vector<std::uint8_t> LevelWad(const wad_builder::Level& level,
                                   const std::string& marker = "MAP01") {
    return wad_builder::WadBytes(wad_builder::LevelLumps(marker, level));
}

// A project WAD as map authors keep one: three levels, a MAPINFO and a song.
std::vector<Lump> ProjectLumps() {
    // Each level brings its marker and ten lumps, so the file holds 3 * 11 + 2 = 35. A build of
    // one level keeps 11 of them and would lose the other 24, the numbers that the refusals below
    // expect.
    std::vector<Lump> lumps;
    for (const char* marker : {"MAP01", "MAP02", "MAP05"}) {
        const auto level = wad_builder::LevelLumps(marker, wad_builder::SampleLevel());
        lumps.insert(lumps.end(), level.begin(), level.end());
    }
    lumps.push_back({"MAPINFO", {'m', 'a', 'p', ' ', 'M', 'A', 'P', '0', '1'}});
    lumps.push_back({"D_RUNNIN", std::vector<std::uint8_t>(300, 0x4D)});
    return lumps;
}

// True for a file that holds exactly one level with a tree: the marker and ten lumps in standard
// order, which puts NODES at index 7. The count is tested first, so the indexes after it stay in
// range, and a lump too many, such as a GL lump, makes the result false.
bool IsBuiltLevel(const std::string& path, const std::string& marker) {
    const auto lumps = test_support::ReadLumps(test_support::ReadFileBytes(path));
    return lumps.size() == 11 && lumps[0].name == marker && lumps[7].name == "NODES" &&
           !lumps[7].data.empty();
}

// A scratch directory, the place of every run.
struct Scene {
    // Relative names in the arguments and in Write are both taken from this folder, so a test can
    // use the same name for both.
    TempDir dir;

    // Creates the folders that `name` passes through and then writes the file, so
    // "maps/project.wad" needs no preparation.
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
        // Many tests call this in a row or in a loop; the trace tells which command line failed.
        SCOPED_TRACE(testing::PrintToString(arguments));
        // The snapshot has to be taken just before the run, since tests add files between calls.
        const Tree before = TakeTree(dir.path);
        const ProgramRun run = Run(arguments);
        // The whole output is compared, so a further message before or after the expected one
        // fails too. `afterBanner` therefore has to include its final newline.
        EXPECT_EQ(run.output, kBanner + afterBanner);
        EXPECT_EQ(run.exitStatus, exitStatus);
        // Comparing with an empty list, rather than testing for one, makes a failure print the
        // names of the entries that changed.
        EXPECT_EQ(Differences(before, TakeTree(dir.path)), std::vector<std::string>{});
    }
};

// `discarded` is the count of lumps outside the level that would be built, `lumps` the count in
// the whole file. `name` is passed in capitals, as the program prints names.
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
    // A name without its extension and in other letters reaches the same file, so it must meet the
    // same refusal.
    scene.ExpectRefusal({"PROJECT", "-Q"}, InPlaceRefusal("PROJECT.WAD", 24, 35, "MAP01"));
    // -L gives the number of the level written, but the refusal names the level as the file has
    // it, so MAP01 stays.
    scene.ExpectRefusal({"project.wad", "-L", "3"}, InPlaceRefusal("PROJECT.WAD", 24, 35, "MAP01"));
}

TEST(InPlace, AReadOnlyProjectWadIsRefused) {
    Scene scene;
    scene.Write("project.wad", wad_builder::WadBytes(ProjectLumps()));
    // A program that replaces a file by renaming another over it needs write permission for the
    // folder only, so the read-only bits alone wouldn't protect this file. The snapshots also
    // check that the bits are still 0444 afterwards.
    ASSERT_EQ(chmod(scene.dir.File("project.wad").c_str(), 0444), 0);
    scene.ExpectRefusal({"project.wad"}, InPlaceRefusal("PROJECT.WAD", 24, 35, "MAP01"));
}

// The output names the input by another spelling or through a link: the
// same device and inode.
TEST(InPlace, AnOutputThatReachesTheInputIsRefused) {
    Scene scene;
    scene.Write("maps/project.wad", wad_builder::WadBytes(ProjectLumps()));
    // The path other/../maps//project.wad resolves only if this folder exists.
    fs::create_directory(scene.dir.File("other"));
    // The target is relative to the folder of the link, here the scratch folder itself.
    fs::create_symlink("maps/project.wad", scene.dir.File("link.wad"));
    fs::create_hard_link(scene.dir.File("maps/project.wad"), scene.dir.File("hard.wad"));
    // Whichever way the output is spelled, the refusal names the input as it was given.
    const std::string refusal = InPlaceRefusal("MAPS/PROJECT.WAD", 24, 35, "MAP01");
    // Comparing the names as text would catch just the first of these. The last six go through
    // dots, a doubled slash, an absolute path or a link, and "link" and "hard" also lack their
    // extension.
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
    // With one name that is itself a link, the refusal gives the link's name and not that of the
    // file behind it.
    scene.ExpectRefusal({"link.wad"}, InPlaceRefusal("LINK.WAD", 24, 35, "MAP01"));
}

TEST(InPlace, AnIwadWithOneLevelIsRefused) {
    // The palette, the 11 lumps of the level and two more make 14, of which 3 would be lost.
    // Having just one level is not enough for a rewrite.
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
    // The marker and the lumps up to SECTORS are nine; with DEHACKED in front the file has ten,
    // fewer than the 11 of a complete level. A check that only counted lumps would let it through.
    level.resize(9);  // up to SECTORS
    lumps.insert(lumps.end(), level.begin(), level.end());
    Scene scene;
    scene.Write("small.wad", wad_builder::WadBytes(lumps));
    scene.ExpectRefusal({"small.wad"}, InPlaceRefusal("SMALL.WAD", 1, 10, "MAP04"));
}

TEST(InPlace, TheFreedoom2IwadIsRefused) {
    // The test needs the real game file and is skipped, not failed, where that isn't installed.
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    const std::vector<std::uint8_t> iwad =
        test_support::ReadFileBytes(test_support::Freedoom2Path());
    const std::vector<test_support::LumpView> lumps = test_support::ReadLumps(iwad);
    // The count is read from the installed file, as it can differ between releases.
    const auto count = static_cast<std::int32_t>(lumps.size());
    // The refusal below expects MAP01 as the level that would be built, so a file without it
    // should stop the test here, with a clear cause.
    ASSERT_TRUE(std::any_of(lumps.begin(), lumps.end(), [](const test_support::LumpView& lump) {
        return lump.name == "MAP01";
    }));
    Scene scene;
    scene.Write("freedoom2.wad", iwad);
    // A marker and ten lumps would be kept, so the rest of the file is what the refusal counts.
    scene.ExpectRefusal({"freedoom2.wad"},
                        InPlaceRefusal("FREEDOOM2.WAD", count - 11, count, "MAP01"));
}

// Few lumps, but not all of them the level's: the check goes by their names.
TEST(InPlace, ALevelWithOtherLumpsAfterItIsRefused) {
    auto editorLevel = wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
    // Removes the five lumps that a node builder makes and leaves six: the marker, THINGS,
    // LINEDEFS, SIDEDEFS, VERTEXES and SECTORS.
    std::erase_if(editorLevel, [](const Lump& lump) {
        return lump.name == "SEGS" || lump.name == "SSECTORS" || lump.name == "NODES" ||
               lump.name == "REJECT" || lump.name == "BLOCKMAP";
    });
    // Six lumps of the level and three others make nine, still below the 11 of a complete level,
    // so the count alone looks harmless.
    std::vector<Lump> nine = editorLevel;
    nine.push_back({"MAPINFO", {'m', 'a', 'p'}});
    nine.push_back({"DEHACKED", {'p', 'a', 't', 'c', 'h'}});
    nine.push_back({"D_RUNNIN", std::vector<std::uint8_t>(300, 0x4D)});
    // The other direction: a complete level of 11 lumps with one more behind it, so 1 of 12 would
    // be lost.
    std::vector<Lump> withScripts = wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
    withScripts.push_back({"SCRIPTS", {'s', 'c', 'r', 'i', 'p', 't'}});
    Scene scene;
    scene.Write("a.wad", wad_builder::WadBytes(nine));
    scene.Write("scripted.wad", wad_builder::WadBytes(withScripts));
    scene.ExpectRefusal({"a.wad", "-Q"}, InPlaceRefusal("A.WAD", 3, 9, "MAP01"));
    // The other output format doesn't relax the rule: the same refusal is expected with
    // --extended.
    scene.ExpectRefusal({"a.wad", "--extended"}, InPlaceRefusal("A.WAD", 3, 9, "MAP01"));
    scene.ExpectRefusal({"scripted.wad"}, InPlaceRefusal("SCRIPTED.WAD", 1, 12, "MAP01"));
}

// Its GL lumps describe the level's old tree: a level with them is still
// the file's only content.
TEST(InPlace, ALevelWithItsGlLumpsIsRewritten) {
    // The level's 11 lumps and five GL ones make 16. IsBuiltLevel accepts 11 at the end, so the
    // run must drop the GL lumps instead of keeping them beside a tree they no longer describe.
    std::vector<Lump> lumps = wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
    lumps.push_back({"GL_MAP01", {}});
    for (const char* name : {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"}) {
        lumps.push_back({name, {'g', 'l'}});
    }
    Scene scene;
    scene.Write("gl.wad", wad_builder::WadBytes(lumps));
    const ProgramRun run = scene.Run({"gl.wad", "-Q"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(IsBuiltLevel(scene.dir.File("gl.wad"), "MAP01"));
}

// The documented example: a file that holds just its level is rewritten.
TEST(InPlace, AOneLevelWadIsStillRewritten) {
    Scene scene;
    scene.Write("e1.wad", LevelWad(wad_builder::SampleLevel()));
    // The first round gives one name, in capitals and without extension; the second gives the same
    // file as input and output. The second round works on what the first one wrote, so a level
    // already built must be accepted as well.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"E1", "-Q"}, std::vector<std::string>{"e1.wad", "./e1.wad"}}) {
        const ProgramRun run = scene.Run(arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(IsBuiltLevel(scene.dir.File("e1.wad"), "MAP01"));
        // One entry means that "E1" was matched to e1.wad, with no E1.WAD made beside it, and that
        // no temporary file remains.
        EXPECT_EQ(TakeTree(scene.dir.path).size(), 1u);
    }
}

// ---- A word is an argument ----------------------------------------------------

TEST(WordsWithBlanks, NameOneFile) {
    Scene scene;
    // This file and level.wad are the two that would be reached if "my level.wad" were split at
    // its blank. Each of the three files has a marker or content of its own, so the output tells
    // which one was read.
    scene.Write("my.wad", LevelWad(wad_builder::SampleLevel(), "MAP02"));
    scene.Write("level.wad", wad_builder::WadBytes(ProjectLumps()));
    scene.Write("my level.wad", LevelWad(wad_builder::TwoSquares(), "MAP03"));
    // Both are read before the run, to be compared byte for byte after it.
    const std::vector<std::uint8_t> my = test_support::ReadFileBytes(scene.dir.File("my.wad"));
    const std::vector<std::uint8_t> project =
        test_support::ReadFileBytes(scene.dir.File("level.wad"));
    const ProgramRun run = scene.Run({"my level.wad", "-q"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // MAP03 is the marker of "my level.wad" alone; MAP02 here would mean that my.wad had been
    // built.
    EXPECT_TRUE(run.output.ends_with("\nLevel MAP03 built.\n")) << run.output;
    EXPECT_TRUE(IsBuiltLevel(scene.dir.File("my level.wad"), "MAP03"));
    EXPECT_EQ(test_support::ReadFileBytes(scene.dir.File("my.wad")), my);
    EXPECT_EQ(test_support::ReadFileBytes(scene.dir.File("level.wad")), project);
    // The three files written above and nothing else: no output under half of the name.
    EXPECT_EQ(TakeTree(scene.dir.path).size(), 3u);
}

TEST(WordsWithBlanks, ReachFoldersAndNewOutputs) {
    Scene scene;
    scene.Write("Doom Maps/e1.wad", LevelWad(wad_builder::SampleLevel()));
    const ProgramRun run = scene.Run({"Doom Maps/e1.wad", "Doom Maps/built e1", "-q"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // The name typed has no extension and no file matches it, so the new file gets ".WAD" in
    // capitals while the rest keeps its letters.
    EXPECT_TRUE(IsBuiltLevel(scene.dir.File("Doom Maps/built e1.WAD"), "MAP01"));
    // This file was never written in this scene. The message must hold the complete name with its
    // blank, not one of its halves.
    const ProgramRun missing = scene.Run({"my level.wad"});
    EXPECT_EQ(missing.output, kBanner + "error: MY LEVEL.WAD not found\n");
    EXPECT_EQ(missing.exitStatus, 1);
}

// ---- No stray words ----------------------------------------------------------------

// The words a shell makes of "korvane *.wad" in a folder of three WADs.
TEST(StrayWords, AThirdNameIsRefused) {
    Scene scene;
    scene.Write("a1.wad", LevelWad(wad_builder::SampleLevel(), "MAP01"));
    scene.Write("a2.wad", wad_builder::WadBytes(ProjectLumps()));
    scene.Write("in.wad", LevelWad(wad_builder::LShapedRoom(), "MAP07"));
    // Here a2.wad would be taken for the output, and it holds a whole project. The snapshots show
    // that it stays as it was.
    scene.ExpectRefusal({"a1.wad", "a2.wad", "in.wad"},
                        "error: IN.WAD is a third name; give an input file and at most one output "
                        "file\n" +
                            kSyntaxLine);
    // Neither out.wad nor extra.wad exists: the number of names is enough for the refusal, and no
    // out.wad may appear.
    scene.ExpectRefusal({"in.wad", "out.wad", "extra.wad"},
                        "error: EXTRA.WAD is a third name; give an input file and at most one "
                        "output file\n" +
                            kSyntaxLine);
}

TEST(StrayWords, AWordBeginningWithADashMustBeAnOption) {
    Scene scene;
    scene.Write("in.wad", LevelWad(wad_builder::SampleLevel()));
    // The program quotes the word in capitals, whatever case it was typed in.
    scene.ExpectRefusal({"in.wad", "-v"}, "error: -V is not an option\n" + kSyntaxLine);
    // The unknown -O is what gets reported, and out.wad after it is not taken for an output file:
    // the snapshots would show one.
    scene.ExpectRefusal({"in.wad", "-o", "out.wad"}, "error: -O is not an option\n" + kSyntaxLine);
    scene.ExpectRefusal({"in.wad", "--versions"},
                        "error: --VERSIONS is not an option\n" + kSyntaxLine);
    // Two different numbers leave no single answer, so the run stops instead of letting the first
    // or the last one win.
    scene.ExpectRefusal({"in.wad", "out.wad", "-L", "5", "-L", "6"},
                        "error: -L is given twice\n" + kSyntaxLine);
    // Options are read in any case, so -q and -Q are one option given twice. The message quotes
    // the second.
    scene.ExpectRefusal({"in.wad", "out.wad", "-q", "-Q"},
                        "error: -Q is given twice\n" + kSyntaxLine);
}

// ---- Command lines and file layouts, before and after ------------------------

// A file of a layout, or a symbolic link when `linkTo` is set.
struct Item {
    // Not used when `linkTo` is set.
    std::vector<std::uint8_t> bytes;
    std::string linkTo;
};

Item File(std::vector<std::uint8_t> bytes) { return {std::move(bytes), ""}; }
// `target` is stored in the link as it stands, so a relative one counts from the folder that holds
// the link.
Item Link(const std::string& target) { return {{}, target}; }

Item SampleWad() { return File(LevelWad(wad_builder::SampleLevel())); }

// The sample level with the lumps `names` after its marker, in that order.
Item SampleWadWithLumps(const std::string& marker, const std::vector<std::string>& names) {
    const std::vector<Lump> standard = wad_builder::LevelLumps(marker, wad_builder::SampleLevel());
    // The marker stays first whatever `names` holds, as the lumps of a level follow it.
    std::vector<Lump> lumps{standard[0]};
    for (const std::string& name : names) {
        // Each name has to be one that LevelLumps supplies, because the result of the search is
        // used at once. Lumps not listed are simply missing from the file.
        lumps.push_back(*std::find_if(standard.begin(), standard.end(),
                                      [&](const Lump& lump) { return lump.name == name; }));
    }
    return File(wad_builder::WadBytes(lumps));
}

// A run in a folder laid out as `before`. It builds the sample level into
// each file of `built` (with its level number) and changes nothing else, or,
// when `built` is empty, stops with exit status 1 and changes nothing at all.
// Either way its last line is `lastLine`.
struct LayoutCase {
    const char* name;
    // Path and content of each entry, made in this order; folders on the way are created as
    // needed.
    std::vector<std::pair<std::string, Item>> before;
    std::vector<std::string> arguments;
    // Given without its newline, which the test adds on both sides.
    std::string lastLine;
    // Paths as they are on disk afterwards, with exact letters: an output typed as
    // "castle-hq-nodes" appears here as "castle-hq-nodes.WAD". The number is the one in the
    // marker, 7 for MAP07.
    std::vector<std::pair<std::string, int>> built;
};

// Shows a failed case by its name and command line; the bytes of its files would drown both.
void PrintTo(const LayoutCase& c, std::ostream* stream) {
    *stream << c.name << " " << testing::PrintToString(c.arguments);
}

// The bytes of the sample level built as level `level`, from a file that
// holds just that level.
const std::vector<std::uint8_t>& BuiltSample(int level) {
    // Kept for the whole test program, so each level number costs one extra run however many cases
    // need it. References into a std::map stay valid when others are added, so returning one is
    // fine.
    static std::map<int, std::vector<std::uint8_t>> built;
    if (!built.contains(level)) {
        // A scene of its own, since files made in the caller's folder would show up there as
        // differences.
        Scene scene;
        scene.Write("sample.wad", SampleWad().bytes);
        const ProgramRun run = scene.Run({"sample.wad", "built.wad", "-L", std::to_string(level)});
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result can't do.
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        built[level] = test_support::ReadFileBytes(scene.dir.File("built.wad"));
    }
    return built.at(level);
}

class FileLayout : public testing::TestWithParam<LayoutCase> {};

// Builds the tree that the run should leave and compares it with the one it did leave. For a built
// file the expected bytes come from BuiltSample, so the test shows that the layout and spelling
// make no difference to the result, not that the result itself is right.
TEST_P(FileLayout, ChangesOnlyTheBuiltFiles) {
    const LayoutCase& c = GetParam();
    Scene scene;
    for (const auto& [name, item] : c.before) {
        if (item.linkTo.empty()) {
            scene.Write(name, item.bytes);
        } else {
            fs::create_directories(fs::path(scene.dir.File(name)).parent_path());
            // The target need not exist yet, so a link may be listed before the file it leads to.
            fs::create_symlink(item.linkTo, scene.dir.File(name));
        }
    }
    const Tree before = TakeTree(scene.dir.path);
    const ProgramRun run = scene.Run(c.arguments);
    // An empty `built` is how a case says that the run must be refused.
    EXPECT_EQ(run.exitStatus, c.built.empty() ? 1 : 0);
    // Just the last line is compared, because a run without the quiet option may print more above
    // it.
    EXPECT_TRUE(run.output.ends_with("\n" + c.lastLine + "\n")) << run.output;
    const Tree after = TakeTree(scene.dir.path);
    // Starting from the old tree means that whatever `built` doesn't mention must be unchanged,
    // decoys included.
    Tree expected = before;
    for (const auto& [name, level] : c.built) {
        // A new file's permission bits are the umask's; a replaced file keeps its own.
        const auto now = after.find(name);
        // If the run failed to make the file, the mode 0 is of no account: the entry is in
        // `expected` but not in `after`, and Differences reports it as removed.
        const unsigned mode = before.contains(name) ? before.at(name).mode
                              : now != after.end()  ? now->second.mode
                                                    : 0u;
        expected[name] = Entry{'f', mode, BuiltSample(level), {}};
    }
    EXPECT_EQ(Differences(expected, after), std::vector<std::string>{});
}

// The last line of a build that keeps the sample level's own marker; cases with -L spell out
// theirs.
const std::string kBuilt = "Level MAP01 built.";

// Most of these names hold a hyphen before a letter that is also an option, such as -h, -q or -l7,
// so a search for options inside words would cut them. Where a real option is given as well, as in
// "map-l7.wad -L 7", both have to be read correctly. HelpOnlyAsAWord turns it round: "-hx" starts
// with an option but is none, and its expected last line drops the final newline, which the test
// adds itself.
INSTANTIATE_TEST_SUITE_P(
    Names, FileLayout,
    testing::Values(
        // A word that is not an option is a name, whatever letters it holds.
        LayoutCase{"HouseToOut",
                   {{"my-house.wad", SampleWad()}},
                   {"my-house.wad", "out.wad"},
                   kBuilt,
                   {{"out.wad", 1}}},
        LayoutCase{"CastleToNewName",
                   {{"castle-hq.wad", SampleWad()}},
                   {"castle-hq.wad", "castle-hq-nodes"},
                   kBuilt,
                   {{"castle-hq-nodes.WAD", 1}}},
        // The old cut made this MAP.WAD, level 7.
        LayoutCase{
            "LevelSevenInPlace",
            {{"map-l7.wad", SampleWad()}, {"map.wad", File(wad_builder::WadBytes(ProjectLumps()))}},
            {"map-l7.wad", "-L", "7"},
            "Level MAP07 built.",
            {{"map-l7.wad", 7}}},
        LayoutCase{"FolderWithLQ",
                   {{"work-lq/a.wad", SampleWad()}},
                   {"work-lq/a.wad", "work-lq/b.wad", "-q"},
                   kBuilt,
                   {{"work-lq/b.wad", 1}}},
        LayoutCase{"DashHInPlace",
                   {{"a-h.wad", SampleWad()}},
                   {"-Q", "a-h.wad"},
                   kBuilt,
                   {{"a-h.wad", 1}}},
        LayoutCase{"IntoAFolderWithQ",
                   {{"doom-hub/a.wad", SampleWad()}, {"my-quests/notes.txt", File({'h', 'i'})}},
                   {"doom-hub/a.wad", "my-quests/out", "-l3"},
                   "Level MAP03 built.",
                   {{"my-quests/out.WAD", 3}}},
        LayoutCase{"QuietOptionAfterTheNames",
                   {{"my-quake.wad", SampleWad()}},
                   {"my-quake.wad", "my-quake-built.wad", "-Q"},
                   kBuilt,
                   {{"my-quake-built.wad", 1}}},
        LayoutCase{"ThroughALink",
                   {{"maps/my-house.wad", SampleWad()}, {"my-link.wad", Link("maps/my-house.wad")}},
                   {"my-link.wad", "out-h.wad"},
                   kBuilt,
                   {{"out-h.wad", 1}}},
        LayoutCase{"HelpOnlyAsAWord",
                   {{"in.wad", SampleWad()}},
                   {"in.wad", "-hx"},
                   kSyntaxLine.substr(0, kSyntaxLine.size() - 1),
                   {}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// What an existing output file that the run would replace holds.
std::string HoldsRefusal(const std::string& name, const std::string& holds) {
    // `holds` begins with the verb and carries the counts, as in "holds 35 lumps in 3 levels".
    // There is no newline at the end, unlike in InPlaceRefusal, because a LayoutCase takes its
    // last line without one.
    return "error: " + name + " " + holds +
           "; Korvane would replace it with one level; name another file or remove it";
}

std::string NotAWadRefusal(const std::string& name) {
    // For a file whose header or directory can't be that of a WAD, so there are no lumps to count.
    return "error: " + name +
           " is not a WAD file; Korvane would replace it with a WAD file; name another file or "
           "remove it";
}

Item ProjectWad() { return File(wad_builder::WadBytes(ProjectLumps())); }

Item WadOfLumps(std::vector<Lump> lumps, const std::vector<Lump>& more) {
    // `more` goes behind `lumps`, so the order of the arguments decides what comes first:
    // LevelNotFirst passes DEHACKED as `lumps` and the level as `more`.
    lumps.insert(lumps.end(), more.begin(), more.end());
    return File(wad_builder::WadBytes(lumps));
}

std::vector<Lump> TwoSquaresLumps(const std::string& marker = "MAP03") {
    // Another map than the sample level and another marker, so an output that the run left alone
    // can't pass for a fresh build.
    return wad_builder::LevelLumps(marker, wad_builder::TwoSquares());
}

// "PWAD", a lump count and a directory offset.
Item HeaderOnly(const std::string& identification, std::int32_t lumps, std::int32_t directory) {
    std::vector<std::uint8_t> bytes(identification.begin(), identification.end());
    // Twelve bytes are a complete WAD header, and the file ends right there. `identification` has
    // to supply the first four.
    bytes.resize(12);
    PutInt32(bytes.data() + 4, lumps);
    // With 2 lumps and a directory at 12, the two 16-byte entries would reach byte 44 of a file
    // that has 12. That is the case DirectoryBeyondTheEnd.
    PutInt32(bytes.data() + 8, directory);
    return File(bytes);
}

// An existing output is replaced only when it is empty or a WAD of at most
// one level and nothing else; named or reached by a link.
INSTANTIATE_TEST_SUITE_P(
    Outputs, FileLayout,
    testing::Values(
        LayoutCase{"Empty",
                   {{"in.wad", SampleWad()}, {"out.wad", File({})}},
                   {"in.wad", "out.wad"},
                   kBuilt,
                   {{"out.wad", 1}}},
        LayoutCase{"WadWithoutLumps",
                   {{"in.wad", SampleWad()}, {"out.wad", File(wad_builder::WadBytes({}))}},
                   {"in.wad", "out.wad"},
                   kBuilt,
                   {{"out.wad", 1}}},
        LayoutCase{"OneLevel",
                   {{"in.wad", SampleWad()}, {"out.wad", WadOfLumps(TwoSquaresLumps(), {})}},
                   {"in.wad", "out.wad"},
                   kBuilt,
                   {{"out.wad", 1}}},
        LayoutCase{"OneLevelWithGlLumps",
                   {{"in.wad", SampleWad()},
                    {"out.wad", WadOfLumps(TwoSquaresLumps(), {{"GL_MAP03", {}},
                                                               {"GL_VERT", {1, 2, 3, 4}},
                                                               {"GL_SEGS", {5}},
                                                               {"GL_SSECT", {6}},
                                                               {"GL_NODES", {7}}})}},
                   {"in.wad", "out.wad"},
                   kBuilt,
                   {{"out.wad", 1}}},
        LayoutCase{"FiveEditorLumps",
                   {{"in.wad", SampleWad()},
                    {"out.wad", SampleWadWithLumps("MAP01", {"THINGS", "LINEDEFS", "SIDEDEFS",
                                                             "VERTEXES", "SECTORS"})}},
                   {"in.wad", "out.wad", "-L", "2"},
                   "Level MAP02 built.",
                   {{"out.wad", 2}}},
        LayoutCase{"ThreeLevels",
                   {{"in.wad", SampleWad()}, {"proj_victim.wad", ProjectWad()}},
                   {"in.wad", "proj_victim.wad"},
                   HoldsRefusal("PROJ_VICTIM.WAD", "holds 35 lumps in 3 levels"),
                   {}},
        // "korvane *.wad" in a folder of a.wad and b.wad.
        LayoutCase{"ShellWildcard",
                   {{"a.wad", SampleWad()}, {"b.wad", ProjectWad()}},
                   {"a.wad", "b.wad"},
                   HoldsRefusal("B.WAD", "holds 35 lumps in 3 levels"),
                   {}},
        LayoutCase{"OneLevelAndMapinfo",
                   {{"in.wad", SampleWad()},
                    {"out.wad", WadOfLumps(TwoSquaresLumps(), {{"MAPINFO", {'m'}}})}},
                   {"in.wad", "out", "-q"},
                   HoldsRefusal("OUT.WAD", "holds 12 lumps in 1 level"),
                   {}},
        LayoutCase{"LevelNotFirst",
                   {{"in.wad", SampleWad()},
                    {"out.wad", WadOfLumps({{"DEHACKED", {'d'}}}, TwoSquaresLumps())}},
                   {"in.wad", "out.wad"},
                   HoldsRefusal("OUT.WAD", "holds 12 lumps in 1 level"),
                   {}},
        LayoutCase{"NoLevel",
                   {{"in.wad", SampleWad()},
                    {"out.wad", WadOfLumps({{"PLAYPAL", {1}}, {"COLORMAP", {2}}}, {})}},
                   {"in.wad", "out.wad"},
                   HoldsRefusal("OUT.WAD", "holds 2 lumps and no level"),
                   {}},
        LayoutCase{"OneLumpNoLevel",
                   {{"in.wad", SampleWad()}, {"out.wad", WadOfLumps({{"MAP01", {}}}, {})}},
                   {"in.wad", "out.wad"},
                   HoldsRefusal("OUT.WAD", "holds 1 lump and no level"),
                   {}},
        LayoutCase{"TextFile",
                   {{"in.wad", SampleWad()}, {"notes.wad", File({'t', 'o', ' ', 'd', 'o', '\n'})}},
                   {"in.wad", "notes.wad"},
                   NotAWadRefusal("NOTES.WAD"),
                   {}},
        // Zeros where a WAD holds its lump count: no WAD without its name.
        LayoutCase{"OtherIdentification",
                   {{"in.wad", SampleWad()}, {"out.wad", HeaderOnly("PK\3\4", 0, 0)}},
                   {"in.wad", "out.wad"},
                   NotAWadRefusal("OUT.WAD"),
                   {}},
        LayoutCase{"DirectoryBeyondTheEnd",
                   {{"in.wad", SampleWad()}, {"out.wad", HeaderOnly("PWAD", 2, 12)}},
                   {"in.wad", "out.wad"},
                   NotAWadRefusal("OUT.WAD"),
                   {}},
        LayoutCase{"LinkToAProject",
                   {{"in.wad", SampleWad()},
                    {"maps/project.wad", ProjectWad()},
                    {"link.wad", Link("maps/project.wad")}},
                   {"in.wad", "link.wad"},
                   HoldsRefusal("LINK.WAD", "holds 35 lumps in 3 levels"),
                   {}},
        LayoutCase{"LinkToAText",
                   {{"in.wad", SampleWad()},
                    {"notes.txt", File({'h', 'i'})},
                    {"link.wad", Link("notes.txt")}},
                   {"in.wad", "link"},
                   NotAWadRefusal("LINK.WAD"),
                   {}},
        LayoutCase{"LinkToOneLevel",
                   {{"in.wad", SampleWad()},
                    {"maps/old.wad", WadOfLumps(TwoSquaresLumps(), {})},
                    {"link.wad", Link("maps/old.wad")}},
                   {"in.wad", "link.wad"},
                   kBuilt,
                   {{"maps/old.wad", 1}}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The lumps a build reads are found by name: a level in another order or
// with only the lumps an editor writes builds to the same bytes as the
// standard order.
INSTANTIATE_TEST_SUITE_P(
    LumpsByName, FileLayout,
    testing::Values(
        LayoutCase{
            "SectorsFifth",
            {{"reordered.wad",
              SampleWadWithLumps("MAP01", {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS",
                                           "SEGS", "SSECTORS", "NODES", "REJECT", "BLOCKMAP"})}},
            {"reordered.wad", "o3.wad"},
            kBuilt,
            {{"o3.wad", 1}}},
        LayoutCase{"TheFiveEditorLumps",
                   {{"edited.wad", SampleWadWithLumps("MAP01", {"THINGS", "LINEDEFS", "SIDEDEFS",
                                                                "VERTEXES", "SECTORS"})}},
                   {"edited.wad"},
                   kBuilt,
                   {{"edited.wad", 1}}},
        LayoutCase{"ReversedInPlace",
                   {{"back.wad", SampleWadWithLumps("MAP01", {"SECTORS", "VERTEXES", "SIDEDEFS",
                                                              "LINEDEFS", "THINGS"})}},
                   {"back.wad", "back.wad"},
                   kBuilt,
                   {{"back.wad", 1}}},
        LayoutCase{"NoSectors",
                   {{"in.wad", SampleWadWithLumps("MAP07", {"THINGS", "LINEDEFS", "SIDEDEFS",
                                                            "VERTEXES", "SEGS", "SSECTORS", "NODES",
                                                            "REJECT", "BLOCKMAP"})},
                    {"out.wad", SampleWad()}},
                   {"in.wad", "out.wad"},
                   "error: IN.WAD: MAP07 has no SECTORS lump",
                   {}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---- Existing outputs: only what is Korvane's to replace -------------------------

// A game's WAD in small: a palette, a level, its textures.
std::vector<std::uint8_t> IwadLike() {
    // One palette, 11 lumps of a level and two more make 14 lumps in 1 level, the counts that the
    // refusal below quotes.
    std::vector<Lump> lumps{{"PLAYPAL", std::vector<std::uint8_t>(768, 9)}};
    const auto level = wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
    lumps.insert(lumps.end(), level.begin(), level.end());
    lumps.push_back({"TEXTURE1", std::vector<std::uint8_t>(40, 1)});
    lumps.push_back({"WALL1", std::vector<std::uint8_t>(64, 2)});
    return wad_builder::WadBytes(lumps, "IWAD");
}

// `kind` brings its own article, as in "a FIFO". The text ends in a newline, since ExpectRefusal
// compares the output to its end.
std::string NoFileRefusal(const std::string& name, const std::string& kind) {
    return "error: " + name + " is " + kind +
           ", not a file; Korvane would replace it with a WAD file; name another file\n";
}

TEST(ExistingOutput, OfAnotherWadIsRefusedUnderAll) {
    Scene scene;
    // --all and --map keep the other lumps of the input, so their output may hold more than one
    // level. What counts instead is whether the existing file has the entries of this input, and
    // the refusal says so.
    scene.Write("project.wad", wad_builder::WadBytes(ProjectLumps()));
    scene.Write("copy_of_iwad.wad", IwadLike());
    fs::create_symlink("copy_of_iwad.wad", scene.dir.File("link.wad"));
    const std::string holds =
        " holds 14 lumps in 1 level, not the entries of PROJECT.WAD; Korvane would replace it with "
        "a build of PROJECT.WAD; name another file or remove it\n";
    scene.ExpectRefusal({"project.wad", "copy_of_iwad.wad", "--all"},
                        "error: COPY_OF_IWAD.WAD" + holds);
    // Building one chosen level of the project makes no difference: the result would still be a
    // whole project written over the other file.
    scene.ExpectRefusal({"project.wad", "copy_of_iwad.wad", "--map", "MAP01", "-Q"},
                        "error: COPY_OF_IWAD.WAD" + holds);
    // The file reached is the same, but the message names the link, as typed.
    scene.ExpectRefusal({"project.wad", "link.wad", "--all"}, "error: LINK.WAD" + holds);
}

TEST(ExistingOutput, ThatIsNoFileIsRefusedInEveryMode) {
    Scene scene;
    scene.Write("project.wad", wad_builder::WadBytes(ProjectLumps()));
    // A program that opened this for reading would wait for a writer, so the kind has to be found
    // out without opening it.
    ASSERT_EQ(mkfifo(scene.dir.File("fifo.wad").c_str(), 0644), 0);
    fs::create_directory(scene.dir.File("folder.wad"));
    // The device is only ever refused: the run never gets to write.
    fs::create_symlink("/dev/null", scene.dir.File("null.wad"));
    // The target is never created. The link itself exists all the same, so the name isn't free for
    // a new file.
    fs::create_symlink("missing.wad", scene.dir.File("dangling.wad"));
    // The kind of the output is checked before anything that depends on the mode: even with plain
    // -Q, where one level would be taken from a project of three, the refusal is about the output.
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--all"}, {"--map", "MAP02"}, {"--extended"}, {"-Q"}}) {
        // Puts the output second and the words of the mode behind it, then expects the same line
        // in each mode.
        const auto run = [&](const std::string& output, const std::string& line) {
            std::vector<std::string> arguments{"project.wad", output};
            arguments.insert(arguments.end(), mode.begin(), mode.end());
            scene.ExpectRefusal(arguments, line);
        };
        run("fifo.wad", NoFileRefusal("FIFO.WAD", "a FIFO"));
        run("folder.wad", NoFileRefusal("FOLDER.WAD", "a folder"));
        run("null.wad", NoFileRefusal("NULL.WAD", "a character device"));
        run("dangling.wad",
            "error: DANGLING.WAD is a symbolic link that leads to no file; Korvane would replace "
            "it with a WAD file; name another file\n");
    }
    // The snapshots cover the scratch folder only, so the device needs a check of its own: a run
    // that replaced the link's target would leave an ordinary file here.
    struct stat device {};
    ASSERT_EQ(stat("/dev/null", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// An earlier build of the same WAD holds its entries but for the lumps of
// its levels: the ten a build writes, no GL lumps.
TEST(ExistingOutput, AnEarlierBuildOfTheSameWadIsReplaced) {
    // The project's 35 lumps, PLAYPAL in front and the six left of MAP07 make 42 in the source.
    // The build gives MAP07 its full 11 lumps and so holds 47. The two files therefore can't be
    // matched by count, only by their entries outside the levels and by the levels themselves.
    std::vector<Lump> lumps = ProjectLumps();
    lumps.insert(lumps.begin(), {"PLAYPAL", std::vector<std::uint8_t>(768, 1)});
    // As an editor saves a level: no tree yet.
    auto edited = wad_builder::LevelLumps("MAP07", wad_builder::LShapedRoom());
    std::erase_if(edited, [](const Lump& lump) {
        return lump.name == "SEGS" || lump.name == "SSECTORS" || lump.name == "NODES" ||
               lump.name == "REJECT" || lump.name == "BLOCKMAP";
    });
    lumps.insert(lumps.end(), edited.begin(), edited.end());
    Scene scene;
    scene.Write("project.wad", wad_builder::WadBytes(lumps));
    // Makes the earlier build that the rest of the test runs over.
    const ProgramRun first = scene.Run({"project.wad", "built.wad", "--all", "-Q"});
    ASSERT_EQ(first.exitStatus, 0) << first.output;
    const std::vector<std::uint8_t> built =
        test_support::ReadFileBytes(scene.dir.File("built.wad"));
    scene.Write("built.wad", built);
    // The earlier build came from --all, this one builds two of the four levels. The file is still
    // accepted, because its entries are those of the same source.
    const ProgramRun again = scene.Run({"project.wad", "built.wad", "--map", "MAP02,MAP07", "-Q"});
    EXPECT_EQ(again.exitStatus, 0) << again.output;
    // The source and the build; a temporary file would be a third.
    EXPECT_EQ(TakeTree(scene.dir.path).size(), 2u);
    // Once the source has a lump more, the old build is no longer its build.
    lumps.push_back({"DEHACKED", {'d'}});
    // DEHACKED is now in the source but not in the build, and that one entry is enough for the
    // refusal. The 47 lumps and 4 levels it quotes are those of the old build, not of the source.
    scene.Write("project.wad", wad_builder::WadBytes(lumps));
    scene.ExpectRefusal({"project.wad", "built.wad", "--all"},
                        "error: BUILT.WAD holds 47 lumps in 4 levels, not the entries of "
                        "PROJECT.WAD; Korvane would replace it with a build of PROJECT.WAD; name "
                        "another file or remove it\n");
}

// ---- Output names as typed -------------------------------------------------------

TEST(OutputName, InAnotherCaseIsANewFile) {
    // This test relies on a file system that tells "Final.wad" from "final.wad"; on one that
    // doesn't, the two names would be one file.
    Scene scene;
    scene.Write("edit.wad", LevelWad(wad_builder::SampleLevel()));
    // A project with three levels: had "Final.wad" been matched to it, the run would have been
    // refused for what the file holds.
    scene.Write("final.wad", wad_builder::WadBytes(ProjectLumps()));
    const std::vector<std::uint8_t> final =
        test_support::ReadFileBytes(scene.dir.File("final.wad"));
    const ProgramRun run = scene.Run({"edit.wad", "Final.wad"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(IsBuiltLevel(scene.dir.File("Final.wad"), "MAP01"));
    EXPECT_EQ(test_support::ReadFileBytes(scene.dir.File("final.wad")), final);
    // The two files written above and the new one.
    EXPECT_EQ(TakeTree(scene.dir.path).size(), 3u);
}

TEST(OutputName, GetsItsAppendedExtensionMatchedInAnyCase) {
    Scene scene;
    scene.Write("edit.wad", LevelWad(wad_builder::SampleLevel()));
    // Empty, so the run may replace it. The mixed case of its extension is the point: neither
    // ".wad" nor ".WAD" spells it.
    scene.Write("Final.Wad", {});
    // No extension is typed, so the program adds one and accepts the existing file whose extension
    // differs in case only. The test above typed its extension and got a new file.
    const ProgramRun run = scene.Run({"edit.wad", "Final"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(IsBuiltLevel(scene.dir.File("Final.Wad"), "MAP01"));
    // Still two files: a Final.WAD beside Final.Wad would make three.
    EXPECT_EQ(TakeTree(scene.dir.path).size(), 2u);
}

}  // namespace
