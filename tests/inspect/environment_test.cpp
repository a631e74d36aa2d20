// korvane-inspect in odd surroundings: a report that cannot be written, a
// picture aimed at the input or cut short by a limit, inputs that are not
// regular files, and too little memory. Each ends in an "error:" line with
// exit status 1, leaving every file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "inspect/run.h"
#include "tests/inspect/inspect_fixtures.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::TempDir;

ProgramRun RunInspectPreparedBy(const std::function<void()>& prepare,
                                const std::vector<std::string>& arguments,
                                const std::string& workingDirectory = ".") {
    std::vector<std::string> command = test_support::CommandFor(inspect_fixtures::InspectProgram());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return test_support::RunCommandPreparedBy(prepare, command, workingDirectory);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The names of the files in `directory`.
std::vector<std::string> FilesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A directory with korvane's build of the two squares as level.wad.
struct Scene {
    TempDir dir;
    std::vector<std::uint8_t> level = inspect_fixtures::BuiltByKorvane(wad_builder::TwoSquares());

    Scene() { test_support::WriteFileBytes(dir.File("level.wad"), level); }
};

void PointStandardOutputAt(const char* path, int flags) {
    const int file = open(path, flags, 0644);
    dup2(file, STDOUT_FILENO);
    close(file);
}

void LimitFileSize(rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(InspectEnvironment, AReportThatCannotBeWrittenIsAnError) {
    Scene scene;
    const struct {
        const char* name;
        std::function<void()> prepare;
        const char* message;
    } cases[] = {
        {"full device", [] { PointStandardOutputAt("/dev/full", O_WRONLY); }, "Disk full"},
        {"file-size limit",
         [&] {
             PointStandardOutputAt(scene.dir.File("report.json").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC);
             LimitFileSize(64);
         },
         "Disk full"},
        {"pipe without a reader", test_support::PointStandardOutputAtAPipeWithoutReader,
         "Device I/O error"},
    };
    for (const auto& c : cases) {
        const ProgramRun run =
            RunInspectPreparedBy(c.prepare, {"level.wad", "--json"}, scene.dir.path);
        EXPECT_EQ(run.exitStatus, kExitUnreadable) << c.name << ": " << run.output;
        EXPECT_EQ(run.output,
                  std::string("error: the report cannot be written: ") + c.message + "\n")
            << c.name;
    }
}

TEST(InspectEnvironment, ThePictureIsNeverWrittenOverTheInput) {
    Scene scene;
    fs::create_hard_link(scene.dir.File("level.wad"), scene.dir.File("linked.svg"));
    fs::create_symlink("level.wad", scene.dir.File("symlink.svg"));
    for (const char* picture : {"level.wad", "./level.wad", "linked.svg", "symlink.svg"}) {
        const ProgramRun run =
            RunInspectPreparedBy([] {}, {"level.wad", "--svg", picture}, scene.dir.path);
        EXPECT_EQ(run.exitStatus, kExitUnreadable) << picture;
        EXPECT_EQ(run.output, std::string("error: ") + picture +
                                  " is the input file; name another file for the picture\n");
        EXPECT_EQ(test_support::ReadFileBytes(scene.dir.File("level.wad")), scene.level);
    }
}

// The picture goes to a temporary file first: one cut short by a limit
// leaves the old picture whole and no temporary file.
TEST(InspectEnvironment, APictureCutShortLeavesTheOldOne) {
    Scene scene;
    const std::vector<std::uint8_t> old{'<', 's', 'v', 'g', '/', '>'};
    test_support::WriteFileBytes(scene.dir.File("level.svg"), old);
    const ProgramRun run = RunInspectPreparedBy(
        [] { LimitFileSize(256); }, {"level.wad", "--svg", "level.svg"}, scene.dir.path);
    EXPECT_EQ(run.exitStatus, kExitUnreadable) << run.output;
    EXPECT_TRUE(Contains(run.output, "error: level.svg: cannot be written: Disk full\n"))
        << run.output;
    EXPECT_EQ(test_support::ReadFileBytes(scene.dir.File("level.svg")), old);
    EXPECT_EQ(FilesIn(scene.dir.path), (std::vector<std::string>{"level.svg", "level.wad"}));

    const ProgramRun whole =
        RunInspectPreparedBy([] {}, {"level.wad", "--svg", "level.svg"}, scene.dir.path);
    EXPECT_EQ(whole.exitStatus, kExitClean) << whole.output;
    const std::vector<std::uint8_t> svg = test_support::ReadFileBytes(scene.dir.File("level.svg"));
    EXPECT_TRUE(std::string(svg.begin(), svg.end()).ends_with("</svg>\n"));
    EXPECT_EQ(FilesIn(scene.dir.path), (std::vector<std::string>{"level.svg", "level.wad"}));
}

// A FIFO would wait for a writer and a device never end: both are refused
// at once (the alarm ends a run that hangs).
TEST(InspectEnvironment, RefusesInputsThatAreNotRegularFiles) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("pipe.wad").c_str(), 0600), 0);
    for (const std::string& input : {dir.File("pipe.wad"), std::string("/dev/zero"), dir.path}) {
        const ProgramRun run = RunInspectPreparedBy([] { alarm(20); }, {input});
        EXPECT_EQ(run.exitStatus, kExitUnreadable) << input << ": " << run.output;
        EXPECT_EQ(run.output, "error: " + input + ": not an ordinary file\n");
    }
}

// Under a limit on its address space too small for freedoom2.wad, the run
// ends in an error line rather than an abort.
TEST(InspectEnvironment, OutOfMemoryIsAnError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    if (std::string(KORVANE_EMULATOR) != "") GTEST_SKIP() << "the emulator needs the space itself";
    const ProgramRun run = RunInspectPreparedBy(
        [] {
            const rlimit limit{24 << 20, 24 << 20};
            setrlimit(RLIMIT_AS, &limit);
        },
        {test_support::Freedoom2Path()});
    EXPECT_EQ(run.exitStatus, kExitUnreadable) << run.output;
    EXPECT_EQ(run.output, "error: out of memory\n");
}

TEST(InspectEnvironment, HelpPrintsTheUsageAndMapTakesAnyCase) {
    for (const char* help : {"--help", "-h"}) {
        const ProgramRun run = RunInspectPreparedBy([] {}, {help});
        EXPECT_EQ(run.exitStatus, kExitClean) << help;
        EXPECT_EQ(run.output, kInspectUsage) << help;
    }
    Scene scene;
    for (const char* map : {"MAP01", "map01", "Map01"}) {
        const ProgramRun run =
            RunInspectPreparedBy([] {}, {"level.wad", "--map", map}, scene.dir.path);
        EXPECT_EQ(run.exitStatus, kExitClean) << map << ": " << run.output;
        EXPECT_TRUE(run.output.starts_with("MAP01: ok\n")) << map << ": " << run.output;
    }
}

}  // namespace
