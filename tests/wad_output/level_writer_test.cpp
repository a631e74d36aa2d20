#include "wad_output/level_writer.h"

#include "core/wad_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace std::string_literals;

struct PadCase {
    std::string name;
    std::int16_t length;
    std::string padded;
};

TEST(PadName, TrimsBlanksThenPadsWithNulsOrCuts) {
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

TEST(LevelName, KeepsTheLastTwoCharactersAfterZeroPadding) {
    const std::pair<std::int16_t, const char*> cases[] = {
        {1, "MAP01"}, {5, "MAP05"},   {7, "MAP07"},  {32, "MAP32"},
        {0, "MAP00"}, {123, "MAP23"}, {-1, "MAP-1"},
    };
    for (const auto& [number, name] : cases) EXPECT_EQ(LevelName(number), name) << number;
}

TEST(RejectSize, OneBitPerOrderedPairRoundedUpToBytes) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {8, 8}, {9, 11}, {256, 8192}, {300, 11250}, {2000, 500000},
    };
    for (const auto& [sectors, bytes] : cases) EXPECT_EQ(RejectSize(sectors), bytes) << sectors;
}

TEST(UpperHex, UpperCaseDigitsWithoutPadding) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"}, {9, "9"}, {28, "1C"}, {255, "FF"}, {1236, "4D4"}, {65536, "10000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(UpperHex(value), text) << value;
}

}  // namespace
