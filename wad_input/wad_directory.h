// The WAD reader: a WAD file's bytes, from a file opened once or from
// memory, its header and its directory. It knows the file's size, so that
// what it hands out can be checked to lie within the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/binary_file.h"
#include "core/records.h"
#include "core/wad_format.h"

struct WadReader {
    // The file at `path`, opened for as long as the reader lives; a file
    // that cannot be opened is an unhandled failure.
    explicit WadReader(const std::string& path);
    // The WAD in `bytes`, which must outlive the reader.
    explicit WadReader(const std::vector<std::uint8_t>& bytes);
    WadReader(const WadReader&) = delete;
    WadReader& operator=(const WadReader&) = delete;

    std::int64_t Size() const;

    // `count` bytes at `offset`; bytes beyond the end of the file are zero.
    std::vector<std::uint8_t> Read(std::int64_t offset, std::int64_t count) const;
    // The same bytes put at `bytes`, which has room for `count`.
    void ReadInto(std::int64_t offset, std::int64_t count, std::uint8_t* bytes) const;

  private:
    InputFile file_;
    const std::vector<std::uint8_t>* memory_ = nullptr;
};

// The WAD's header; a file too short to hold one is an input error.
WadHeader ReadHeader(const WadReader& wad);

// How much of a directory is read.
enum class DirectoryExtent {
    // Every entry the header announces, whatever their names and number; a
    // directory that does not lie wholly within the file is an input error.
    kWhole,
    // The entries up to and including the first one named "TEXTURE1", at
    // most 4096 of them (the array's limit), of a header that announces 0
    // to 32767 lumps; each entry read must lie within the file.
    kUpToTexture1,
};

// The WAD's header and the entries of its directory that `extent` reads;
// the header's lump count tells how many entries the whole file holds.
struct WadDirectory {
    WadHeader header;
    std::vector<DirEntry> entries;
};
WadDirectory ReadDirectory(const WadReader& wad, DirectoryExtent extent);

// The 8 bytes of every entry's name field as they stand in the file, NULs
// and whatever follows them included, in the order of ReadWholeDirectory.
std::vector<std::string> ReadNameFields(const WadReader& wad, const WadHeader& header);

// Whether the data of `entry` lies within the file.
bool LiesWithinFile(const WadReader& wad, const DirEntry& entry);
