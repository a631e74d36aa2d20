// The levels of an inspected WAD, decoded into the level records. Levels
// and their lumps are found as korvane finds them (wad_input/level_lumps.h),
// so the inspector reads exactly the levels a whole-WAD korvane run builds,
// and a level with lumps missing is named rather than misread.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"
#include "inspect/wad_file.h"
#include "wad_input/level_lumps.h"

struct InspectedLevel {
    std::string name;
    // The first lump a build reads that the level lacks, or whose data is
    // too short for one record (THINGS aside: a level may have no things);
    // the lump's size in bytes, or -1 when it is not there at all.
    std::string missingLump;
    std::int32_t missingLumpBytes = -1;
    std::int32_t thingsLumpBytes = 0;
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
InspectedLevel LoadInspectedLevel(const WadFile& wad, const LevelEntries& entry);

// The first reference of the level's own records that leads nowhere (a
// linedef's vertex or sidedef, a sidedef's sector), or an empty text.
std::string CheckLevelReferences(const InspectedLevel& level);

// Korvane's words for a lump a build reads that is too short for one of
// its records of `recordSize` bytes.
std::string ShortLumpFailure(const std::string& lump, std::int32_t bytes, int recordSize);

// Korvane's words for the level's missing lump: "MAP01 has no SECTORS lump",
// or the failure of one too short.
std::string MissingLumpWhy(const InspectedLevel& level);

// "DOOM", "Hexen" or "UDMF".
const char* FormatName(LevelFormat format);
