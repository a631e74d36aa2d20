// Trees built by the extended rules, read as an engine reads them: every
// node's line is the line of one of the level's linedefs, every subsector
// faces one sector, and no end of a subsector's segs lies more than 2 units
// behind the line of another of its segs' linedefs. The levels cut many
// diagonal walls at points that do not fall on whole units.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bsp/node_builder.h"
#include "bsp/subsector.h"
#include "core/build_report.h"
#include "core/records.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using wad_builder::Level;

// A room of 2,048 by 1,024 units with rows of square pillars turned by
// about 27 degrees, each facing the room.
Level PillarHall() {
    Level level;
    const std::int16_t hall = wad_builder::AddSector(level);
    wad_builder::AddRoom(level, {{0, 0}, {0, 1024}, {2048, 1024}, {2048, 0}}, hall);
    for (std::int16_t x = 160; x < 2000; x += 230) {
        for (std::int16_t y = 150; y < 1000; y += 260) {
            wad_builder::AddRoom(
                level,
                {{x, y},
                 {static_cast<std::int16_t>(x + 45), static_cast<std::int16_t>(y + 23)},
                 {static_cast<std::int16_t>(x + 22), static_cast<std::int16_t>(y + 68)},
                 {static_cast<std::int16_t>(x - 23), static_cast<std::int16_t>(y + 45)}},
                hall);
        }
    }
    return level;
}

// A hall running 3 units across for each unit up, 6,000 units long, parted
// every 500 units by a two-sided line into sectors of their own.
Level DiagonalHall() {
    Level level;
    std::int16_t previous = wad_builder::AddSector(level);
    const auto at = [](int step, int across) {
        return VertexRecord{static_cast<std::int16_t>(500 * step - 40 * across),
                            static_cast<std::int16_t>(500 * step / 3 + 120 * across)};
    };
    for (int step = 0; step < 12; ++step) {
        const std::int16_t next = step == 11 ? previous : wad_builder::AddSector(level);
        const VertexRecord a = at(step, 0), b = at(step + 1, 0), c = at(step + 1, 1),
                           d = at(step, 1);
        wad_builder::AddWall(level, b.x, b.y, a.x, a.y, previous);
        wad_builder::AddWall(level, d.x, d.y, c.x, c.y, previous);
        if (step == 0) wad_builder::AddWall(level, a.x, a.y, d.x, d.y, previous);
        if (step == 11) {
            wad_builder::AddWall(level, c.x, c.y, b.x, b.y, previous);
        } else {
            wad_builder::AddTwoSidedLine(level, c.x, c.y, b.x, b.y, previous, next);
        }
        previous = next;
    }
    return level;
}

struct TreeCase {
    const char* name;
    Level (*make)();
};

Level Grid() { return wad_builder::RoomGrid(6); }

const TreeCase kTreeCases[] = {
    {"pillar hall", PillarHall}, {"diagonal hall", DiagonalHall}, {"room grid", Grid}};

bool OnALinedefsLine(const ::Level& level, const NodeRecord& node) {
    for (const LinedefRecord& line : level.linedefs.elements) {
        const VertexRecord& a = level.vertexes[line.startVertex];
        const VertexRecord& b = level.vertexes[line.endVertex];
        const auto side = [&](const VertexRecord& v) {
            return static_cast<std::int64_t>(node.dy) * (v.x - node.x) -
                   static_cast<std::int64_t>(node.dx) * (v.y - node.y);
        };
        if ((a.x != b.x || a.y != b.y) && side(a) == 0 && side(b) == 0) return true;
    }
    return false;
}

// How far the farthest end of the subsector's segs lies behind the line of
// one of its segs' linedefs, run the seg's way.
double FarthestBehind(const ::Level& level, const Tree& tree, const SubsectorRecord& subsector) {
    double farthest = 0;
    for (std::int32_t i = 0; i < subsector.numSegs; ++i) {
        const SegRecord& own = tree.segs[subsector.firstSeg + i];
        const LinedefRecord& linedef = level.linedefs[own.linedef];
        VertexRecord a = level.vertexes[linedef.startVertex];
        VertexRecord b = level.vertexes[linedef.endVertex];
        if (own.side != 0) std::swap(a, b);
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        for (std::int32_t j = 0; j < subsector.numSegs; ++j) {
            const SegRecord& other = tree.segs[subsector.firstSeg + j];
            for (const std::int32_t v : {other.startVertex, other.endVertex}) {
                const VertexRecord& p = tree.vertexes[v];
                const double behind = (static_cast<double>(b.x - a.x) * (p.y - a.y) -
                                       static_cast<double>(b.y - a.y) * (p.x - a.x)) /
                                      length;
                farthest = std::max(farthest, behind);
            }
        }
    }
    return farthest;
}

class ExtendedTreeTest : public testing::TestWithParam<TreeCase> {};

TEST_P(ExtendedTreeTest, HasNodesOnLinedefsAndConvexSubsectorsOfOneSector) {
    const ::Level level = test_support::LevelOf(GetParam().make());
    Tree tree;
    CollectedReport report;
    BuildTree(level, tree, kExtendedRules, report);
    EXPECT_EQ(report.warnings, std::vector<std::string>{});
    ASSERT_GT(tree.nodes.Count(), 0);
    for (std::int32_t n = 0; n < tree.nodes.Count(); ++n) {
        EXPECT_TRUE(OnALinedefsLine(level, tree.nodes[n])) << "node " << n;
    }
    for (std::int32_t s = 0; s < tree.subsectors.Count(); ++s) {
        const SubsectorRecord& subsector = tree.subsectors[s];
        SegList segs;
        for (std::int32_t i = 0; i < subsector.numSegs; ++i) {
            segs.elements.push_back(tree.segs[subsector.firstSeg + i]);
        }
        EXPECT_TRUE(FacesOneSector(level, segs)) << "subsector " << s;
        EXPECT_LE(FarthestBehind(level, tree, subsector), 2.0) << "subsector " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ExtendedTreeTest, testing::ValuesIn(kTreeCases),
                         [](const auto& caseInfo) {
                             return test_support::NameFromWords(caseInfo.param.name);
                         });

}  // namespace
