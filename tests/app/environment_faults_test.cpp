// Faults of the environment and levels over the size limits, through the
// real program: each must end in the unhandled-failure report with exit
// status 255, and leave every file that was there before exactly as it was,
// with no temporary output left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/run.h"
#include "core/binary_file.h"
#include "core/build_report.h"
#include "core/failure.h"
#include "core/records.h"
#include "core/test_seams.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::TempDir;
using wad_builder::Level;

constexpr int kUnhandledFailureStatus = 255;
constexpr uid_t kNobody = 65534;

// Every file below a directory, by its path relative to it, with its bytes.
using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

Snapshot TakeSnapshot(const std::string& root) {
    Snapshot files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), root).string()] =
            test_support::ReadFileBytes(entry.path().string());
    }
    return files;
}

// What a run did to the files: every file that appeared, went or changed.
std::vector<std::string> Changes(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> changes;
    for (const auto& [name, bytes] : before) {
        const auto now = after.find(name);
        if (now == after.end()) {
            changes.push_back("removed " + name);
        } else if (now->second != bytes) {
            changes.push_back("changed " + name);
        }
    }
    for (const auto& [name, bytes] : after) {
        if (!before.contains(name)) changes.push_back("left " + name);
    }
    return changes;
}

// The report's last line: "<message> in line 0 of module KORVANE at address
// XXXX:XXXX", maybe with an explanation in parentheses, after a line end of
// its own.
// After a level over the classic limits, the run's last line names the
// option that builds it.
const std::string kExtendedNote =
    "note: korvane --extended builds levels up to the DOOM format's limits\n";

// The report of `message` ends the output, and for a limit the note.
bool EndsWithReport(const std::string& output, const std::string& message) {
    const std::string note = message == "Subscript out of range" ? kExtendedNote : "";
    const std::regex report("\n\n" + message +
                            " in line 0 of module KORVANE at address [0-9A-F]{4}:[0-9A-F]{4}"
                            "( \\([^\n]*\\))?\n" +
                            note + "$");
    return std::regex_search(output, report);
}

std::vector<std::uint8_t> WadOf(const Level& level) {
    return wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level));
}

// A directory with a level to build, in.wad, and an output directory, out,
// holding the output of an earlier build that no failed run may touch. The
// program runs inside it on relative names, so the scratch directory's own
// name never reaches the command text.
struct Scene {
    TempDir dir;

    explicit Scene(const std::vector<std::uint8_t>& input) {
        test_support::WriteFileBytes(dir.File("in.wad"), input);
        fs::create_directory(dir.File("out"));
        WriteEarlierOutput();
    }

    void WriteEarlierOutput() const {
        test_support::WriteFileBytes(dir.File("out/out.wad"), WadOf(wad_builder::TwoSquares()));
    }

    // Runs the program on `arguments` and checks that it ended in the report
    // of `message` and left every file as it found it.
    // Runs the program on `arguments` and checks that it ended in the report
    // of `message`, followed by `explanation` in parentheses when that is
    // not empty, and left every file as it found it.
    void ExpectFailureLeavingFiles(const std::vector<std::string>& arguments,
                                   const std::string& message, const std::string& explanation,
                                   const std::function<ProgramRun()>& run) const {
        const Snapshot before = TakeSnapshot(dir.path);
        const ProgramRun result = run();
        EXPECT_EQ(result.exitStatus, kUnhandledFailureStatus) << result.output;
        EXPECT_TRUE(EndsWithReport(result.output, message)) << result.output;
        if (!explanation.empty()) {
            EXPECT_NE(result.output.find(" (" + explanation + ")\n"), std::string::npos)
                << result.output;
        }
        EXPECT_EQ(Changes(before, TakeSnapshot(dir.path)), std::vector<std::string>{})
            << "arguments: " << testing::PrintToString(arguments);
    }

    void ExpectFailureLeavingFiles(const std::vector<std::string>& arguments,
                                   const std::string& message,
                                   const std::string& explanation = "") const {
        ExpectFailureLeavingFiles(arguments, message, explanation,
                                  [&] { return test_support::RunProgram(arguments, dir.path); });
    }
};

// Root reads and writes whatever the permission bits say, so as root the
// program runs as the unprivileged user nobody. Real and effective
// identities both change, as a program started by that user would have
// them (the sanitizers' leak check needs the two equal); the saved one stays
// root, so the test can take its identity back.
class RunAsUnprivilegedUser {
  public:
    RunAsUnprivilegedUser() : switched_(geteuid() == 0) {
        if (!switched_) return;
        possible_ = setresgid(kNobody, kNobody, 0) == 0 && setresuid(kNobody, kNobody, 0) == 0;
    }
    ~RunAsUnprivilegedUser() {
        if (!switched_) return;
        [[maybe_unused]] const int user = setresuid(0, 0, 0);
        [[maybe_unused]] const int group = setresgid(0, 0, 0);
    }
    RunAsUnprivilegedUser(const RunAsUnprivilegedUser&) = delete;
    RunAsUnprivilegedUser& operator=(const RunAsUnprivilegedUser&) = delete;

    bool Possible() const { return possible_; }

  private:
    bool switched_;
    bool possible_ = true;
};

bool CanRunUnprivileged() {
    const RunAsUnprivilegedUser probe;
    return probe.Possible();
}

// Runs the program on `arguments` with no privileges beyond the permission
// bits, expecting "Permission denied"; the scene's directory is opened to
// everyone, so only the file or directory under test stands in the way.
void ExpectPermissionDenied(const Scene& scene, const std::vector<std::string>& arguments,
                            const std::string& explanation) {
    fs::permissions(scene.dir.path, fs::perms::all);
    scene.ExpectFailureLeavingFiles(arguments, "Permission denied", explanation, [&] {
        const RunAsUnprivilegedUser unprivileged;
        return test_support::RunProgram(arguments, scene.dir.path);
    });
}

constexpr fs::perms kReadOnly =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kReadOnlyDirectory =
    kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

TEST(EnvironmentFault, UnreadableInputIsPermissionDenied) {
    if (!CanRunUnprivileged()) GTEST_SKIP() << "cannot take the identity of user nobody";
    Scene scene(WadOf(wad_builder::SampleLevel()));
    fs::permissions(scene.dir.File("out"), fs::perms::all);
    fs::permissions(scene.dir.File("in.wad"), fs::perms::none);
    ExpectPermissionDenied(scene, {"in.wad", "out/out.wad", "-Q"}, "opening in.wad");
}

TEST(EnvironmentFault, ReadOnlyOutputDirectoryIsPermissionDenied) {
    if (!CanRunUnprivileged()) GTEST_SKIP() << "cannot take the identity of user nobody";
    Scene scene(WadOf(wad_builder::SampleLevel()));
    fs::permissions(scene.dir.File("in.wad"), kReadOnly);
    fs::permissions(scene.dir.File("out"), kReadOnlyDirectory);
    ExpectPermissionDenied(scene, {"in.wad", "out/out.wad", "-Q"},
                           "creating a temporary file in " + scene.dir.File("out"));
}

TEST(EnvironmentFault, MissingOutputDirectoryIsPathNotFound) {
    Scene scene(WadOf(wad_builder::SampleLevel()));
    scene.ExpectFailureLeavingFiles({"in.wad", "gone/out.wad", "-Q"}, "Path not found",
                                    "creating a temporary file in gone");
    EXPECT_FALSE(fs::exists(scene.dir.File("gone")));
}

// A file system of 32 KiB mounted over a directory, in a mount namespace
// private to this test process, so nothing outside it ever sees the mount.
// Only root may make one; Mounted() tells whether it worked.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const std::string& directory) : directory_(directory) {
        mounted_ = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                   mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=32k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }

  private:
    std::string directory_;
    bool mounted_ = false;
};

// The sample level with enough things that its output needs twice the room
// the small file system has.
Level LevelTooBigForSmallDisk() {
    Level level = wad_builder::SampleLevel();
    level.things.resize(6500, level.things.front());
    return level;
}

TEST(EnvironmentFault, FullDiskIsDiskFull) {
    Scene scene(WadOf(LevelTooBigForSmallDisk()));
    SmallFileSystem disk(scene.dir.File("out"));
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    scene.WriteEarlierOutput();  // again, now on the small disk
    scene.ExpectFailureLeavingFiles({"in.wad", "out/out.wad", "-Q"}, "Disk full",
                                    "writing " + scene.dir.File("out/out.wad"));
}

// A file-size limit below the output's size: the write fails with EFBIG,
// which is a full disk too, instead of the signal ending the run with the
// temporary file left behind.
TEST(EnvironmentFault, FileSizeLimitIsDiskFull) {
    Scene scene(WadOf(LevelTooBigForSmallDisk()));
    const auto limitFileSize = [] {
        const rlimit limit{32768, 32768};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const struct {
        std::vector<std::string> arguments;
        std::string written;
    } cases[] = {{{"in.wad", "out/out.wad", "-Q"}, scene.dir.File("out/out.wad")},
                 {{"in.wad", "-Q"}, scene.dir.File("in.wad")}};
    for (const auto& c : cases) {
        scene.ExpectFailureLeavingFiles(c.arguments, "Disk full", "writing " + c.written, [&] {
            return test_support::RunProgramPreparedBy(limitFileSize, c.arguments, scene.dir.path);
        });
    }
}

// An input one record over one array's limit, and the explanation its
// report gives after the address.
struct OverLimitCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> input;
    const char* explanation;
};

// `count` records in all, the first one copied into the new ones.
template <typename Record>
void FillTo(std::vector<Record>& records, std::size_t count) {
    records.resize(count, records.front());
}

// One-sided walls stacked one above the other, facing sectors 0 and 1 in
// turn: no two can share a subsector, so each is a subsector of its own and
// the tree needs one node fewer than there are walls. Two sidedefs serve
// them all, so only the node count goes over its limit.
Level StackedWalls(int count) {
    Level level;
    const std::int16_t sectors[] = {wad_builder::AddSector(level), wad_builder::AddSector(level)};
    for (int i = 0; i < count; ++i) {
        const auto y = static_cast<std::int16_t>(8 * i);
        wad_builder::AddWall(level, 64, y, 0, y, sectors[i % 2]);
        level.linedefs.back().rightSidedef = static_cast<std::int16_t>(i % 2);
    }
    level.sidedefs.resize(2);
    wad_builder::AddThing(level, 32, 4, 1);
    return level;
}

// The sample level's WAD with `overfill` applied to the level first.
std::function<std::vector<std::uint8_t>()> SampleWith(const std::function<void(Level&)>& overfill) {
    return [overfill] {
        Level level = wad_builder::SampleLevel();
        overfill(level);
        return WadOf(level);
    };
}

// The sample level followed by empty lumps, `count` entries in the directory.
std::vector<std::uint8_t> WadWithEntries(std::size_t count) {
    std::vector<wad_builder::Lump> lumps =
        wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
    lumps.resize(count, wad_builder::Lump{"EMPTY", {}});
    return wad_builder::WadBytes(lumps);
}

const OverLimitCase kOverLimitCases[] = {
    {"Things", SampleWith([](Level& level) { FillTo(level.things, 6554); }),
     "THINGS: 6554 records, at most 6553"},
    {"Linedefs", SampleWith([](Level& level) { FillTo(level.linedefs, 4682); }),
     "LINEDEFS: 4682 records, at most 4681"},
    {"Sidedefs", SampleWith([](Level& level) { FillTo(level.sidedefs, 2185); }),
     "SIDEDEFS: 2185 records, at most 2184"},
    {"Sectors", SampleWith([](Level& level) { FillTo(level.sectors, 2521); }),
     "SECTORS: 2521 records, at most 2520"},
    {"VertexIndex", SampleWith([](Level& level) {
         FillTo(level.vertexes, 16385);
         level.linedefs.front().endVertex = 16384;
     }),
     "VERTEXES: 16385 records, at most 16384"},
    // Two segs for each two-sided line: 2731 lines make 5462 segs.
    {"Segs", SampleWith([](Level& level) {
         FillTo(level.linedefs, 2731);
         for (LinedefRecord& line : level.linedefs) {
             line.rightSidedef = 0;
             line.leftSidedef = 0;
         }
     }),
     "SEGS: 5462 records, at most 5461"},
    // 2341 subsectors need 2340 nodes, one too many with the spare record the
    // array holds while the tree is built.
    {"Nodes", [] { return WadOf(StackedWalls(2341)); }, "NODES: 2341 records, at most 2340"},
    {"DirectoryEntries", [] { return WadWithEntries(4097); },
     "directory: 4097 entries, at most 4096"},
};

void PrintTo(const OverLimitCase& overLimit, std::ostream* stream) { *stream << overLimit.name; }

class OverLimit : public testing::TestWithParam<OverLimitCase> {};

TEST_P(OverLimit, IsSubscriptOutOfRangeWithOutputOrInPlace) {
    Scene scene(GetParam().input());
    scene.ExpectFailureLeavingFiles({"in.wad", "out/out.wad", "-Q"}, "Subscript out of range");
    scene.ExpectFailureLeavingFiles({"in.wad", "-Q"}, "Subscript out of range");
}

// The report says which limit the level is over.
TEST_P(OverLimit, NamesTheArrayAndItsLimit) {
    Scene scene(GetParam().input());
    const ProgramRun run =
        test_support::RunProgram({"in.wad", "out/out.wad", "-Q"}, scene.dir.path);
    EXPECT_TRUE(
        run.output.ends_with(std::string(" (") + GetParam().explanation + ")\n" + kExtendedNote))
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(EnvironmentFault, OverLimit, testing::ValuesIn(kOverLimitCases),
                         [](const testing::TestParamInfo<OverLimitCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The address after "at address ", one for each place that checks a limit.
std::string AddressOf(const std::string& output) {
    std::smatch match;
    const std::regex address("at address ([0-9A-F]{4}:[0-9A-F]{4})");
    return std::regex_search(output, match, address) ? match[1].str() : "";
}

TEST(EnvironmentFault, EachLimitIsReportedAtItsOwnAddress) {
    std::map<std::string, std::string> limitAtAddress;
    for (const OverLimitCase& overLimit : kOverLimitCases) {
        Scene scene(overLimit.input());
        const ProgramRun run = test_support::RunProgram({"in.wad", "-Q"}, scene.dir.path);
        const std::string address = AddressOf(run.output);
        ASSERT_NE(address, "") << run.output;
        EXPECT_TRUE(limitAtAddress.emplace(address, overLimit.name).second)
            << overLimit.name << " and " << limitAtAddress[address] << " share " << address;
    }
}

// What korvane writes for `input` when nothing is amiss.
std::vector<std::uint8_t> NormalOutput(const std::vector<std::uint8_t>& input) {
    const TempDir dir;
    test_support::WriteFileBytes(dir.File("in.wad"), input);
    const ProgramRun run = test_support::RunProgram({"in.wad", "out.wad", "-Q"}, dir.path);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    return test_support::ReadFileBytes(dir.File("out.wad"));
}

// A standard stream that was closed when the program started is opened on
// /dev/null, so the output file cannot take its descriptor and receive the
// console lines: the file rewritten in place is the level, byte for byte.
TEST(EnvironmentFault, ClosedStandardDescriptorsTakeNoFile) {
    const std::vector<std::uint8_t> input = WadOf(wad_builder::SampleLevel());
    const std::vector<std::uint8_t> built = NormalOutput(input);
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        Scene scene(input);
        const Snapshot before = TakeSnapshot(scene.dir.path);
        const ProgramRun run = test_support::RunProgramPreparedBy(
            [descriptor] { close(descriptor); }, {"in.wad", "-Q"}, scene.dir.path);
        EXPECT_EQ(run.exitStatus, 0) << "descriptor " << descriptor << ": " << run.output;
        EXPECT_EQ(test_support::ReadFileBytes(scene.dir.File("in.wad")), built)
            << "descriptor " << descriptor;
        EXPECT_EQ(Changes(before, TakeSnapshot(scene.dir.path)),
                  std::vector<std::string>{"changed in.wad"})
            << "descriptor " << descriptor;
    }
}

// Standard output on a pipe whose reader has gone, or on a full device.
struct BrokenConsoleCase {
    const char* name;
    std::function<void()> prepare;
};

const BrokenConsoleCase kBrokenConsoles[] = {
    {"PipeClosedByTheReader", test_support::PointStandardOutputAtAPipeWithoutReader},
    {"FullDevice",
     [] {
         const int full = open("/dev/full", O_WRONLY);
         dup2(full, STDOUT_FILENO);
         close(full);
     }},
};

// A console that cannot be written to ends the console output, not the
// build: the output is written in full and the status is the build's; a
// run that fails still fails with its own status and leaves no file.
TEST(EnvironmentFault, ABrokenConsoleEndsTheConsoleOutputButNotTheBuild) {
    const std::vector<std::uint8_t> input = WadOf(wad_builder::SampleLevel());
    const std::vector<std::uint8_t> built = NormalOutput(input);
    for (const BrokenConsoleCase& console : kBrokenConsoles) {
        Scene scene(input);
        const ProgramRun run = test_support::RunProgramPreparedBy(
            console.prepare, {"in.wad", "out/out.wad"}, scene.dir.path);
        EXPECT_EQ(run.exitStatus, 0) << console.name;
        EXPECT_EQ(test_support::ReadFileBytes(scene.dir.File("out/out.wad")), built)
            << console.name;
        const Snapshot before = TakeSnapshot(scene.dir.path);
        const ProgramRun failed = test_support::RunProgramPreparedBy(
            console.prepare, {"in.wad", "gone/out.wad"}, scene.dir.path);
        EXPECT_EQ(failed.exitStatus, kUnhandledFailureStatus) << console.name;
        EXPECT_EQ(Changes(before, TakeSnapshot(scene.dir.path)), std::vector<std::string>{})
            << console.name;
    }
}

// Another program cuts the input short between two reads: the run stops
// at the read that comes back short instead of building from zeros, and
// writes nothing.
TEST(EnvironmentFault, AnInputThatShrinksWhileItIsReadStopsTheRun) {
    const TempDir dir;
    const std::string input = dir.File("in.wad");
    test_support::WriteFileBytes(input, WadOf(wad_builder::SampleLevel()));
    // The header and the directory come first; the level's lumps follow
    // from the third read on, after the loader has opened the file.
    int reads = 0;
    SeamsForTests().beforeEachRead = [&] {
        if (++reads == 3) fs::resize_file(input, 30);
    };
    try {
        CollectedReport report;
        BuildLevel(input, dir.File("out.wad"), std::nullopt, kClassicRules, report);
        ADD_FAILURE() << "built from a file cut short";
    } catch (const UnhandledFailure& failure) {
        EXPECT_EQ(std::string(failure.what()), "Device I/O error");
        EXPECT_EQ(failure.explanation,
                  "reading " + input + ", which became shorter while it was read");
    } catch (...) {
        ADD_FAILURE() << "another stop than the failed read";
    }
    SeamsForTests().beforeEachRead = {};
    EXPECT_EQ(test_support::ReadFileBytes(input).size(), 30u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

}  // namespace
