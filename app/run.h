// The run of the program: the command line, then the level loaded, its
// tree built and the new level written.
#pragma once

#include <string>

// Loads the first level of the WAD at `inputPath`, builds its node tree
// and writes the level as the PWAD at `outputPath`. When both paths name
// one file, the file must hold that level alone.
void BuildLevel(const std::string& inputPath, const std::string& outputPath);

// The whole run; returns the exit status.
int RunKorvane(int argc, const char* const* argv);
