#include "core/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/records.h"

namespace {

const std::string kToRowAboveStart = "\x1b[A\r";

// What `write` puts on standard output with the given console and quiet mode.
std::string Captured(bool terminal, bool quiet, const std::function<void()>& write) {
    ResetLevelData();
    consoleIsTerminal = terminal;
    quietMode = quiet;
    testing::internal::CaptureStdout();
    write();
    FlushConsole();
    std::string output = testing::internal::GetCapturedStdout();
    consoleIsTerminal = false;
    ResetLevelData();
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

}  // namespace
