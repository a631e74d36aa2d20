#include "core/console.h"

#include <unistd.h>

#include <cstdio>

#include "core/records.h"

namespace {

constexpr std::size_t kStatusWidth = 79;
// ANSI: cursor up one row, then to column 1.
constexpr const char* kToRowAboveStart = "\x1b[A\r";

void Write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

bool consoleIsTerminal = false;

void DetectConsole() {
    consoleIsTerminal = isatty(STDOUT_FILENO) != 0;
}

bool StatusVisible() {
    return quietMode != -1 && consoleIsTerminal;
}

void PrintLine(const std::string& text) {
    Write(text);
    Write("\n");
}

void ShowStatus(std::string text) {
    if (!StatusVisible()) return;
    text.resize(kStatusWidth, ' ');
    Write(kToRowAboveStart);
    PrintLine(text);
    FlushConsole();
}

void ShowSpinnerGlyph(int statusLength, char glyph) {
    if (!StatusVisible()) return;
    // Cursor up one row, then to the absolute column after the status text.
    Write("\x1b[A\x1b[" + std::to_string(statusLength + 1) + "G");
    PrintLine(std::string(1, glyph));
    FlushConsole();
}

void FlushConsole() {
    std::fflush(stdout);
}
