/*
 * Checks the two conversions between a name and its fixed-width WAD field. CleanName turns the raw
 * bytes of a field into text, and PadName turns text into a field of a given length. They treat
 * NULs differently: CleanName cuts at the first one, while PadName keeps it and what follows.
 */
#include "core/wad_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

struct CleanNameCase {
    std::string name;
    // The raw 8 bytes. Fields with NULs are built with an explicit length, because a bare literal
    // would stop at the first NUL.
    std::string field;
    std::string cleaned;
};

// Prints the case name, since the field itself may hold NULs.
void PrintTo(const CleanNameCase& c, std::ostream* os) { *os << c.name; }

class CleanNameTest : public testing::TestWithParam<CleanNameCase> {};

TEST_P(CleanNameTest, GivesTheNameText) {
    EXPECT_EQ(CleanName(GetParam().field), GetParam().cleaned);
}

// Blanks are trimmed before the cut at the first NUL, so blanks that stand
// before a NUL survive.
INSTANTIATE_TEST_SUITE_P(
    Fields, CleanNameTest,
    testing::Values(CleanNameCase{"TrailingNuls", std::string("THINGS\0\0", 8), "THINGS"},
                    CleanNameCase{"EightLetters", "LINEDEFS", "LINEDEFS"},
                    CleanNameCase{"LeadingBlank", std::string(" MAP01\0\0", 8), "MAP01"},
                    CleanNameCase{"BytesAfterNul", std::string("AB\0CDEFG", 8), "AB"},
                    CleanNameCase{"BlanksBeforeNulKept", std::string("AB  \0\0\0\0", 8), "AB  "},
                    CleanNameCase{"BlanksAtBothEnds", "  AB    ", "AB"},
                    CleanNameCase{"AllNuls", std::string(8, '\0'), ""},
                    CleanNameCase{"AllBlanks", "        ", ""},
                    CleanNameCase{"NulFirst", std::string("\0MAP01\0\0", 8), ""}),
    [](const testing::TestParamInfo<CleanNameCase>& caseInfo) { return caseInfo.param.name; });

struct PadCase {
    std::string name;
    // Bytes in the result, whether the name is filled up or cut.
    std::int16_t length;
    std::string padded;
};

TEST(PadName, TrimsBlanksThenPadsWithNulsOrCuts) {
    // Padding an already padded name changes nothing, as the second SKY1 case shows. A tab is not
    // a blank and stays.
    const PadCase cases[] = {
        {"  SKY1 ", 8, "SKY1\0\0\0\0"s},
        {"", 8, "\0\0\0\0\0\0\0\0"s},
        {"        ", 8, "\0\0\0\0\0\0\0\0"s},
        {"STARTAN3XY", 8, "STARTAN3"},
        {"SKY1\0\0\0\0"s, 8, "SKY1\0\0\0\0"s},
        // Only blanks are trimmed: NULs and what follows them stay.
        {"AB\0X "s, 8, "AB\0X\0\0\0\0"s},
        {" \tA", 4, "\tA\0\0"s},
        {"MAP01", 5, "MAP01"},
    };
    for (const PadCase& c : cases) {
        EXPECT_EQ(PadName(c.name, c.length), c.padded) << '"' << c.name << '"';
    }
}

}  // namespace
