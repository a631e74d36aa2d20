// Field-by-field cursors over one record's bytes, in on-disk order. Byte
// order is handled by core/little_endian.h; names are 8 raw bytes here and
// are cleaned or padded by the caller.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/little_endian.h"

inline constexpr std::size_t kNameFieldSize = 8;

struct FieldReader {
    const std::uint8_t* bytes;

    std::int16_t Int16() {
        const std::int16_t value = GetInt16(bytes);
        bytes += 2;
        return value;
    }
    std::int32_t Int32() {
        const std::int32_t value = GetInt32(bytes);
        bytes += 4;
        return value;
    }
    // The 8 bytes of a name field exactly as stored.
    std::string_view Name() {
        const std::string_view name(reinterpret_cast<const char*>(bytes), kNameFieldSize);
        bytes += kNameFieldSize;
        return name;
    }
};

struct FieldWriter {
    std::uint8_t* bytes;

    void Int16(std::int16_t value) {
        PutInt16(bytes, value);
        bytes += 2;
    }
    void Int32(std::int32_t value) {
        PutInt32(bytes, value);
        bytes += 4;
    }
    // Writes `name` as an 8-byte field: cut to 8 bytes, or NUL-padded.
    void Name(std::string_view name) {
        for (std::size_t i = 0; i < kNameFieldSize; ++i) {
            bytes[i] = static_cast<std::uint8_t>(i < name.size() ? name[i] : '\0');
        }
        bytes += kNameFieldSize;
    }
};
