// The inspected WAD: the whole file in memory and its full directory. The
// inspector only reads; a file it cannot make sense of is an InspectError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/records.h"

struct InspectError {
    std::string reason;
};

struct WadFile {
    std::vector<std::uint8_t> bytes;
    std::vector<DirEntry> directory;
    std::int32_t lumpCount = 0;
};

// The WAD in `bytes`, read by korvane's WAD reader: header, every
// directory entry, and the data. Any entry with data that lies outside the
// file is an InspectError. Each level inspected keeps it, to be loaded by
// korvane's own loader.
std::shared_ptr<const WadFile> ParseWad(std::vector<std::uint8_t> bytes);

// The data of directory entry `index`.
const std::uint8_t* LumpData(const WadFile& wad, std::size_t index);
