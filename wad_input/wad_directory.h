// The input WAD's header and directory.
#pragma once

#include <cstdint>
#include <string>

#include "core/records.h"
#include "core/wad_format.h"

// Replaces `directory` with the entries of the WAD at `path`, up to and
// including the first one named "TEXTURE1". Returns the file's header, whose
// lump count tells how many entries the whole file holds.
WadHeader ReadDirectory(const std::string& path, Directory& directory);
