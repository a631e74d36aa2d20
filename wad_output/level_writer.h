// Writes the output PWAD: one level, its marker and ten lumps.
#pragma once

#include <cstdint>
#include <string>

#include "core/binary_file.h"
#include "core/build_report.h"
#include "core/records.h"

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

// Starts the PWAD that will replace `path`: the header and the THINGS,
// LINEDEFS and SIDEDEFS of `level`.
void BeginLevel(LevelOutput& output, const std::string& path, const Level& level,
                BuildReport& report);

// Appends SECTORS and REJECT of `level` and the BLOCKMAP of its linedefs
// over the tree's vertices (after the node lumps; under the limits the
// level's arrays are held to), then the directory,
// which names the level `levelName`, and puts the file in place of the one
// it replaces, which changes only now that the new one is complete.
// Reports the final line.
void FinishLevel(LevelOutput& output, const Level& level, const Tree& tree,
                 const std::string& levelName, BuildReport& report);
