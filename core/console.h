// The one console: standard output. Ordinary lines always appear; status
// output (one overwritten row) appears only on an interactive terminal and
// never in quiet mode, so a log or a pipe holds the ordinary lines alone.
// Off a terminal, standard output is line-buffered, so a log keeps every
// line printed before a run is interrupted.
#pragma once

#include <string>

#include "core/build_report.h"

// True when standard output is a terminal; set once at start.
extern bool consoleIsTerminal;

// Quiet mode (-Q): no status output even on a terminal.
extern bool quietMode;

// Decides from the real standard output whether status output can be shown,
// and how wide it may be; makes standard output line-buffered when it is not
// a terminal. Called before anything is printed.
void DetectConsole();

// Sets the width of status lines for a terminal of `columns` columns: one
// less than that when it is narrower than 80 columns, so that a status line
// never wraps; 79 for 80 columns or more, and for 0 (width unknown).
void SetConsoleColumns(int columns);

// Whether status lines and spinner glyphs are written at all.
bool StatusVisible();

// Writes `text` and a line end. After a write to the console has failed,
// nothing more is written to it.
void PrintLine(const std::string& text);

// Shows `text`, cut or blank-padded to 79 columns (fewer on a narrow
// terminal), over the row above the cursor, and ends the line there.
void ShowStatus(std::string text);

// Writes one spinner glyph on the row above the cursor, in the column just
// after a status text of `statusLength` characters (on a narrow terminal at
// most in the status line's last column).
void ShowSpinnerGlyph(int statusLength, char glyph);

void FlushConsole();

// The build's report on the console: status output as ShowStatus and
// ShowSpinnerGlyph show it, every other line printed as it comes, a
// warning followed by two blank lines.
struct ConsoleReport final : BuildReport {
    bool ShowsStatus() const override { return StatusVisible(); }
    void Status(const std::string& text) override { ShowStatus(text); }
    void Spinner(int statusLength, char glyph) override { ShowSpinnerGlyph(statusLength, glyph); }
    void Line(const std::string& text) override { PrintLine(text); }
    void Warning(const std::string& text) override;
    void Stop(const std::string& text) override { PrintLine(text); }
};
