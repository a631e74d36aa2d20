#include "core/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

const std::string kToRowAboveStart = "\x1b[A\r";

// What `write` puts on standard output with the given console and quiet mode.
std::string Captured(bool terminal, bool quiet, const std::function<void()>& write) {
    consoleIsTerminal = terminal;
    quietMode = quiet;
    testing::internal::CaptureStdout();
    write();
    FlushConsole();
    std::string output = testing::internal::GetCapturedStdout();
    consoleIsTerminal = false;
    quietMode = false;
    return output;
}

std::string StatusOnTerminal(const std::string& text) {
    return Captured(true, false, [&] { ShowStatus(text); });
}

TEST(ShowStatus, PadsShortTextTo79Columns) {
    EXPECT_EQ(StatusOnTerminal("Writing Things"),
              kToRowAboveStart + "Writing Things" + std::string(65, ' ') + "\n");
}

TEST(ShowStatus, CutsLongTextTo79Columns) {
    const std::string exact(79, 'x');
    EXPECT_EQ(StatusOnTerminal(exact + "tail"), kToRowAboveStart + exact + "\n");
    EXPECT_EQ(StatusOnTerminal(exact), kToRowAboveStart + exact + "\n");
}

TEST(ShowStatus, ABlankStatusClearsTheWholeRow) {
    EXPECT_EQ(StatusOnTerminal(" "), kToRowAboveStart + std::string(79, ' ') + "\n");
}

TEST(ShowSpinnerGlyph, WritesInTheColumnAfterTheStatusText) {
    EXPECT_EQ(Captured(true, false, [] { ShowSpinnerGlyph(20, '/'); }), "\x1b[A\x1b[21G/\n");
    EXPECT_EQ(Captured(true, false, [] { ShowSpinnerGlyph(0, '|'); }), "\x1b[A\x1b[1G|\n");
}

// Quiet mode, and a console that is not a terminal (a log file or a pipe),
// both leave out every status line and spinner glyph but no ordinary line.
struct SuppressedCase {
    const char* name;
    bool terminal;
    bool quiet;
};

class SuppressedStatus : public testing::TestWithParam<SuppressedCase> {};

TEST_P(SuppressedStatus, WritesOnlyOrdinaryLines) {
    const SuppressedCase& c = GetParam();
    const std::string output = Captured(c.terminal, c.quiet, [] {
        PrintLine("Level MAP01 built.");
        ShowStatus("Writing Things");
        ShowSpinnerGlyph(14, '\\');
        PrintLine("");
    });
    EXPECT_EQ(output, "Level MAP01 built.\n\n");
}

INSTANTIATE_TEST_SUITE_P(Console, SuppressedStatus,
                         testing::Values(SuppressedCase{"QuietOnTerminal", true, true},
                                         SuppressedCase{"NotATerminal", false, false},
                                         SuppressedCase{"QuietNotATerminal", false, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The build's report on the console: what it shows is what the console's
// own calls show, a warning with two blank lines after it.
TEST(ConsoleReport, ShowsTheBuildsReportAsTheConsoleDoes) {
    ConsoleReport report;
    const std::string output = Captured(true, false, [&] {
        EXPECT_TRUE(report.ShowsStatus());
        report.Status("Writing Segs");
        report.Spinner(12, '-');
        report.Warning("Partition Node not Found: Nodes will be inaccurate");
        report.Line("Vertexes: 1C4");
        report.Stop("Segs not split properly, Node structure will be inaccurate");
    });
    EXPECT_EQ(output, kToRowAboveStart + "Writing Segs" + std::string(67, ' ') + "\n" +
                          "\x1b[A\x1b[13G-\n" +
                          "Partition Node not Found: Nodes will be inaccurate\n\n\n" +
                          "Vertexes: 1C4\n" +
                          "Segs not split properly, Node structure will be inaccurate\n");
    EXPECT_EQ(Captured(true, true, [&] { EXPECT_FALSE(report.ShowsStatus()); }), "");
}

}  // namespace
