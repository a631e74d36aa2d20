// Lists of two sectors that no line of their own segs divides, under the
// extended rules: two walls of one sector along x = 0 face east, a wall of
// another at x = 10 faces west, and each of their lines has the others on
// its right. Far from them stand a wall along y = 80, whose line leaves both
// sectors below it, and, when asked for, walls along x = 5, whose lines part
// the sectors at the same cost. No line is moved one unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsp/node_builder.h"
#include "bsp/seg_generation.h"
#include "core/build_report.h"
#include "core/records.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

struct Undividable {
    ::Level level;
    Tree tree;
    CollectedReport report;
    TreeBuild build{level, tree, kExtendedRules, report};

    // A parting wall runs up x = 5 from each of `partingWallsFrom`, in order.
    explicit Undividable(std::vector<std::int16_t> partingWallsFrom) {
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
        tree = TreeToBuild(level, kExtendedRules);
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

TEST(UndividableList, NoLineOfTheLevelPartingItsSectorsIsKeptWholeWithAWarning) {
    Undividable undividable({});
    CreateNode(undividable.build, undividable.FacingWalls());
    EXPECT_EQ(undividable.report.warnings,
              std::vector<std::string>{"linedefs 0 and 2 face different sectors where no line of "
                                       "the level parts them: one subsector faces both"});
    EXPECT_EQ(undividable.tree.nodes.Count(), 0);
    ASSERT_EQ(undividable.tree.subsectors.Count(), 1);
    EXPECT_EQ(undividable.tree.segs[0].linedef, 0) << "the major sector's seg first";
}

}  // namespace
