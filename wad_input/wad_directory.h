// The input WAD's header and directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/wad_format.h"

// Replaces `directory` with the entries of the WAD at `path`, up to and
// including the first one named "TEXTURE1". Returns the file's header, whose
// lump count tells how many entries the whole file holds.
WadHeader ReadDirectory(const std::string& path, Directory& directory);

// Every entry of the WAD at `path`, with no stop at TEXTURE1 and no limit
// but the file's size, and its header in `header`. A file that is no WAD
// (too short for a header, a lump count out of range, a directory beyond
// the end of the file) is an input error.
std::vector<DirEntry> ReadWholeDirectory(const std::string& path, WadHeader& header);
