// Loads the first level of the input WAD.
#pragma once

#include <cstdint>
#include <string>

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

struct LoadedLevel {
    Level level;
    LevelSource source;
};

// Reads the directory of the WAD at `path`, finds the first level marker and
// loads its name and number and its THINGS, LINEDEFS, VERTEXES, SECTORS and
// SIDEDEFS, into arrays held to `limits`. Under the format's limits the
// level may have no things, and a lump over the limits is an error stop
// naming the level, the count and the limit. The file is closed on return.
// A level in a format this program does not build (UDMF, with TEXTMAP after
// its marker; Hexen, with BEHAVIOR at the marker's entry + 11) is an error
// stop that names the format.
LoadedLevel LoadLevel(const std::string& path, ArrayLimits limits = ArrayLimits::kClassic);
