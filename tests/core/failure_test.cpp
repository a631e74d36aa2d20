// The place an unhandled failure reports when no fixed address names it:
// the same in every build of a commit, wherever the source tree lies, and
// one for each place.
#include "core/failure.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FailurePlace, IsNamedByThePathInsideTheSourceTree) {
    EXPECT_EQ(SourceRelativePath(__FILE__), "tests/core/failure_test.cpp");
    EXPECT_EQ(SourceRelativePath("/somewhere/else/level_loader.cpp"),
              "/somewhere/else/level_loader.cpp");
    EXPECT_EQ(SourceRelativePath("wad_input/level_loader.cpp"), "wad_input/level_loader.cpp");
}

TEST(FailurePlace, DoesNotDependOnWhereTheTreeLies) {
    const FailurePlace here = PlaceOf(__FILE__, 20);
    const FailurePlace relative = PlaceOf("tests/core/failure_test.cpp", 20);
    EXPECT_EQ(here.segment, relative.segment);
    EXPECT_EQ(here.offset, 20);
}

// The segment is a fixed hash of the relative path, so an address in a
// report can be traced to its file: level_loader.cpp gives 0C8A.
TEST(FailurePlace, HashesTheRelativePath) {
    const FailurePlace loader = PlaceOf("wad_input/level_loader.cpp", 0x92);
    EXPECT_EQ(loader.segment, 0x0C8A);
    EXPECT_EQ(loader.offset, 0x92);
    EXPECT_NE(PlaceOf("wad_input/wad_directory.cpp", 0x92).segment, loader.segment);
}

TEST(FailureReport, CarriesTheExplanationAfterTheAddress) {
    EXPECT_EQ(FailureReportLine(UnhandledFailure("Disk full", {0x1234, 0x00AB})),
              "Disk full in line 0 of module KORVANE at address 1234:00AB");
    EXPECT_EQ(FailureReportLine(UnhandledFailure(kSubscriptOutOfRange, {0x0C8A, 0x0092},
                                                 "SIDEDEFS: 2209 records, at most 2184")),
              "Subscript out of range in line 0 of module KORVANE at address 0C8A:0092 "
              "(SIDEDEFS: 2209 records, at most 2184)");
}

// Given no place, a failure is reported at its caller's.
TEST(FailureReport, WithoutAPlaceComesFromTheCaller) {
    try {
        FailExplained("Device I/O error", "reading in.wad");
        FAIL() << "no failure thrown";
    } catch (const UnhandledFailure& failure) {
        EXPECT_EQ(failure.place, PlaceOf(__FILE__, __LINE__ - 3));
        EXPECT_EQ(failure.explanation, "reading in.wad");
        EXPECT_FALSE(failure.overLimit.has_value());
    }
}

TEST(FailureReport, OfAnArrayOverItsLimitCarriesItsFigures) {
    const ArrayOverLimit over{"THINGS", "things", 6554, 6553};
    try {
        FailOverLimit(over, "THINGS: 6554 records, at most 6553", {0x0C8A, 0x00A8});
        FAIL() << "no failure thrown";
    } catch (const UnhandledFailure& failure) {
        EXPECT_EQ(FailureReportLine(failure),
                  "Subscript out of range in line 0 of module KORVANE at address 0C8A:00A8 "
                  "(THINGS: 6554 records, at most 6553)");
        EXPECT_EQ(failure.overLimit, over);
    }
}

TEST(FailureReport, OfALumpTooShortCarriesItsFigures) {
    const LumpTooShort shortLump{"THINGS", 4, 10};
    try {
        FailLumpTooShort(shortLump, {0x0C8A, 0x00A8});
        FAIL() << "no failure thrown";
    } catch (const UnhandledFailure& failure) {
        EXPECT_EQ(FailureReportLine(failure),
                  "Subscript out of range in line 0 of module KORVANE at address 0C8A:00A8 "
                  "(THINGS: 4 bytes, less than one record of 10)");
        EXPECT_EQ(failure.tooShort, shortLump);
        EXPECT_FALSE(failure.overLimit.has_value());
    }
}

}  // namespace
