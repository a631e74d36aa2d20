// The addresses users see in failure reports, each written out as users
// have seen it, and the failures that report each one: moving the code that
// meets a failure must not change its address.
#include "core/failure_places.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/run.h"
#include "bsp/node_builder.h"
#include "bsp/seg_splitting.h"
#include "bsp/subsector.h"
#include "bsp/tree_build.h"
#include "core/binary_file.h"
#include "core/build_report.h"
#include "core/records.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"
#include "wad_input/level_loader.h"
#include "wad_input/wad_directory.h"
#include "wad_output/blockmap.h"

namespace {

using namespace failure_places;
using test_support::TempDir;

// The report line of the unhandled failure `action` ends with, empty when
// it ends otherwise.
std::string ReportOf(const std::function<void()>& action) {
    // Only an UnhandledFailure becomes a report; another exception passes on to the test
    // framework. An action that returns normally gives an empty string, in which no address can be
    // found, so the test that expected a failure fails.
    try {
        action();
    } catch (const UnhandledFailure& failure) {
        return FailureReportLine(failure);
    }
    return "";
}

// The report of a run that ends by what `run` throws.
std::string RunReportOf(const std::function<void()>& run) {
    // The line is read back from standard output, so the capture has to begin before the run.
    testing::internal::CaptureStdout();
    RunReportingFailures(run);
    return testing::internal::GetCapturedStdout();
}

std::vector<std::uint8_t> WadOf(const wad_builder::Level& level) {
    return wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level));
}

// Loads `input`, a level held to the classic limits, and builds its tree.
void LoadAndBuild(const std::vector<std::uint8_t>& input) {
    // The directory lives to the end of the function, through loading and building. A failure from
    // either step passes through to the caller.
    const TempDir dir;
    test_support::WriteFileBytes(dir.File("in.wad"), input);
    const LoadedLevel loaded = LoadFoundLevel(dir.File("in.wad"));
    Tree tree;
    CollectedReport report;
    BuildTree(loaded.level, tree, kClassicRules, report);
}

// The sample level changed by `change`, loaded and built.
std::function<void()> SampleLevelWith(const std::function<void(wad_builder::Level&)>& change) {
    // `change` is copied into the closure because the closure runs long after this call has
    // returned; a reference would dangle by then.
    return [change] {
        wad_builder::Level level = wad_builder::SampleLevel();
        change(level);
        LoadAndBuild(WadOf(level));
    };
}

template <typename Record>
void FillTo(std::vector<Record>& records, std::size_t count) {
    // The list must already hold a record to copy, and a count below its present size would cut it
    // instead.
    records.resize(count, records.front());
}

// The sample level with its lump `name` cut to `bytes`.
std::function<void()> SampleLevelWithShort(const char* name, std::size_t bytes) {
    // Just the pointer `name` is captured, so it must outlive the closure, as the string literals
    // in the table do.
    return [name, bytes] {
        std::vector<wad_builder::Lump> lumps =
            wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
        for (wad_builder::Lump& lump : lumps) {
            if (lump.name == name) lump.data.resize(bytes);
        }
        LoadAndBuild(wad_builder::WadBytes(lumps));
    };
}

// Two-sided lines, all copies of the sample level's first: twice as many
// segs.
std::function<void()> TwoSidedLines(std::size_t count) {
    return SampleLevelWith([count](wad_builder::Level& level) {
        FillTo(level.linedefs, count);
        for (LinedefRecord& line : level.linedefs) {
            // Both sides share sidedef 0, so the number of lines can grow without the sidedefs
            // growing with it.
            line.rightSidedef = 0;
            line.leftSidedef = 0;
        }
    });
}

// One-sided walls stacked one above the other, each a subsector of its own.
std::function<void()> StackedWalls(int count) {
    return [count] {
        wad_builder::Level level;
        const std::int16_t sectors[] = {wad_builder::AddSector(level),
                                        wad_builder::AddSector(level)};
        for (int i = 0; i < count; ++i) {
            const auto y = static_cast<std::int16_t>(8 * i);
            wad_builder::AddWall(level, 64, y, 0, y, sectors[i % 2]);
            // Each wall is pointed back at one of the first two sidedefs, by its parity, so that
            // the others can be dropped below. With one sidedef each, 2,341 walls would exceed the
            // 2,185 sidedefs that already fail to load, and no node would be reached.
            level.linedefs.back().rightSidedef = static_cast<std::int16_t>(i % 2);
        }
        level.sidedefs.resize(2);
        wad_builder::AddThing(level, 32, 4, 1);
        LoadAndBuild(WadOf(level));
    };
}

void ReadDirectoryOfEntries(std::size_t count) {
    std::vector<wad_builder::Lump> lumps = {{"EMPTY", {}}};
    lumps.resize(count, lumps.front());
    const std::vector<std::uint8_t> bytes = wad_builder::WadBytes(lumps);
    ReadDirectory(WadReader(bytes), DirectoryExtent::kUpToTexture1);
}

void AppendToFullSideList() {
    SideList list;
    list.Create(SideList::kLimit);
    AppendToSideList(list, SegRecord{});
}

void MakeSubsectorInFullTree() {
    Tree tree;
    // The subsector array is full from the start while the tree's seg array is untouched, so the
    // one seg in the list has room and the failure is the subsector's, not that of SubsectorSeg.
    tree.subsectors.Create(SubsectorArray::kLimit);
    SegList list;
    list.Create(1);
    MakeSubsector(tree, list);
}

// A line across the map's whole width: a grid of 235 by 235 blocks.
void BuildBlockmapOfWideLevel() {
    VertexArray vertexes;
    vertexes.Create(2);
    // Vertex 0 stays at the origin. Blocks are 128 units wide and 30000 / 128 is 234.4, so columns
    // and rows run from 0 to 234.
    vertexes[1] = {30000, 30000};
    LinedefArray linedefs;
    linedefs.Create(1);
    linedefs[0] = {0, 1, 0, 0, 0, 0, -1};
    BuildBlockmap(vertexes, linedefs, kClassicRules.blockmap);
}

void OpenInputNamed(const std::string& path) {
    InputFile file;
    OpenInput(file, path);
}

void ReadDirectoryAsFile() {
    // Opening a directory for reading succeeds on Linux; it is the read that is refused, with
    // EISDIR. The failure therefore belongs to Reading, not to Opening.
    const TempDir dir;
    InputFile file;
    OpenInput(file, dir.path);
    ReadBytes(file, 0, 4);
}

void ReadFileShrunkSinceOpened() {
    const TempDir dir;
    test_support::WriteFileBytes(dir.File("in.wad"), std::vector<std::uint8_t>(100));
    InputFile file;
    OpenInput(file, dir.File("in.wad"));
    // The 50 bytes asked for lie within the 100 the file had when opened but past the 10 it has
    // now, so the read comes up short without a system error.
    ASSERT_EQ(truncate(dir.File("in.wad").c_str(), 10), 0);
    ReadBytes(file, 0, 50);
}

void CreateOutputIn(const std::string& directory) {
    OutputFile file;
    CreateOutput(file, directory + "/out.wad");
}

// A write past a file-size limit fails with EFBIG once SIGXFSZ is ignored,
// as the program ignores it.
void WritePastFileSizeLimit() {
    const TempDir dir;
    OutputFile file;
    CreateOutput(file, dir.File("out.wad"));
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // The hard limit is kept as it was, since a process without privileges could not raise it
    // again afterwards.
    const rlimit small{4096, saved.rlim_max};
    // The signal is ignored before the limit drops, because by default SIGXFSZ ends the process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    // Two output blocks are enough to make WriteBytes reach the file itself, rather than leave the
    // data waiting for a later flush.
    const std::vector<std::uint8_t> bytes(2 * kOutputBlock);
    // The limit and the signal's handling belong to the whole process, so both are put back
    // whether the write throws or not; otherwise later tests would write under the 4,096-byte
    // limit.
    const auto restore = [&] {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    };
    try {
        WriteBytes(file, bytes.data(), bytes.size());
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// An output whose final name is a directory: the rename refuses it.
void ReplaceDirectory() {
    const TempDir dir;
    OutputFile file;
    // The name must be accepted here for the commit to be reached; a refusal at this point would
    // carry the address of CreatingTemporary.
    CreateOutput(file, dir.path);
    CommitOutput(file);
}

// One row of the table: `place` is what the program uses now, `expected` is the same address
// written out by hand, so a change to the program's constant shows up as a difference between
// them.
struct PinnedPlace {
    // Names the test case, so it must be unique and made of letters and digits. A name that begins
    // with another row's name also exempts that pair from the uniqueness check below.
    const char* what;
    FailurePlace place;     // the table's entry
    FailurePlace expected;  // the address users have seen
    // A failure reported there, by the report it ends with; none where the
    // system cannot be made to refuse that step.
    std::function<std::string()> report;
};

std::function<std::string()> Failing(const std::function<void()>& action) {
    return [action] { return ReportOf(action); };
}

// For exceptions that are not an UnhandledFailure when thrown: RunReportingFailures turns them
// into a report, where ReportOf would let them through.
std::function<std::string()> RunEndedBy(const std::function<void()>& run) {
    return [run] { return RunReportOf(run); };
}

// Building the table provokes no failure; each row holds a closure that the test calls later. The
// record counts sit just past 65,536 bytes: 6,554 things of 10 bytes are 65,540, and 4,682
// linedefs of 14 are 65,548.
const PinnedPlace kPinnedPlaces[] = {
    {"DirectoryRead", kDirectoryRead, {0x0336, 0x004F}, Failing([] {
         // At 16 bytes an entry, 4,096 entries fill 65,536 bytes exactly and this is one more.
         ReadDirectoryOfEntries(4097);
     })},
    {"ThingsLoaded",
     kThingsLoaded,
     {0x0C8A, 0x00A8},
     Failing(SampleLevelWith([](wad_builder::Level& level) { FillTo(level.things, 6554); }))},
    {"ThingsLoadedFromShortLump",
     kThingsLoaded,
     {0x0C8A, 0x00A8},
     Failing(SampleLevelWithShort("THINGS", 4))},
    {"LinedefsLoaded",
     kLinedefsLoaded,
     {0x0C8A, 0x00AB},
     Failing(SampleLevelWith([](wad_builder::Level& level) { FillTo(level.linedefs, 4682); }))},
    {"LinedefsLoadedFromShortLump",
     kLinedefsLoaded,
     {0x0C8A, 0x00AB},
     Failing(SampleLevelWithShort("LINEDEFS", 4))},
    {"VertexesLoaded",
     kVertexesLoaded,
     {0x0C8A, 0x00AE},
     Failing(SampleLevelWith([](wad_builder::Level& level) {
         FillTo(level.vertexes, 16385);
         // The line ends at the last of the 16,385 vertexes, so the highest one is in use.
         level.linedefs.front().endVertex = 16384;
     }))},
    {"SectorsLoaded",
     kSectorsLoaded,
     {0x0C8A, 0x00B1},
     Failing(SampleLevelWith([](wad_builder::Level& level) { FillTo(level.sectors, 2521); }))},
    {"SectorsLoadedFromShortLump",
     kSectorsLoaded,
     {0x0C8A, 0x00B1},
     Failing(SampleLevelWithShort("SECTORS", 4))},
    {"SidedefsLoaded",
     kSidedefsLoaded,
     {0x0C8A, 0x00B4},
     Failing(SampleLevelWith([](wad_builder::Level& level) { FillTo(level.sidedefs, 2185); }))},
    {"SidedefsLoadedFromShortLump",
     kSidedefsLoaded,
     {0x0C8A, 0x00B4},
     Failing(SampleLevelWithShort("SIDEDEFS", 4))},
    {"SegsListed", kSegsListed, {0x7E44, 0x0018}, Failing(TwoSidedLines(2731))},
    {"SideListed", kSideListed, {0x1666, 0x001D}, Failing(AppendToFullSideList)},
    {"VertexOfCut",
     kVertexOfCut,
     {0x1666, 0x0021},
     Failing(SampleLevelWith([](wad_builder::Level& level) {
         // One vertex fewer than in VertexesLoaded, so the level loads; the failure comes when a
         // cut needs a new vertex.
         FillTo(level.vertexes, 16384);
         level.linedefs.front().endVertex = 16383;
     }))},
    {"SubsectorSeg", kSubsectorSeg, {0x57EE, 0x0039}, Failing(TwoSidedLines(2730))},
    {"SubsectorMade", kSubsectorMade, {0x57EE, 0x003A}, Failing(MakeSubsectorInFullTree)},
    {"NodeMade", kNodeMade, {0xF6A0, 0x00F8}, Failing(StackedWalls(2341))},
    {"BlockmapGrid", kBlockmapGrid, {0x6A70, 0x004B}, Failing(BuildBlockmapOfWideLevel)},
    {"Opening", kOpening, {0xC4FC, 0x0068}, Failing([] {
         // Longer than the 4,096 bytes Linux allows a path, so the open is refused whatever files
         // exist.
         OpenInputNamed(std::string(5000, 'a'));
     })},
    {"OpenedFileSize", kOpenedFileSize, {0xC4FC, 0x006A}, nullptr},
    {"Reading", kReading, {0xC4FC, 0x007A}, Failing(ReadDirectoryAsFile)},
    {"ReadingShrunkFile", kReadingShrunkFile, {0xC4FC, 0x007D}, Failing(ReadFileShrunkSinceOpened)},
    {"CreatingTemporary", kCreatingTemporary, {0xC4FC, 0x0099}, Failing([] {
         // A missing directory refuses the file even to root, which a directory without write
         // permission would not.
         CreateOutputIn("/nonexistent/korvane");
     })},
    {"Writing", kWriting, {0xC4FC, 0x004C}, Failing(WritePastFileSizeLimit)},
    {"CuttingOutput", kCuttingOutput, {0xC4FC, 0x00CC}, nullptr},
    {"FlushingReplacement", kFlushingReplacement, {0xC4FC, 0x00D6}, nullptr},
    {"SettingPermissions", kSettingPermissions, {0xC4FC, 0x00D8}, nullptr},
    {"ClosingOutput", kClosingOutput, {0xC4FC, 0x00DA}, nullptr},
    {"Replacing", kReplacing, {0xC4FC, 0x00DC}, Failing(ReplaceDirectory)},
    {"OutOfMemory", kOutOfMemory, {0x0BAD, 0x0A11}, RunEndedBy([] { throw std::bad_alloc(); })},
    {"SystemRefused", kSystemRefused, {0x0BAD, 0x0E11}, RunEndedBy([] {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
     })},
    {"InternalError", kInternalError, {0x0BAD, 0x0E12}, RunEndedBy([] {
         throw std::logic_error("fault");
     })},
};

std::string Address(FailurePlace place) {
    // Room for four digits, a colon, four digits and the terminating null: {0x0336, 0x004F} gives
    // "0336:004F". Four digits are a minimum width, so a part above FFFF would not fit.
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(place.segment),
                  static_cast<unsigned>(place.offset));
    return text;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PinnedPlace; without it a failing case would print the struct's raw bytes.
void PrintTo(const PinnedPlace& pinned, std::ostream* stream) { *stream << pinned.what; }

class PinnedFailurePlace : public testing::TestWithParam<PinnedPlace> {};

TEST_P(PinnedFailurePlace, KeepsTheAddressUsersHaveSeen) {
    // This needs no failure to happen, so it also covers the rows whose report is null.
    EXPECT_EQ(Address(GetParam().place), Address(GetParam().expected));
}

TEST_P(PinnedFailurePlace, IsWhereItsFailureIsReported) {
    const PinnedPlace& pinned = GetParam();
    if (!pinned.report) GTEST_SKIP() << "the system does not refuse this step on its own";
    const std::string report = pinned.report();
    // The report is searched for the address written out by hand, not for the program's own
    // constant, so the two cannot change together unnoticed.
    EXPECT_NE(report.find(" at address " + Address(pinned.expected)), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(FailurePlaces, PinnedFailurePlace, testing::ValuesIn(kPinnedPlaces),
                         [](const testing::TestParamInfo<PinnedPlace>& caseInfo) {
                             return std::string(caseInfo.param.what);
                         });

// No two failures users can tell apart share an address, except the
// loader's short lump and its lump over the limit.
TEST(FailurePlaces, AreOnePerPlace) {
    for (const PinnedPlace& a : kPinnedPlaces) {
        for (const PinnedPlace& b : kPinnedPlaces) {
            // Rows for one address are recognised by name: "ThingsLoadedFromShortLump" begins with
            // "ThingsLoaded". Both directions are tested because each pair comes up in both
            // orders.
            if (&a == &b || std::string(a.what).starts_with(b.what) ||
                std::string(b.what).starts_with(a.what))
                continue;
            EXPECT_NE(Address(a.place), Address(b.place)) << a.what << " and " << b.what;
        }
    }
}

}  // namespace
