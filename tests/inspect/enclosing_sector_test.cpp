// The sector the lines enclose a point in, found without a tree, and the
// points that cannot be judged.
#include "inspect/enclosing_sector.h"

#include <gtest/gtest.h>

#include "inspect/four_rays.h"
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
    const InspectedLevel level = Decoded(inspect_fixtures::RoomWithSelfReferencingSquare());
    EXPECT_EQ(At(level, 4 * 128 + 1, 4 * 128 + 1).kind, Enclosure::kSelfReferencing);
    // Beside the square the rays pass none of its lines; a ray that passes
    // the square whole leaves the sector in doubt.
    const Enclosing beside = At(level, 4 * 20 + 1, 4 * 20 + 1);
    EXPECT_EQ(beside.kind, Enclosure::kSector);
    EXPECT_EQ(beside.sector, 0);
    EXPECT_EQ(At(level, 4 * 20 + 1, 4 * 128 + 1).kind, Enclosure::kPastSelfReference);
    // North and south of the square the rays east and west pass beside it,
    // those north and south through it.
    const std::vector<LineSpan> columns = ColumnSpans(level, kQuarterUnits);
    EXPECT_EQ(At(level, 4 * 128 + 1, 4 * 20 + 1).kind, Enclosure::kSector);
    EXPECT_FALSE(ColumnAgrees(columns, 4 * 128 + 1, 4 * 20 + 1, 0));
    EXPECT_TRUE(ColumnAgrees(columns, 4 * 20 + 1, 4 * 20 + 1, 0));
    EXPECT_FALSE(ColumnAgrees(columns, 4 * 20 + 1, 4 * 20 + 1, 1));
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
