// Builds WAD files in memory: levels drawn from rooms and walls, for the
// sample level and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

namespace wad_builder {

struct Lump {
    std::string name;
    std::vector<std::uint8_t> data;
};

struct Level {
    std::vector<ThingRecord> things;
    std::vector<LinedefRecord> linedefs;
    std::vector<SidedefRecord> sidedefs;
    std::vector<VertexRecord> vertexes;
    std::vector<SectorRecord> sectors;
};

// Adds a vertex and returns its index; an existing one at the same place is
// reused, so rooms that share a corner share the vertex.
std::int16_t AddVertex(Level& level, std::int16_t x, std::int16_t y);

// Adds a sector with the given floor and ceiling heights.
std::int16_t AddSector(Level& level, std::int16_t floorHeight = 0,
                       std::int16_t ceilingHeight = 128);

// A one-sided wall from (x1, y1) to (x2, y2) with `sector` on its right.
void AddWall(Level& level, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
             std::int16_t sector);

// A two-sided line: `front` on its right, `back` on its left.
void AddTwoSidedLine(Level& level, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                     std::int16_t y2, std::int16_t front, std::int16_t back);

// A closed room: walls along the corners in order, which must run clockwise
// (the room on the walls' right).
void AddRoom(Level& level, const std::vector<VertexRecord>& corners, std::int16_t sector);

void AddThing(Level& level, std::int16_t x, std::int16_t y, std::int16_t type);

// The lumps of one level in the standard order: the marker, THINGS,
// LINEDEFS, SIDEDEFS, VERTEXES, empty SEGS, SSECTORS, NODES, then SECTORS and
// empty REJECT and BLOCKMAP.
std::vector<Lump> LevelLumps(const std::string& marker, const Level& level);

// A whole WAD file: header, lump data, directory.
std::vector<std::uint8_t> WadBytes(const std::vector<Lump>& lumps,
                                   const std::string& identification = "PWAD");

// Writes `bytes` to `path`; false if the file cannot be written.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The small sample level that ships with the project: two rooms joined by
// a doorway, a pillar and a player start.
Level SampleLevel();

// Two small levels whose trees are worked out by hand, each with a player
// start: an L-shaped room of one sector, corners (0, 0), (0, 128),
// (64, 128), (64, 64), (128, 64), (128, 0); and two 64-unit squares side by
// side, sharing the two-sided wall (64, 64)-(64, 0).
Level LShapedRoom();
Level TwoSquares();

// A grid of `rooms` by `rooms` rooms of 64 units, each a sector of its own,
// joined by two-sided lines; each edge is two linedefs meeting at its
// midpoint, and the corners are moved a little so that some segs get cut.
// All sides facing one room share one sidedef. A grid of 12 has lists of
// more than 1,024 segs; one of 24 about 4,800 segs.
Level RoomGrid(std::int16_t rooms);

}  // namespace wad_builder
