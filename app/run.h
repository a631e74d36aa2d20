// The run of the program: the command line, then the level loaded, its
// tree built and the new level written.
#pragma once

#include <functional>
#include <string>

// Loads the first level of the WAD at `inputPath`, builds its node tree
// and writes the level as the PWAD at `outputPath`. When both paths name
// one file, the file must hold that level alone.
void BuildLevel(const std::string& inputPath, const std::string& outputPath);

// Runs `run` and returns the exit status of how it ended: success, the
// status of a RunStop, or the report of an unhandled failure (a standard
// exception included) and kExitUnhandledFailure.
int RunReportingFailures(const std::function<void()>& run);

// The whole run; returns the exit status.
int RunKorvane(int argc, const char* const* argv);
