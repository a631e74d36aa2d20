// The levels of a WAD's directory, found by the names of their lumps.
//
// A level is an entry followed directly by one named THINGS or TEXTMAP,
// whatever its own name, or a MAPxx or ExMy marker followed by any level
// lump, as an editor may save them in any order; no level lump's name is
// ever a marker. Its lumps are the entries
// after it whose names are among THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SEGS,
// SSECTORS, NODES, SECTORS, REJECT, BLOCKMAP, BEHAVIOR and SCRIPTS, in any
// order, up to the first entry that is none of them or repeats one (a UDMF
// level's lumps run from TEXTMAP to its ENDMAP). Its GL lumps, the old GL
// tree, are an entry named "GL_" and the level's name, or GL_LEVEL, directly
// after its lumps, and the GL_VERT, GL_SEGS, GL_SSECT, GL_NODES and GL_PVS
// entries after that one, by the same rule.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

enum class LevelFormat {
    kDoom,
    kHexen,  // a BEHAVIOR lump among its lumps
    kUdmf,   // TEXTMAP directly after its marker
};

// Where one level stands in a directory, as directory indices: the marker,
// then its lumps up to `lumpsEnd`, then its GL lumps (when `glMarker` is
// not -1: the GL marker and the entries after it) up to `end`. The entries
// from `marker` up to `end` are the whole level; no two levels overlap.
struct LevelEntries {
    std::int32_t marker = 0;
    std::string name;           // the marker's name, such as "MAP01"
    std::int32_t lumpsEnd = 0;  // one past its last lump
    std::int32_t glMarker = -1;
    std::int32_t end = 0;  // one past its last entry, GL lumps included
    LevelFormat format = LevelFormat::kDoom;
};

// The level whose marker is the entry `marker`, whatever follows it: a
// marker that no level lump follows has no lumps.
LevelEntries LevelAt(std::span<const DirEntry> directory, std::int32_t marker);

// Every level of the directory, in directory order.
std::vector<LevelEntries> FindLevels(std::span<const DirEntry> directory);

// The directory index of the lump named `lumpName` among the level's
// lumps (the marker and the GL lumps are not among them), or none.
std::optional<std::int32_t> FindLevelLump(std::span<const DirEntry> directory,
                                          const LevelEntries& level, std::string_view lumpName);
