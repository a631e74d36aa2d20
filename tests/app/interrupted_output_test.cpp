// An output being written when the run is interrupted: its temporary file
// must go, through the folder it was made in even once that has moved, the
// process must end as the signal would end it, and a signal the run was
// started ignoring must stay ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "core/binary_file.h"
#include "tests/support/test_support.h"

namespace {

std::size_t EntriesIn(const std::string& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

TEST(InterruptedOutput, TerminationRemovesTheTemporaryFile) {
    const test_support::TempDir dir;
    // The exit status is not reached: the signal ends the process.
    const pid_t child = test_support::ForkChild(
        [&] {
            OutputFile file;
            CreateOutput(file, dir.File("out.wad"));
            WriteBytes(file, "PWAD", 4);
            raise(SIGTERM);
        },
        0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(EntriesIn(dir.path), 0u);
}

TEST(InterruptedOutput, AnIgnoredHangupStaysIgnored) {
    const test_support::TempDir dir;
    const pid_t child = test_support::ForkChild(
        [&] {
            std::signal(SIGHUP, SIG_IGN);
            OutputFile file;
            CreateOutput(file, dir.File("out.wad"));
            raise(SIGHUP);
            WriteBytes(file, "PWAD", 4);
            CommitOutput(file);
        },
        3);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(test_support::ReadFileBytes(dir.File("out.wad")).size(), 4u);
    EXPECT_EQ(EntriesIn(dir.path), 1u);
}

// A run of the program stopped while its output is a temporary file: its
// console is a pipe with room for the banner alone, so the program waits
// at its next line, "Vertexes: ...", written before the output is put in
// place, until the pipe is read.
class HeldRun {
  public:
    explicit HeldRun(const std::string& folder, int ignoredSignal = 0) {
        int ends[2];
        if (pipe(ends) != 0 || fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0) ADD_FAILURE() << "no pipe";
        const int room = fcntl(ends[1], F_GETPIPE_SZ);
        const std::string filler(static_cast<std::size_t>(room) - test_support::kBanner.size(),
                                 'x');
        if (write(ends[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size()))
            ADD_FAILURE() << "cannot fill the pipe";
        reader_ = ends[0];
        child_ = fork();
        if (child_ == 0) {
            close(ends[0]);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (ignoredSignal != 0) std::signal(ignoredSignal, SIG_IGN);
            test_support::ExecProgramWritingTo(ends[1], {"in.wad", "out.wad"}, folder);
        }
        close(ends[1]);
    }
    ~HeldRun() { close(reader_); }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    pid_t Child() const { return child_; }
    // Lets the program write on, reading what it writes.
    std::string Release() const { return test_support::ReadAll(reader_); }
    int Wait() const {
        int status = 0;
        EXPECT_EQ(waitpid(child_, &status, 0), child_);
        return status;
    }

  private:
    int reader_ = -1;
    pid_t child_ = -1;
};

bool HoldsATemporaryFile(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(".korvane-", 0) == 0) return true;
    }
    return false;
}

// Waits, ten seconds at most, for the run to make its temporary file.
bool TemporaryFileAppears(const std::string& folder) {
    for (int i = 0; i < 1000; ++i) {
        if (HoldsATemporaryFile(folder)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct SignalCase {
    const char* name;
    int signalNumber;
    bool folderMoved;
};

class SignalMidRun : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalMidRun, RemovesTheTemporaryFileAndEndsByTheSignal) {
    const SignalCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's own report of a crash ends the process its own way.
    if (c.signalNumber == SIGSEGV) GTEST_SKIP() << "a sanitizer reports the crash";
#endif
    // qemu-user takes a crash or a core-dumping signal sent to it for its
    // own and never ends the program it runs.
    if (std::string(KORVANE_EMULATOR) != "" &&
        (c.signalNumber == SIGSEGV || c.signalNumber == SIGQUIT))
        GTEST_SKIP() << "the emulator keeps a core-dumping signal to itself";
    const test_support::TempDir dir;
    std::filesystem::create_directory(dir.File("work"));
    test_support::WriteLevelWad(dir.File("work/in.wad"), wad_builder::SampleLevel());
    const HeldRun run(dir.File("work"));
    ASSERT_TRUE(TemporaryFileAppears(dir.File("work")));
    std::string folder = dir.File("work");
    if (c.folderMoved) {
        folder = dir.File("moved");
        std::filesystem::rename(dir.File("work"), folder);
    }
    ASSERT_EQ(kill(run.Child(), c.signalNumber), 0);
    const int status = run.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signalNumber);
    EXPECT_EQ(EntriesIn(folder), 1u);
    EXPECT_TRUE(test_support::FileExists(folder + "/in.wad"));
}

INSTANTIATE_TEST_SUITE_P(InterruptedOutput, SignalMidRun,
                         testing::Values(SignalCase{"Quit", SIGQUIT, false},
                                         SignalCase{"User1", SIGUSR1, false},
                                         SignalCase{"AlarmInAMovedFolder", SIGALRM, true},
                                         SignalCase{"SegmentationFault", SIGSEGV, false}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Under nohup the hangup is ignored from the start: the run goes on to
// write its output.
TEST(InterruptedOutput, ARunStartedIgnoringHangupsFinishes) {
    const test_support::TempDir dir;
    test_support::WriteLevelWad(dir.File("in.wad"), wad_builder::SampleLevel());
    const HeldRun run(dir.path, SIGHUP);
    ASSERT_TRUE(TemporaryFileAppears(dir.path));
    ASSERT_EQ(kill(run.Child(), SIGHUP), 0);
    const std::string output = run.Release();
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(output.find("Level MAP01 built."), std::string::npos) << output;
    EXPECT_EQ(EntriesIn(dir.path), 2u);
}

}  // namespace
