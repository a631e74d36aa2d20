// The levels of an inspected WAD, decoded into the level records. Levels
// and their lumps are found as korvane finds them (wad_input/level_lumps.h),
// so the inspector reads exactly the levels a whole-WAD korvane run builds,
// and a level with lumps missing is named rather than misread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "inspect/wad_file.h"
#include "wad_input/level_lumps.h"

// A point of the plane, in map units.
struct PlanePoint {
    double x, y;
};

struct InspectedLevel {
    std::string name;
    // The file it comes from and where it stands there, for korvane's own
    // loader to load it from.
    std::shared_ptr<const WadFile> file;
    LevelEntries entries;
    // The first lump a build reads that the level lacks, or whose data is
    // too short for one record (THINGS aside: a level may have no things).
    std::string missingLump;
    std::vector<ThingRecord> things;
    std::vector<LinedefRecord> linedefs;
    std::vector<SidedefRecord> sidedefs;  // only `sector` is decoded
    std::vector<VertexRecord> vertexes;   // the whole VERTEXES lump, then the tree's new ones
    // Where each vertex of `vertexes` stands in 16.16 fixed point, for a tree
    // whose new vertices hold fractions of a unit (XNOD, ZNOD, a korvane
    // build that cuts exactly); `vertexes` then holds their nearest whole
    // units. Empty where the whole units are exact.
    std::vector<FixedVertex> fixedVertexes;
    std::vector<SectorRecord> sectors;  // only the heights are decoded
    std::vector<SegRecord> segs;
    std::vector<SubsectorRecord> subsectors;
    std::vector<NodeRecord> nodes;
    bool hasTree = false;  // SEGS, SSECTORS and NODES hold records
    // A BLOCKMAP lump of no bytes, left for the engine to build.
    bool emptyBlockmap = false;
    std::string treeFormat;  // "" for the classic records, else "XNOD" or "ZNOD"
    std::string unreadTree;  // why a tree that is there was not read
};

// Where vertex `index` stands: exact, in 16.16 fixed point or in map units.
FixedVertex FixedPointOf(const InspectedLevel& level, std::int32_t index);
PlanePoint PointOf(const InspectedLevel& level, std::int32_t index);

// Decodes the DOOM-format level that `entry` names.
InspectedLevel LoadInspectedLevel(const std::shared_ptr<const WadFile>& wad,
                                  const LevelEntries& entry);

// The first reference of the level's own records that leads nowhere (a
// linedef's vertex or sidedef, a sidedef's sector), in korvane's words, or
// an empty text.
std::string CheckLevelReferences(const InspectedLevel& level);

// The tree as korvane writes it into SEGS, SSECTORS and NODES, or into
// NODES in `format` ("XNOD", "ZNOD"; "" for DOOM nodes), put in `level` in
// place of the one it carries, so it can be checked and drawn as any other;
// its vertices are the loaded ones and those of the cuts, where they stand
// exactly.
void UseKorvaneTree(const Tree& tree, const std::string& format, InspectedLevel& level);

// "DOOM", "Hexen" or "UDMF".
const char* FormatName(LevelFormat format);
