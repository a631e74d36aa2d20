#include "inspect/wad_file.h"

#include "core/little_endian.h"
#include "core/records.h"
#include "core/wad_format.h"

namespace {

WadLump DecodeLump(const std::uint8_t* entry, std::size_t fileSize) {
    WadLump lump{CleanName(std::string(reinterpret_cast<const char*>(entry + 8), 8)),
                 GetInt32(entry), GetInt32(entry + 4)};
    const std::int64_t end = static_cast<std::int64_t>(lump.filePos) + lump.size;
    if (lump.size < 0 ||
        (lump.size > 0 && (lump.filePos < 0 || end > static_cast<std::int64_t>(fileSize)))) {
        throw InspectError{"lump " + lump.name + " lies beyond the end of the file"};
    }
    return lump;
}

}  // namespace

WadFile ParseWad(std::vector<std::uint8_t> bytes) {
    if (bytes.size() < static_cast<std::size_t>(kWadHeaderSize)) {
        throw InspectError{"not a WAD file: " + std::to_string(bytes.size()) + " bytes"};
    }
    WadFile wad;
    wad.lumpCount = GetInt32(bytes.data() + 4);
    const std::int64_t offset = GetInt32(bytes.data() + 8);
    const std::int64_t end = offset + static_cast<std::int64_t>(wad.lumpCount) * kDirEntrySize;
    if (wad.lumpCount < 0 || offset < 0 || end > static_cast<std::int64_t>(bytes.size())) {
        throw InspectError{"the directory lies beyond the end of the file"};
    }
    for (std::int32_t i = 0; i < wad.lumpCount; ++i) {
        wad.directory.push_back(
            DecodeLump(bytes.data() + offset + i * kDirEntrySize, bytes.size()));
    }
    wad.bytes = std::move(bytes);
    return wad;
}

const std::uint8_t* LumpData(const WadFile& wad, std::size_t index) {
    return wad.bytes.data() + wad.directory[index].filePos;
}
