// The level a plain korvane run of a file builds: the one korvane's own
// level finding of a run of one level takes, among the entries it reads,
// which end at TEXTURE1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "inspect/level_data.h"
#include "inspect/wad_file.h"
#include "wad_input/level_loader.h"

struct ClassicRun {
    std::string unreadable;           // why the run cannot read the directory, or ""
    std::size_t entriesRead = 0;      // up to and including TEXTURE1
    std::optional<LevelPlace> place;  // the level it takes, or none
};

// What korvane's own directory reading and level finding take from `wad`.
ClassicRun ClassicRunOf(const WadFile& wad);

// Why the run does not take the level `entry`, or "" when it does.
std::string ClassicRunSkips(const ClassicRun& run, const LevelEntries& entry);
