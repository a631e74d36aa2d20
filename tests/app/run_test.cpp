// How a run that ends by an exception is reported: a fault of the program
// as an internal error with its text, memory and refused resources as
// "Out of memory", and the program's own stops by their status; and levels
// built one after another in one process, as separate runs build them.
#include "app/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/build_report.h"
#include "core/failure.h"
#include "tests/support/golden_levels.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

struct Ending {
    int exitStatus;
    std::string output;
};

Ending EndingOf(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    const int status = RunReportingFailures(run);
    return {status, testing::internal::GetCapturedStdout()};
}

constexpr const char* kPlace = " in line 0 of module KORVANE at address ";

TEST(RunEnding, AStandardExceptionIsAnInternalErrorWithItsText) {
    const Ending ending = EndingOf([] { throw std::logic_error("vector::_M_range_check"); });
    EXPECT_EQ(ending.exitStatus, kExitUnhandledFailure);
    EXPECT_EQ(ending.output,
              std::string("\nInternal error") + kPlace + "0BAD:0E12 (vector::_M_range_check)\n");
}

TEST(RunEnding, MemoryAndRefusedResourcesAreOutOfMemory) {
    const Ending memory = EndingOf([] { throw std::bad_alloc(); });
    EXPECT_EQ(memory.exitStatus, kExitUnhandledFailure);
    EXPECT_EQ(memory.output, std::string("\nOut of memory") + kPlace + "0BAD:0A11\n");
    const Ending refused = EndingOf([] {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_EQ(refused.exitStatus, kExitUnhandledFailure);
    EXPECT_EQ(refused.output, std::string("\nOut of memory") + kPlace + "0BAD:0E11\n");
}

TEST(RunEnding, TheProgramsOwnStopsKeepTheirStatus) {
    EXPECT_EQ(EndingOf([] {}).exitStatus, kExitSuccess);
    EXPECT_EQ(EndingOf([] { throw RunStop{kExitError}; }).exitStatus, kExitError);
    const Ending failure = EndingOf([] { Fail("Disk full"); });
    EXPECT_EQ(failure.exitStatus, kExitUnhandledFailure);
    EXPECT_EQ(failure.output.rfind("\nDisk full" + std::string(kPlace), 0), 0u) << failure.output;
}

// Nothing of one level is left for the next: each is built to the bytes a
// run of the program of its own gives, whatever was built before it.
TEST(BuildLevel, BuildsLevelsOneAfterAnotherAsSeparateRunsDo) {
    const test_support::TempDir dir;
    const std::vector<wad_builder::Level> levels = {
        wad_builder::RoomGrid(12), wad_builder::LShapedRoom(), wad_builder::SampleLevel(),
        wad_builder::TwoSquares()};
    for (const wad_builder::Level& level : levels) {
        const std::vector<std::uint8_t> input =
            wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level));
        test_support::WriteFileBytes(dir.File("in.wad"), input);
        CollectedReport report;
        BuildLevel(dir.File("in.wad"), dir.File("out.wad"), std::nullopt, kClassicRules, report);
        EXPECT_EQ(test_support::ReadFileBytes(dir.File("out.wad")),
                  test_support::BuiltOutput(input));
    }
}

// The output level is named after -L's number when given, else after the
// marker's.
TEST(BuildLevel, NamesTheOutputLevelAsTheRunSays) {
    const test_support::TempDir dir;
    test_support::WriteLevelWad(dir.File("in.wad"), wad_builder::TwoSquares(), "MAP05");
    for (const auto& [number, name] :
         {std::pair<std::optional<std::int16_t>, std::string>{std::nullopt, "MAP05"},
          {std::int16_t{7}, "MAP07"}}) {
        CollectedReport report;
        BuildLevel(dir.File("in.wad"), dir.File("out.wad"), number, kClassicRules, report);
        EXPECT_EQ(
            test_support::ReadLumps(test_support::ReadFileBytes(dir.File("out.wad"))).front().name,
            name);
    }
}

}  // namespace
