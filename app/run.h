// The run of the program: the command line, then the level loaded, its
// tree built and the new level written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bsp/tree_build.h"
#include "core/build_report.h"

// Loads the first level of the WAD at `inputPath`, builds its node tree
// and writes the level as the PWAD at `outputPath`, named after
// `levelNumber` when given, otherwise after its marker's number. When both
// paths name one file, the file must hold that level alone. The level is
// loaded and built by `rules`. What the build shows and finds goes to
// `report`.
void BuildLevel(const std::string& inputPath, const std::string& outputPath,
                std::optional<std::int16_t> levelNumber, const BuildRules& rules,
                BuildReport& report);

// Runs `run` and returns the exit status of how it ended: success, the
// status of a RunStop, or the report of an unhandled failure (a standard
// exception included) and kExitUnhandledFailure.
int RunReportingFailures(const std::function<void()>& run);

// The whole run; returns the exit status.
int RunKorvane(int argc, const char* const* argv);
