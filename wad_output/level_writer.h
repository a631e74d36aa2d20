// Writes the output PWAD: one level, its marker and ten lumps. The lumps of
// a level, the header and the directory entries are written by the same
// functions into a WAD of many levels (app/whole_wad.cpp), so a level there
// has the bytes it has alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/binary_file.h"
#include "core/build_report.h"
#include "core/build_rules.h"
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
    // What the level's line says of a blockmap left empty, if it was.
    std::string blockmapClause;
};

// "MAP" and the last two characters of "00" + the level number.
std::string LevelName(std::int16_t number);

// The hexadecimal form of the "Vertexes: " line: upper case, no padding.
std::string UpperHex(std::int32_t value);

// A lump of a level as its directory entry names it, with its size.
struct NamedLumpSize {
    const char* name;
    std::int32_t size;
};

// The ten lumps of a level written, in their order in the file.
std::array<NamedLumpSize, 10> LevelLumpList(const LumpSizes& sizes);

// The ordinary line that tells the size of VERTEXES: "Vertexes: 4D4".
std::string VertexesLine(const LumpSizes& sizes);

// The 12 bytes of a WAD header.
std::array<std::uint8_t, 12> WadHeaderBytes(const char (&identification)[4], std::int32_t lumpCount,
                                            std::int32_t directoryOffset);

// One directory entry; `nameField` is written as its 8 bytes, NUL-padded.
void WriteDirectoryEntry(OutputFile& file, std::int32_t position, std::int32_t size,
                         const std::string& nameField);

// Appends THINGS, LINEDEFS and SIDEDEFS of `level` and records their sizes.
void WriteLumpsBeforeTree(LevelOutput& output, const Level& level, BuildReport& report);

// Appends SECTORS and REJECT of `level` and the BLOCKMAP of its linedefs
// over the tree's vertices, within the blockmap limits of `rules`, and
// records their sizes and, when the blockmap was left empty, the clause
// that tells it.
void WriteLumpsAfterTree(LevelOutput& output, const Level& level, const Tree& tree,
                         const BuildRules& rules, BuildReport& report);

// Starts the PWAD that will replace `path`: the header and the THINGS,
// LINEDEFS and SIDEDEFS of `level`.
void BeginLevel(LevelOutput& output, const std::string& path, const Level& level,
                BuildReport& report);

// Shows that the directory is being written.
void BeginDirectory(BuildReport& report);

// Appends the directory, which names the level `levelName`, after the ten
// lumps, and puts the file in place of the one it replaces, which changes
// only now that the new one is complete. Reports the final line.
void FinishLevel(LevelOutput& output, const std::string& levelName, const Level& level,
                 BuildReport& report);

// What the level's line adds when its own REJECT was cleared ("its REJECT
// no longer fits its 212 sectors and was cleared"); empty otherwise.
std::string RejectClearedClause(const Level& level);

// "Level MAP01 built.", or with the clauses that are not empty after a
// semicolon: "Level MAP01 built; a, b, and c."
std::string LevelBuiltLine(const std::string& levelName, const std::vector<std::string>& clauses);
