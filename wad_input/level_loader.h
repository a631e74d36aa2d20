// Loads the first level of the input WAD into the record arrays.
#pragma once

#include <string>

// True for a level marker name: five characters starting with "MAP" once
// blanks are trimmed.
bool IsLevelMarker(const std::string& name);

// Reads the directory of the WAD at `path`, finds the first level marker and
// loads THINGS, LINEDEFS, VERTEXES, SECTORS and SIDEDEFS; sets levelNumber
// from the marker when -L did not. The file is closed on return.
void LoadLevel(const std::string& path);
