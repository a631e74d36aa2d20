/*
 * Checks the node lumps from child numbering up to the bytes on disk. The end-to-end tests draw a
 * small level, build its tree, write the lumps to a temporary file and read them back. Since the
 * lumps lie back to back as vertexes, segs, subsectors and nodes, each offset is the sum of the
 * record sizes before it.
 */
#include "wad_output/node_lumps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsp/node_builder.h"
#include "core/console.h"
#include "core/little_endian.h"
#include "core/records.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using wad_builder::Level;

// A child reference written as DOOM nodes code it.
constexpr std::int32_t Ref(std::uint16_t raw) {
    // The cast keeps the bit pattern, so 0x8000, subsector 0, is passed on as -32768.
    return DecodedDoomNodeChild(static_cast<std::int16_t>(raw));
}

constexpr const char* kPartitionWarning =
    "Partition Node not Found: Nodes will be inaccurate\n\n\n";

// The corners run clockwise, which puts the room on the right of each wall, the side its sidedef
// is on.
Level SquareRoom() {
    Level level;
    const std::int16_t room = wad_builder::AddSector(level);
    wad_builder::AddRoom(level, {{0, 0}, {0, 64}, {64, 64}, {64, 0}}, room);
    return level;
}

struct FileChildCase {
    std::uint16_t child;
    std::int32_t subsectorTotal, nodeTotal;
    std::uint16_t expected;
};

// Both lumps are written last to first, so creation index k becomes record
// total - 1 - k; the subsector bit is kept.
const FileChildCase kFileChildCases[] = {
    {0x8000, 2, 1, 0x8001}, {0x8001, 2, 1, 0x8000}, {0x8000, 3, 2, 0x8002},
    {0, 4, 3, 2},           {2, 4, 3, 0},           {1, 3, 2, 0},
};

class FileChildTest : public testing::TestWithParam<FileChildCase> {};

TEST_P(FileChildTest, RenumbersToFileOrder) {
    const FileChildCase& c = GetParam();
    // The subsector bit decides which total applies: 0x8000 of 2 subsectors becomes 2 - 1 - 0 = 1,
    // or 0x8001, while node 2 of 3 becomes 0.
    EXPECT_EQ(FileChild(Ref(c.child), c.subsectorTotal, c.nodeTotal), Ref(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Children, FileChildTest, testing::ValuesIn(kFileChildCases), [](const auto& caseInfo) {
        const FileChildCase& c = caseInfo.param;
        return "Child" + test_support::NameFromNumbers({c.child, c.subsectorTotal, c.nodeTotal});
    });

struct WrittenLumps {
    std::vector<std::uint8_t> bytes;
    std::int32_t segCount = 0, nodeCount = 0, subsectorCount = 0;
    std::string output;
};

// Builds the tree of `level` and writes its four lumps into a file of their own.
WrittenLumps BuildIntoFile(const Level& drawn) {
    const ::Level level = test_support::LevelOf(drawn);
    test_support::TempDir dir;
    WrittenLumps written;
    ConsoleReport console;
    Tree tree;
    // Only the tree build is captured, so text printed while writing the lumps does not reach
    // `output`.
    testing::internal::CaptureStdout();
    BuildTree(level, tree, kClassicRules, console);
    written.output = testing::internal::GetCapturedStdout();
    LevelOutput output;
    CreateOutput(output.file, dir.File("lumps"));
    WriteNodeLumps(output, tree, console);
    CommitOutput(output.file);
    // The sizes are byte totals, so dividing by the record size gives the counts.
    written.segCount = output.sizes.segs / kSegSize;
    written.nodeCount = output.sizes.nodes / kNodeSize;
    written.subsectorCount = output.sizes.subsectors / kSubsectorSize;
    written.bytes = test_support::ReadFileBytes(dir.File("lumps"));
    return written;
}

std::vector<std::int16_t> Int16sAt(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                                   std::size_t count) {
    std::vector<std::int16_t> values;
    // Stopping at the end of the data makes a short file yield fewer values, which fails the
    // comparison instead of reading out of bounds.
    for (std::size_t i = 0; i < count && offset + 2 * i + 1 < bytes.size(); ++i) {
        values.push_back(GetInt16(&bytes[offset + 2 * i]));
    }
    return values;
}

TEST(WriteNodeLumps, WritesTheLumpsWithTheRootLastAndChildrenRenumbered) {
    const WrittenLumps written = BuildIntoFile(wad_builder::LShapedRoom());
    EXPECT_EQ(written.segCount, 7);
    EXPECT_EQ(written.nodeCount, 1);
    EXPECT_EQ(written.subsectorCount, 2);
    // The partition along x = 64 cuts the bottom wall at (64, 0), turning six corners and six
    // walls into seven vertexes and seven segs.
    const std::size_t ssectorsAt = 7 * kVertexSize + 7 * kSegSize;
    const std::size_t nodesAt = ssectorsAt + 2 * kSubsectorSize;
    ASSERT_EQ(written.bytes.size(), nodesAt + kNodeSize);
    EXPECT_EQ(Int16sAt(written.bytes, 6 * kVertexSize, 2), (std::vector<std::int16_t>{64, 0}));
    // The last seg is the cut wall's western half, from vertex 6 to vertex 0 on linedef 5; its
    // offset 64 is the distance from (128, 0) to the cut.
    EXPECT_EQ(Int16sAt(written.bytes, 7 * kVertexSize + 6 * kSegSize, 6),
              (std::vector<std::int16_t>{6, 0, -32768, 5, 0, 64}));
    // Each pair is a seg count and a first seg: segs 3 to 6, then 0 to 2.
    EXPECT_EQ(Int16sAt(written.bytes, ssectorsAt, 4), (std::vector<std::int16_t>{4, 3, 3, 0}));
    // The partition starts at (64, 128) and runs by (0, -64), then come the right and left boxes
    // as top, bottom, left, right; the children -32768 and -32767 are subsectors 0 and 1.
    EXPECT_EQ(Int16sAt(written.bytes, nodesAt, 14),
              (std::vector<std::int16_t>{64, 128, 0, -64, 128, 0, 0, 64, 64, 0, 64, 128, -32768,
                                         -32767}));
}

TEST(WriteNodeLumps, AConvexLevelHasOneSubsectorAndNoNodeRecord) {
    const WrittenLumps written = BuildIntoFile(SquareRoom());
    // With no wall to split along, the warning is the expected output here, and the file ends
    // after the single subsector.
    EXPECT_EQ(written.output, kPartitionWarning);
    EXPECT_EQ(written.segCount, 4);
    EXPECT_EQ(written.nodeCount, 0);
    EXPECT_EQ(written.subsectorCount, 1);
    const std::size_t ssectorsAt = 4 * kVertexSize + 4 * kSegSize;
    ASSERT_EQ(written.bytes.size(), ssectorsAt + kSubsectorSize);
    EXPECT_EQ(Int16sAt(written.bytes, ssectorsAt, 2), (std::vector<std::int16_t>{4, 0}));
}

}  // namespace
