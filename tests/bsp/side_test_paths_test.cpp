// Every side-test path this processor has (the portable one always, on x86
// the vector ones it supports, on aarch64 NEON) must give the same
// partition choice.
// Long lists built in code cover what vector lanes get wrong easily: block
// remainders, coordinates at the ends of the 16-bit range, lines longer
// than a lane's multipliers hold, segs on the candidate's line either way,
// zero-length segs and many candidates of equal cost. The freedoom2 levels
// then compare every list of whole trees.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bsp/node_builder.h"
#include "bsp/partition.h"
#include "bsp/seg_generation.h"
#include "core/build_report.h"
#include "core/console.h"
#include "core/records.h"
#include "tests/support/test_support.h"
#include "wad_input/level_loader.h"

namespace {

class SideTestPaths : public testing::Test {
  protected:
    void TearDown() override { UseSideTestPath(AvailableSideTestPaths().back()); }

    // The choice for `list` on every available path.
    static std::vector<std::int32_t> ChoicesOnEveryPath(TreeBuild& build, const SegList& list) {
        std::vector<std::int32_t> choices;
        for (const SideTestPath path : AvailableSideTestPaths()) {
            UseSideTestPath(path);
            choices.push_back(PickPartition(build, list, 0));
        }
        return choices;
    }
};

// `count` segs with their own vertices: mostly short walls on a coarse
// grid, so that many lie on one line and many candidates cost the same,
// mixed with segs reaching the ends of the coordinate range, segs longer
// than 32767 on an axis, reversed twins and, with seed 1, zero-length segs.
// The vertices replace those of `vertexes`.
SegList MixedList(std::int32_t count, std::uint32_t seed, VertexArray& vertexes) {
    quietMode = true;
    std::mt19937 random(seed);
    const auto coordinate = [&](int low, int high) {
        return static_cast<std::int16_t>(std::uniform_int_distribution<int>(low, high)(random));
    };
    vertexes.Create(2 * count);
    SegList list;
    list.Create(count);
    for (std::int32_t i = 0; i < count; ++i) {
        VertexRecord start{static_cast<std::int16_t>(64 * coordinate(-20, 20)),
                           static_cast<std::int16_t>(64 * coordinate(-20, 20))};
        VertexRecord end{static_cast<std::int16_t>(start.x + 64 * coordinate(-2, 2)),
                         static_cast<std::int16_t>(start.y + 64 * coordinate(-2, 2))};
        switch (i % 23) {
            case 3:  // far out, where the products come close to 32 bits
                start = {coordinate(-32768, -32000), coordinate(32000, 32767)};
                end = {coordinate(32000, 32767), coordinate(-32768, -32000)};
                break;
            case 7:  // longer than the lanes' multipliers hold
                start = {-32768, coordinate(-100, 100)};
                end = {32767, coordinate(-100, 100)};
                break;
            case 11:  // the reversed twin of the seg before
                start = vertexes[2 * i - 1];
                end = vertexes[2 * i - 2];
                break;
            case 17:  // of no length, which keeps reversed lines counted anew
                if (seed == 1) end = start;
                break;
            default:
                break;
        }
        test_support::PlaceSeg(vertexes, list, i, start, end);
    }
    return list;
}

// The processor's vector path is among those compared here, and the one the
// rating takes: a path left out of the build would go unnoticed otherwise.
TEST(SideTestPathsAvailable, EndWithThisProcessorsVectorPath) {
    const std::vector<SideTestPath> paths = AvailableSideTestPaths();
    EXPECT_EQ(paths.front(), SideTestPath::kPortable);
#if defined(__aarch64__)
    EXPECT_EQ(paths.back(), SideTestPath::kNeon);
#elif defined(__x86_64__)
    // Every x86-64 processor has SSE2.
    EXPECT_NE(paths.back(), SideTestPath::kPortable);
#endif
}

TEST_F(SideTestPaths, ChooseTheSameSegOnLongMixedLists) {
    // Lengths on both sides of a block of 64 and of the threads' threshold.
    for (const std::int32_t count : {1, 2, 63, 64, 65, 200, 1500, 2047, 2048, 3000}) {
        for (const std::uint32_t seed : {1u, 2u}) {
            test_support::TreeBuilding building{::Level{}};
            const SegList list = MixedList(count, seed, building.tree.vertexes);
            const std::vector<std::int32_t> choices = ChoicesOnEveryPath(building.build, list);
            for (std::size_t path = 1; path < choices.size(); ++path) {
                EXPECT_EQ(choices[path], choices[0]) << count << " segs, seed " << seed << ", path "
                                                     << path << " against the portable one";
            }
        }
    }
}

// The whole tree of a freedoom2 level built on `path`: every field of its
// nodes and segs and the vertices its cuts added.
std::vector<std::int32_t> BuildTreeOn(const std::string& levelWad, SideTestPath path) {
    UseSideTestPath(path);
    const Level level = LoadFoundLevel(levelWad).level;
    Tree tree;
    CollectedReport report;
    BuildTree(level, tree, kClassicRules, report);
    const NodeArray& nodes = tree.nodes;
    const SegArray& segs = tree.segs;
    std::vector<std::int32_t> fields;
    for (std::int32_t i = 0; i < nodes.Count(); ++i) {
        const NodeRecord& n = nodes[i];
        fields.insert(fields.end(),
                      {n.x, n.y, n.dx, n.dy, n.rightBox.top, n.rightBox.bottom, n.rightBox.left,
                       n.rightBox.right, n.leftBox.top, n.leftBox.bottom, n.leftBox.left,
                       n.leftBox.right, n.rightChild, n.leftChild});
    }
    for (std::int32_t i = 0; i < segs.Count(); ++i) {
        const SegRecord& s = segs[i];
        fields.insert(fields.end(),
                      {s.startVertex, s.endVertex, s.angle, s.linedef, s.side, s.offset});
    }
    for (const VertexRecord& v : tree.vertexes.elements) fields.insert(fields.end(), {v.x, v.y});
    return fields;
}

TEST_F(SideTestPaths, BuildTheSameTreesOfRealLevels) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    const test_support::TempDir dir;
    for (const char* marker : {"MAP01", "MAP13", "MAP30"}) {
        const std::string levelWad = dir.File(std::string(marker) + ".wad");
        test_support::WriteFileBytes(
            levelWad, test_support::ExtractLevel(test_support::Freedoom2Path(), marker));
        const std::vector<std::int32_t> portable = BuildTreeOn(levelWad, SideTestPath::kPortable);
        for (const SideTestPath path : AvailableSideTestPaths()) {
            EXPECT_TRUE(BuildTreeOn(levelWad, path) == portable)
                << marker << ", path " << static_cast<int>(path);
        }
    }
}

}  // namespace
