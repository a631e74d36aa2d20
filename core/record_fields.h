// The fields of the level's records in their on-disk order: one list per
// record, read by the loader and written by the writer and the WAD builder.
// A field is a 16-bit integer or an 8-byte name. A reference held at full
// width (core/records.h) is read sign-extended and written as its low 16
// bits; a node's child references are coded with bit 15 (DoomNodeChild).
#pragma once

#include <string>
#include <tuple>

#include "core/record_codec.h"
#include "core/records.h"

inline constexpr auto kThingFields = std::tuple{
    &ThingRecord::x, &ThingRecord::y, &ThingRecord::angle, &ThingRecord::type, &ThingRecord::flags};

inline constexpr auto kLinedefFields =
    std::tuple{&LinedefRecord::startVertex, &LinedefRecord::endVertex, &LinedefRecord::flags,
               &LinedefRecord::special,     &LinedefRecord::tag,       &LinedefRecord::rightSidedef,
               &LinedefRecord::leftSidedef};

inline constexpr auto kSidedefFields = std::tuple{
    &SidedefRecord::xOffset,      &SidedefRecord::yOffset,       &SidedefRecord::upperTexture,
    &SidedefRecord::lowerTexture, &SidedefRecord::middleTexture, &SidedefRecord::sector};

inline constexpr auto kSectorFields =
    std::tuple{&SectorRecord::floorHeight,  &SectorRecord::ceilingHeight,
               &SectorRecord::floorTexture, &SectorRecord::ceilingTexture,
               &SectorRecord::lightLevel,   &SectorRecord::special,
               &SectorRecord::tag};

inline constexpr auto kVertexFields = std::tuple{&VertexRecord::x, &VertexRecord::y};

inline constexpr auto kSegFields =
    std::tuple{&SegRecord::startVertex, &SegRecord::endVertex, &SegRecord::angle,
               &SegRecord::linedef,     &SegRecord::side,      &SegRecord::offset};

inline constexpr auto kSubsectorFields =
    std::tuple{&SubsectorRecord::numSegs, &SubsectorRecord::firstSeg};

inline constexpr auto kBoxFields =
    std::tuple{&BoundingBox::top, &BoundingBox::bottom, &BoundingBox::left, &BoundingBox::right};

// A node's child reference, coded as DOOM nodes hold it.
struct DoomNodeChildField {
    std::int32_t NodeRecord::*member;
};

// The boxes are fields of their own, each written as kBoxFields.
inline constexpr auto kNodeFields = std::tuple{&NodeRecord::x,
                                               &NodeRecord::y,
                                               &NodeRecord::dx,
                                               &NodeRecord::dy,
                                               &NodeRecord::rightBox,
                                               &NodeRecord::leftBox,
                                               DoomNodeChildField{&NodeRecord::rightChild},
                                               DoomNodeChildField{&NodeRecord::leftChild}};

inline void ReadField(FieldReader& reader, std::int16_t& field) { field = reader.Int16(); }
inline void ReadField(FieldReader& reader, std::int32_t& field) { field = reader.Int16(); }
inline void ReadField(FieldReader& reader, TextureName& field) { field = reader.Name(); }

template <typename Record, typename Field>
void ReadMember(FieldReader& reader, Record& record, Field Record::*member) {
    ReadField(reader, record.*member);
}
inline void ReadMember(FieldReader& reader, NodeRecord& record, DoomNodeChildField child) {
    record.*child.member = DecodedDoomNodeChild(reader.Int16());
}

// `record`'s fields read in order from `reader`; names come as their 8
// bytes.
template <typename Record, typename Fields>
void ReadFieldsInto(FieldReader& reader, Record& record, const Fields& fields) {
    std::apply([&](auto... field) { (ReadMember(reader, record, field), ...); }, fields);
}

// A record read field by field from `reader`.
template <typename Record, typename Fields>
Record ReadFields(FieldReader& reader, const Fields& fields) {
    Record record{};
    ReadFieldsInto(reader, record, fields);
    return record;
}

inline void ReadField(FieldReader& reader, BoundingBox& field) {
    field = ReadFields<BoundingBox>(reader, kBoxFields);
}

// Names written as they stand (cut to 8 bytes or NUL-padded).
struct NameAsItStands {
    void operator()(FieldWriter& writer, std::string_view name) const { writer.Name(name); }
};

template <typename EncodeName>
void WriteField(FieldWriter& writer, std::int16_t field, const EncodeName&) {
    writer.Int16(field);
}
template <typename EncodeName>
void WriteField(FieldWriter& writer, std::int32_t field, const EncodeName&) {
    writer.Int16(static_cast<std::int16_t>(field));
}
template <typename EncodeName>
void WriteField(FieldWriter& writer, const TextureName& field, const EncodeName& encodeName) {
    encodeName(writer, field.View());
}

template <typename Record, typename Field, typename EncodeName>
void WriteMember(FieldWriter& writer, const Record& record, Field Record::*member,
                 const EncodeName& encodeName) {
    WriteField(writer, record.*member, encodeName);
}
template <typename EncodeName>
void WriteMember(FieldWriter& writer, const NodeRecord& record, DoomNodeChildField child,
                 const EncodeName&) {
    writer.Int16(DoomNodeChild(record.*child.member));
}

// `record` written field by field to `writer`, each name by `encodeName`,
// called with the writer and the name.
template <typename Record, typename Fields, typename EncodeName = NameAsItStands>
void WriteFields(FieldWriter& writer, const Record& record, const Fields& fields,
                 const EncodeName& encodeName = {}) {
    std::apply([&](auto... field) { (WriteMember(writer, record, field, encodeName), ...); },
               fields);
}

template <typename EncodeName>
void WriteField(FieldWriter& writer, const BoundingBox& field, const EncodeName& encodeName) {
    WriteFields(writer, field, kBoxFields, encodeName);
}
