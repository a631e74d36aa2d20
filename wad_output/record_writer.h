// Writing records to the output. A lump's records are encoded into one
// zero-filled buffer of their on-disk size, fields put in order, and the
// buffer goes to the file in one write: a write per record costs more
// than the encoding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/binary_file.h"
#include "core/record_codec.h"

template <int Size, typename Encode>
void WriteRecord(OutputFile& file, Encode encode) {
    std::array<std::uint8_t, Size> bytes{};
    FieldWriter fields{bytes.data()};
    encode(fields);
    WriteBytes(file, bytes.data(), bytes.size());
}

// Writes `count` records in one piece; `encode` puts the fields of the
// `k`th record written, k counting from 0.
template <int Size, typename Encode>
void WriteRecords(OutputFile& file, std::int32_t count, Encode encode) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * Size);
    for (std::int32_t k = 0; k < count; ++k) {
        FieldWriter fields{bytes.data() + static_cast<std::size_t>(k) * Size};
        encode(fields, k);
    }
    WriteBytes(file, bytes.data(), bytes.size());
}

// Writes every element of `array`, index 0 first; `encode` puts the fields
// of one element.
template <int Size, typename Array, typename Encode>
void WriteEachRecord(OutputFile& file, const Array& array, Encode encode) {
    WriteRecords<Size>(file, array.Count(),
                       [&](FieldWriter& fields, std::int32_t k) { encode(fields, array[k]); });
}
