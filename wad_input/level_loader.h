// Loads the first level of the input WAD.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/records.h"
#include "wad_input/level_lumps.h"
#include "wad_input/wad_directory.h"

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
// SECTORS and SIDEDEFS, into arrays held to `limits`. Under the format's
// limits the level may have no things, and a lump over the limits is an
// error stop naming the level, the count and the limit. The file is closed
// on return.
// Each lump is the entry at its place in the standard order when that entry
// carries its name, else the lump of that name among the level's lumps
// (level_lumps.h); a level without one is an error stop that names it.
// A level in a format this program does not build (UDMF, with TEXTMAP after
// its marker; Hexen, with BEHAVIOR among its lumps or at the marker's entry
// + 11) is an error stop that names the format.
LoadedLevel LoadLevel(const std::string& path, ArrayLimits limits = ArrayLimits::kClassic);

// Loads the level that stands at `entries` in the whole `directory` of
// `wad` as LoadLevel loads a file that holds that level alone: the same
// lumps, found by the same rule, held to the same `limits`, and the same
// stops. The level's number is not read: a level built among others keeps
// its marker.
Level LoadLevelAt(const WadReader& wad, std::span<const DirEntry> directory,
                  const LevelEntries& entries, ArrayLimits limits);

// The first level of the WAD at `path` as the whole-WAD reading finds
// levels (every entry read, any marker followed by THINGS or TEXTMAP),
// loaded as LoadLevelAt loads it; no level is "Error: Level data not
// found", as for LoadLevel.
LoadedLevel LoadFirstLevel(const std::string& path, ArrayLimits limits);
