// Loads the first level of the input WAD.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

// True for a level marker name: five characters starting with "MAP" once
// blanks are trimmed.
bool IsLevelMarker(const std::string& name);

// Where the loaded level stood in its file: what an in-place rewrite, which
// keeps only the level, would leave out.
struct LevelSource {
    std::int32_t lumpCount;    // the header's count of the file's lumps
    std::int32_t markerIndex;  // the level marker's entry
};

// How many vertices a level of `linedefs` loads: up to the highest index a
// linedef uses, from 0, whatever its VERTEXES lump holds beyond.
std::int32_t LoadedVertexCount(const std::vector<LinedefRecord>& linedefs);

struct LoadedLevel {
    Level level;
    LevelSource source;
};

// Opens the WAD at `path` once, reads its directory, finds the first level
// marker and loads its name and number and its THINGS, LINEDEFS, VERTEXES,
// SECTORS and SIDEDEFS, into arrays held to `limits`. The file is closed on
// return.
// Each lump is the entry at its place in the standard order when that entry
// carries its name, else the lump of that name among the level's lumps
// (level_lumps.h); a level without one is an error stop that names it.
// Under the format's limits the level may have no things, and a lump over
// the limits is an error stop naming the level, the count and the limit.
// A level in a format this program does not build (UDMF, with TEXTMAP after
// its marker; Hexen, with BEHAVIOR among its lumps or at the marker's entry
// + 11) is an error stop that names the format.
LoadedLevel LoadLevel(const std::string& path, ArrayLimits limits = ArrayLimits::kClassic);
