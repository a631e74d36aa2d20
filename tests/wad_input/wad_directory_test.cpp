/*
 * Builds small WAD images with wad_builder, reads their directories back through ReadDirectory and
 * compares the entries with the lumps that went in. Most tests go through the fixture, which
 * writes the image to a scratch file and reads up to the first TEXTURE1; others call ReadDirectory
 * themselves to see the header or the whole directory, or read straight from memory. Header fields
 * are patched in the finished bytes where a test needs a count or offset that does not match the
 * contents.
 */
#include "wad_input/wad_directory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/little_endian.h"
#include "core/records.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using wad_builder::Lump;

// GoogleTest appends this to the test's name, so each case's `name` must be unique in its suite
// and hold only letters and digits.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& caseInfo) {
    return caseInfo.param.name;
}

// The bytes count up from the length of the name, so an entry pointing at the wrong data shows up:
// THINGS with size 10 holds 6 to 15.
Lump NamedLump(const std::string& name, std::size_t size = 4) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(name.size() + i);
    return {name, data};
}

class ReadDirectoryTest : public testing::Test {
  protected:
    // Writes `wad` and reads its directory back as a level is found in it.
    std::vector<DirEntry> Read(const Bytes& wad) {
        test_support::WriteFileBytes(path, wad);
        return ReadDirectory(WadReader(path), DirectoryExtent::kUpToTexture1).entries;
    }

    test_support::TempDir scratch;
    // Initialised from `scratch`, so it must stay declared after it.
    const std::string path = scratch.File("input.wad");
};

// `namesRead` may be shorter than `lumps`: it is what the reader should return for the first
// lumps, index for index.
struct DirectoryCase {
    std::string name;
    std::vector<Lump> lumps;
    std::vector<std::string> namesRead;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of its raw bytes.
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

class DirectoryContentsTest : public ReadDirectoryTest,
                              public testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryContentsTest, ReadsTheEntriesUpToTheFirstTexture1) {
    // The identification is neither IWAD nor PWAD, so these cases also show that the entries are
    // read whatever it says.
    const Bytes wad = wad_builder::WadBytes(GetParam().lumps, "JUNK");
    const std::vector<DirEntry> directory = Read(wad);
    // Stops the test on a mismatch, as the loop indexes `namesRead` and `lumps` by the directory's
    // positions.
    ASSERT_EQ(directory.size(), GetParam().namesRead.size());
    for (std::size_t k = 0; k < directory.size(); ++k) {
        const DirEntry& entry = directory[k];
        const Lump& lump = GetParam().lumps[k];
        EXPECT_EQ(entry.name, GetParam().namesRead[k]) << "entry " << k;
        // An assertion too, because the next line uses the size to form a range within `wad`.
        ASSERT_EQ(entry.size, static_cast<std::int32_t>(lump.data.size())) << "entry " << k;
        const Bytes data(wad.begin() + entry.filePos, wad.begin() + entry.filePos + entry.size);
        EXPECT_EQ(data, lump.data) << "entry " << k;
    }
}

// The TEXTURE1 that ends the reading is itself kept, and only the upper-case name ends it. In
// names, a leading space is dropped and everything from a zero byte on is cut, while trailing
// spaces stay. The explicit length 8 keeps the zero byte inside the string.
INSTANTIATE_TEST_SUITE_P(
    Directories, DirectoryContentsTest,
    testing::Values(
        DirectoryCase{"NoTexture1ReadsAll",
                      {NamedLump("MAP01", 0), NamedLump("THINGS", 10), NamedLump("PNAMES")},
                      {"MAP01", "THINGS", "PNAMES"}},
        DirectoryCase{"StopsAfterFirstTexture1",
                      {NamedLump("MAP01", 0), NamedLump("THINGS", 10), NamedLump("TEXTURE1"),
                       NamedLump("TEXTURE1"), NamedLump("MAP02", 0)},
                      {"MAP01", "THINGS", "TEXTURE1"}},
        DirectoryCase{"Texture1FirstIsTheOnlyEntry",
                      {NamedLump("TEXTURE1"), NamedLump("MAP01", 0)},
                      {"TEXTURE1"}},
        DirectoryCase{"LowerCaseTexture1DoesNotStop",
                      {NamedLump("texture1"), NamedLump("TEXTURE2"), NamedLump("MAP01", 0)},
                      {"texture1", "TEXTURE2", "MAP01"}},
        DirectoryCase{
            "NamesAreCleaned",
            {NamedLump(" MAP01"), NamedLump(std::string("AB\0CDEFG", 8)), NamedLump("AB  ")},
            {"MAP01", "AB", "AB  "}}),
    CaseName<DirectoryCase>);

// A header announcing no lumps needs no directory, wherever it points.
TEST_F(ReadDirectoryTest, LumpCountZeroGivesAnEmptyDirectory) {
    // Just after the header, before the start of the file, and far past its end.
    for (const std::int32_t directoryOffset : {12, -5, 1000000}) {
        Bytes header = wad_builder::WadBytes({});
        PutInt32(header.data() + 8, directoryOffset);
        EXPECT_TRUE(Read(header).empty()) << "directory offset " << directoryOffset;
    }
}

TEST_F(ReadDirectoryTest, ReturnsTheHeaderWithTheWholeFilesLumpCount) {
    test_support::WriteFileBytes(
        path, wad_builder::WadBytes(
                  {NamedLump("MAP01", 0), NamedLump("TEXTURE1"), NamedLump("WALL")}, "IWAD"));
    // Reading stops at TEXTURE1, so two entries come back while the header still counts all three
    // lumps.
    const WadDirectory directory = ReadDirectory(WadReader(path), DirectoryExtent::kUpToTexture1);
    EXPECT_EQ(directory.entries.size(), 2u);
    EXPECT_EQ(directory.header.lumpCount, 3);
    EXPECT_EQ(std::string(directory.header.identification, 4), "IWAD");
}

// The lumps are empty and none is named TEXTURE1, so only their number can end the reading.
std::vector<Lump> FillerLumps(int count) {
    return std::vector<Lump>(static_cast<std::size_t>(count), Lump{"FILLER", {}});
}

// The directory array holds at most 4096 entries.
TEST_F(ReadDirectoryTest, ReadsDirectoryOf4096Entries) {
    EXPECT_EQ(Read(wad_builder::WadBytes(FillerLumps(4096))).size(), 4096u);
}

TEST_F(ReadDirectoryTest, DirectoryOf4097EntriesIsSubscriptOutOfRange) {
    EXPECT_EQ(
        test_support::FailureOf([&] { Read(wad_builder::WadBytes(FillerLumps(4097))); }).message,
        kSubscriptOutOfRange)
        << "read 4097 entries";
}

// The whole directory, as korvane-inspect reads it: past TEXTURE1 and past
// 4096 entries, from a file or from memory alike.
TEST_F(ReadDirectoryTest, TheWholeDirectoryHasEveryEntry) {
    std::vector<Lump> lumps = FillerLumps(4100);
    // Placed second, so a reader that stopped here would return 2 entries instead of 4100.
    lumps[1] = NamedLump("TEXTURE1");
    lumps.back() = NamedLump("LAST", 3);
    const Bytes wad = wad_builder::WadBytes(lumps);
    test_support::WriteFileBytes(path, wad);
    const WadReader file(path);
    const WadReader memory(wad);
    for (const WadReader* reader : {&file, &memory}) {
        const std::vector<DirEntry> entries =
            ReadDirectory(*reader, DirectoryExtent::kWhole).entries;
        ASSERT_EQ(entries.size(), 4100u);
        EXPECT_EQ(entries[1].name, "TEXTURE1");
        EXPECT_EQ(entries.back().name, "LAST");
        EXPECT_EQ(reader->Read(entries.back().filePos, 3), lumps.back().data);
        EXPECT_TRUE(LiesWithinFile(*reader, entries.back()));
    }
}

// What lies past the end reads as zeros, and an entry reaching past it
// does not lie within the file.
TEST_F(ReadDirectoryTest, NothingIsReadBeyondTheEnd) {
    const Bytes wad = wad_builder::WadBytes({NamedLump("ONE", 4)});
    const WadReader reader(wad);
    const auto size = static_cast<std::int32_t>(wad.size());
    // Two bytes remain from `size - 2`, so the other two of the four asked for are zeros.
    EXPECT_EQ(reader.Read(size - 2, 4), (Bytes{wad[wad.size() - 2], wad.back(), 0, 0}));
    // An entry may end exactly at the end of the file; one starting a byte later is already
    // outside.
    EXPECT_TRUE(LiesWithinFile(reader, DirEntry{size - 4, 4, "END"}));
    EXPECT_FALSE(LiesWithinFile(reader, DirEntry{size - 3, 4, "PAST"}));
    // A negative position fails even for an empty entry, and a negative size fails even at
    // position 0.
    EXPECT_FALSE(LiesWithinFile(reader, DirEntry{-1, 0, "BEFORE"}));
    EXPECT_FALSE(LiesWithinFile(reader, DirEntry{0, -1, "NEGATIVE"}));
    Bytes shortDirectory = wad;
    // Raises the lump count at byte 4 from 1 to 2, so the directory announced is one entry longer
    // than the file holds.
    PutInt32(shortDirectory.data() + 4, 2);
    const WadReader cut(shortDirectory);
    try {
        ReadDirectory(cut, DirectoryExtent::kWhole);
        ADD_FAILURE() << "read a directory past the end";
    } catch (const InputError& error) {
        EXPECT_EQ(error.reason, "the directory lies beyond the end of the file");
    }
}

}  // namespace
