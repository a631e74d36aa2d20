// The console of the real program where it is not an 80-column terminal: a
// log that must keep its lines when the run is interrupted, and narrow
// terminals, where a status line must never wrap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using test_support::kBanner;

// The process's state letter from /proc: R running, S sleeping, ...
char StateOf(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Standard output goes to a pipe that has room for the banner and no more,
// so the run blocks on its next ordinary line ("Vertexes: "), with its
// output file half written. Interrupted there, the pipe must hold the
// banner: lines reach a log or a pipe as they are printed, not when the
// run ends.
TEST(Log, KeepsTheLinesPrintedBeforeAnInterrupt) {
    const test_support::TempDir dir;
    test_support::WriteLevelWad(dir.File("in.wad"), wad_builder::SampleLevel());
    const std::vector<std::uint8_t> input = test_support::ReadFileBytes(dir.File("in.wad"));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int capacity = fcntl(ends[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, static_cast<int>(kBanner.size()));
    const std::string filler(static_cast<std::size_t>(capacity) - kBanner.size(), '.');
    ASSERT_EQ(write(ends[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        test_support::ExecProgramWritingTo(ends[1], {"in.wad", "out.wad"}, dir.path);
    }
    close(ends[1]);
    // The run sleeps only once it is blocked writing to the full pipe.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (StateOf(child) != 'S' && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(kill(child, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string output = test_support::ReadAll(ends[0]);
    close(ends[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    ASSERT_GE(output.size(), filler.size());
    EXPECT_EQ(output.substr(filler.size()), kBanner);
    // Interrupted before its output was complete: nothing written, and no
    // temporary file left.
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"in.wad"});
    EXPECT_EQ(test_support::ReadFileBytes(dir.File("in.wad")), input);
}

// Every status line (cursor to the row above, the text, a line end) and
// every spinner glyph's column, in the order written.
struct StatusOutput {
    std::vector<std::string> lines;
    std::vector<int> spinnerColumns;
};

StatusOutput StatusOf(const std::string& output) {
    StatusOutput status;
    const std::regex line("\x1b\\[A\r([^\r\n\x1b]*)\r\n");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
         it != std::sregex_iterator(); ++it) {
        status.lines.push_back((*it)[1]);
    }
    const std::regex glyph("\x1b\\[A\x1b\\[([0-9]+)G.\r\n");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), glyph);
         it != std::sregex_iterator(); ++it) {
        status.spinnerColumns.push_back(std::stoi((*it)[1]));
    }
    return status;
}

struct WidthCase {
    const char* name;
    unsigned short columns;
    std::size_t statusWidth;
};

void PrintTo(const WidthCase& c, std::ostream* stream) { *stream << c.columns << " columns"; }

class TerminalWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(TerminalWidth, FitsEveryStatusLineInOneRow) {
    const WidthCase& c = GetParam();
    const test_support::TempDir dir;
    test_support::WriteLevelWad(dir.File("in.wad"), wad_builder::SampleLevel());
    const test_support::ProgramRun run =
        test_support::RunProgramOnTerminal({"in.wad", "out.wad"}, dir.path, c.columns);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    const StatusOutput status = StatusOf(run.output);
    ASSERT_GT(status.lines.size(), 10u);
    ASSERT_FALSE(status.spinnerColumns.empty());
    const std::string things = "Writing Things" + std::string(65, ' ');
    EXPECT_EQ(status.lines.front(), things.substr(0, c.statusWidth));
    for (const std::string& line : status.lines) EXPECT_EQ(line.size(), c.statusWidth) << line;
    // The glyph follows "Creating Node #n...", inside the row.
    for (const int column : status.spinnerColumns) {
        EXPECT_LE(static_cast<std::size_t>(column), std::min<std::size_t>(c.statusWidth, 23));
        EXPECT_GE(column, std::min(20, static_cast<int>(c.statusWidth)));
    }
}

// 0 columns: a terminal that does not tell its width.
INSTANTIATE_TEST_SUITE_P(Console, TerminalWidth,
                         testing::Values(WidthCase{"Unknown", 0, 79}, WidthCase{"Wide", 132, 79},
                                         WidthCase{"Exactly80", 80, 79}, WidthCase{"Of79", 79, 78},
                                         WidthCase{"Of40", 40, 39}, WidthCase{"Of12", 12, 11}),
                         [](const testing::TestParamInfo<WidthCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

}  // namespace
