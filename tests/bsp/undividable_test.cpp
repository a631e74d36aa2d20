// Lists of two sectors that no line of their own segs divides, under the
// extended rules: two walls of one sector along x = 0 face east, a wall of
// another at x = 10 faces west, and each of their lines has the others on
// its right. Far from them stand a wall along y = 80, whose line leaves both
// sectors below it, and, when asked for, walls along x = 5, whose lines part
// the sectors at the same cost. No line is moved one unit. Without a wall
// along x = 5, the line of the walls along x = 0 parts the sectors, the
// walls on it sent to the side they face away from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsp/node_builder.h"
#include "bsp/seg_generation.h"
#include "bsp/subsector.h"
#include "core/build_report.h"
#include "core/records.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

struct Undividable {
    ::Level level;
    Tree tree;
    CollectedReport report;
    BuildRules rules;
    TreeBuild build{level, tree, rules, report};

    // A parting wall runs up x = 5 from each of `partingWallsFrom`, in order.
    explicit Undividable(std::vector<std::int16_t> partingWallsFrom,
                         const BuildRules& followed = kExtendedRules)
        : rules(followed) {
        wad_builder::Level drawn;
        const std::int16_t west = wad_builder::AddSector(drawn);
        const std::int16_t east = wad_builder::AddSector(drawn);
        wad_builder::AddWall(drawn, 0, 0, 0, 64, west);
        wad_builder::AddWall(drawn, 0, 100, 0, 164, west);
        wad_builder::AddWall(drawn, 10, 64, 10, 0, east);
        wad_builder::AddWall(drawn, 200, 80, 300, 80, west);
        for (const std::int16_t y : partingWallsFrom)
            wad_builder::AddWall(drawn, 5, y, 5, static_cast<std::int16_t>(y + 100), west);
        level = test_support::LevelOf(drawn);
        tree = TreeToBuild(level, rules);
    }

    // The segs of the three walls near the origin.
    SegList FacingWalls() const {
        SegList all(kExtendedRules.limits);
        MakeSegs(level, all);
        SegList facing(kExtendedRules.limits);
        facing.elements.assign(all.elements.begin(), all.elements.begin() + 3);
        return facing;
    }
};

// The lines of the linedefs that reach into the list's box are tried
// first, the first of equal costs taken; only when none of them parts the
// sectors are the others, a wall 2,000 units up among them.
TEST(UndividableList, IsPartedByTheLineOfALinedefElsewhereThatPartsItsSectors) {
    const struct {
        const char* name;
        std::vector<std::int16_t> partingWallsFrom;
        std::int16_t nodeY;
    } cases[] = {
        {"a wall near", {300}, 300},
        {"a wall near after one far", {2000, 300}, 300},
        {"a wall far only", {2000}, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Undividable undividable(c.partingWallsFrom);
        CreateNode(undividable.build, undividable.FacingWalls());
        EXPECT_EQ(undividable.report.warnings, std::vector<std::string>{});
        ASSERT_EQ(undividable.tree.nodes.Count(), 1);
        const NodeRecord& node = undividable.tree.nodes[0];
        EXPECT_EQ((std::vector<int>{node.x, node.y, node.dx, node.dy}),
                  (std::vector<int>{5, c.nodeY, 0, 100}));
        EXPECT_EQ(undividable.tree.subsectors.Count(), 2);
    }
}

TEST(UndividableList, IsPartedByItsOwnLineWithTheSegsOnItFacingAway) {
    Undividable undividable({});
    CreateNode(undividable.build, undividable.FacingWalls());
    EXPECT_EQ(undividable.report.warnings, std::vector<std::string>{});
    ASSERT_EQ(undividable.tree.nodes.Count(), 1);
    const NodeRecord& node = undividable.tree.nodes[0];
    EXPECT_EQ((std::vector<int>{node.x, node.y, node.dx, node.dy}),
              (std::vector<int>{0, 0, 0, 64}));
    const Tree& tree = undividable.tree;
    ASSERT_EQ(tree.subsectors.Count(), 2);
    for (std::int32_t k = 0; k < 2; ++k) {
        const SubsectorRecord& subsector = tree.subsectors[k];
        SegList segs;
        for (std::int32_t i = 0; i < subsector.numSegs; ++i)
            segs.elements.push_back(tree.segs[subsector.firstSeg + i]);
        EXPECT_TRUE(FacesOneSector(undividable.level, segs)) << "subsector " << k;
    }
    EXPECT_EQ(tree.subsectors[0].numSegs + tree.subsectors[1].numSegs, 3);
}

TEST(UndividableList, NoLineOfTheLevelPartingItsSectorsIsKeptWholeWithAWarning) {
    BuildRules ownLinesAsTheyStand = kExtendedRules;
    ownLinesAsTheyStand.partFacingSegsApart = false;
    Undividable undividable({}, ownLinesAsTheyStand);
    CreateNode(undividable.build, undividable.FacingWalls());
    EXPECT_EQ(undividable.report.warnings,
              std::vector<std::string>{"linedefs 0 and 2 face different sectors where no line of "
                                       "the level parts them: one subsector faces both"});
    EXPECT_EQ(undividable.tree.nodes.Count(), 0);
    ASSERT_EQ(undividable.tree.subsectors.Count(), 1);
    EXPECT_EQ(undividable.tree.segs[0].linedef, 0) << "the major sector's seg first";
}

}  // namespace
