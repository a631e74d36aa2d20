// An output being written when the run is interrupted: its temporary file
// must go, and a signal the run was started ignoring must stay ignored.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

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

}  // namespace
