/*
 * Checks how a level is found in a WAD and read from it, by building WADs in memory, loading them
 * and comparing the result or the message. Most inputs start from one square room, changed either
 * as records, as encoded lumps or as finished bytes, depending on which layer has to be wrong. The
 * fixture writes those bytes to a temporary file, and LoadCapturingOutput turns a stop or failure
 * into a status and text, so good and bad inputs are judged through the same path. Loaded records
 * are encoded again for comparison. Inside the unnamed namespace a bare Level is the builder's
 * drawn level, while ::Level is the loaded one.
 */
#include "wad_input/level_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/failure.h"
#include "core/little_endian.h"
#include "core/records.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using wad_builder::Level;
using wad_builder::Lump;

// Directory positions of the level's lumps when the marker is entry 0.
constexpr std::size_t kThings = 1;
constexpr std::size_t kLinedefs = 2;
constexpr std::size_t kSidedefs = 3;
constexpr std::size_t kVertexes = 4;
// SECTORS stands at 8 rather than 5 because SEGS, SSECTORS and NODES take 5 to 7 in the standard
// order; REJECT and BLOCKMAP follow at 9 and 10. The "lump N" messages expected below count the
// same way, since the room's marker is entry 0.
constexpr std::size_t kSectors = 8;

// GoogleTest builds the test's full name from this, so each case name must be unique within its
// suite and hold only letters, digits and underscores.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& caseInfo) {
    return caseInfo.param.name;
}

// One square room: vertices 0..3, walls 0..3 each from vertex i to vertex
// i + 1 (the last back to 0), one sector and one thing.
Level SquareRoom() {
    // The sector is added first because the walls need its index. The corners run clockwise, so
    // the right side of each wall faces into the room.
    Level level;
    const std::int16_t sector = wad_builder::AddSector(level);
    wad_builder::AddRoom(level, {{0, 0}, {0, 128}, {128, 128}, {128, 0}}, sector);
    wad_builder::AddThing(level, 64, 64, 1);
    return level;
}

// Gives eleven entries: the marker, then ten lumps in the standard order. Tests that change a lump
// by its index depend on that layout.
std::vector<Lump> RoomLumps(const std::string& marker = "MAP01") {
    return wad_builder::LevelLumps(marker, SquareRoom());
}

// The change is made on the records before they are encoded, so sizes and directory still agree
// with the contents. Use it for values that are wrong inside an otherwise well-formed WAD.
Bytes RoomWadWith(const std::function<void(Level&)>& change) {
    Level level = SquareRoom();
    change(level);
    return wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level));
}

// The change is made after encoding but before the directory is written, so renamed, added or
// dropped lumps get matching entries and a matching lump count.
Bytes RoomWadWithLumps(const std::function<void(std::vector<Lump>&)>& change) {
    std::vector<Lump> lumps = RoomLumps();
    change(lumps);
    return wad_builder::WadBytes(lumps);
}

// Shortens or zero-pads one lump. The directory records the new size, so the loader meets a
// consistent file with too few bytes for a record, not a lump that runs out of the file.
Bytes RoomWadWithLumpSize(std::size_t index, std::size_t size) {
    return RoomWadWithLumps([=](std::vector<Lump>& lumps) { lumps[index].data.resize(size); });
}

// Takes the WAD by value, so calls can be nested and the caller's bytes stay as they were. The
// four bytes from `offset` must lie inside the WAD; nothing here checks it.
Bytes WithInt32At(Bytes wad, std::size_t offset, std::int32_t value) {
    PutInt32(wad.data() + offset, value);
    return wad;
}

// The header is 12 bytes: a four-byte signature, the lump count at 4 and the directory's offset at
// 8. Only the two numbers are overwritten, so the file keeps its size and its real directory stays
// where it was.
Bytes RoomWadWithHeader(std::int32_t lumpCount, std::int32_t directoryOffset) {
    return WithInt32At(WithInt32At(wad_builder::WadBytes(RoomLumps()), 4, lumpCount), 8,
                       directoryOffset);
}

// The room's WAD with directory entry `index` pointing at other bytes.
Bytes RoomWadWithEntry(std::size_t index, std::int32_t filePos, std::int32_t size) {
    const Bytes wad = wad_builder::WadBytes(RoomLumps());
    // An entry is 16 bytes: position, size, then an eight-byte name. For index 8 the entry starts
    // 128 bytes into the directory; the position goes there and the size 4 bytes later, and the
    // name is left alone so that the lump is still found.
    const std::size_t entry = static_cast<std::size_t>(GetInt32(wad.data() + 8)) + 16 * index;
    return WithInt32At(WithInt32At(wad, entry, filePos), entry + 4, size);
}

// Lets a case place something relative to the end of the file without fixing the size as a number.
// The header and entry helpers overwrite bytes in place, so this size holds for their results too.
std::size_t RoomWadSize() { return wad_builder::WadBytes(RoomLumps()).size(); }

// The room's WAD cut down to its first `size` bytes.
Bytes RoomWadPrefix(std::size_t size) {
    Bytes wad = wad_builder::WadBytes(RoomLumps());
    // `size` must not exceed the whole WAD's, or resize would append zeros instead of cutting.
    wad.resize(size);
    return wad;
}

// The loaded level's records as a drawn level, so they can be encoded as
// the loader's input was and compared byte for byte.
Level Drawn(const ::Level& loaded) {
    // The values are matched by position, so this order must follow the order of the fields in the
    // builder's Level.
    return {loaded.things.elements, loaded.linedefs.elements, loaded.sidedefs.elements,
            loaded.vertexes.elements, loaded.sectors.elements};
}

// Compares only the five lumps that hold drawn records. Both sides get the marker MAP01, so the
// level's own name plays no part and is checked separately. The highest vertex in `written` must
// be used by a linedef: the loader drops vertices past the highest index used, and the VERTEXES
// lumps would then differ in length.
void ExpectLoadedAsWritten(const ::Level& loaded, const Level& written) {
    const std::vector<Lump> expected = wad_builder::LevelLumps("MAP01", written);
    const std::vector<Lump> actual = wad_builder::LevelLumps("MAP01", Drawn(loaded));
    for (const std::size_t lump : {kThings, kLinedefs, kSidedefs, kVertexes, kSectors}) {
        EXPECT_EQ(actual[lump].data, expected[lump].data) << expected[lump].name;
    }
}

// How a load ended, as the run's exit status would tell it: 0 when the
// level loaded, the status of the program's own stop, or 255 for an
// unhandled failure; with what was printed (and the error line the run
// prints for an input error, the input named LEVEL.WAD) and the failure's
// message.
struct LoadOutcome {
    int exitStatus = 0;
    std::string output;
    ::Level level;  // the level loaded, when it was
};

// Turns each way a load can end into one LoadOutcome, so a test can compare status and text
// without catching anything itself. When the load throws, `level` keeps its default value.
LoadOutcome LoadCapturingOutput(const std::string& path) {
    LoadOutcome outcome;
    testing::internal::CaptureStdout();
    try {
        outcome.level = LoadFoundLevel(path).level;
    } catch (const InputError& error) {
        outcome.exitStatus = kExitError;
        // Printed while stdout is still captured, so the error line follows whatever the loader
        // had printed before it stopped. The fixed name keeps the temporary path out of the
        // expected text.
        PrintLine(InputErrorLine("LEVEL.WAD", error));
    } catch (const RunStop& stop) {
        outcome.exitStatus = stop.exitStatus;
    } catch (const UnhandledFailure& failure) {
        outcome.exitStatus = kExitUnhandledFailure;
        // The message is stored here and not printed; captured text is appended after it below.
        outcome.output = failure.what();
    }
    // The flush has to come before the capture is read, or text still held by the console would be
    // missing from the outcome.
    FlushConsole();
    outcome.output += testing::internal::GetCapturedStdout();
    return outcome;
}

class LevelLoaderTest : public testing::Test {
  protected:
    LoadOutcome Load(const Bytes& wad) {
        // Each call overwrites the same file, so a test may load several WADs one after the other.
        test_support::WriteFileBytes(path, wad);
        return LoadCapturingOutput(path);
    }

    // The level `wad` holds, which must load.
    ::Level ExpectLoads(const Bytes& wad) {
        LoadOutcome outcome = Load(wad);
        // A non-fatal check, because the ASSERT macros return without a value and cannot be used
        // in a function that returns a level. After a failed load the test goes on with a default
        // level; the captured output is shown to tell why.
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.output;
        // A member of a local object is not moved by a plain return, so without std::move the
        // whole level would be copied.
        return std::move(outcome.level);
    }

    // Must stay declared before `path`: members are initialized in order of declaration, and
    // `path` is made from this directory.
    test_support::TempDir scratch;
    const std::string path = scratch.File("level.wad");
};

struct MarkerCase {
    std::string name;
    std::string marker;
    std::string levelName;
    std::int16_t levelNumber;
};

// GoogleTest finds this through the parameter's namespace and uses it when it shows the parameter.
// Without it the struct would be shown as raw bytes.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class LevelMarkerTest : public LevelLoaderTest, public testing::WithParamInterface<MarkerCase> {};

// The name loses blanks at both ends, and the number is read from the two characters after MAP:
// "MAP1A" gives 1, "MAP 7" gives 7 and "MAPAB" gives 0. None of these is refused, not even 99.
TEST_P(LevelMarkerTest, LoadsTheLevelAndTakesItsNameAndNumber) {
    const ::Level level = ExpectLoads(wad_builder::WadBytes(RoomLumps(GetParam().marker)));
    EXPECT_EQ(level.name, GetParam().levelName);
    EXPECT_EQ(level.number, GetParam().levelNumber);
    ExpectLoadedAsWritten(level, SquareRoom());
}

INSTANTIATE_TEST_SUITE_P(Markers, LevelMarkerTest,
                         testing::Values(MarkerCase{"Map05", "MAP05", "MAP05", 5},
                                         MarkerCase{"Map99NotRangeChecked", "MAP99", "MAP99", 99},
                                         MarkerCase{"LettersReadAsZero", "MAPAB", "MAPAB", 0},
                                         MarkerCase{"DigitThenLetter", "MAP1A", "MAP1A", 1},
                                         MarkerCase{"BlankBeforeDigit", "MAP 7", "MAP 7", 7},
                                         MarkerCase{"LeadingBlank", " MAP03", "MAP03", 3},
                                         MarkerCase{"BlanksBeforeNul", "MAP03  ", "MAP03", 3}),
                         CaseName<MarkerCase>);

struct NoLevelCase {
    std::string name;
    Bytes wad;
};

void PrintTo(const NoLevelCase& c, std::ostream* os) { *os << c.name; }

class NoLevelTest : public LevelLoaderTest, public testing::WithParamInterface<NoLevelCase> {};

// This stop prints its own line, starting with a capital "Error" and without the file's name,
// unlike the input errors that BadInputTest expects. The status is 1 for both.
TEST_P(NoLevelTest, StopsWithLevelDataNotFound) {
    const LoadOutcome outcome = Load(GetParam().wad);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.output, "Error: Level data not found\n");
}

// The default finding does not look past TEXTURE1, so a complete level behind it counts as absent.
Bytes RoomAfterTexture1() {
    std::vector<Lump> lumps = RoomLumps();
    lumps.insert(lumps.begin(), Lump{"TEXTURE1", {1, 2, 3, 4}});
    return wad_builder::WadBytes(lumps);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, NoLevelTest,
    testing::Values(NoLevelCase{"E1M1", wad_builder::WadBytes(RoomLumps("E1M1"))},
                    NoLevelCase{"LowerCaseMap01", wad_builder::WadBytes(RoomLumps("map01"))},
                    NoLevelCase{"FourCharacters", wad_builder::WadBytes(RoomLumps("MAP1"))},
                    NoLevelCase{"SixCharacters", wad_builder::WadBytes(RoomLumps("MAP01A"))},
                    NoLevelCase{"MarkerAfterTexture1", RoomAfterTexture1()},
                    NoLevelCase{"EmptyDirectory", wad_builder::WadBytes({})}),
    CaseName<NoLevelCase>);

TEST_F(LevelLoaderTest, TakesTheFirstMarkerAmongSeveralLevels) {
    Level first = SquareRoom();
    // The extra thing sets this level apart. All the rooms are otherwise identical, and a load of
    // MAP01 or MAP02 would pass the comparison without it.
    wad_builder::AddThing(first, 32, 32, 3001);
    // Near misses put before the real marker: too short, in lower case and too long. Each has to
    // be passed over without ending the search.
    std::vector<Lump> lumps{{"MAP1", {}}, {"map01", {}}, {"MAP01A", {}}};
    for (const std::vector<Lump>& level :
         {wad_builder::LevelLumps("MAP03", first), RoomLumps("MAP01"), RoomLumps("MAP02")}) {
        lumps.insert(lumps.end(), level.begin(), level.end());
    }
    const ::Level level = ExpectLoads(wad_builder::WadBytes(lumps));
    EXPECT_EQ(level.number, 3);
    ExpectLoadedAsWritten(level, first);
}

// What an in-place rewrite needs to know: the header's lump count (the
// whole file's, beyond TEXTURE1 too) and the marker's entry.
TEST_F(LevelLoaderTest, TellsWhereTheLevelStood) {
    std::vector<Lump> lumps{{"PLAYPAL", {1, 2, 3}}, {"MAP1", {}}};
    for (const std::vector<Lump>& level : {RoomLumps("MAP03"), RoomLumps("MAP04")}) {
        lumps.insert(lumps.end(), level.begin(), level.end());
    }
    lumps.push_back({"TEXTURE1", {4, 5}});
    lumps.push_back({"WALL", {6}});
    test_support::WriteFileBytes(path, wad_builder::WadBytes(lumps));
    const LoadedLevel among = LoadFoundLevel(path);
    // PLAYPAL and MAP1 come first, two levels of 11 entries follow, then TEXTURE1 and WALL: 2 + 22
    // + 2 = 26. The marker index is 2 because MAP1 is no marker.
    EXPECT_EQ(among.source.lumpCount, 26);
    EXPECT_EQ(among.source.markerIndex, 2);
    EXPECT_EQ(among.level.name, "MAP03");
    test_support::WriteFileBytes(path, wad_builder::WadBytes(RoomLumps("MAP07")));
    const LoadedLevel alone = LoadFoundLevel(path);
    EXPECT_EQ(alone.source.lumpCount, 11);
    EXPECT_EQ(alone.source.markerIndex, 0);
    EXPECT_EQ(alone.level.name, "MAP07");
}

// Each way of finding the level a run of one level builds, on a file of an
// E1M1, a MAP03 whose SEGS entry is renamed (so its lumps by name end
// there, and SECTORS stands at its place only), TEXTURE1 and a MAP01: the
// classic finding takes MAP03 and looks at the places up to the entries it
// read; the finding by lumps takes E1M1, its places ending with its
// entries. LoadLevelAt loads each place as the run would.
TEST_F(LevelLoaderTest, EachFindingGivesItsPlaceAndTheLoaderLoadsIt) {
    std::vector<Lump> lumps = RoomLumps("E1M1");
    std::vector<Lump> map03 = RoomLumps("MAP03");
    // Entry 5 of the level is SEGS. With this name the run of level lumps stops after VERTEXES,
    // three entries short of SECTORS.
    map03[5].name = "JUNK";
    lumps.insert(lumps.end(), map03.begin(), map03.end());
    lumps.push_back({"TEXTURE1", {4, 5}});
    const std::vector<Lump> map01 = RoomLumps("MAP01");
    lumps.insert(lumps.end(), map01.begin(), map01.end());
    const Bytes bytes = wad_builder::WadBytes(lumps);
    const WadReader wad(bytes);
    // E1M1 takes entries 0 to 10, MAP03 11 to 21, TEXTURE1 is 22 and MAP01 takes 23 to 33. The
    // classic rules read through TEXTURE1, hence 23 entries, and their places end there too; the
    // extended rules read all 34, and E1M1's places end at 11.
    const struct {
        BuildRules rules;
        std::int32_t entries, marker, placesEnd;
        const char* name;
    } cases[] = {{kClassicRules, 23, 11, 23, "MAP03"}, {kExtendedRules, 34, 0, 11, "E1M1"}};
    for (const auto& c : cases) {
        const WadDirectory directory = ReadDirectory(wad, DirectoryExtentFor(c.rules.levelFinding));
        EXPECT_EQ(static_cast<std::int32_t>(directory.entries.size()), c.entries) << c.name;
        const std::optional<LevelPlace> place = FindLevel(directory.entries, c.rules.levelFinding);
        // Has to be the fatal form, since `place` is dereferenced right after it.
        ASSERT_TRUE(place) << c.name;
        EXPECT_EQ(place->entries.marker, c.marker);
        EXPECT_EQ(place->placesEnd, c.placesEnd) << c.name;
        const ::Level level = LoadLevelAt(wad, directory.entries, *place, c.rules);
        EXPECT_EQ(level.name, c.name);
        ExpectLoadedAsWritten(level, SquareRoom());
    }
    // The same MAP03 found by its lumps has no SECTORS among them.
    const WadDirectory whole = ReadDirectory(wad, DirectoryExtent::kWhole);
    // Index 1 is the second level found, MAP03. Its lumps end at the JUNK entry, 11 + 5 = 16,
    // while SECTORS is entry 11 + 8 = 19, so a place made from the lumps alone does not reach it.
    const LevelPlace alone = PlaceOf(FindLevels(whole.entries).at(1));
    try {
        LoadLevelAt(wad, whole.entries, alone, kExtendedRules);
        // Without this line the test would pass if the load simply succeeded, as the only other
        // check sits in the handler.
        ADD_FAILURE() << "loaded MAP03 without SECTORS among its lumps";
    } catch (const InputError& error) {
        EXPECT_EQ(error.reason, "MAP03 has no SECTORS lump");
    }
}

// The extended rules read a level's references unsigned: a room drawn after
// 33,000 vertices, sidedefs and sectors uses the ones past 32,767.
TEST_F(LevelLoaderTest, TheExtendedRulesReadReferencesUnsigned) {
    constexpr std::int32_t kBefore = 33000;
    Level drawn;
    // As a signed 16-bit number 33,000 reads as -32,536, so a signed read could not lead to the
    // room. No linedef uses these filler vertices, yet they are loaded, because they lie below the
    // highest index used.
    drawn.vertexes.assign(kBefore, VertexRecord{-1000, -1000});
    for (std::int32_t i = 0; i < kBefore; ++i) {
        drawn.sidedefs.push_back(SidedefRecord{0, 0, "-", "-", "-", 0});
        wad_builder::AddSector(drawn);
    }
    // The argument is evaluated before the call, so sector 33,000 exists by the time the room's
    // sidedefs refer to it.
    wad_builder::AddRoom(drawn, {{0, 0}, {0, 128}, {128, 128}, {128, 0}},
                         wad_builder::AddSector(drawn));
    wad_builder::AddThing(drawn, 64, 64, 1);
    const Bytes bytes = wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", drawn));
    const WadReader wad(bytes);
    const WadDirectory directory =
        ReadDirectory(wad, DirectoryExtentFor(kExtendedRules.levelFinding));
    const std::optional<LevelPlace> place =
        FindLevel(directory.entries, kExtendedRules.levelFinding);
    ASSERT_TRUE(place);
    const ::Level level = LoadLevelAt(wad, directory.entries, *place, kExtendedRules);
    ASSERT_EQ(level.linedefs.Count(), 4);
    // These three follow the chain from linedef to vertex, from linedef to sidedef and from
    // sidedef to sector. They compare numbers; the comparison of encoded bytes at the end would
    // not tell 33,000 from -32,536.
    EXPECT_EQ(level.linedefs[0].startVertex, kBefore);
    EXPECT_EQ(level.linedefs[0].rightSidedef, kBefore);
    EXPECT_EQ(level.sidedefs[kBefore].sector, kBefore);
    ExpectLoadedAsWritten(level, drawn);
}

// Names decide the format only where they mark one: TEXTMAP right after
// the marker, BEHAVIOR among the level's lumps or at the marker's entry + 11.
TEST_F(LevelLoaderTest, FormatLumpsElsewhereDoNotMatter) {
    // The marker is entry 1 here. DEHACKED lands on 1 + 11 = 12, the place where BEHAVIOR would
    // count, and BEHAVIOR itself on 13, one too far. TEXTMAP stands before the marker, not after
    // it.
    std::vector<Lump> lumps{{"TEXTMAP", {1}}};
    const std::vector<Lump> room = RoomLumps("MAP01");
    lumps.insert(lumps.end(), room.begin(), room.end());
    lumps.push_back({"DEHACKED", {2}});
    lumps.push_back({"BEHAVIOR", {3}});
    ExpectLoads(wad_builder::WadBytes(lumps));
}

// The lumps at their places in the standard order are taken when their
// entries carry their names, whatever the entries between them are; the
// lumps the builder makes anew are never looked at.
TEST_F(LevelLoaderTest, IgnoresTheOldNodeLumps) {
    Bytes wad = RoomWadWithLumps([](std::vector<Lump>& lumps) {
        for (const std::size_t oldLump : {5, 6, 7}) lumps[oldLump].name = "JUNK";
        // Cuts the list after SECTORS, which also shows that REJECT and BLOCKMAP may be absent.
        lumps.resize(kSectors + 1);
    });
    const std::size_t directory = static_cast<std::size_t>(GetInt32(wad.data() + 8));
    for (const std::size_t oldLump : {5, 6, 7}) {
        // A negative position and a size of 1 << 30 bytes would both be refused in a lump that is
        // read, so the load succeeds only if these entries are left unread.
        wad = WithInt32At(wad, directory + 16 * oldLump, -1000);
        wad = WithInt32At(wad, directory + 16 * oldLump + 4, 1 << 30);
    }
    ExpectLoadedAsWritten(ExpectLoads(wad), SquareRoom());
}

// The room's lumps in another order, each found by its name.
class LumpOrderTest : public LevelLoaderTest,
                      public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(LumpOrderTest, LoadsEachLumpByItsName) {
    const std::vector<Lump> standard = RoomLumps();
    std::vector<Lump> lumps{standard[0]};
    for (const std::string& name : GetParam()) {
        // The result of the search is dereferenced unchecked, so each name in an order must be one
        // of the room's lumps.
        lumps.push_back(*std::find_if(standard.begin(), standard.end(),
                                      [&](const Lump& lump) { return lump.name == name; }));
    }
    // An entry that is no level lump ends the level's run, so the reordered lumps have to be found
    // before it.
    lumps.push_back({"DEHACKED", {1}});
    const ::Level level = ExpectLoads(wad_builder::WadBytes(lumps));
    EXPECT_EQ(level.number, 1);
    ExpectLoadedAsWritten(level, SquareRoom());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, LumpOrderTest,
    testing::Values(
        std::vector<std::string>{"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"},
        std::vector<std::string>{"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS", "SEGS",
                                 "SSECTORS", "NODES", "REJECT", "BLOCKMAP"},
        std::vector<std::string>{"SECTORS", "VERTEXES", "SIDEDEFS", "LINEDEFS", "THINGS"},
        std::vector<std::string>{"THINGS", "VERTEXES", "LINEDEFS", "SIDEDEFS", "SEGS", "SSECTORS",
                                 "SECTORS", "NODES", "BLOCKMAP", "REJECT"}),
    [](const auto& caseInfo) {
        // Joins the first two letters of each lump, giving for example "SEVESILITH" for the
        // reversed order. A new order must differ from the others in these letters, or two tests
        // would get the same name.
        std::string name;
        for (const std::string& lump : caseInfo.param) name += lump.substr(0, 2);
        return name;
    });

// Its last record is taken from the directory's bytes, but it lies in the file.
TEST_F(LevelLoaderTest, LoadsALumpThatEndsAtTheEndOfTheFile) {
    // The entry is pointed at the last kSectorSize bytes, so position plus size equals the file
    // size exactly, the largest end that is accepted. Only the count is checked, because the
    // record's contents are whatever directory bytes lie there.
    const std::int32_t fileSize = static_cast<std::int32_t>(RoomWadSize());
    EXPECT_EQ(ExpectLoads(RoomWadWithEntry(kSectors, fileSize - kSectorSize, kSectorSize))
                  .sectors.Count(),
              1);
}

TEST_F(LevelLoaderTest, Things25BytesGiveTwoThings) {
    Level level = SquareRoom();
    wad_builder::AddThing(level, -5, 7, 2001);
    wad_builder::AddThing(level, 9, -11, 2002);
    std::vector<Lump> lumps = wad_builder::LevelLumps("MAP01", level);
    // A thing takes 10 bytes, so 25 bytes hold two whole records and half of a third. The part
    // record is dropped without an error.
    lumps[kThings].data.resize(25);
    const ThingArray things = ExpectLoads(wad_builder::WadBytes(lumps)).things;
    ASSERT_EQ(things.Count(), 2);
    EXPECT_EQ(things[1].x, -5);
    EXPECT_EQ(things[1].y, 7);
    EXPECT_EQ(things[1].type, 2001);
}

struct VertexCountCase {
    std::string name;
    std::vector<std::pair<std::int16_t, std::int16_t>> lines;
    std::int32_t vertexCount;
};

void PrintTo(const VertexCountCase& c, std::ostream* os) { *os << c.name; }

class VertexCountTest : public LevelLoaderTest,
                        public testing::WithParamInterface<VertexCountCase> {};

// 120 vertex records; the linedefs decide how many are loaded.
TEST_P(VertexCountTest, LoadsVerticesUpToTheHighestIndexUsed) {
    const Bytes wad = RoomWadWith([](Level& level) {
        level.vertexes.clear();
        for (std::int16_t i = 0; i < 120; ++i) {
            // Each vertex carries its own index in x and -3 times it in y, so the last one loaded
            // proves its position: index 99 must give (99, -297).
            level.vertexes.push_back({i, static_cast<std::int16_t>(-3 * i)});
        }
        level.linedefs.clear();
        // GetParam is a static member, which is why this lambda can call it without capturing the
        // fixture.
        for (const auto& [start, end] : GetParam().lines) {
            // Every line uses sidedef 0 on its right and none on its left (-1), so the vertex
            // indices are the only references that vary.
            level.linedefs.push_back({start, end, 1, 0, 0, 0, -1});
        }
    });
    const VertexArray vertexes = ExpectLoads(wad).vertexes;
    ASSERT_EQ(vertexes.Count(), GetParam().vertexCount);
    const std::int32_t last = GetParam().vertexCount - 1;
    EXPECT_EQ(vertexes[last].x, last);
    EXPECT_EQ(vertexes[last].y, -3 * last);
}

// The count is the highest index plus one, whichever end of a linedef holds it: 99 gives 100. A
// lone line from 0 to 0 still gives one vertex.
INSTANTIATE_TEST_SUITE_P(
    Linedefs, VertexCountTest,
    testing::Values(VertexCountCase{"HighestAsStartVertex", {{0, 1}, {99, 2}, {3, 4}}, 100},
                    VertexCountCase{"HighestAsEndVertex", {{2, 99}, {0, 1}}, 100},
                    VertexCountCase{"NoneAboveZero", {{0, 0}}, 1},
                    VertexCountCase{"LastRecordOfTheLump", {{119, 0}}, 120}),
    CaseName<VertexCountCase>);

// `count` records in every lump, each field different, so that a record
// read from the wrong place or a field out of order shows.
Level LevelOfRecords(int count) {
    Level level;
    // Runs once more than `count` for the vertices alone: linedef i ends at vertex i + 1, so the
    // last linedef needs one extra. That also makes the last vertex a used one, so all of them are
    // loaded.
    for (int i = 0; i <= count; ++i) {
        const auto field = [i](int which) {
            // Neighbouring records differ by 37 and neighbouring fields by 1013. With the largest
            // count, 101, the values stay between -9000 and 100 * 37 + 19 * 1013 - 9000 = 13947,
            // so the cast to 16 bits loses nothing.
            return static_cast<std::int16_t>(i * 37 + which * 1013 - 9000);
        };
        const std::string suffix = std::to_string(i);
        level.vertexes.push_back({field(0), field(1)});
        if (i == count) break;
        level.things.push_back({field(2), field(3), field(4), field(5), field(6)});
        // The indices into other lumps lead to records; the other fields
        // are arbitrary.
        const auto index = static_cast<std::int16_t>(i);
        // The left sidedefs run backwards, from count - 1 down to 0, so that the two sides differ
        // in nearly all linedefs and a swap of them shows. With a count of 1 both are 0.
        level.linedefs.push_back({index, static_cast<std::int16_t>(i + 1), field(7), field(8),
                                  field(9), index, static_cast<std::int16_t>(count - 1 - i)});
        level.sidedefs.push_back(
            {field(12), field(13), "UP" + suffix, "LO" + suffix, "MID" + suffix, index});
        level.sectors.push_back(
            {field(15), field(16), "FL" + suffix, "CE" + suffix, field(17), field(18), field(19)});
    }
    return level;
}

class RecordCountTest : public LevelLoaderTest, public testing::WithParamInterface<int> {};

// One record and many: each is read from its own place in its lump.
TEST_P(RecordCountTest, LoadsEveryRecordAsWritten) {
    const Level level = LevelOfRecords(GetParam());
    ExpectLoadedAsWritten(
        ExpectLoads(wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level))), level);
}

INSTANTIATE_TEST_SUITE_P(Counts, RecordCountTest, testing::Values(1, 49, 50, 51, 100, 101),
                         [](const auto& caseInfo) {
                             return test_support::NameFromNumbers({caseInfo.param}) + "Records";
                         });

TEST_F(LevelLoaderTest, KeepsTheMiddleTextureBytesAndCleansTheOtherNames) {
    // The explicit length of 8 is needed here and below; without it the string would end at the
    // first NUL and the bytes behind it would never reach the lump.
    const std::string dash("-\0\0\0\0\0\0\0", 8);
    const std::string afterNul("AB\0CDEFG", 8);
    const ::Level loaded = ExpectLoads(RoomWadWith([&](Level& level) {
        level.sidedefs[0] = {0, 0, dash, dash, dash, 0};
        level.sidedefs[1] = {0, 0, afterNul, afterNul, afterNul, 0};
        // Leading blanks are dropped from upper, lower, floor and ceiling names, but trailing ones
        // stay: " UP  " becomes "UP  ". The middle name keeps all eight bytes of its field, so the
        // six characters of " MID  " come back with two NULs behind them.
        level.sidedefs[2] = {0, 0, " UP  ", " LO  ", " MID  ", 0};
        level.sectors[0].floorTexture = afterNul;
        level.sectors[0].ceilingTexture = " CEIL  ";
    }));
    const SidedefArray& sidedefs = loaded.sidedefs;
    const SectorArray& sectors = loaded.sectors;
    EXPECT_EQ(sidedefs[0].upperTexture, "-");
    EXPECT_EQ(sidedefs[0].lowerTexture, "-");
    EXPECT_EQ(sidedefs[0].middleTexture, dash);
    EXPECT_EQ(sidedefs[1].upperTexture, "AB");
    EXPECT_EQ(sidedefs[1].lowerTexture, "AB");
    EXPECT_EQ(sidedefs[1].middleTexture, afterNul);
    EXPECT_EQ(sidedefs[2].upperTexture, "UP  ");
    EXPECT_EQ(sidedefs[2].middleTexture, std::string(" MID  \0\0", 8));
    EXPECT_EQ(sectors[0].floorTexture, "AB");
    EXPECT_EQ(sectors[0].ceilingTexture, "CEIL  ");
}

TEST_F(LevelLoaderTest, LoadsFreedoom2Map01) {
    // The file is not part of the test data, so the test is skipped rather than failed where it is
    // missing.
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    // Calls the loading function directly, since the fixture's Load would first write bytes to the
    // temporary file.
    const LoadOutcome outcome = LoadCapturingOutput(test_support::Freedoom2Path());
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.output;
    const ::Level& level = outcome.level;
    EXPECT_EQ(level.name, "MAP01");
    EXPECT_EQ(level.number, 1);
    EXPECT_EQ(level.things.Count(), 162);
    EXPECT_EQ(level.linedefs.Count(), 1069);
    EXPECT_EQ(level.sidedefs.Count(), 1666);
    EXPECT_EQ(level.sectors.Count(), 198);
    // Its VERTEXES lump holds 1008 records; those after 844 belong to the
    // old node build and no linedef uses them.
    EXPECT_EQ(level.vertexes.Count(), 845);
}

struct BadInputCase {
    std::string name;
    Bytes wad;
    int exitStatus;
    std::string output;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

// From here on a bare InputError in this namespace means this function and hides the exception
// class of that name, so the handlers that catch the class stand above it.
std::string InputError(const std::string& reason) { return "error: LEVEL.WAD: " + reason + "\n"; }

class BadInputTest : public LevelLoaderTest, public testing::WithParamInterface<BadInputCase> {};

// Compares the whole output, so a message with anything printed before or after it fails as well.
TEST_P(BadInputTest, StopsWithItsMessage) {
    const LoadOutcome outcome = Load(GetParam().wad);
    EXPECT_EQ(outcome.exitStatus, GetParam().exitStatus);
    EXPECT_EQ(outcome.output, GetParam().output);
}

const std::string kBeyondEnd = "the directory lies beyond the end of the file";

// The counts -1 and 32768 lie just outside the accepted range. 4097 lies within it and still
// cannot be loaded: it ends as an unhandled failure with status 255, not as an input error. The
// offset 12 is just past the header, so only the count is at fault in these cases.
INSTANTIATE_TEST_SUITE_P(
    Header, BadInputTest,
    testing::Values(
        BadInputCase{"EmptyFile", {}, 1, InputError("not a WAD file: 0 bytes")},
        BadInputCase{"ElevenBytes", RoomWadPrefix(11), 1, InputError("not a WAD file: 11 bytes")},
        BadInputCase{"NegativeLumpCount", RoomWadWithHeader(-1, 12), 1,
                     InputError("the header gives -1 lumps; a WAD holds 0 to 32767")},
        BadInputCase{"LumpCountAbove32767", RoomWadWithHeader(32768, 12), 1,
                     InputError("the header gives 32768 lumps; a WAD holds 0 to 32767")},
        BadInputCase{"LumpCountAbove4096", RoomWadWithHeader(4097, 12), 255, kSubscriptOutOfRange}),
    CaseName<BadInputCase>);

// The directory is the last thing in the room's WAD, so losing a single byte cuts its final entry
// short. An offset equal to the file size is refused too, as no entry fits there.
INSTANTIATE_TEST_SUITE_P(
    Directory, BadInputTest,
    testing::Values(
        BadInputCase{"OffsetAtEndOfFile",
                     RoomWadWithHeader(11, static_cast<std::int32_t>(RoomWadSize())), 1,
                     InputError(kBeyondEnd)},
        BadInputCase{"NegativeOffset", RoomWadWithHeader(11, -16), 1, InputError(kBeyondEnd)},
        BadInputCase{"LastEntryCutShort", RoomWadPrefix(RoomWadSize() - 1), 1,
                     InputError(kBeyondEnd)},
        BadInputCase{"LevelEndsBeforeSectors",
                     RoomWadWithLumps([](std::vector<Lump>& lumps) { lumps.resize(kSectors); }), 1,
                     InputError("MAP01 has no SECTORS lump")}),
    CaseName<BadInputCase>);

// A lump the level lacks: its lumps end at the first entry that is no
// level lump or repeats one, so what follows is not looked at.
INSTANTIATE_TEST_SUITE_P(
    MissingLumps, BadInputTest,
    testing::Values(BadInputCase{"NoThings", RoomWadWithLumps([](std::vector<Lump>& lumps) {
                                     lumps[kThings].name = "THING";
                                 }),
                                 1, InputError("MAP01 has no THINGS lump")},
                    BadInputCase{"SectorsAfterAnotherLump",
                                 RoomWadWithLumps([](std::vector<Lump>& lumps) {
                                     // Keeps the marker and the lumps through VERTEXES. DEHACKED
                                     // becomes entry 5 and SECTORS entry 6, so SECTORS is neither
                                     // in the level's run nor at its standard place, 8.
                                     lumps.resize(kVertexes + 1);
                                     lumps.push_back({"DEHACKED", {1}});
                                     lumps.push_back({"SECTORS", Bytes(26)});
                                 }),
                                 1, InputError("MAP01 has no SECTORS lump")},
                    BadInputCase{"SidedefsAfterARepeatedLinedefs",
                                 RoomWadWithLumps([](std::vector<Lump>& lumps) {
                                     // The order becomes THINGS, LINEDEFS, LINEDEFS, SIDEDEFS. The
                                     // run ends at the second LINEDEFS, which also occupies place
                                     // 3, so SIDEDEFS is found neither way.
                                     lumps.insert(lumps.begin() + kSidedefs, lumps[kLinedefs]);
                                 }),
                                 1, InputError("MAP01 has no SIDEDEFS lump")},
                    BadInputCase{"SectorsOfTheNextLevel",
                                 RoomWadWithLumps([](std::vector<Lump>& lumps) {
                                     lumps.resize(kVertexes + 1);
                                     // MAP02's marker becomes entry 5, which puts its SIDEDEFS at
                                     // place 8 and its SECTORS at 13. A level must not borrow
                                     // lumps from the one after it.
                                     const std::vector<Lump> next = RoomLumps("MAP02");
                                     lumps.insert(lumps.end(), next.begin(), next.end());
                                 }),
                                 1, InputError("MAP01 has no SECTORS lump")}),
    CaseName<BadInputCase>);

// Position and size must each be checked, not only their sum. 12 + -14 and -4 + 16 both give an
// end inside or before the file, and 0x7FFFFFF0 + 120 exceeds the 32-bit range. ThingsPastEnd ends
// one byte too far. The last four cases lie within the file but are one byte short of a record, or
// empty, and end with status 255 instead.
INSTANTIATE_TEST_SUITE_P(
    Lumps, BadInputTest,
    testing::Values(
        BadInputCase{"ThingsPastEnd",
                     RoomWadWithEntry(kThings, static_cast<std::int32_t>(RoomWadSize()) - 9, 10), 1,
                     InputError("lump 1 lies beyond the end of the file")},
        BadInputCase{"LinedefsNegativeSize", RoomWadWithEntry(kLinedefs, 12, -14), 1,
                     InputError("lump 2 lies beyond the end of the file")},
        BadInputCase{"SidedefsPositionOverflows", RoomWadWithEntry(kSidedefs, 0x7FFFFFF0, 120), 1,
                     InputError("lump 3 lies beyond the end of the file")},
        BadInputCase{"VertexesNegativePosition", RoomWadWithEntry(kVertexes, -4, 16), 1,
                     InputError("lump 4 lies beyond the end of the file")},
        BadInputCase{"SectorsPastEnd", RoomWadWithEntry(kSectors, 12, 1 << 20), 1,
                     InputError("lump 8 lies beyond the end of the file")},
        BadInputCase{"ThingsTooShort", RoomWadWithLumpSize(kThings, 9), 255, kSubscriptOutOfRange},
        BadInputCase{"LinedefsTooShort", RoomWadWithLumpSize(kLinedefs, 13), 255,
                     kSubscriptOutOfRange},
        BadInputCase{"SidedefsTooShort", RoomWadWithLumpSize(kSidedefs, 29), 255,
                     kSubscriptOutOfRange},
        BadInputCase{"SectorsEmpty", RoomWadWithLumpSize(kSectors, 0), 255, kSubscriptOutOfRange}),
    CaseName<BadInputCase>);

const std::string kDoomFormatOnly = "; Korvane builds DOOM-format levels only";

// A level in another format is refused by name before any missing lump is reported: the UDMF case
// has no THINGS at all. BEHAVIOR is recognized both at entry 11, right after the ten lumps, and
// when it is inserted before SECTORS.
INSTANTIATE_TEST_SUITE_P(
    Formats, BadInputTest,
    testing::Values(
        BadInputCase{"UdmfTextmapAfterTheMarker",
                     wad_builder::WadBytes({{"MAP02", {}}, {"TEXTMAP", {'n'}}, {"ENDMAP", {}}}), 1,
                     InputError("MAP02 is a level in UDMF format (TEXTMAP follows its marker)" +
                                kDoomFormatOnly)},
        BadInputCase{"HexenBehaviorAfterTheTenLumps",
                     RoomWadWithLumps([](std::vector<Lump>& lumps) {
                         lumps.push_back({"BEHAVIOR", {'A', 'C', 'S', 0}});
                     }),
                     1,
                     InputError("MAP01 is a level in Hexen format (it has a BEHAVIOR lump)" +
                                kDoomFormatOnly)},
        BadInputCase{"HexenBehaviorAmongTheLumps", RoomWadWithLumps([](std::vector<Lump>& lumps) {
                         lumps.insert(lumps.begin() + kSectors, {"BEHAVIOR", {'A', 'C', 'S', 0}});
                     }),
                     1,
                     InputError("MAP01 is a level in Hexen format (it has a BEHAVIOR lump)" +
                                kDoomFormatOnly)}),
    CaseName<BadInputCase>);

// The room's walls run 0-1, 1-2, 2-3 and 3-0. Cutting VERTEXES to 15 bytes leaves three whole
// records of 4 bytes, and linedef 2 is the first to use vertex 3, so it is the one named. A
// negative index gets a shorter message, without the number of records.
INSTANTIATE_TEST_SUITE_P(
    Vertices, BadInputTest,
    testing::Values(BadInputCase{"NegativeIndex", RoomWadWith([](Level& level) {
                                     level.linedefs[3].startVertex = -2;
                                 }),
                                 1, InputError("linedef 3 uses vertex -2")},
                    BadInputCase{"IndexEqualToLumpRecords",
                                 RoomWadWith([](Level& level) { level.linedefs[2].endVertex = 4; }),
                                 1, InputError("linedef 2 uses vertex 4; VERTEXES holds 4")},
                    BadInputCase{"IndexInAPartRecord", RoomWadWithLumpSize(kVertexes, 15), 1,
                                 InputError("linedef 2 uses vertex 3; VERTEXES holds 3")},
                    BadInputCase{"LargestIndex", RoomWadWith([](Level& level) {
                                     level.linedefs[0].startVertex = 32767;
                                 }),
                                 1, InputError("linedef 0 uses vertex 32767; VERTEXES holds 4")}),
    CaseName<BadInputCase>);

}  // namespace
