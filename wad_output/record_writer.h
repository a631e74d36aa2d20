// Writing records to the output. A lump's records are encoded straight
// into the output's block, zero-filled to their on-disk size, fields put
// in order.
#pragma once

#include <algorithm>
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

// Writes `count` records; `encode` puts the fields of the `k`th record
// written, k counting from 0. Those that fit in the output's block are
// encoded straight into it, a record across its end on its own.
template <int Size, typename Encode>
void WriteRecords(OutputFile& file, std::int32_t count, Encode encode) {
    std::int32_t k = 0;
    while (k < count) {
        const auto room = static_cast<std::int32_t>(RoomInBlock(file) / Size);
        const std::int32_t fitting = std::min(count - k, std::max(room, 1));
        AppendFilled(file, static_cast<std::size_t>(fitting) * Size, [&](std::uint8_t* bytes) {
            for (std::int32_t i = 0; i < fitting; ++i) {
                FieldWriter fields{bytes + static_cast<std::size_t>(i) * Size};
                encode(fields, k + i);
            }
        });
        k += fitting;
    }
}

// Writes every element of `array`, index 0 first; `encode` puts the fields
// of one element.
template <int Size, typename Array, typename Encode>
void WriteEachRecord(OutputFile& file, const Array& array, Encode encode) {
    WriteRecords<Size>(file, array.Count(),
                       [&](FieldWriter& fields, std::int32_t k) { encode(fields, array[k]); });
}
