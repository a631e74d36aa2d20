// The output file: overwriting and cutting its bytes on either side of what
// has gone to the disk already, as the writers of one level and of a whole
// WAD do.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/binary_file.h"
#include "tests/support/test_support.h"

namespace {

// `count` bytes counting up from `first`, wrapping at 256.
std::vector<std::uint8_t> Counting(std::size_t count, std::uint8_t first) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

struct EditCase {
    const char* name;
    std::size_t firstPart;  // bytes appended before the edits
    std::int32_t cutTo;     // where the output is cut back to
    std::int32_t patchAt;   // where 4 bytes are overwritten after the cut
};

class OutputFileEdits : public testing::TestWithParam<EditCase> {};

TEST_P(OutputFileEdits, LeaveTheBytesAStreamWouldHaveWritten) {
    const EditCase& c = GetParam();
    const test_support::TempDir dir;
    const std::vector<std::uint8_t> first = Counting(c.firstPart, 1);
    const std::vector<std::uint8_t> second = Counting(5000, 77);
    const std::vector<std::uint8_t> patch{0xDE, 0xAD, 0xBE, 0xEF};
    {
        OutputFile file;
        CreateOutput(file, dir.File("out.wad"));
        WriteBytes(file, first.data(), first.size());
        CutOutput(file, c.cutTo);
        EXPECT_EQ(OutputLength(file), c.cutTo);
        WriteBytes(file, second.data(), second.size());
        WriteBytesAt(file, c.patchAt, patch.data(), patch.size());
        EXPECT_EQ(OutputLength(file), c.cutTo + 5000);
        CommitOutput(file);
    }
    std::vector<std::uint8_t> expected(first.begin(), first.begin() + c.cutTo);
    expected.insert(expected.end(), second.begin(), second.end());
    std::copy(patch.begin(), patch.end(), expected.begin() + c.patchAt);
    EXPECT_EQ(test_support::ReadFileBytes(dir.File("out.wad")), expected);
}

constexpr auto kBlock = static_cast<std::int32_t>(kOutputBlock);

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFileEdits,
    testing::Values(EditCase{"AllPending", 3000, 2000, 8},
                    EditCase{"CutIntoWrittenBlocks", 3 * kOutputBlock + 10, kBlock + 100, 8},
                    EditCase{"CutKeepsWrittenBlocks", 2 * kOutputBlock + 10, 2 * kBlock + 5, 8},
                    EditCase{"PatchAcrossTheWrittenEnd", 2 * kOutputBlock + 10, 2 * kBlock + 5,
                             2 * kBlock - 2},
                    EditCase{"PatchInThePendingBytes", 2 * kOutputBlock + 10, 2 * kBlock + 5,
                             2 * kBlock + 1000}),
    [](const testing::TestParamInfo<EditCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

}  // namespace

// An output 16 bytes short of what a WAD holds (as if the rest had gone to
// the disk already): every way of adding bytes may fill it, none pass it,
// and a refused addition adds nothing.
TEST(OutputFile, NeverGrowsPastWhatAWadHolds) {
    const test_support::TempDir dir;
    OutputFile file;
    CreateOutput(file, dir.File("out.wad"));
    file.written = kLargestWad - 16;
    const std::vector<std::uint8_t> bytes(17, 1);
    EXPECT_THROW(WriteBytes(file, bytes.data(), 17), OutputPastWadLimit);
    EXPECT_THROW(AppendFilled(file, 17, [](std::uint8_t*) {}), OutputPastWadLimit);
    EXPECT_THROW(WriteBytesAt(file, OutputLength(file) - 4, bytes.data(), 21), OutputPastWadLimit);
    EXPECT_EQ(OutputLength(file), kLargestWad - 16);
    WriteBytes(file, bytes.data(), 8);
    AppendFilled(file, 4, [](std::uint8_t*) {});
    WriteBytesAt(file, OutputLength(file) - 2, bytes.data(), 6);
    EXPECT_EQ(OutputLength(file), kLargestWad);
    EXPECT_THROW(WriteBytes(file, bytes.data(), 1), OutputPastWadLimit);
}
