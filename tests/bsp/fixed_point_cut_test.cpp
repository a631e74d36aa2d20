#include "bsp/fixed_point_cut.h"

#include <gtest/gtest.h>

#include <optional>

#include "bsp/seg_generation.h"
#include "core/records.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

struct FixedCrossingCase {
    const char* name;
    DividingLine line;
    SegEnds linedef;
    std::optional<FixedVertex> crossing;
};

// The crossing is rounded once, to 1/65536 of a unit, halves away from
// zero: a third of a unit is 21,845.33 of them, two thirds 43,690.67. The
// fifth crossing lies half of one from two fixed points on each axis.
const FixedCrossingCase kFixedCrossingCases[] = {
    {"on whole units", {0, 0, 0, 128}, {-64, 32, 64, 32}, FixedVertex{0, 32 * kFixedUnit}},
    {"a third of a unit", {0, 0, 64, 0}, {0, -1, 1, 2}, FixedVertex{21845, 0}},
    {"two thirds of a unit", {0, 0, 64, 0}, {0, -2, 1, 1}, FixedVertex{43691, 0}},
    {"two thirds below zero", {0, 0, 64, 0}, {0, -2, -1, 1}, FixedVertex{-43691, 0}},
    {"halves away from zero",
     {0, 0, 3, -1},
     {1, -16000, 32766, 16769},
     FixedVertex{786409154, -262136385}},
    {"parallel", {0, 0, 64, 32}, {0, 8, 128, 72}, std::nullopt},
};

TEST(FixedCrossing, RoundsTheCrossingOnceToTheNearestFixedPoint) {
    for (const FixedCrossingCase& c : kFixedCrossingCases) {
        SCOPED_TRACE(c.name);
        const std::optional<FixedVertex> crossing = FixedCrossing(c.line, c.linedef);
        ASSERT_EQ(crossing.has_value(), c.crossing.has_value());
        if (!crossing) continue;
        EXPECT_EQ(crossing->x, c.crossing->x);
        EXPECT_EQ(crossing->y, c.crossing->y);
    }
}

// A cut vertex's whole units are its position's nearest, halves up.
TEST(NearestUnits, HalvesGoUp) {
    const VertexRecord up = NearestUnits({3 * kFixedUnit / 2, -3 * kFixedUnit / 2});
    EXPECT_EQ(up.x, 2);
    EXPECT_EQ(up.y, -1);
    const VertexRecord near = NearestUnits({kFixedUnit + 32767, -kFixedUnit - 32769});
    EXPECT_EQ(near.x, 1);
    EXPECT_EQ(near.y, -2);
}

// A wall from (6, 1) to (-3, 0) under the extended rules, and pieces of
// it that end at a fixed-point position of the test's choice.
struct WallFrom6_1To_3_0 {
    test_support::TreeBuilding building{Drawn(), kExtendedRules};
    SegList segs = building.InitialSegs();

    static wad_builder::Level Drawn() {
        wad_builder::Level drawn;
        const std::int16_t room = wad_builder::AddSector(drawn);
        wad_builder::AddWall(drawn, 6, 1, -3, 0, room);
        return drawn;
    }

    // The wall's seg with its start (or its end) moved to a new vertex at
    // `position`.
    SegRecord Piece(FixedVertex position, bool fromPosition) {
        EXPECT_EQ(segs.Count(), 1);
        Tree& tree = building.tree;
        tree.vertexes.Grow();
        tree.vertexes[tree.vertexes.Count() - 1] = NearestUnits(position);
        tree.fixedVertexes.push_back(position);
        SegRecord piece = segs[0];
        (fromPosition ? piece.startVertex : piece.endVertex) = tree.vertexes.Count() - 1;
        return piece;
    }
};

// A wall from (6, 1) to (-3, 0) crosses x = 0 at (0, 1/3), held as
// (0, 21845/65536), a line from (-1, 0) to (2, 1) exactly there. Its piece
// from that position to (-3, 0) starts 1/65536 of a unit right of the
// line, in side products, and ends 2 units left of it: its crossing rounds
// onto its start, so it is not cut and goes to the side of its farther end.
TEST(DivideSegExactly, ASegWhoseCrossingRoundsOntoAnEndGoesToItsFartherEnd) {
    WallFrom6_1To_3_0 wall;
    const SegRecord piece = wall.Piece({0, 21845}, true);
    const test_support::TreeBuilding& building = wall.building;
    const SegList& segs = wall.segs;
    const DividingLine line{-1, 0, 3, 1};
    const FixedDivision division = DivideSegExactly(building.build, line, piece);
    EXPECT_FALSE(division.cut.has_value());
    EXPECT_FALSE(division.toRight);
    const FixedDivision whole = DivideSegExactly(building.build, line, segs[0]);
    ASSERT_TRUE(whole.cut.has_value()) << "the whole wall is cut at (0, 1/3)";
    EXPECT_EQ(whole.cut->x, 0);
    EXPECT_EQ(whole.cut->y, 21845);
    EXPECT_TRUE(whole.toRight) << "its start's side";
}

// The same wall's piece from (0, 1/4), a position rounded far across its
// linedef's line, to (6, 1), against the line from (-3, 0) running (10, 1):
// its ends lie on its two sides, but the line crosses the linedef's at
// (-3, 0), outside the piece. Cut there, the piece would grow back to
// (-3, 0) and be cut again with every division; it is left whole, on the
// side of its farther end, (6, 1), the left.
TEST(DivideSegExactly, ACrossingOutsideTheSegIsNoCut) {
    WallFrom6_1To_3_0 wall;
    const SegRecord piece = wall.Piece({0, kFixedUnit / 4}, false);
    const test_support::TreeBuilding& building = wall.building;
    const DividingLine line{-3, 0, 10, 1};
    const FixedDivision division = DivideSegExactly(building.build, line, piece);
    EXPECT_FALSE(division.cut.has_value());
    EXPECT_FALSE(division.toRight);
}

}  // namespace
