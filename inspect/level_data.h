// The levels of an inspected WAD: where each one stands, its format, and
// its lumps decoded into the level records. Lumps are found by name in the
// entries that follow the marker, so a level with lumps missing is named
// rather than misread.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"
#include "inspect/wad_file.h"
#include "wad_input/level_lumps.h"

struct LevelEntry {
    std::string name;
    std::size_t marker;
    LevelFormat format;
};

// Every level marker of the directory (MAPxx and ExMy) in directory order.
std::vector<LevelEntry> FindLevels(const WadFile& wad);

struct InspectedLevel {
    std::string name;
    std::string missingLump;  // the first lump a level must have but lacks
    std::vector<ThingRecord> things;
    std::vector<LinedefRecord> linedefs;
    std::vector<SidedefRecord> sidedefs;  // only `sector` is decoded
    std::vector<VertexRecord> vertexes;   // the whole VERTEXES lump
    std::vector<SectorRecord> sectors;    // only the heights are decoded
    std::vector<SegRecord> segs;
    std::vector<SubsectorRecord> subsectors;
    std::vector<NodeRecord> nodes;
    bool hasTree = false;    // SEGS, SSECTORS and NODES hold records
    std::string treeFormat;  // "" for the classic records, else "XNOD" or "ZNOD"
    std::string unreadTree;  // why a tree that is there was not read
};

// Decodes the DOOM-format level that `entry` names.
InspectedLevel LoadInspectedLevel(const WadFile& wad, const LevelEntry& entry);

// The first reference of the level's own records that leads nowhere (a
// linedef's vertex or sidedef, a sidedef's sector), or an empty text.
std::string CheckLevelReferences(const InspectedLevel& level);

// "DOOM", "Hexen" or "UDMF".
const char* FormatName(LevelFormat format);
