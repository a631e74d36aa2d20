/*
 * Checks the small rules behind level output, namely the map name, the reject lump's size and
 * hexadecimal text, with tables of inputs and exact results.
 */
#include "wad_output/level_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/reject_size.h"

namespace {

TEST(LevelName, KeepsTheLastTwoCharactersAfterZeroPadding) {
    const std::pair<std::int16_t, const char*> cases[] = {
        {1, "MAP01"}, {5, "MAP05"},   {7, "MAP07"},  {32, "MAP32"},
        {0, "MAP00"}, {123, "MAP23"}, {-1, "MAP-1"},
    };
    for (const auto& [number, name] : cases) EXPECT_EQ(LevelName(number), name) << number;
}

// Nine sectors need 81 bits, hence 11 bytes. From 46341 on, the square exceeds a signed 32-bit
// integer, so the product needs a wider type although the byte count still fits.
TEST(RejectSize, OneBitPerOrderedPairRoundedUpToBytes) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0},
        {1, 1},
        {2, 1},
        {8, 8},
        {9, 11},
        {256, 8192},
        {300, 11250},
        {2000, 500000},
        {46341, 268436036},
        {65535, 536854529},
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
