// Little-endian encoding and decoding of the WAD format's integers: the one
// place where byte order is handled.
#pragma once

#include <cstdint>

// Builds and splits integers by shifting single bytes, so results do not depend on the machine's
// byte order and the pointers need no alignment. The bytes FE FF read as -2.
inline std::int16_t GetInt16(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

inline std::int32_t GetInt32(const std::uint8_t* bytes) {
    // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more would
    // not fit a signed int.
    const std::uint32_t value =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(value);
}

inline void PutInt16(std::uint8_t* bytes, std::int16_t value) {
    const auto raw = static_cast<std::uint16_t>(value);
    bytes[0] = static_cast<std::uint8_t>(raw & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(raw >> 8);
}

inline void PutInt32(std::uint8_t* bytes, std::int32_t value) {
    const auto raw = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>((raw >> (8 * i)) & 0xFF);
}
