// The partition choice of large seg lists (room grids, and real levels
// when freedoom2 is installed) against a plain reading of the rating rule:
// every candidate but the zero-length ones counted over the whole list with
// the division's own side rule, no give-up, one thread, under the classic
// rules and under the extended ones (every crossing cut, the linedefs' own
// lines, their own weights). The fast rating (side counts first, blocks of segs
// on every side-test path, several threads for long lists) must pick the
// same seg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bsp/list_geometry.h"
#include "bsp/node_builder.h"
#include "bsp/partition.h"
#include "bsp/partition_rating.h"
#include "bsp/seg_generation.h"
#include "bsp/seg_splitting.h"
#include "bsp/side_rule.h"
#include "bsp/tree_build.h"
#include "core/console.h"
#include "core/records.h"
#include "core/worker_pool.h"
#include "tests/support/golden_levels.h"
#include "tests/support/test_support.h"
#include "wad_input/level_loader.h"

namespace {

// What `candidate`'s line finds, each seg placed as the division places it
// against it: the segs wholly on each side, and the crossing segs cut, of
// which `cutOnLeft` leave a piece of length on the left.
struct PlainSides {
    std::int32_t right = 0, left = 0, cuts = 0, cutOnLeft = 0;
};

PlainSides PlainSidesOf(const TreeBuild& build, const SegList& list, std::int32_t candidate) {
    const SegEnds line = LineEndsOf(build, list[candidate]);
    const DividingLine divider{line.xs, line.ys, line.xe - line.xs, line.ye - line.ys};
    PlainSides sides;
    for (std::int32_t l = 0; l < list.Count(); ++l) {
        const PlacedSeg placed = Place(build, divider, list[l]);
        if (Crosses(placed.sides)) {
            const SplitPoint point = CrossingPoint(line, placed.ends, build.rules);
            if (point.cut) {
                ++sides.cuts;
                sides.cutOnLeft += LeavesLengthOnLeft(divider, placed.ends, point) ? 1 : 0;
            }
            continue;
        }
        (GoesRight(divider, placed.way, placed.sides) ? sides.right : sides.left) += 1;
    }
    return sides;
}

// The cost of `candidate` by the build's rules.
std::int32_t PlainCost(const TreeBuild& build, const SegList& list, std::int32_t candidate,
                       bool& hasLeft) {
    const BuildRules& rules = build.rules;
    const PlainSides sides = PlainSidesOf(build, list, candidate);
    hasLeft = sides.left + sides.cutOnLeft > 0;
    const SegEnds line = LineEndsOf(build, list[candidate]);
    const std::int32_t diagonal = line.xe != line.xs && line.ye != line.ys ? rules.diagonalCost : 0;
    return diagonal + rules.cutCost * sides.cuts + std::max(sides.right, sides.left) + sides.cuts;
}

std::int16_t PlainPick(const TreeBuild& build, const SegList& list) {
    std::int32_t bestCost = 32767;
    std::int16_t best = -1;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        if (IsZeroLength(LineEndsOf(build, list[i]))) continue;
        bool hasLeft = false;
        const std::int32_t cost = PlainCost(build, list, i, hasLeft);
        if (hasLeft && cost < bestCost) {
            bestCost = cost;
            best = static_cast<std::int16_t>(i);
        }
    }
    return best;
}

// The extended rules without the linedefs' lines, for lists made in code
// of segs that belong to no linedef: what the rating's cuts and weights
// decide.
constexpr BuildRules ExtendedOnSegLines() {
    BuildRules rules = kExtendedRules;
    rules.partitionOnLinedef = false;
    return rules;
}
inline constexpr BuildRules kExtendedOnSegLines = ExtendedOnSegLines();

// A level and the rules it is built by.
struct RatedLevel {
    test_support::GoldenLevel level;
    BuildRules rules;
    std::string name;
};

void PrintTo(const RatedLevel& rated, std::ostream* stream) { *stream << rated.name; }

// Each level under the classic rules and under the extended ones.
std::vector<RatedLevel> UnderBothRules(const std::vector<test_support::GoldenLevel>& levels) {
    std::vector<RatedLevel> cases;
    for (const test_support::GoldenLevel& level : levels) {
        cases.push_back({level, kClassicRules, level.name});
        cases.push_back({level, kExtendedRules, "extended_" + level.name});
    }
    return cases;
}

// The level as the loader loads it, its tree begun.
std::unique_ptr<test_support::TreeBuilding> LoadedBuilding(const RatedLevel& rated,
                                                           const test_support::TempDir& dir) {
    test_support::WriteFileBytes(dir.File("level.wad"), rated.level.input());
    quietMode = true;
    return std::make_unique<test_support::TreeBuilding>(
        LoadFoundLevel(dir.File("level.wad"), rated.rules).level, rated.rules);
}

class PartitionAgainstPlainRule : public testing::TestWithParam<RatedLevel> {};

TEST_P(PartitionAgainstPlainRule, PicksTheSameSegOnLongListsAndTheirParts) {
    if (GetParam().level.fromFreedoom2 && !test_support::HaveFreedoom2())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    WorkerTeam team(8);  // on any machine, one processor included
    const test_support::TempDir dir;
    const auto building = LoadedBuilding(GetParam(), dir);
    building->build.team = &team;
    const SegList all = building->InitialSegs();
    ASSERT_GE(all.Count(), 1024) << "the list should be long";
    // Every side-test path the processor has places the segs by the
    // division's side rule, as the plain reading does.
    const std::int16_t plain = PlainPick(building->build, all);
    for (const SideTestPath path : AvailableSideTestPaths()) {
        UseSideTestPath(path);
        EXPECT_EQ(PickPartition(building->build, all, 0), plain)
            << "side-test path " << static_cast<int>(path);
    }
    UseSideTestPath(AvailableSideTestPaths().back());
    // Every prefix length exercises another lane and block remainder.
    for (const std::int32_t length : {1025, 1500, 700, 333, 97, 13, 5}) {
        SegList part;
        part.Create(std::min(length, all.Count()));
        for (std::int32_t i = 0; i < part.Count(); ++i) part[i] = all[i];
        EXPECT_EQ(PickPartition(building->build, part, 0), PlainPick(building->build, part))
            << "first " << part.Count() << " segs";
    }
}

// Every 7th seg shrunk to its start: such segs are rated against but never
// chosen, on one thread or several, four lanes at a time or exactly.
TEST_P(PartitionAgainstPlainRule, NeverPicksAZeroLengthSeg) {
    if (GetParam().level.fromFreedoom2 && !test_support::HaveFreedoom2())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const test_support::TempDir dir;
    const auto building = LoadedBuilding(GetParam(), dir);
    const VertexArray& vertexes = building->tree.vertexes;
    SegList all = building->InitialSegs();
    for (std::int32_t i = 0; i < all.Count(); i += 7) all[i].endVertex = all[i].startVertex;
    const std::int32_t picked = PickPartition(building->build, all, 0);
    EXPECT_EQ(picked, PlainPick(building->build, all));
    ASSERT_GE(picked, 0);
    // Rules that take the linedefs' lines rate such a seg by its linedef's.
    if (!GetParam().rules.partitionOnLinedef) {
        EXPECT_FALSE(IsZeroLength(EndsOf(vertexes, all[picked])));
    }
}

INSTANTIATE_TEST_SUITE_P(LongLists, PartitionAgainstPlainRule,
                         testing::ValuesIn(UnderBothRules(test_support::LongListLevels())),
                         [](const testing::TestParamInfo<RatedLevel>& caseInfo) {
                             return caseInfo.param.name;
                         });

// `count` segs, nearly all level or upright, on a 64-unit grid around the
// origin and around a far corner, so that coordinates of both signs and
// many equal ones meet in the sorted extents that bound level and upright
// candidates; one in five is diagonal, and every third is the reversed twin
// of the one before, as the two sides of a two-sided line are.
SegList AxisAlignedWalls(std::int32_t count, std::uint32_t seed, VertexArray& vertexes) {
    quietMode = true;
    std::mt19937 random(seed);
    const auto step = [&](int low, int high) {
        return static_cast<std::int16_t>(64 *
                                         std::uniform_int_distribution<int>(low, high)(random));
    };
    vertexes.Create(2 * count);
    SegList list;
    list.Create(count);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int16_t far = i % 9 == 0 ? -30000 : 0;
        VertexRecord start{static_cast<std::int16_t>(far + step(-12, 12)),
                           static_cast<std::int16_t>(far + step(-12, 12))};
        const auto length = static_cast<std::int16_t>(step(1, 3) * (i % 2 == 0 ? 1 : -1));
        const bool level = i % 4 < 2;
        VertexRecord end{static_cast<std::int16_t>(start.x + (level ? length : 0)),
                         static_cast<std::int16_t>(start.y + (level ? 0 : length))};
        if (i % 5 == 4) {
            end = {static_cast<std::int16_t>(start.x + 64),
                   static_cast<std::int16_t>(start.y + 128)};
        }
        if (i % 3 == 1) {  // the other side of the wall before, as on a two-sided line
            start = vertexes[2 * i - 1];
            end = vertexes[2 * i - 2];
        }
        test_support::PlaceSeg(vertexes, list, i, start, end);
    }
    return list;
}

// Lists long enough to have their extents sorted, on one thread and on
// several, against the plain reading: a bound a unit off, or negative
// coordinates sorted after positive ones, gives other choices.
TEST(PartitionAgainstPlainRuleInCode, PicksTheSameSegAmongLevelAndUprightWalls) {
    WorkerTeam team(8);
    for (const BuildRules& rules : {kClassicRules, kExtendedOnSegLines}) {
        for (const std::int32_t count : {384, 385, 500, 600, 2100}) {
            for (const std::uint32_t seed : {1u, 5u, 10u, 15u}) {
                test_support::TreeBuilding building{::Level{}, rules};
                building.build.team = &team;
                const SegList list = AxisAlignedWalls(count, seed, building.tree.vertexes);
                EXPECT_EQ(PickPartition(building.build, list, 0), PlainPick(building.build, list))
                    << count << " segs, seed " << seed << ", extended " << rules.cutEveryCrossing;
            }
        }
    }
}

// `count` short walls of any direction at any place within 2,000 units of
// the origin, every third the reversed twin of the one before: a candidate's
// line crosses many of them, some within a few units of an end, where the
// classic rules keep the seg whole and the extended ones cut it.
SegList ScatteredWalls(std::int32_t count, std::uint32_t seed, VertexArray& vertexes) {
    quietMode = true;
    std::mt19937 random(seed);
    const auto within = [&](int reach) {
        return static_cast<std::int16_t>(std::uniform_int_distribution<int>(-reach, reach)(random));
    };
    vertexes.Create(2 * count);
    SegList list;
    list.Create(count);
    for (std::int32_t i = 0; i < count; ++i) {
        VertexRecord start{within(2000), within(2000)};
        VertexRecord end{static_cast<std::int16_t>(start.x + within(60)),
                         static_cast<std::int16_t>(start.y + within(60))};
        if (i % 3 == 1) {
            start = vertexes[2 * i - 1];
            end = vertexes[2 * i - 2];
        }
        test_support::PlaceSeg(vertexes, list, i, start, end);
    }
    return list;
}

// Under each rules the fast rating picks what the plain reading of those
// rules picks, on lists short and long enough for every shortcut; the
// rules themselves pick differently on some of them, so the extended
// rating is held to its own reading, not the classic one.
TEST(PartitionAgainstPlainRuleInCode, PicksTheSameSegAmongScatteredWallsUnderEachRules) {
    WorkerTeam team(8);
    std::int32_t rulesDisagree = 0;
    for (const std::int32_t count : {200, 600, 2100}) {
        for (const std::uint32_t seed : {2u, 7u, 11u}) {
            std::int16_t picks[2] = {};
            for (const BuildRules* rules : {&kClassicRules, &kExtendedOnSegLines}) {
                test_support::TreeBuilding building{::Level{}, *rules};
                building.build.team = &team;
                const SegList list = ScatteredWalls(count, seed, building.tree.vertexes);
                const std::int16_t plain = PlainPick(building.build, list);
                EXPECT_EQ(PickPartition(building.build, list, 0), plain)
                    << count << " segs, seed " << seed << ", extended " << rules->cutEveryCrossing;
                picks[rules == &kExtendedOnSegLines] = plain;
            }
            rulesDisagree += picks[0] != picks[1];
        }
    }
    EXPECT_GT(rulesDisagree, 0);
}

// Level walls on three lines far apart: 100 above, 300 along y = 0 and 150
// below, all running +x, so that whole blocks of the long list lie on the
// line y = 0, their boxes flat on it. Those walls count on the right of
// that line, with those below, and the walls below win (cost 400 to 450);
// counted on the left, as a box that only touches the line would count
// them, the line y = 0 would win.
TEST(PartitionAgainstPlainRuleInCode, CountsBlocksLyingOnTheLineByTheSideRule) {
    test_support::TreeBuilding building{::Level{}};
    VertexArray& vertexes = building.tree.vertexes;
    const std::int32_t counts[] = {100, 300, 150};
    const std::int16_t heights[] = {8000, 0, -8000};
    vertexes.Create(2 * (counts[0] + counts[1] + counts[2]));
    SegList list;
    list.Create(counts[0] + counts[1] + counts[2]);
    std::int32_t placed = 0;
    for (int line = 0; line < 3; ++line) {
        for (std::int32_t i = 0; i < counts[line]; ++i, ++placed) {
            const auto x = static_cast<std::int16_t>(8 * i);
            test_support::PlaceSeg(vertexes, list, placed, {x, heights[line]},
                                   {static_cast<std::int16_t>(x + 8), heights[line]});
        }
    }
    const std::int16_t plain = PlainPick(building.build, list);
    ASSERT_GE(plain, counts[0] + counts[1]) << "a wall below wins";
    EXPECT_EQ(PickPartition(building.build, list, 0), plain);
}

// Walls 8 units long on three lines 8,000 units apart, level or upright,
// `counts` on each; on the middle line every second wall runs back over
// the one before where `twins` says so, as the two sides of a two-sided
// line do. The lists are long enough to be boxed in blocks, and their
// blocks number no whole fours, so the last box of each level holds fewer
// segs than its span.
struct WallLines {
    std::string name;
    std::int32_t counts[3];
    bool upright, twins;
};

void PrintTo(const WallLines& walls, std::ostream* stream) { *stream << walls.name; }

SegList ListOfWallLines(const WallLines& walls, VertexArray& vertexes) {
    const std::int16_t heights[] = {8000, 0, -8000};
    const std::int32_t total = walls.counts[0] + walls.counts[1] + walls.counts[2];
    vertexes.Create(2 * total);
    SegList list;
    list.Create(total);
    std::int32_t placed = 0;
    for (int line = 0; line < 3; ++line) {
        for (std::int32_t i = 0; i < walls.counts[line]; ++i, ++placed) {
            const bool back = walls.twins && line == 1 && i % 2 == 1;
            const std::int32_t west = back ? i - 1 : i;
            const auto at = [&](std::int32_t step) {
                const auto along = static_cast<std::int16_t>(8 * step);
                return walls.upright ? VertexRecord{heights[line], along}
                                     : VertexRecord{along, heights[line]};
            };
            test_support::PlaceSeg(vertexes, list, placed, at(back ? west + 1 : west),
                                   at(back ? west : west + 1));
        }
    }
    return list;
}

class RatingOfWallLines : public testing::TestWithParam<WallLines> {};

// Every candidate's side counts, from the boxes of the tree and the side
// tests of the blocks no box settles, are those of the plain reading: a
// box flat on the candidate's line leaves its segs to the side tests, which
// place them by their way, and a box counts only the segs it holds.
TEST_P(RatingOfWallLines, CountsEachSideAsThePlainReading) {
    test_support::TreeBuilding building{::Level{}};
    const SegList list = ListOfWallLines(GetParam(), building.tree.vertexes);
    ListGeometry geometry;
    GatherGeometry(building.build, list, geometry);
    ASSERT_GE(geometry.boxLevels.size(), 2u) << "the list is boxed in a tree";
    ASSERT_NE(geometry.boxLevels[0].count % kBoxArity, 0u);
    const Rating rating(building.build, geometry, 0, false,
                        {building.build.rules.partitionCostBound, 0});
    for (std::int32_t c = 0; c < list.Count(); ++c) {
        SideTally tally(geometry);
        RateCandidate(rating, static_cast<std::size_t>(c), tally);
        const PlainSides plain = PlainSidesOf(building.build, list, c);
        ASSERT_EQ(tally.right, plain.right) << "candidate " << c;
        ASSERT_EQ(tally.left, plain.left) << "candidate " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    BoxedLists, RatingOfWallLines,
    testing::Values(WallLines{"level", {100, 300, 150}, false, false},
                    WallLines{"upright_three_levels", {150, 700, 190}, true, false},
                    WallLines{"two_sided_middle", {150, 700, 190}, false, true}),
    [](const testing::TestParamInfo<WallLines>& caseInfo) { return caseInfo.param.name; });

}  // namespace
