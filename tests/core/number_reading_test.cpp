/*
 * Feeds ReadNumber short texts and compares the result with the whole number each must round to.
 * One parameterized test does the comparing, and five suites supply its cases, grouped by
 * notation: plain decimals, halves, exponents, hex and octal, and texts that break off or hold no
 * number. The suites share one naming function, so a failing case shows its text in the test name.
 */
#include "core/number_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

struct NumberCase {
    std::string text;
    double value;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. The quotes make
// leading blanks and the empty text visible.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ReadNumberCase : public testing::TestWithParam<NumberCase> {};

// GoogleTest requires distinct names within a suite, so texts that differ only in case, such as
// "1E1" and "1e1", must still give different names.
std::string NumberName(const testing::TestParamInfo<NumberCase>& caseInfo) {
    return test_support::NameFromText(caseInfo.param.text);
}

TEST_P(ReadNumberCase, GivesTheRoundedValue) {
    // Exact comparison of doubles works here because the expected values are small whole numbers.
    EXPECT_EQ(ReadNumber(GetParam().text), GetParam().value);
}

// The last two values do not fit in 16 bits and must come back whole; wrapped, both would read as
// 1.
INSTANTIATE_TEST_SUITE_P(Decimal, ReadNumberCase,
                         testing::Values(NumberCase{"7", 7}, NumberCase{"0", 0},
                                         NumberCase{"+7", 7}, NumberCase{"-3", -3},
                                         NumberCase{"   12", 12}, NumberCase{"007", 7},
                                         NumberCase{"65537", 65537}, NumberCase{"-65535", -65535}),
                         NumberName);

// A tie goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while 2.51 is past the tie and
// gives 3.
INSTANTIATE_TEST_SUITE_P(HalvesToEven, ReadNumberCase,
                         testing::Values(NumberCase{"2.5", 2}, NumberCase{"3.5", 4},
                                         NumberCase{"32.5", 32}, NumberCase{"0.5", 0},
                                         NumberCase{".5", 0}, NumberCase{"1.5", 2},
                                         NumberCase{"-2.5", -2}, NumberCase{"-3.5", -4},
                                         NumberCase{"0.4", 0}, NumberCase{"2.51", 3},
                                         NumberCase{"7.", 7}),
                         NumberName);

INSTANTIATE_TEST_SUITE_P(Exponent, ReadNumberCase,
                         testing::Values(NumberCase{"1E1", 10}, NumberCase{"1e1", 10},
                                         NumberCase{"1D2", 100}, NumberCase{"1d2", 100},
                                         NumberCase{"1E+1", 10}, NumberCase{"25E-1", 2},
                                         NumberCase{"35D-1", 4}, NumberCase{".5E1", 5}),
                         NumberName);

// A bare "&" means octal like "&O": "&17" is 8 + 7 = 15. "&18" stops at the 8, which is no octal
// digit, and gives 1.
INSTANTIATE_TEST_SUITE_P(HexAndOctal, ReadNumberCase,
                         testing::Values(NumberCase{"&H20", 32}, NumberCase{"&h1f", 31},
                                         NumberCase{"&HFF", 255}, NumberCase{"&O17", 15},
                                         NumberCase{"&o40", 32}, NumberCase{"&17", 15},
                                         NumberCase{"&18", 1}, NumberCase{"&H1G", 1},
                                         NumberCase{"  &H10", 16}),
                         NumberName);

// Reading stops at the first character that cannot continue the number;
// text that does not start with one reads as 0 (a tab is not a blank).
INSTANTIATE_TEST_SUITE_P(
    StopsOrReadsZero, ReadNumberCase,
    testing::Values(NumberCase{"12AB", 12}, NumberCase{"5.WAD", 5}, NumberCase{"1.2.3", 1},
                    NumberCase{"7 8", 7}, NumberCase{"1E", 1}, NumberCase{"1E+", 1},
                    NumberCase{"2.5E", 2}, NumberCase{"1 E1", 1}, NumberCase{"", 0},
                    NumberCase{"   ", 0}, NumberCase{"X", 0}, NumberCase{"-", 0},
                    NumberCase{".", 0}, NumberCase{"- 3", 0}, NumberCase{"\t7", 0},
                    NumberCase{"&", 0}, NumberCase{"&H", 0}, NumberCase{"&9", 0},
                    NumberCase{"E1", 0}, NumberCase{"AP01", 0}, NumberCase{"0X1A", 0},
                    NumberCase{"INF", 0}, NumberCase{"NAN", 0}),
    NumberName);

}  // namespace
