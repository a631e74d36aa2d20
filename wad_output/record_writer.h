// Writing records to the output: each record as one piece, a zero-filled
// buffer of its on-disk size with its fields put in order.
#pragma once

#include <array>
#include <cstdint>

#include "core/binary_file.h"
#include "core/record_codec.h"

template <int Size, typename Encode>
void WriteRecord(OutputFile& file, Encode encode) {
    std::array<std::uint8_t, Size> bytes{};
    FieldWriter fields{bytes.data()};
    encode(fields);
    WriteBytes(file, bytes.data(), bytes.size());
}

// Writes every element of `array`, index 0 first; `encode` puts the fields
// of one element.
template <int Size, typename Array, typename Encode>
void WriteEachRecord(OutputFile& file, const Array& array, Encode encode) {
    for (std::int32_t i = 0; i < array.Count(); ++i) {
        WriteRecord<Size>(file, [&](FieldWriter& fields) { encode(fields, array[i]); });
    }
}
