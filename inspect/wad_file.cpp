/*
 * Turns a file's bytes into a shared WadFile, refusing it if a lump's data falls outside, so that
 * later lookups need only add an offset.
 */
#include "inspect/wad_file.h"

#include "core/failure.h"
#include "wad_input/wad_directory.h"

namespace {

// An entry of no size may stand anywhere; the data of any other must lie
// within the file.
void CheckLump(const WadReader& reader, const DirEntry& entry) {
    if (entry.size < 0 || (entry.size > 0 && !LiesWithinFile(reader, entry))) {
        throw InspectError{"lump " + entry.name + " lies beyond the end of the file"};
    }
}

}  // namespace

std::shared_ptr<const WadFile> ParseWad(std::vector<std::uint8_t> bytes) {
    auto wad = std::make_shared<WadFile>();
    wad->bytes = std::move(bytes);
    // Reads the member, since `bytes` has been moved from.
    const WadReader reader(wad->bytes);
    try {
        WadDirectory directory = ReadDirectory(reader, DirectoryExtent::kWhole);
        wad->lumpCount = directory.header.lumpCount;
        wad->directory = std::move(directory.entries);
    } catch (const InputError& error) {
        // The reader's error becomes the inspector's own, with its reason kept.
        throw InspectError{error.reason};
    }
    for (const DirEntry& entry : wad->directory) CheckLump(reader, entry);
    return wad;
}

// The pointer lasts only as long as `wad`; `index` must be within the directory, and an entry of
// size 0 has an unchecked position.
const std::uint8_t* LumpData(const WadFile& wad, std::size_t index) {
    return wad.bytes.data() + wad.directory[index].filePos;
}
