// Loads a level of the input WAD: wherever it stands, as a run over every
// level loads each; or the one a run of one level finds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/build_rules.h"
#include "core/records.h"
#include "wad_input/level_lumps.h"
#include "wad_input/wad_directory.h"

// True for a level marker name: five characters starting with "MAP" once
// blanks are trimmed.
bool IsLevelMarker(const std::string& name);

// Where a level stands in its file's directory: its entries, and how far
// the places of the standard order are looked at (a file holding the level
// alone ends with its last entry).
struct LevelPlace {
    LevelEntries entries;
    std::int32_t placesEnd;
};

// The level whose entries a run over every level found: its places end
// with its last entry.
LevelPlace PlaceOf(const LevelEntries& entries);

// The place of the level a run of one level builds, found in `directory`
// (read as `finding` reads it) by `finding`, or none. The first MAPxx
// marker before TEXTURE1 looks at the places up to the end of the entries
// read, and takes its level for a Hexen one also when BEHAVIOR stands at
// the marker's entry + 11, where a Hexen level carries it.
std::optional<LevelPlace> FindLevel(std::span<const DirEntry> directory, LevelFinding finding);

// How a run of one level reads the directory to find it by `finding`.
DirectoryExtent DirectoryExtentFor(LevelFinding finding);

// How many vertices a level of `linedefs` loads: up to the highest index a
// linedef uses, from 0, whatever its VERTEXES lump holds beyond.
std::int32_t LoadedVertexCount(const std::vector<LinedefRecord>& linedefs);

// Loads the level at `place` in `directory` of `wad`: its name and number
// and its THINGS, LINEDEFS, VERTEXES, SECTORS and SIDEDEFS, into arrays
// held to `rules`' limits; under the format's a lump over them is an error
// stop naming the level, the count and the limit. THINGS may be empty as
// `rules` say. Each lump is the entry at its place in the standard order
// when that entry, before `place.placesEnd`, carries its name, else the lump
// of that name among the level's lumps (level_lumps.h); a level without one
// is an error stop that names it. A level in a format this program does not
// build (UDMF, with TEXTMAP after its marker; Hexen) is an error stop that
// names the format.
Level LoadLevelAt(const WadReader& wad, std::span<const DirEntry> directory,
                  const LevelPlace& place, const BuildRules& rules);

// Where the loaded level stood in its file: what an in-place rewrite, which
// keeps only the level, would leave out.
struct LevelSource {
    std::int32_t lumpCount;    // the header's count of the file's lumps
    std::int32_t markerIndex;  // the level marker's entry
};

// What a run of one level loads from the WAD at `path`.
struct LoadedLevel {
    Level level;
    LevelSource source;
};

// Opens the WAD at `path` once, reads its directory, finds the level by
// `rules` and loads it; no level is "Error: Level data not found". The
// file is closed on return.
LoadedLevel LoadFoundLevel(const std::string& path, const BuildRules& rules = kClassicRules);
