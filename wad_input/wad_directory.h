// The input WAD's header and directory.
#pragma once

#include <cstdint>
#include <string>

#include "core/records.h"

struct WadHeader {
    char identification[4];
    std::int32_t lumpCount;
    std::int32_t directoryOffset;
};

inline constexpr int kWadHeaderSize = 12;

// The text of an 8-byte name field: blanks trimmed from both ends first,
// then cut before the first NUL (so blanks before a NUL survive).
std::string CleanName(const std::string& field);

// Replaces `directory` with the entries of the WAD at `path`, up to and
// including the first one named "TEXTURE1". Returns the file's header, whose
// lump count tells how many entries the whole file holds.
WadHeader ReadDirectory(const std::string& path, Directory& directory);
