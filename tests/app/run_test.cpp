// How a run that ends by an exception is reported: a fault of the program
// as an internal error with its text, memory and refused resources as
// "Out of memory", and the program's own stops by their status.
#include "app/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/failure.h"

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

}  // namespace
