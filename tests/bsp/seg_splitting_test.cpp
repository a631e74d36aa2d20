/*
 * Checks the steps that divide a seg by a partition line: finding the rounded crossing, choosing a
 * side for a seg that stays whole, and cutting a seg into a head and a tail. Tables of cases drive
 * the geometry tests, with the crossing and side choices checked under both the classic and the
 * extended rules. The cutting tests follow one seg through the tree's vertex array, which gains
 * the new vertex, and through two side lists, which receive the pieces. The rest pin the rounding,
 * the distance and the capacity of a side list, on which those steps depend.
 */
#include "bsp/seg_splitting.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bsp/side_rule.h"
#include "core/records.h"
#include "tests/support/test_support.h"

namespace {

// One partition and one seg with the result expected of CrossingPoint. The name also becomes the
// test's name, so names must stay distinct within a table: GoogleTest refuses duplicates.
struct CrossingCase {
    const char* name;
    SegEnds partition;
    SegEnds seg;
    bool cut;
    std::int16_t x, y;  // checked only when the seg is cut
};

// A level seg that crosses this line at height y meets it at (0, y), so the expected point can be
// read straight from the row.
constexpr SegEnds kUpward{0, 0, 0, 100};

// A crossing is too near an endpoint, of the partition or of the seg, when it lies within 7 units
// on both axes. From (-7, 20) the crossing (0, 20) is 7 away and is refused, from (-8, 20) it is 8
// away and is cut. The seg (-5, 20) to (5, 60) crosses at (0, 40), 5 away in x but 20 in y, and is
// cut. The tie rows cross halfway along the seg: x from -2 to 7 gives 2.5, which goes to the even
// 2.
const CrossingCase kCrossingCases[] = {
    {"clear crossing", kUpward, {-50, 20, 50, 20}, true, 0, 20},
    {"near the partition start", kUpward, {-50, 5, 50, 5}, false, 0, 0},
    {"near the partition end", kUpward, {-50, 95, 50, 95}, false, 0, 0},
    {"beyond the partition end: the line runs on", kUpward, {-50, 150, 50, 150}, true, 0, 150},
    {"7 units from the seg start", kUpward, {-7, 20, 50, 20}, false, 0, 0},
    {"8 units from the seg start", kUpward, {-8, 20, 50, 20}, true, 0, 20},
    {"7 units from the seg end", kUpward, {-50, 20, 7, 20}, false, 0, 0},
    {"near on one axis only", kUpward, {-5, 20, 5, 60}, true, 0, 40},
    {"parallel", kUpward, {10, -50, 10, 150}, false, 0, 0},
    {"zero length", kUpward, {-20, 20, -20, 20}, false, 0, 0},
    {"long, nearly parallel: rounded to (-2085, 30037), far off the seg",
     {-7185, 8697, -11707, -10226},
     {-9270, -28, -6768, 10442},
     false,
     0,
     0},
    {"long, nearly parallel: rounded to (6571, 1761), past the seg's end",
     {4796, 2407, -10559, 7998},
     {-14349, 9378, 5175, 2269},
     false,
     0,
     0},
    {"crossing on the edge of a flat seg's box",
     {-100, -100, 100, 100},
     {-50, 0, 50, 0},
     true,
     0,
     0},
    {"x exactly 2.5 rounds to 2", {-100, 0, 100, 0}, {-2, -9, 7, 9}, true, 2, 0},
    {"x exactly 3.5 rounds to 4", {-100, 0, 100, 0}, {-1, -9, 8, 9}, true, 4, 0},
    {"x exactly -2.5 rounds to -2", {-100, 0, 100, 0}, {2, -9, -7, 9}, true, -2, 0},
    {"y exactly 2.5 rounds to 2", {0, -100, 0, 100}, {-9, -2, 9, 7}, true, 0, 2},
    {"y exactly 3.5 rounds to 4", {0, -100, 0, 100}, {-9, -1, 9, 8}, true, 0, 4},
};

class CrossingPointTest : public testing::TestWithParam<CrossingCase> {};

// The crossing of a case under `rules`: cut or not, and where when cut.
void ExpectCrossing(const CrossingCase& c, const BuildRules& rules) {
    const SplitPoint point = CrossingPoint(c.partition, c.seg, rules);
    // A wrong verdict returns from this helper at once, so the coordinates of a point that should
    // not exist are not compared as well.
    ASSERT_EQ(point.cut, c.cut) << c.name;
    // Rows without a cut hold zeros as fillers, which say nothing about the point returned.
    if (c.cut) {
        EXPECT_EQ(point.x, c.x) << c.name;
        EXPECT_EQ(point.y, c.y) << c.name;
    }
}

TEST_P(CrossingPointTest, CutsOnlyClearOfEveryEndpoint) {
    ExpectCrossing(GetParam(), kClassicRules);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrossingPointTest, testing::ValuesIn(kCrossingCases),
                         [](const auto& caseInfo) {
                             return test_support::NameFromWords(caseInfo.param.name);
                         });

// Under the extended rules every crossing is cut but one off the seg's box,
// even one that rounds onto an end of the seg itself, which leaves a piece
// of no length.
const CrossingCase kExtendedCrossingCases[] = {
    {"clear crossing", kUpward, {-50, 20, 50, 20}, true, 0, 20},
    {"near the partition start", kUpward, {-50, 5, 50, 5}, true, 0, 5},
    {"on the partition's end", kUpward, {-50, 100, 50, 100}, true, 0, 100},
    {"7 units from the seg start", kUpward, {-7, 20, 50, 20}, true, 0, 20},
    {"1 unit from the seg start", kUpward, {-1, 20, 50, 20}, true, 0, 20},
    {"1 unit from the seg end", kUpward, {-50, 20, 1, 20}, true, 0, 20},
    {"rounded onto the seg start", {1, 0, 0, 1}, {0, 0, 1, 1}, true, 0, 0},
    {"rounded onto the seg end", {1, 0, 0, 1}, {1, 1, 0, 0}, true, 0, 0},
    {"parallel", kUpward, {10, -50, 10, 150}, false, 0, 0},
    {"long, nearly parallel: rounded to (-2085, 30037), far off the seg",
     {-7185, 8697, -11707, -10226},
     {-9270, -28, -6768, 10442},
     false,
     0,
     0},
    {"x exactly 2.5 rounds to 2", {-100, 0, 100, 0}, {-2, -9, 7, 9}, true, 2, 0},
};

// A fixture of its own is needed because an instantiation runs all TEST_P bodies of its fixture:
// sharing CrossingPointTest would run these rows under the classic rules too.
class ExtendedCrossingPointTest : public testing::TestWithParam<CrossingCase> {};

TEST_P(ExtendedCrossingPointTest, CutsAllButOffTheSegsBox) {
    ExpectCrossing(GetParam(), kExtendedRules);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtendedCrossingPointTest,
                         testing::ValuesIn(kExtendedCrossingCases), [](const auto& caseInfo) {
                             return test_support::NameFromWords(caseInfo.param.name);
                         });

// Where a seg goes whole: by its start (or by its end when it starts on the
// line); under the extended rules a seg across the line goes to the side of
// its end farther from the line, of ends equally far the start's.
struct WholeCase {
    const char* name;
    SegEnds seg;
    // True means the right side, false the left.
    bool classicRight, extendedRight;
};

// The last two numbers are a direction, not a second point: the line starts at (1, 0) and runs
// along (-1, 1).
constexpr DividingLine kDiagonal{1, 0, -1, 1};  // x + y = 1, its right above it

// The sum x + y shows the side: above 1 is right, below 1 is left. From (0, 0) to (5, 5) the sums
// are 0 and 10, so the start is 1 off on the left and the end 9 off on the right: classic goes
// left by the start, extended goes right by the farther end. From (0, 0) to (1, 1) both are 1 off,
// and the start decides.
const WholeCase kWholeCases[] = {
    {"across, the end farther", {0, 0, 5, 5}, false, true},
    {"across, the start farther", {5, 5, 0, 0}, true, true},
    {"across, both ends equally far", {0, 0, 1, 1}, false, false},
    {"across the other way, both equally far", {1, 1, 0, 0}, true, true},
    {"starts on the line", {1, 0, -4, -4}, false, false},
    {"does not cross", {0, 0, -5, -5}, false, false},
};

class WholeSegSide : public testing::TestWithParam<WholeCase> {};

TEST_P(WholeSegSide, FollowsTheRules) {
    const WholeCase& c = GetParam();
    EXPECT_EQ(GoesRightWhole(kDiagonal, c.seg, kClassicRules), c.classicRight) << c.name;
    EXPECT_EQ(GoesRightWhole(kDiagonal, c.seg, kExtendedRules), c.extendedRight) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeSegSide, testing::ValuesIn(kWholeCases),
                         [](const auto& caseInfo) {
                             return test_support::NameFromWords(caseInfo.param.name);
                         });

// The crossing's rounding is std::nearbyint's, halves to even, on both
// sides of zero, up to the largest quotient it is done inline for and past
// it.
TEST(RoundToInteger, RoundsAsNearbyintDoes) {
    // Near 2251799813685247 a double still holds quarters, so the halves there are real ties. At
    // 4503599627370496 it holds whole numbers only, and the sum below is already whole before the
    // call.
    for (const double whole : {0.0, 1.0, 2.0, 3.0, 7.0, 32767.0, 65535.0, 1048576.0,
                               2251799813685246.0, 2251799813685247.0, 4503599627370496.0}) {
        for (const double part : {0.0, 0.25, 0.5, 0.75, 0.4999999, 0.5000001}) {
            for (const double value : {whole + part, -(whole + part)}) {
                // In the default rounding mode std::nearbyint takes 2.5 to 2 and 3.5 to 4.
                EXPECT_EQ(crossing::RoundToInteger(value),
                          static_cast<std::int64_t>(std::nearbyint(value)))
                    << value;
            }
        }
    }
}

TEST(FindSplitPoint, TakesTheSegsEndpointsFromTheTreesVertexes) {
    test_support::TreeBuilding building{Level{}};
    building.tree.vertexes.elements = {{0, 0}, {0, 100}, {50, 20}, {-50, 20}};
    // The partition is given by coordinates, the seg by vertex indices: 2 and 3 stand for (50, 20)
    // and (-50, 20), which cross the upright line at (0, 20).
    const SplitPoint point =
        FindSplitPoint(building.build, SegEnds{0, 0, 0, 100}, SegRecord{2, 3, -32768, 1, 0, 0});
    EXPECT_TRUE(point.cut);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 20);
}

TEST(PointDistance, IsTheEuclideanDistanceAsASingle) {
    // The arguments are not two (x, y) pairs, which would give 1 here: the differences are 3 - 0
    // and 4 - 0, hence 5.
    EXPECT_EQ(PointDistance(3, 0, 4, 0), 5.0f);
    EXPECT_EQ(PointDistance(10, 0, 15, 0), static_cast<float>(std::sqrt(325.0)));
}

struct CutCase {
    VertexRecord start, end;
    std::int16_t offset;
    SplitPoint point;
    // For the rows below, 10 + 30 gives 40, and a cut at (10, 15) lies sqrt(325), about 18.03,
    // from the start, which gives 18.
    std::int16_t tailOffset;
};

// The tail's offset is the seg's own offset plus the distance from the seg's
// start to the cut, rounded.
const CutCase kCutCases[] = {
    {{0, 0}, {100, 0}, 10, {true, 30, 0}, 40},
    {{0, 0}, {20, 30}, 0, {true, 10, 15}, 18},
};

class CutSegTest : public testing::TestWithParam<CutCase> {};

TEST_P(CutSegTest, EndsTheHeadAtANewVertexWhereTheTailStarts) {
    const CutCase& c = GetParam();
    Tree tree;
    VertexArray& vertexes = tree.vertexes;
    vertexes.elements = {c.start, c.end};
    // The angle 1234 matches the direction of neither row's seg, so a piece whose angle was
    // computed anew would fail the check below.
    const SegRecord seg{0, 1, 1234, 7, 1, c.offset};
    SideList head;
    SideList tail;
    // The seg must already be the last entry of the head's list: CutSeg shortens that entry in
    // place and appends only the tail, so the head still counts one seg afterwards.
    AppendToSideList(head, seg);
    CutSeg(tree, seg, c.point, head, tail);

    ASSERT_EQ(vertexes.Count(), 3);
    EXPECT_EQ(vertexes[2].x, c.point.x);
    EXPECT_EQ(vertexes[2].y, c.point.y);
    ASSERT_EQ(head.Count(), 1);
    ASSERT_EQ(tail.Count(), 1);
    const SegRecord& first = head[0];
    const SegRecord& second = tail[0];
    EXPECT_EQ(first.startVertex, 0);
    EXPECT_EQ(first.endVertex, 2);
    EXPECT_EQ(first.offset, c.offset);
    EXPECT_EQ(second.startVertex, 2);
    EXPECT_EQ(second.endVertex, 1);
    EXPECT_EQ(second.offset, c.tailOffset);
    for (const SegRecord* piece : {&first, &second}) {
        EXPECT_EQ(piece->angle, 1234) << "pieces keep the angle of the seg";
        EXPECT_EQ(piece->linedef, 7);
        EXPECT_EQ(piece->side, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, CutSegTest, testing::ValuesIn(kCutCases),
                         [](const auto& caseInfo) {
                             const CutCase& c = caseInfo.param;
                             return "To" + test_support::NameFromNumbers({c.end.x, c.end.y}) +
                                    "CutAt" + test_support::NameFromNumbers({c.point.x, c.point.y});
                         });

TEST(CutSeg, EveryCutAddsItsOwnVertexEvenAtTheSamePlace) {
    Tree tree;
    VertexArray& vertexes = tree.vertexes;
    vertexes.elements = {{-50, 20}, {50, 20}};
    const SegRecord front{0, 1, 0, 0, 0, 0};
    const SegRecord back{1, 0, -32768, 0, 1, 0};
    SideList right;
    SideList left;
    // The two segs of one linedef run in opposite directions and are cut at the same point. Each
    // is appended just before its own cut, so the second cut changes right[1] and leaves right[0]
    // ending at vertex 2.
    for (const SegRecord& seg : {front, back}) {
        AppendToSideList(right, seg);
        CutSeg(tree, seg, SplitPoint{true, 0, 20}, right, left);
    }
    // Two original vertexes and one for each cut; the second cut does not reuse vertex 2, though
    // it has the same coordinates.
    ASSERT_EQ(vertexes.Count(), 4);
    EXPECT_EQ(right[0].endVertex, 2);
    EXPECT_EQ(right[1].endVertex, 3);
    EXPECT_EQ(left[0].startVertex, 2);
    EXPECT_EQ(left[1].startVertex, 3);
}

TEST(AppendToSideList, Holds5460Segs) {
    SideList list;
    // Starts one short of the limit, so the first append fills the last place, index 5459, and the
    // next one throws.
    list.Create(5459);
    AppendToSideList(list, SegRecord{1, 2, 3, 4, 0, 5});
    EXPECT_EQ(list.Count(), 5460);
    EXPECT_EQ(list[5459].offset, 5);
    EXPECT_THROW(AppendToSideList(list, SegRecord{}), UnhandledFailure);
}

}  // namespace
