#include "core/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/failure.h"
#include "tests/support/test_support.h"

namespace {

// The unhandled-failure message `action` ends with, empty when it returns.
std::string FailureOf(const std::function<void()>& action) {
    return test_support::FailureOf(action).message;
}

// The explanation of the unhandled failure `action` ends with.
std::string ExplanationOf(const std::function<void()>& action) {
    return test_support::FailureOf(action).explanation;
}

// The figures of the array over its limit that `action` fails with.
std::optional<ArrayOverLimit> OverLimitOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const UnhandledFailure& failure) {
        return failure.overLimit;
    }
    return std::nullopt;
}

TEST(Pi, IsFourTimesArctangentOfOneInSinglePrecision) {
    // The arctangent is taken in double and narrowed once at the end, so exact equality with the
    // float constant is expected.
    EXPECT_EQ(kPi, static_cast<float>(4.0 * std::atan(1.0)));
}

// A texture name holds its text exactly, NULs and blanks included, up to
// the 8 bytes of a name field.
TEST(TextureName, HoldsUpToEightBytesAsGiven) {
    using namespace std::string_literals;
    EXPECT_EQ(TextureName("-"), "-");
    // The s suffix keeps the embedded NULs; a plain literal passed as a C string would end after
    // "AB".
    EXPECT_EQ(TextureName("AB\0CD  \0"s).View(), "AB\0CD  \0"s);
    EXPECT_EQ(TextureName(" UP ").View(), " UP ");
    EXPECT_EQ(TextureName("STARTAN3XY").View(), "STARTAN3");
    EXPECT_EQ(TextureName().View(), "");
    // The lengths differ, 2 against 3, so a trailing NUL makes another name.
    EXPECT_FALSE(TextureName("AB") == "AB\0"s);
}

// One array, with its limit and its size operations, so that every array
// type goes through the same checks. An array built with a spare record
// holds one record less than its bytes allow, and its report counts the
// spare.
struct LimitCase {
    const char* name;
    // The array's name as failure explanations give it. Several arrays share "SEGS", so the
    // separate name field keeps the test names distinct.
    const char* reportName;
    // The most records a caller can have, with the spare already left out.
    std::int32_t limit;
    std::int32_t spare;
    std::function<void(std::int32_t)> create;
    // Adds one record to the array that create last sized.
    std::function<void()> grow;
    std::function<std::int32_t()> count;
};

// Each case works on an array of its own, kept by its functions.
template <typename Record, int Size>
LimitCase CaseFor(const char* name, const char* reportName, std::int32_t limit,
                  std::shared_ptr<RecordArray<Record, Size>> array) {
    // The lambdas hold the shared_ptr by value, so copies of the case keep the array alive and
    // work on the same one. Its contents carry over between tests, which is why each test starts
    // with create.
    return {name,
            reportName,
            limit,
            0,
            [array](std::int32_t n) { array->Create(n); },
            [array] { array->Grow(); },
            [array] { return array->Count(); }};
}

template <typename Record, int Size>
LimitCase CaseFor(const char* name, const char* reportName, std::int32_t limit,
                  std::shared_ptr<BuildArray<Record, Size>> array) {
    // A build array grows through Append, and its spare of 1 goes into the numbers the report is
    // expected to show.
    return {name,
            reportName,
            limit,
            1,
            [array](std::int32_t n) { array->Create(n); },
            [array] { array->Append(Record{}); },
            [array] { return array->Count(); }};
}

template <typename Array>
LimitCase CaseOf(const char* name, const char* reportName, std::int32_t limit) {
    // The overload is chosen by deduction on the shared_ptr, which does not look through base
    // classes, so Array must be an alias of RecordArray or BuildArray itself.
    return CaseFor(name, reportName, limit, std::make_shared<Array>());
}

using ArrayLimit = testing::TestWithParam<LimitCase>;

TEST_P(ArrayLimit, HoldsAtMost64KBytes) {
    const LimitCase& c = GetParam();
    EXPECT_EQ(FailureOf([&] { c.create(c.limit); }), "");
    EXPECT_EQ(c.count(), c.limit);
    // The refused growth must leave the array as it was, which the next count confirms.
    EXPECT_EQ(FailureOf(c.grow), kSubscriptOutOfRange);
    EXPECT_EQ(c.count(), c.limit);
    EXPECT_EQ(FailureOf([&] { c.create(c.limit + 1); }), kSubscriptOutOfRange);
}

// The report names the array (by its lump) and its limit.
TEST_P(ArrayLimit, IsReportedWithItsNameAndLimit) {
    const LimitCase& c = GetParam();
    const std::string unit = std::string(c.reportName) == "directory" ? " entries" : " records";
    // The report counts the spare on both sides. For segs, 5460 + 1 + 1 gives "SEGS: 5462 records,
    // at most 5461", the same text segList gives with limit 5461 and no spare.
    const std::string over = std::string(c.reportName) + ": " +
                             std::to_string(c.limit + c.spare + 1) + unit + ", at most " +
                             std::to_string(c.limit + c.spare);
    EXPECT_EQ(ExplanationOf([&] { c.create(c.limit + 1); }), over);
    c.create(c.limit);
    EXPECT_EQ(ExplanationOf(c.grow), over);
}

// The failure carries the same figures as data.
TEST_P(ArrayLimit, CarriesTheArrayItsCountAndItsLimit) {
    const LimitCase& c = GetParam();
    const std::optional<ArrayOverLimit> over = OverLimitOf([&] { c.create(c.limit + 1); });
    ASSERT_TRUE(over.has_value());
    EXPECT_EQ(over->array, c.reportName);
    EXPECT_EQ(over->count, c.limit + c.spare + 1);
    EXPECT_EQ(over->limit, c.limit + c.spare);
    c.create(c.limit);
    EXPECT_EQ(OverLimitOf(c.grow), over);
}

TEST_P(ArrayLimit, GrowsUpToItsLimit) {
    const LimitCase& c = GetParam();
    // Starting one below the limit makes the last permitted growth land exactly on it.
    c.create(c.limit - 1);
    EXPECT_EQ(FailureOf(c.grow), "");
    EXPECT_EQ(c.count(), c.limit);
}

// The limits are 65536 divided by the record size, rounded down, less the spare: a 10-byte thing
// gives 6553, and a 12-byte seg gives 5461, or 5460 with a spare.
INSTANTIATE_TEST_SUITE_P(Records, ArrayLimit,
                         testing::Values(CaseOf<ThingArray>("things", "THINGS", 6553),
                                         CaseOf<LinedefArray>("linedefs", "LINEDEFS", 4681),
                                         CaseOf<SidedefArray>("sidedefs", "SIDEDEFS", 2184),
                                         CaseOf<VertexArray>("vertexes", "VERTEXES", 16384),
                                         CaseOf<SectorArray>("sectors", "SECTORS", 2520),
                                         CaseOf<SegArray>("segs", "SEGS", 5460),
                                         CaseOf<SegList>("segList", "SEGS", 5461),
                                         CaseOf<SideList>("sideList", "SEGS", 5460),
                                         CaseOf<SubsectorArray>("subsectors", "SSECTORS", 16383),
                                         CaseOf<NodeArray>("nodes", "NODES", 2339),
                                         CaseOf<Directory>("directory", "directory", 4096)),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// What a build held to the format's limits is told of an array over them.
template <typename Action>
FormatLimitExceeded OverFormatLimitOf(Action action) {
    try {
        action();
    } catch (const FormatLimitExceeded& over) {
        return over;
    }
    ADD_FAILURE() << "no array went over the format's limits";
    return {{"", "", 0, 0}, false, ArrayLimits::kFormat};
}

// Held to the format's limits every array holds 32,767 records besides its
// spare; asked for more it says how many the level needs of what.
TEST(FormatLimits, HoldEveryArrayTo32767RecordsBesidesItsSpare) {
    SidedefArray sidedefs(ArrayLimits::kFormat);
    sidedefs.Create(kFormatLimit);
    const FormatLimitExceeded created = OverFormatLimitOf([&] { sidedefs.Create(40000); });
    EXPECT_EQ(OverFormatLimit("MAP12", created),
              "MAP12 needs 40000 sidedefs; the DOOM format holds 32767");
    const FormatLimitExceeded grown = OverFormatLimitOf([&] { sidedefs.Grow(); });
    EXPECT_EQ(OverFormatLimit("MAP12", grown),
              "MAP12 needs more than 32767 sidedefs; the DOOM format holds 32767");

    SegArray segs(ArrayLimits::kFormat);
    segs.Create(kFormatLimit - 1);
    segs.Append(SegRecord{});
    EXPECT_EQ(segs.Count(), kFormatLimit);
    EXPECT_EQ(segs.Limit(), kFormatLimit);
    EXPECT_EQ(OverFormatLimitOf([&] { segs.Append(SegRecord{}); }).over,
              (ArrayOverLimit{"SEGS", "segs", kFormatLimit + 1, kFormatLimit}));
    EXPECT_EQ(OverFormatLimitOf([&] { segs.Create(kFormatLimit + 1); }).over.count,
              kFormatLimit + 1);

    SideList side(ArrayLimits::kFormat);
    side.Create(kFormatLimit);
    const SegList finished = std::move(side).Finish();
    EXPECT_EQ(finished.Count(), kFormatLimit);
    EXPECT_EQ(finished.limits, ArrayLimits::kFormat);
}

TEST(RecordArray, IndexOutsideTheCountFails) {
    LinedefArray linedefs;
    const SidedefArray sidedefs;
    linedefs.Create(3);
    // The const reference selects the const index operator, which needs its own range check.
    const auto& constLinedefs = linedefs;
    EXPECT_EQ(FailureOf([&] { linedefs[2].tag = 1; }), "");
    EXPECT_EQ(FailureOf([&] { linedefs[3].tag = 1; }), kSubscriptOutOfRange);
    EXPECT_EQ(FailureOf([&] { linedefs[-1].tag = 1; }), kSubscriptOutOfRange);
    EXPECT_EQ(FailureOf([&] { (void)constLinedefs[3]; }), kSubscriptOutOfRange);
    EXPECT_EQ(FailureOf([&] { (void)sidedefs[0]; }), kSubscriptOutOfRange);
}

TEST(RecordArray, ShrinkKeepsTheFirstRecordsAndCreateZeroesThem) {
    VertexArray vertexes;
    vertexes.Create(4);
    vertexes[0] = {1, 2};
    vertexes[1] = {5, 6};
    vertexes.Shrink(1);
    ASSERT_EQ(vertexes.Count(), 1);
    EXPECT_EQ(vertexes[0].x, 1);
    // Shrink measures against the current count of 1, not the 4 records created earlier.
    EXPECT_EQ(FailureOf([&] { vertexes.Shrink(2); }), kSubscriptOutOfRange);
    EXPECT_EQ(FailureOf([&] { vertexes.Shrink(-1); }), kSubscriptOutOfRange);
    // Slot 1 held {5, 6} before the shrink, so a Create that reused storage without zeroing would
    // show here.
    vertexes.Create(2);
    for (const std::int32_t i : {0, 1}) {
        EXPECT_EQ(vertexes[i].x, 0);
        EXPECT_EQ(vertexes[i].y, 0);
    }
}

TEST(BuildArray, KeepsItsSpareOutOfSight) {
    SideList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Append(SegRecord{1, 2, 3, 4, 0, 5}), 0);
    EXPECT_EQ(list.Append(SegRecord{6, 7, 8, 9, 1, 10}), 1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Last().offset, 10);
    EXPECT_EQ(FailureOf([&] { (void)list[2]; }), kSubscriptOutOfRange) << "the spare";
    list.DropLast();
    ASSERT_EQ(list.Count(), 1);
    const SegList finished = std::move(list).Finish();
    ASSERT_EQ(finished.Count(), 1);
    EXPECT_EQ(finished[0].offset, 5);
}

}  // namespace

namespace {

// A child reference is decoded as it was coded, at both ends of the index
// range, and so is its 16-bit coding in DOOM nodes, up to the 32,767 they
// number; a node reference is no subsector.
TEST(ChildReference, DecodesWhatItEncodes) {
    for (const std::int32_t index : {0, 1, 4681, 32767, 32768, 2000000, 0x7FFFFFFF}) {
        const std::int32_t child = SubsectorChild(index);
        EXPECT_TRUE(IsSubsectorChild(child)) << index;
        EXPECT_EQ(SubsectorOfChild(child), index);
        if (index > 32767) continue;
        EXPECT_EQ(static_cast<std::uint16_t>(DoomNodeChild(child)), 0x8000 | index) << index;
        EXPECT_EQ(DecodedDoomNodeChild(DoomNodeChild(child)), child) << index;
    }
    for (const std::int32_t node : {0, 1, 32767, 32768, 0x7FFFFFFF}) {
        EXPECT_FALSE(IsSubsectorChild(node)) << node;
        if (node > 32767) continue;
        EXPECT_EQ(DoomNodeChild(node), node);
        EXPECT_EQ(DecodedDoomNodeChild(DoomNodeChild(node)), node) << node;
    }
}

}  // namespace
