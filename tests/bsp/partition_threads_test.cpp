// The partition choice on several threads is the one a single thread makes,
// and so is a tree whose subtrees are built side by side: whole levels
// built to the same bytes on 1, 2, 3 and 8 threads, whatever the
// processors; and the shared give-up bound at the winner's own cost, which
// keeps the first of equally cheap candidates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "bsp/partition.h"
#include "bsp/seg_generation.h"
#include "core/build_report.h"
#include "core/console.h"
#include "core/records.h"
#include "core/test_seams.h"
#include "tests/support/golden_levels.h"
#include "tests/support/test_support.h"

namespace {

using test_support::GoldenLevel;

// Builds the level in this process, as a run does, and returns the output.
std::vector<std::uint8_t> BuildInProcess(const test_support::TempDir& dir) {
    CollectedReport report;
    BuildLevel(dir.File("in.wad"), dir.File("out.wad"), std::nullopt, kClassicRules, report);
    return test_support::ReadFileBytes(dir.File("out.wad"));
}

class LongListsOnThreads : public testing::TestWithParam<GoldenLevel> {};

// Several builds per count, so that the threads meet in different orders;
// with the program's own choice of subtrees to build apart, and with every
// node of 16 segs or more a side offering its right one.
TEST_P(LongListsOnThreads, BuildToTheSameBytesOnAnyNumberOfThreads) {
    const GoldenLevel& level = GetParam();
    if (level.fromFreedoom2 && !test_support::HaveFreedoom2())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const test_support::TempDir dir;
    test_support::WriteFileBytes(dir.File("in.wad"), level.input());
    SeamsForTests().threads = 1;
    const std::vector<std::uint8_t> oneThread = BuildInProcess(dir);
    ASSERT_FALSE(oneThread.empty());
    for (const int apartFrom : {0, 16}) {
        SeamsForTests().buildApartFrom = apartFrom;
        for (const int count : {2, 3, 8}) {
            SeamsForTests().threads = count;
            for (int build = 0; build < 3; ++build) {
                EXPECT_EQ(BuildInProcess(dir), oneThread)
                    << count << " threads, build " << build << ", apart from " << apartFrom;
            }
        }
    }
    SeamsForTests() = {};
}

INSTANTIATE_TEST_SUITE_P(Levels, LongListsOnThreads,
                         testing::ValuesIn(test_support::LongListLevels()),
                         [](const testing::TestParamInfo<GoldenLevel>& caseInfo) {
                             return caseInfo.param.name;
                         });

// The L-shaped room's two cheapest candidates both cost 12 (a cut and four
// segs on the larger side): the vertical wall at index 2 and the level one
// at index 3. Another thread may have accepted a candidate of the same cost
// before the first is rated: the first still wins over a later one, and
// gives way to an earlier one; a cheaper one no candidate beats stays.
TEST(SharedBound, AtTheWinnersCostKeepsTheFirstOfEquals) {
    test_support::TreeBuilding building(wad_builder::LShapedRoom());
    const SegList list = building.InitialSegs();
    quietMode = true;
    TreeBuild& build = building.build;
    ASSERT_EQ(PickPartition(build, list, 0), 2);
    EXPECT_EQ(PickPartition(build, list, 0, PartitionChoice{12, 3}), 2);
    EXPECT_EQ(PickPartition(build, list, 0, PartitionChoice{12, 1}), 1);
    EXPECT_EQ(PickPartition(build, list, 0, PartitionChoice{11, 3}), 3)
        << "every candidate costs at least 12";
}

}  // namespace
