// The level a plain korvane run of a file builds: the first marker named
// MAP and two characters among the entries it reads, which end at TEXTURE1.
#pragma once

#include <cstdint>
#include <string>

#include "inspect/level_data.h"
#include "inspect/wad_file.h"

struct ClassicRun {
    std::string unreadable;       // why the run cannot read the directory, or ""
    std::size_t entriesRead = 0;  // up to and including TEXTURE1
    std::int64_t marker = -1;     // the level it takes, or -1 for none
    std::string levelName;
};

// What korvane's own directory reading takes from `wad`.
ClassicRun ClassicRunOf(const WadFile& wad);

// Why the run does not take the level `entry`, or "" when it does.
std::string ClassicRunSkips(const ClassicRun& run, const LevelEntries& entry);
