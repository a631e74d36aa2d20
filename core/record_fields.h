// The 16-bit fields of the records that hold nothing else, in their on-disk
// order: one list per record, read by the loader and written by the writers.
#pragma once

#include <tuple>

#include "core/record_codec.h"
#include "core/records.h"

inline constexpr auto kThingFields =
    std::tuple{&ThingRecord::x, &ThingRecord::y, &ThingRecord::angle, &ThingRecord::type, &ThingRecord::flags};

inline constexpr auto kLinedefFields =
    std::tuple{&LinedefRecord::startVertex, &LinedefRecord::endVertex, &LinedefRecord::flags,
               &LinedefRecord::special,     &LinedefRecord::tag,       &LinedefRecord::rightSidedef,
               &LinedefRecord::leftSidedef};

inline constexpr auto kVertexFields = std::tuple{&VertexRecord::x, &VertexRecord::y};

inline constexpr auto kSegFields =
    std::tuple{&SegRecord::startVertex, &SegRecord::endVertex, &SegRecord::angle,
               &SegRecord::linedef,     &SegRecord::side,      &SegRecord::offset};

inline constexpr auto kSubsectorFields = std::tuple{&SubsectorRecord::numSegs, &SubsectorRecord::firstSeg};

// A record read field by field from `reader`.
template <typename Record, typename Fields>
Record ReadFields(FieldReader& reader, const Fields& fields) {
    Record record{};
    std::apply([&](auto... field) { ((record.*field = reader.Int16()), ...); }, fields);
    return record;
}

// `record` written field by field to `writer`.
template <typename Record, typename Fields>
void WriteFields(FieldWriter& writer, const Record& record, const Fields& fields) {
    std::apply([&](auto... field) { (writer.Int16(record.*field), ...); }, fields);
}
