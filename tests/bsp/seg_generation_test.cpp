#include "bsp/seg_generation.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/records.h"
#include "tests/support/test_support.h"

namespace {

struct AngleCase {
    std::int16_t x1, y1, x2, y2;
    std::int16_t expected;
};

// The eight compass directions, a few slopes, the zero-length seg, and the
// directions where a tie or a single-precision step decides the last unit.
const AngleCase kAngleCases[] = {
    {0, 0, 1, 0, 0},
    {0, 0, 1, 1, 8192},
    {0, 0, 0, 1, 16384},
    {0, 0, -1, 1, 24576},
    {0, 0, -1, 0, -32768},
    {0, 0, -1, -1, -24576},
    {0, 0, 0, -1, -16384},
    {0, 0, 1, -1, -8192},
    {0, 0, 3, 1, 3356},
    {0, 0, -3, 1, 29412},
    {0, 0, 2, -1, -4836},
    {5, 5, 5, 5, 16384},
    {0, 0, -177, 86, 28050},
    {0, 0, -177, -86, -28050},
    {-992, 2544, 779, 859, -7933},
    {779, 859, -992, 2544, 24836},
};

class SegAngleTest : public testing::TestWithParam<AngleCase> {};

TEST_P(SegAngleTest, GivesTheDirectionInAngleUnits) {
    const AngleCase& c = GetParam();
    EXPECT_EQ(SegAngle(c.x1, c.y1, c.x2, c.y2), c.expected)
        << "(" << c.x1 << ", " << c.y1 << ") -> (" << c.x2 << ", " << c.y2 << ")";
}

INSTANTIATE_TEST_SUITE_P(Directions, SegAngleTest, testing::ValuesIn(kAngleCases),
                         [](const auto& caseInfo) {
                             const AngleCase& c = caseInfo.param;
                             return "From" + test_support::NameFromNumbers({c.x1, c.y1}) + "To" +
                                    test_support::NameFromNumbers({c.x2, c.y2});
                         });

using SegFields =
    std::tuple<std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t>;

std::vector<SegFields> FieldsOf(const SegList& list) {
    std::vector<SegFields> fields;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const SegRecord& s = list[i];
        fields.emplace_back(s.startVertex, s.endVertex, s.angle, s.linedef, s.side, s.offset);
    }
    return fields;
}

LinedefRecord Linedef(std::int16_t start, std::int16_t end, std::int16_t right, std::int16_t left) {
    return LinedefRecord{start, end, 0, 0, 0, right, left};
}

TEST(MakeSegs, OneSegPerSidedefInLinedefOrderRightSideFirst) {
    wad_builder::Level level;
    level.vertexes = {{-992, 2544}, {779, 859}, {0, 0}, {0, 64}};
    level.linedefs = {
        Linedef(0, 1, 0, 0),    // both sides: the left seg runs backwards
        Linedef(2, 3, -1, -1),  // no sidedef at all: no seg
        Linedef(2, 3, -1, 0),   // left side only
        Linedef(3, 2, -2, -3),  // only -1 means "none"
    };
    SegList list;
    MakeSegs(test_support::LevelOf(level), list);
    // The two segs of linedef 0 get their angles computed separately, so
    // they are not exactly half a turn apart.
    EXPECT_EQ(FieldsOf(list), (std::vector<SegFields>{
                                  {0, 1, -7933, 0, 0, 0},
                                  {1, 0, 24836, 0, 1, 0},
                                  {3, 2, -16384, 2, 1, 0},
                                  {3, 2, -16384, 3, 0, 0},
                                  {2, 3, 16384, 3, 1, 0},
                              }));
}

// A level of `count` linedefs from one vertex to another, each with both
// sides (sidedef indices are only compared with -1 here).
Level TwoSidedLinedefs(std::int32_t count) {
    wad_builder::Level level;
    level.vertexes = {{0, 0}, {0, 64}};
    level.linedefs.assign(static_cast<std::size_t>(count), Linedef(0, 1, 0, 0));
    return test_support::LevelOf(level);
}

TEST(MakeSegs, FillsTheListUpToTheSegLimit) {
    Level level = TwoSidedLinedefs(SegList::kLimit / 2);
    level.linedefs.Grow();
    level.linedefs[level.linedefs.Count() - 1] = Linedef(0, 1, 0, -1);
    SegList list;
    MakeSegs(level, list);
    EXPECT_EQ(list.Count(), SegList::kLimit);
}

TEST(MakeSegs, OneSegBeyondTheLimitIsAFailure) {
    SegList list;
    EXPECT_THROW(MakeSegs(TwoSidedLinedefs(SegList::kLimit / 2 + 1), list), UnhandledFailure);
}

}  // namespace
