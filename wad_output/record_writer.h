// Writing records to the output. A lump's records are encoded straight
// into the output's pending bytes, zero-filled to their on-disk size,
// fields put in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/binary_file.h"
#include "core/record_codec.h"

template <int Size, typename Encode>
void WriteRecord(OutputFile& file, Encode encode) {
    AppendFilled(file, Size, [&](std::uint8_t* bytes) {
        FieldWriter fields{bytes};
        encode(fields);
    });
}

// Writes `count` records in one piece; `encode` puts the fields of the
// `k`th record written, k counting from 0.
template <int Size, typename Encode>
void WriteRecords(OutputFile& file, std::int32_t count, Encode encode) {
    AppendFilled(file, static_cast<std::size_t>(count) * Size, [&](std::uint8_t* bytes) {
        for (std::int32_t k = 0; k < count; ++k) {
            FieldWriter fields{bytes + static_cast<std::size_t>(k) * Size};
            encode(fields, k);
        }
    });
}

// Writes every element of `array`, index 0 first; `encode` puts the fields
// of one element.
template <int Size, typename Array, typename Encode>
void WriteEachRecord(OutputFile& file, const Array& array, Encode encode) {
    WriteRecords<Size>(file, array.Count(),
                       [&](FieldWriter& fields, std::int32_t k) { encode(fields, array[k]); });
}
