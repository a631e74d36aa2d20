#include "core/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::size_t kStatusWidth = 79;
// ANSI: cursor up one row, then to column 1.
constexpr const char* kToRowAboveStart = "\x1b[A\r";

std::size_t statusWidth = kStatusWidth;

// Once a write has failed (a pipe whose reader has gone, a full device),
// the console is given up: the build goes on and its status is the run's.
void Write(const std::string& text) {
    if (std::ferror(stdout) != 0) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int TerminalColumns() {
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

bool consoleIsTerminal = false;
bool quietMode = false;

void DetectConsole() {
    consoleIsTerminal = isatty(STDOUT_FILENO) != 0;
    SetConsoleColumns(consoleIsTerminal ? TerminalColumns() : 0);
    // A terminal is line-buffered already. The mode may be set only before
    // the first output, and a process may run more than once (the fuzz
    // target), so it is set once.
    static bool bufferingChosen = false;
    if (!consoleIsTerminal && !bufferingChosen) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    bufferingChosen = true;
}

void SetConsoleColumns(int columns) {
    statusWidth = columns > 0 && static_cast<std::size_t>(columns) <= kStatusWidth
                      ? static_cast<std::size_t>(columns - 1)
                      : kStatusWidth;
}

bool StatusVisible() { return !quietMode && consoleIsTerminal; }

void PrintLine(const std::string& text) {
    Write(text);
    Write("\n");
}

void ShowStatus(std::string text) {
    if (!StatusVisible()) return;
    text.resize(statusWidth, ' ');
    Write(kToRowAboveStart);
    PrintLine(text);
    FlushConsole();
}

void ShowSpinnerGlyph(int statusLength, char glyph) {
    if (!StatusVisible()) return;
    int column = statusLength + 1;
    // On a narrow terminal the glyph stays inside the status line, off the
    // last column, where writing could wrap the row.
    if (statusWidth < kStatusWidth) {
        column = std::min(column, std::max(1, static_cast<int>(statusWidth)));
    }
    // Cursor up one row, then to the absolute column after the status text.
    Write("\x1b[A\x1b[" + std::to_string(column) + "G");
    PrintLine(std::string(1, glyph));
    FlushConsole();
}

void FlushConsole() { std::fflush(stdout); }

void ConsoleReport::Warning(const std::string& text) {
    PrintLine(text);
    PrintLine("");
    PrintLine("");
}
