// A run over every level of a WAD (--all, --map): a copy of the input with
// each selected level built in its place and every other entry as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/level_selection.h"
#include "bsp/tree_build.h"
#include "core/build_report.h"
#include "core/failure.h"

// Writes the WAD at `outputPath` (which may be `inputPath` itself) from the
// WAD at `inputPath`: every entry in its order, under the same
// identification, each level of `mapList` (every level without one) built
// by `rules` to the lumps a run on it alone writes, under its own marker,
// and the GL lumps of a level built left out. A level that cannot be built
// is kept as it was, with a line that says why. Returns kExitSuccess when
// every selected level was built, else kExitLevelsKept. A file that is no
// WAD, holds no level or a lump beyond its end, or a list naming no level,
// stops the run before anything is written. An output that would pass
// kLargestWad throws OutputPastWadLimit: before anything is written when
// the entries it copies already pass it, otherwise where it would.
// A failure of the level built, told by its figures: an array over its
// limit or a lump too short for one record, not the program's or its
// surroundings'. Such a level is kept by a run over every level.
bool OfTheLevel(const UnhandledFailure& failure);

int BuildWholeWad(const std::string& inputPath, const std::string& outputPath,
                  const std::optional<std::vector<LevelRange>>& mapList, const BuildRules& rules,
                  BuildReport& report);
