#include "bsp/partition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsp/seg_generation.h"
#include "core/console.h"
#include "core/records.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

struct Line {
    std::int16_t x1, y1, x2, y2;
};

using test_support::TreeBuilding;

// A seg list with one seg per line, each seg with its own two vertices,
// which replace those of `vertexes`.
SegList ListOf(const std::vector<Line>& lines, VertexArray& vertexes) {
    const auto count = static_cast<std::int32_t>(lines.size());
    vertexes.Create(2 * count);
    SegList list;
    list.Create(count);
    for (std::int32_t i = 0; i < count; ++i) {
        const Line& line = lines[static_cast<std::size_t>(i)];
        vertexes[2 * i] = {line.x1, line.y1};
        vertexes[2 * i + 1] = {line.x2, line.y2};
        list[i] = SegRecord{static_cast<std::int16_t>(2 * i),
                            static_cast<std::int16_t>(2 * i + 1),
                            SegAngle(line.x1, line.y1, line.x2, line.y2),
                            static_cast<std::int16_t>(i),
                            0,
                            0};
    }
    return list;
}

struct PickCase {
    const char* name;
    std::vector<Line> lines;
    std::int16_t expected;
};

// The square room's walls run clockwise, which puts its inside on their right. In the L-shaped
// room the line x = 64 of seg 2 cuts seg 5 at (64, 0), and the line y = 64 of seg 3 cuts seg 0 at
// (0, 64).
const PickCase kPickCases[] = {
    {"square room: nothing on any seg's left",
     {{0, 0, 0, 100}, {0, 100, 100, 100}, {100, 100, 100, 0}, {100, 0, 0, 0}},
     -1},
    {"L-shaped room: of two candidates of cost 12 the first wins",
     {{0, 0, 0, 128},
      {0, 128, 64, 128},
      {64, 128, 64, 64},
      {64, 64, 128, 64},
      {128, 64, 128, 0},
      {128, 0, 0, 0}},
     2},
    {"the two segs of a shared wall: the right-side seg comes first",
     {{0, 0, 0, 64},
      {0, 64, 64, 64},
      {64, 64, 64, 0},
      {64, 0, 64, 64},
      {64, 0, 0, 0},
      {64, 64, 128, 64},
      {128, 64, 128, 0},
      {128, 0, 64, 0}},
     2},
    {"a crossing 5 units from the candidate's start counts on neither side",
     {{0, 0, 0, 100}, {-50, 5, 50, 5}},
     -1},
    {"a crossing clear of the endpoints is a cut, on both sides",
     {{0, 0, 0, 100}, {-50, 20, 50, 20}},
     0},
    {"a diagonal candidate pays for one cut more than a level one",
     {{0, 0, 10, 10}, {50, 0, 60, 0}, {-60, 0, -50, 0}},
     1},
    {"a zero-length seg inside a square room is no candidate, though it has walls on both sides",
     {{50, 50, 50, 50}, {0, 0, 0, 100}, {0, 100, 100, 100}, {100, 100, 100, 0}, {100, 0, 0, 0}},
     -1},
    {"a zero-length seg on a wall's line still counts on that wall's left",
     {{0, 0, 0, 0}, {0, 0, 0, 100}, {0, 100, 100, 100}, {100, 100, 100, 0}, {100, 0, 0, 0}},
     1},
};

class PickPartitionTest : public testing::TestWithParam<PickCase> {};

TEST_P(PickPartitionTest, ReturnsTheCheapestCandidate) {
    const PickCase& c = GetParam();
    TreeBuilding building{::Level{}};
    const SegList list = ListOf(c.lines, building.tree.vertexes);
    quietMode = true;
    EXPECT_EQ(PickPartition(building.build, list, 0), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PickPartitionTest, testing::ValuesIn(kPickCases),
                         [](const auto& caseInfo) {
                             // gtest takes only letters, digits and underscores in a name and
                             // wants each name once, so the descriptions must still differ after
                             // the conversion.
                             return test_support::NameFromWords(caseInfo.param.name);
                         });

// Under the extended rules a crossing that rounds onto the crossed seg's
// end cuts it there: the seg goes whole to its start's side and leaves only
// a piece of no length on the other. The diagonal wall's line passes 0.4
// units below the upright wall's top end (51, 1) and rounds onto it, so it
// would put nothing of length on its left; the upright wall's line has the
// diagonal one on its right. No candidate divides the list.
TEST(PickPartition, ACutAtAnEndLeavesNothingOnTheLeftUnderTheExtendedRules) {
    wad_builder::Level drawn;
    const std::int16_t room = wad_builder::AddSector(drawn);
    wad_builder::AddWall(drawn, 52, 0, 152, -60, room);
    wad_builder::AddWall(drawn, 51, -20, 51, 1, room);
    TreeBuilding building(drawn, kExtendedRules);
    quietMode = true;
    EXPECT_EQ(PickPartition(building.build, building.InitialSegs(), 0), -1);
}

// A seg of no length, a stub of a cut linedef, is rated by its linedef's
// line: here the only line that divides the corner of two walls from it.
TEST(PickPartition, RatesAStubByItsLinedefsLineUnderTheExtendedRules) {
    wad_builder::Level drawn;
    const std::int16_t room = wad_builder::AddSector(drawn);
    wad_builder::AddWall(drawn, 0, 0, 0, 64, room);
    wad_builder::AddWall(drawn, 0, 64, 64, 64, room);
    wad_builder::AddWall(drawn, 100, -100, 100, 100, room);
    TreeBuilding building(drawn, kExtendedRules);
    SegList list = building.InitialSegs();
    list[2].endVertex = list[2].startVertex;
    quietMode = true;
    EXPECT_EQ(PickPartition(building.build, list, 0), 2);
}

// 24 level walls along y = 0, 16 units apart; a steep diagonal wall whose
// line parts them 12 to 12 (13 to 13 with the walls across it), and an
// upright one at x = 60 whose line leaves 22 on its right. The extended
// rules weigh the diagonal line at 16 (cost 29 against 22); at 8 it would
// win (21).
TEST(PickPartition, WeighsADiagonalLineAtSixteenUnderTheExtendedRules) {
    wad_builder::Level drawn;
    const std::int16_t room = wad_builder::AddSector(drawn);
    for (std::int16_t i = 0; i < 24; ++i) {
        wad_builder::AddWall(drawn, static_cast<std::int16_t>(16 * i), 0,
                             static_cast<std::int16_t>(16 * i + 8), 0, room);
    }
    wad_builder::AddWall(drawn, 183, -10, 193, 10, room);
    wad_builder::AddWall(drawn, 60, 10, 60, 20, room);
    TreeBuilding building(drawn, kExtendedRules);
    quietMode = true;
    EXPECT_EQ(PickPartition(building.build, building.InitialSegs(), 0), 25);
}

// The spinner on a terminal, with standard output captured.
class SpinnerTest : public testing::Test {
  protected:
    void SetUp() override {
        // 25 parallel segs, 16 units apart, are enough for three turns: at candidates 0, 10 and
        // 20.
        std::vector<Line> lines;
        for (std::int16_t i = 0; i < 25; ++i)
            lines.push_back(
                {0, static_cast<std::int16_t>(16 * i), 10, static_cast<std::int16_t>(16 * i)});
        list_ = ListOf(lines, building_.tree.vertexes);
        consoleIsTerminal = true;
    }
    // The flag is global and would otherwise stay on for later tests in the same process.
    void TearDown() override { consoleIsTerminal = false; }

    std::string PickAndCapture(int statusLength) {
        testing::internal::CaptureStdout();
        PickPartition(building_.build, list_, statusLength);
        return testing::internal::GetCapturedStdout();
    }

    TreeBuilding building_{::Level{}};
    SegList list_;
};

// One glyph in the column after the status text, on the row above the
// cursor, ended by a line end.
std::string Glyph(int column, char glyph) {
    // The two escape sequences move the cursor up a row and to an absolute column; the line end
    // brings it back down, so the next glyph overwrites this one.
    return "\x1b[A\x1b[" + std::to_string(column) + "G" + std::string(1, glyph) + "\n";
}

TEST_F(SpinnerTest, TurnsOnceEveryTenCandidates) {
    quietMode = false;
    EXPECT_EQ(PickAndCapture(19), Glyph(20, '|') + Glyph(20, '/') + Glyph(20, '-'));
}

TEST_F(SpinnerTest, TurnsAlsoWhenTheCandidateHasNoLength) {
    // These are the very candidates at which the spinner turns. The fixture is built anew for each
    // test, so the change stays here.
    for (const std::int32_t i : {0, 10, 20}) list_[i].endVertex = list_[i].startVertex;
    quietMode = false;
    EXPECT_EQ(PickAndCapture(19), Glyph(20, '|') + Glyph(20, '/') + Glyph(20, '-'));
}

TEST_F(SpinnerTest, StartsAgainWithTheFirstGlyphAtEveryCall) {
    quietMode = false;
    // This call ends on '-', so a glyph position carried over to the next call would show in its
    // first glyph.
    PickAndCapture(19);
    EXPECT_EQ(PickAndCapture(5).substr(0, Glyph(6, '|').size()), Glyph(6, '|'));
}

TEST_F(SpinnerTest, WritesNothingInQuietMode) {
    quietMode = true;
    EXPECT_EQ(PickAndCapture(19), "");
}

}  // namespace
