#include "tools/wad_builder.h"

#include <cstdio>

#include "core/little_endian.h"
#include "core/record_fields.h"
#include "core/wad_format.h"

namespace wad_builder {

namespace {

void Append32(std::vector<std::uint8_t>& bytes, std::int32_t value) {
    std::uint8_t raw[4];
    PutInt32(raw, value);
    bytes.insert(bytes.end(), raw, raw + 4);
}

void AppendName(std::vector<std::uint8_t>& bytes, const std::string& name) {
    std::string field = name.substr(0, 8);
    field.resize(8, '\0');
    bytes.insert(bytes.end(), field.begin(), field.end());
}

std::int16_t AddSidedef(Level& level, std::int16_t sector) {
    level.sidedefs.push_back(SidedefRecord{0, 0, "-", "-", "STARTAN3", sector});
    return static_cast<std::int16_t>(level.sidedefs.size() - 1);
}

// The records as a lump, each written from its list of 16-bit fields.
template <int Size, typename Record, typename Fields>
std::vector<std::uint8_t> FieldBytes(const std::vector<Record>& records, const Fields& fields) {
    std::vector<std::uint8_t> bytes(records.size() * Size);
    for (std::size_t i = 0; i < records.size(); ++i) {
        FieldWriter writer{bytes.data() + i * Size};
        WriteFields(writer, records[i], fields);
    }
    return bytes;
}

}  // namespace

std::int16_t AddVertex(Level& level, std::int16_t x, std::int16_t y) {
    for (std::size_t i = 0; i < level.vertexes.size(); ++i) {
        if (level.vertexes[i].x == x && level.vertexes[i].y == y)
            return static_cast<std::int16_t>(i);
    }
    level.vertexes.push_back(VertexRecord{x, y});
    return static_cast<std::int16_t>(level.vertexes.size() - 1);
}

std::int16_t AddSector(Level& level, std::int16_t floorHeight, std::int16_t ceilingHeight) {
    level.sectors.push_back(
        SectorRecord{floorHeight, ceilingHeight, "FLOOR4_8", "CEIL3_5", 160, 0, 0});
    return static_cast<std::int16_t>(level.sectors.size() - 1);
}

void AddWall(Level& level, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
             std::int16_t sector) {
    const std::int16_t start = AddVertex(level, x1, y1);
    const std::int16_t end = AddVertex(level, x2, y2);
    level.linedefs.push_back(LinedefRecord{start, end, 1, 0, 0, AddSidedef(level, sector), -1});
}

void AddTwoSidedLine(Level& level, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                     std::int16_t y2, std::int16_t front, std::int16_t back) {
    const std::int16_t start = AddVertex(level, x1, y1);
    const std::int16_t end = AddVertex(level, x2, y2);
    const std::int16_t right = AddSidedef(level, front);
    const std::int16_t left = AddSidedef(level, back);
    level.linedefs.push_back(LinedefRecord{start, end, 4, 0, 0, right, left});
}

void AddRoom(Level& level, const std::vector<VertexRecord>& corners, std::int16_t sector) {
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const VertexRecord& from = corners[i];
        const VertexRecord& to = corners[(i + 1) % corners.size()];
        AddWall(level, from.x, from.y, to.x, to.y, sector);
    }
}

void AddThing(Level& level, std::int16_t x, std::int16_t y, std::int16_t type) {
    level.things.push_back(ThingRecord{x, y, 90, type, 7});
}

std::vector<Lump> LevelLumps(const std::string& marker, const Level& level) {
    return {{marker, {}},
            {"THINGS", FieldBytes<kThingSize>(level.things, kThingFields)},
            {"LINEDEFS", FieldBytes<kLinedefSize>(level.linedefs, kLinedefFields)},
            {"SIDEDEFS", FieldBytes<kSidedefSize>(level.sidedefs, kSidedefFields)},
            {"VERTEXES", FieldBytes<kVertexSize>(level.vertexes, kVertexFields)},
            {"SEGS", {}},
            {"SSECTORS", {}},
            {"NODES", {}},
            {"SECTORS", FieldBytes<kSectorSize>(level.sectors, kSectorFields)},
            {"REJECT", {}},
            {"BLOCKMAP", {}}};
}

std::vector<std::uint8_t> WadBytes(const std::vector<Lump>& lumps,
                                   const std::string& identification) {
    std::vector<std::uint8_t> bytes(identification.begin(), identification.end());
    bytes.resize(4, ' ');
    Append32(bytes, static_cast<std::int32_t>(lumps.size()));
    std::int32_t position = kWadHeaderSize;
    for (const Lump& lump : lumps) position += static_cast<std::int32_t>(lump.data.size());
    Append32(bytes, position);
    for (const Lump& lump : lumps) bytes.insert(bytes.end(), lump.data.begin(), lump.data.end());
    position = kWadHeaderSize;
    for (const Lump& lump : lumps) {
        Append32(bytes, lump.data.empty() ? 0 : position);
        Append32(bytes, static_cast<std::int32_t>(lump.data.size()));
        AppendName(bytes, lump.name);
        position += static_cast<std::int32_t>(lump.data.size());
    }
    return bytes;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

Level SampleLevel() {
    Level level;
    const std::int16_t hall = AddSector(level, 0, 128);
    const std::int16_t room = AddSector(level, 16, 112);
    // The hall, clockwise from its south-west corner, with a doorway in its
    // east wall from (256, 64) to (256, 192).
    AddWall(level, 0, 0, 0, 256, hall);
    AddWall(level, 0, 256, 256, 256, hall);
    AddWall(level, 256, 256, 256, 192, hall);
    AddTwoSidedLine(level, 256, 192, 256, 64, hall, room);
    AddWall(level, 256, 64, 256, 0, hall);
    AddWall(level, 256, 0, 0, 0, hall);
    // A square pillar in the hall, its walls facing outwards.
    AddRoom(level, {{96, 96}, {160, 96}, {160, 160}, {96, 160}}, hall);
    // The side room, east of the doorway.
    AddWall(level, 256, 192, 448, 192, room);
    AddWall(level, 448, 192, 448, 64, room);
    AddWall(level, 448, 64, 256, 64, room);
    AddThing(level, 64, 64, 1);
    return level;
}

Level LShapedRoom() {
    Level level;
    AddThing(level, 32, 32, 1);
    AddRoom(level, {{0, 0}, {0, 128}, {64, 128}, {64, 64}, {128, 64}, {128, 0}}, AddSector(level));
    return level;
}

Level TwoSquares() {
    Level level;
    AddThing(level, 32, 32, 1);
    const std::int16_t west = AddSector(level);
    const std::int16_t east = AddSector(level);
    AddWall(level, 0, 0, 0, 64, west);
    AddWall(level, 0, 64, 64, 64, west);
    AddTwoSidedLine(level, 64, 64, 64, 0, west, east);
    AddWall(level, 64, 0, 0, 0, west);
    AddWall(level, 64, 64, 128, 64, east);
    AddWall(level, 128, 64, 128, 0, east);
    AddWall(level, 128, 0, 64, 0, east);
    return level;
}

namespace {

constexpr std::int16_t kGridRoomSize = 64;

// A corner of the grid, moved by up to 16 units so that partition lines are
// not all aligned and some segs get cut; always by an even amount, so that
// the midpoint of every edge is exact and the rooms stay convex.
VertexRecord GridCorner(std::int16_t column, std::int16_t row) {
    const auto jitter = [](int a, int b) {
        return static_cast<std::int16_t>(((a * 7 + b * 13) % 9 - 4) * 4);
    };
    return {static_cast<std::int16_t>(column * kGridRoomSize + jitter(column, row)),
            static_cast<std::int16_t>(row * kGridRoomSize + jitter(row, column))};
}

// One linedef from `from` to `to`: two-sided between two rooms, `right` on
// its right; a wall, turned to face the room, on the grid's border (-1
// stands for no room).
void AddGridLine(Level& level, VertexRecord from, VertexRecord to, std::int16_t right,
                 std::int16_t left) {
    if (right != -1 && left != -1) {
        AddTwoSidedLine(level, from.x, from.y, to.x, to.y, right, left);
    } else if (right != -1) {
        AddWall(level, from.x, from.y, to.x, to.y, right);
    } else {
        AddWall(level, to.x, to.y, from.x, from.y, left);
    }
}

// An edge of the grid as two linedefs that meet at its midpoint, so that a
// room has eight walls and the level more segs per node.
void AddGridEdge(Level& level, VertexRecord from, VertexRecord to, std::int16_t right,
                 std::int16_t left) {
    const VertexRecord middle{static_cast<std::int16_t>((from.x + to.x) / 2),
                              static_cast<std::int16_t>((from.y + to.y) / 2)};
    AddGridLine(level, from, middle, right, left);
    AddGridLine(level, middle, to, right, left);
}

// Every linedef side of one sector shares that sector's one sidedef, which
// keeps the sidedefs within their array limit.
void ShareSidedefsBySector(Level& level) {
    for (LinedefRecord& line : level.linedefs) {
        for (std::int32_t* side : {&line.rightSidedef, &line.leftSidedef}) {
            if (*side != -1) *side = level.sidedefs[static_cast<std::size_t>(*side)].sector;
        }
    }
    const SidedefRecord pattern = level.sidedefs.front();
    level.sidedefs.assign(level.sectors.size(), pattern);
    for (std::size_t i = 0; i < level.sidedefs.size(); ++i) {
        level.sidedefs[i].sector = static_cast<std::int16_t>(i);
    }
}

}  // namespace

Level RoomGrid(std::int16_t rooms) {
    Level level;
    const auto roomAt = [rooms](int column, int row) {
        const bool inside = column >= 0 && row >= 0 && column < rooms && row < rooms;
        return inside ? static_cast<std::int16_t>(row * rooms + column) : std::int16_t{-1};
    };
    for (int room = 0; room < rooms * rooms; ++room) AddSector(level);
    for (std::int16_t row = 0; row <= rooms; ++row) {
        for (std::int16_t column = 0; column <= rooms; ++column) {
            const VertexRecord corner = GridCorner(column, row);
            if (column < rooms) {
                // Eastwards: the room below is on the right.
                AddGridEdge(level, corner, GridCorner(static_cast<std::int16_t>(column + 1), row),
                            roomAt(column, row - 1), roomAt(column, row));
            }
            if (row < rooms) {
                // Northwards: the room to the east is on the right.
                AddGridEdge(level, corner, GridCorner(column, static_cast<std::int16_t>(row + 1)),
                            roomAt(column, row), roomAt(column - 1, row));
            }
        }
    }
    AddThing(level, kGridRoomSize / 2, kGridRoomSize / 2, 1);
    ShareSidedefsBySector(level);
    return level;
}

}  // namespace wad_builder
