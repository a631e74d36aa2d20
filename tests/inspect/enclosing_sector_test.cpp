// The sector the lines enclose a point in, found without a tree, and the
// points that cannot be judged.
#include "inspect/enclosing_sector.h"

#include <gtest/gtest.h>

#include "tests/inspect/inspect_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using wad_builder::Level;

InspectedLevel Decoded(const Level& level) {
    test_support::TempDir dir;
    test_support::WriteLevelWad(dir.File("level.wad"), level);
    return inspect_fixtures::FirstLevel(test_support::ReadFileBytes(dir.File("level.wad")));
}

Enclosing At(const InspectedLevel& level, std::int64_t x4, std::int64_t y4) {
    return EnclosingSector(CrossingsOfRow(LineSpans(level), y4), x4);
}

// A 256-unit room (sector 0) holding a 64-unit square of sector 1 whose
// lines have sector 1 on both sides: a self-referencing sector.
Level RoomWithSelfReferencingSquare() {
    Level level;
    const std::int16_t room = wad_builder::AddSector(level);
    const std::int16_t inner = wad_builder::AddSector(level);
    wad_builder::AddRoom(level, {{0, 0}, {0, 256}, {256, 256}, {256, 0}}, room);
    const VertexRecord corners[] = {{96, 96}, {96, 160}, {160, 160}, {160, 96}};
    for (int i = 0; i < 4; ++i) {
        const VertexRecord& a = corners[i];
        const VertexRecord& b = corners[(i + 1) % 4];
        wad_builder::AddTwoSidedLine(level, a.x, a.y, b.x, b.y, inner, inner);
    }
    wad_builder::AddThing(level, 32, 32, 1);
    return level;
}

TEST(EnclosingSector, PointsInsideTheirSectorOutsideAndOnLines) {
    const InspectedLevel level = Decoded(wad_builder::TwoSquares());
    const struct {
        std::int64_t x4, y4;
        Enclosure kind;
        std::int32_t sector;
    } cases[] = {
        {4 * 32 + 1, 4 * 32 + 1, Enclosure::kSector, 0},
        {4 * 96 + 1, 4 * 10 + 1, Enclosure::kSector, 1},
        // Through a vertex row: only lines going up from the row count.
        {4 * 32, 0 + 1, Enclosure::kSector, 0},
        {4 * 200, 4 * 32, Enclosure::kOutside, -1},
        {-4 * 5, 4 * 32, Enclosure::kOutside, -1},
        {4 * 64, 4 * 32, Enclosure::kOnLine, -1},
        {4 * 32, 4 * 64, Enclosure::kOnLine, -1},
        {4 * 128, 0, Enclosure::kOnLine, -1},
    };
    for (const auto& c : cases) {
        const Enclosing enclosing = At(level, c.x4, c.y4);
        EXPECT_EQ(enclosing.kind, c.kind) << c.x4 << ", " << c.y4;
        EXPECT_EQ(enclosing.sector, c.sector) << c.x4 << ", " << c.y4;
    }
}

TEST(EnclosingSector, SelfReferencingSectorsAreCountedApart) {
    const InspectedLevel level = Decoded(RoomWithSelfReferencingSquare());
    EXPECT_EQ(At(level, 4 * 128 + 1, 4 * 128 + 1).kind, Enclosure::kSelfReferencing);
    // Beside the square the rays pass none of its lines, or pass it whole.
    EXPECT_EQ(At(level, 4 * 20 + 1, 4 * 20 + 1).kind, Enclosure::kSector);
    const Enclosing passing = At(level, 4 * 20 + 1, 4 * 128 + 1);
    EXPECT_EQ(passing.kind, Enclosure::kSector);
    EXPECT_EQ(passing.sector, 0);
}

// A wall whose sidedef names another sector leaves the room unclosed: the
// two rays disagree.
TEST(EnclosingSector, ABrokenSectorIsCountedApart) {
    Level level = wad_builder::TwoSquares();
    level.sidedefs[static_cast<std::size_t>(level.linedefs[0].rightSidedef)].sector = 1;
    const InspectedLevel decoded = Decoded(level);
    EXPECT_EQ(At(decoded, 4 * 32 + 1, 4 * 32 + 1).kind, Enclosure::kBroken);
    EXPECT_EQ(At(decoded, 4 * 96 + 1, 4 * 32 + 1).kind, Enclosure::kSector);
}

}  // namespace
