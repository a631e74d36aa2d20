// The one console: standard output. Ordinary lines always appear; status
// output (one overwritten row) appears only on an interactive terminal and
// never in quiet mode, so a log or a pipe holds the ordinary lines alone.
#pragma once

#include <string>

// True when standard output is a terminal; set once at start.
extern bool consoleIsTerminal;

// Decides from the real standard output whether status output can be shown.
void DetectConsole();

// Whether status lines and spinner glyphs are written at all.
bool StatusVisible();

// Writes `text` and a line end.
void PrintLine(const std::string& text);

// Shows `text`, cut or blank-padded to 79 columns, over the row above the
// cursor, and ends the line there.
void ShowStatus(std::string text);

// Writes one spinner glyph on the row above the cursor, in the column just
// after a status text of `statusLength` characters.
void ShowSpinnerGlyph(int statusLength, char glyph);

void FlushConsole();
