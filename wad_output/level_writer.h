// Writes the output PWAD: one level, its marker and ten lumps.
#pragma once

#include <cstdint>
#include <string>

#include "core/binary_file.h"

// The bytes of each lump written so far, for the directory at the end.
struct LumpSizes {
    std::int32_t things, linedefs, sidedefs, vertexes, segs, subsectors, nodes, sectors, reject,
        blockmap;
};

// The output while it is written, from its header to its directory.
struct LevelOutput {
    OutputFile file;
    LumpSizes sizes{};
};

// "MAP" and the last two characters of "00" + the level number.
std::string LevelName(std::int16_t number);

// Bytes of a reject table with one bit per ordered pair of sectors.
std::int32_t RejectSize(std::int32_t sectorCount);

// The hexadecimal form of the "Vertexes: " line: upper case, no padding.
std::string UpperHex(std::int32_t value);

// Starts the PWAD that will replace `path`: the header, THINGS, LINEDEFS
// and SIDEDEFS. Frees `things`.
void BeginLevel(LevelOutput& output, const std::string& path);

// Appends SECTORS, REJECT and BLOCKMAP (after the node lumps) and the
// directory, and puts the file in place of the one it replaces, which
// changes only now that the new one is complete. Prints the final line.
void FinishLevel(LevelOutput& output);
