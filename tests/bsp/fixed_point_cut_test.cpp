#include "bsp/fixed_point_cut.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/records.h"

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

}  // namespace
