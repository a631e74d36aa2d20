// The level's records, the arrays that hold them, and the two values a
// build hands from stage to stage: the Level as loaded and the Tree built
// from it. Each record has the field order of its DOOM lump record; the
// on-disk encoding lives in core/record_codec.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "core/texture_name.h"

struct ThingRecord {
    std::int16_t x, y, angle, type, flags;
};

// The references to other records are held at full width: the DOOM format
// reads them signed, the extended node formats unsigned (the loader reads
// them as the level's rules say), and the writers put back their 16 bits.
struct LinedefRecord {
    std::int32_t startVertex, endVertex;
    std::int16_t flags, special, tag;
    std::int32_t rightSidedef, leftSidedef;
};

// `middleTexture` keeps its 8 bytes as read, NULs and all, to be written back.
struct SidedefRecord {
    std::int16_t xOffset, yOffset;
    TextureName upperTexture, lowerTexture, middleTexture;
    std::int32_t sector;
};

struct VertexRecord {
    std::int16_t x, y;
};

// A point in 16.16 fixed point: 65536 to the map unit.
struct FixedVertex {
    std::int32_t x, y;
};

inline constexpr std::int32_t kFixedUnit = 65536;

constexpr FixedVertex FixedOf(const VertexRecord& v) {
    return {v.x * kFixedUnit, v.y * kFixedUnit};
}

struct SectorRecord {
    std::int16_t floorHeight, ceilingHeight;
    TextureName floorTexture, ceilingTexture;
    std::int16_t lightLevel, special, tag;
};

// A tree's records hold their references and counts at full width, so that
// a tree past the DOOM format's 16-bit indices can be written in the
// extended node formats; DOOM nodes hold their low 16 bits.
struct SegRecord {
    std::int32_t startVertex, endVertex;
    std::int16_t angle;
    std::int32_t linedef;
    std::int16_t side, offset;
};

struct SubsectorRecord {
    std::int32_t numSegs, firstSeg;
};

struct BoundingBox {
    std::int16_t top, bottom, left, right;
};

// Child references in a tree: bit 31 set marks a subsector index in the low
// 31 bits; bit 31 clear, a node index. DOOM nodes hold the same with bit 15
// (DoomNodeChild, DecodedDoomNodeChild).
inline constexpr std::uint32_t kSubsectorBit = 0x80000000u;
inline constexpr std::uint16_t kDoomNodeSubsectorBit = 0x8000;

// The child reference of subsector `index`.
constexpr std::int32_t SubsectorChild(std::int32_t index) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(index) | kSubsectorBit);
}

// Whether `child` refers to a subsector rather than a node.
constexpr bool IsSubsectorChild(std::int32_t child) {
    return (static_cast<std::uint32_t>(child) & kSubsectorBit) != 0;
}

// The subsector index a subsector child reference holds.
constexpr std::int32_t SubsectorOfChild(std::int32_t child) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(child) & ~kSubsectorBit);
}

// `child` as a DOOM node's 16-bit field holds it.
constexpr std::int16_t DoomNodeChild(std::int32_t child) {
    const auto index = static_cast<std::uint16_t>(SubsectorOfChild(child));
    return static_cast<std::int16_t>(IsSubsectorChild(child) ? index | kDoomNodeSubsectorBit
                                                             : index);
}

// A DOOM node's 16-bit child field as a tree's reference.
constexpr std::int32_t DecodedDoomNodeChild(std::int16_t field) {
    const auto value = static_cast<std::uint16_t>(field);
    const std::int32_t index = value & static_cast<std::uint16_t>(~kDoomNodeSubsectorBit);
    return (value & kDoomNodeSubsectorBit) != 0 ? SubsectorChild(index) : index;
}

struct NodeRecord {
    std::int16_t x, y, dx, dy;
    BoundingBox rightBox, leftBox;
    std::int32_t rightChild, leftChild;
};

struct DirEntry {
    std::int32_t filePos, size;
    std::string name;
};

// On-disk sizes of the records; they also fix each array's element limit.
inline constexpr int kThingSize = 10;
inline constexpr int kLinedefSize = 14;
inline constexpr int kSidedefSize = 30;
inline constexpr int kVertexSize = 4;
inline constexpr int kSectorSize = 26;
inline constexpr int kSegSize = 12;
inline constexpr int kSubsectorSize = 4;
inline constexpr int kNodeSize = 28;
inline constexpr int kDirEntrySize = 16;

// The records of one array may occupy at most this many bytes on disk.
inline constexpr int kArrayByteLimit = 65536;

// What the arrays of a build may hold. The classic limits fit the records
// of an array, a spare included, in kArrayByteLimit bytes. The format's
// limits are those of the DOOM format itself, whose every index is a signed
// 16-bit value: kFormatLimit records of each kind, besides a spare. The
// extended node formats number the level's own records with the same 16
// bits read unsigned, kExtendedReferenceLimit of each (things, which
// nothing refers to, as many as a lump holds), and their tree's records
// (kUnbounded) in 32 bits, as many as memory holds.
enum class ArrayLimits { kClassic, kFormat, kExtendedFormats, kUnbounded };
inline constexpr std::int32_t kFormatLimit = 32767;
inline constexpr std::int32_t kExtendedReferenceLimit = 65535;
// Leaves room for a spare and a count one past it in 32 bits.
inline constexpr std::int32_t kUnboundedLimit = 0x7FFFFFFD;

// An array held to a format's limits asked for more records than the
// format holds. The loader and the tree builder, which know the level's
// name, stop the run with the reason OverFormatLimit gives.
struct FormatLimitExceeded {
    ArrayOverLimit over;  // count: the records asked for; limit: the format's
    bool atLeast;         // grown one by one: the level needs this many or more
    ArrayLimits limits;   // the limits the array was held to
};

// "MAP12 needs 40000 sidedefs; the DOOM format holds 32767", or "needs more
// than 32767 segs" for an array that was growing; past the extended node
// formats' limits, "...; the extended node formats hold 65535".
inline std::string OverFormatLimit(const std::string& levelName, const FormatLimitExceeded& over) {
    const std::string needed = over.atLeast ? "more than " + std::to_string(over.over.limit)
                                            : std::to_string(over.over.count);
    const char* format = over.limits == ArrayLimits::kFormat ? "the DOOM format holds "
                                                             : "the extended node formats hold ";
    return levelName + " needs " + needed + " " + over.over.noun + "; " + format +
           std::to_string(over.over.limit);
}

// The most records of `limits` an array of things (`isThings`) or of other
// records holds, spares aside.
constexpr std::int32_t FormatLimitOf(ArrayLimits limits, bool isThings) {
    if (limits == ArrayLimits::kFormat) return kFormatLimit;
    if (limits == ArrayLimits::kExtendedFormats && !isThings) return kExtendedReferenceLimit;
    return kUnboundedLimit;
}

// Runs `step`, a stage of the build of level `levelName`; an array over the
// format's limits stops the run as an input error naming the level, which
// carries the array's figures.
template <typename Step>
void WithinFormatLimits(const std::string& levelName, Step&& step) {
    try {
        step();
    } catch (const FormatLimitExceeded& over) {
        throw InputError{OverFormatLimit(levelName, over), over.over};
    }
}

// The name a size-limit report gives each array: its lump's name, which is
// also how the README's table of limits lists it.
constexpr const char* ArrayName(const ThingRecord*) { return "THINGS"; }
constexpr const char* ArrayName(const LinedefRecord*) { return "LINEDEFS"; }
constexpr const char* ArrayName(const SidedefRecord*) { return "SIDEDEFS"; }
constexpr const char* ArrayName(const VertexRecord*) { return "VERTEXES"; }
constexpr const char* ArrayName(const SectorRecord*) { return "SECTORS"; }
constexpr const char* ArrayName(const SegRecord*) { return "SEGS"; }
constexpr const char* ArrayName(const SubsectorRecord*) { return "SSECTORS"; }
constexpr const char* ArrayName(const NodeRecord*) { return "NODES"; }
constexpr const char* ArrayName(const DirEntry*) { return "directory"; }

// What a level needs too many of, in a report over the format's limits.
constexpr const char* RecordNoun(const ThingRecord*) { return "things"; }
constexpr const char* RecordNoun(const LinedefRecord*) { return "linedefs"; }
constexpr const char* RecordNoun(const SidedefRecord*) { return "sidedefs"; }
constexpr const char* RecordNoun(const VertexRecord*) { return "vertices"; }
constexpr const char* RecordNoun(const SectorRecord*) { return "sectors"; }
constexpr const char* RecordNoun(const SegRecord*) { return "segs"; }
constexpr const char* RecordNoun(const SubsectorRecord*) { return "subsectors"; }
constexpr const char* RecordNoun(const NodeRecord*) { return "nodes"; }
constexpr const char* RecordNoun(const DirEntry*) { return "directory entries"; }

// A growable array of records with the few operations the program uses.
// Every access is checked: an index outside 0..Count()-1, or a size beyond
// the array's limit, is the unhandled failure "Subscript out of range".
// A size beyond the limit is reported at `place`, the caller's own unless it
// names one (core/failure_places.h), and names the array, its size and its
// limit.
// An array held to the format's limits throws FormatLimitExceeded instead.
template <typename Record, int RecordSize>
struct RecordArray {
    static constexpr std::int32_t kLimit = kArrayByteLimit / RecordSize;
    static constexpr const char* kName = ArrayName(static_cast<const Record*>(nullptr));

    std::vector<Record> elements;
    ArrayLimits limits = ArrayLimits::kClassic;
    // The most records it may hold, `spare` of them spares besides the
    // format's limit.
    std::int32_t limit = kLimit;

    RecordArray() = default;
    explicit RecordArray(ArrayLimits heldTo, std::int32_t spare = 0) { HoldTo(heldTo, spare); }

    // From now on holds the array to `heldTo`, with room for `spare` spares.
    void HoldTo(ArrayLimits heldTo, std::int32_t spare = 0) {
        limits = heldTo;
        limit = heldTo == ArrayLimits::kClassic ? kLimit : FormatLimit() + spare;
    }

    // Replaces the contents with `count` zeroed records.
    void Create(std::int32_t count, FailurePlace place = FailurePlace::Here()) {
        CheckSize(count, false, place);
        elements.assign(static_cast<std::size_t>(count), Record{});
    }

    Record& operator[](std::int32_t index) {
        CheckIndex(index);
        return elements[static_cast<std::size_t>(index)];
    }

    const Record& operator[](std::int32_t index) const {
        CheckIndex(index);
        return elements[static_cast<std::size_t>(index)];
    }

    // Appends one zeroed record.
    void Grow(FailurePlace place = FailurePlace::Here()) {
        CheckSize(Count() + 1, true, place);
        elements.emplace_back();
    }

    // Keeps the first `count` records.
    void Shrink(std::int32_t count) {
        if (count < 0 || count > Count()) [[unlikely]]
            IndexFailure(count, Count());
        elements.resize(static_cast<std::size_t>(count));
    }

    std::int32_t Count() const { return static_cast<std::int32_t>(elements.size()); }

    // What a report says of `count` records in this array, as in
    // "SIDEDEFS: 2209 records, at most 2184".
    std::string SizeExplanation(std::int32_t count) const {
        const char* unit = std::is_same_v<Record, DirEntry> ? " entries" : " records";
        return std::string(kName) + ": " + std::to_string(count) + unit + ", at most " +
               std::to_string(limit);
    }

    // The report of an index outside 0..count-1, out of the way of the
    // checks' fast path.
    [[noreturn, gnu::cold, gnu::noinline]] static void IndexFailure(std::int32_t index,
                                                                    std::int32_t count) {
        FailExplained(kSubscriptOutOfRange, std::string(kName) + ": record " +
                                                std::to_string(index) + " of " +
                                                std::to_string(count));
    }

  private:
    std::int32_t FormatLimit() const {
        return FormatLimitOf(limits, std::is_same_v<Record, ThingRecord>);
    }
    void CheckSize(std::int32_t count, bool growing, FailurePlace place) const {
        if (count < 0 || count > limit) [[unlikely]]
            SizeFailure(count, growing, place);
    }
    void CheckIndex(std::int32_t index) const {
        if (index < 0 || index >= Count()) [[unlikely]]
            IndexFailure(index, Count());
    }
    // Growing, the array asks for one record more than it holds; created,
    // for all it needs. The spares are no records of the level.
    [[noreturn, gnu::cold, gnu::noinline]] void SizeFailure(std::int32_t count, bool growing,
                                                            FailurePlace place) const {
        const char* noun = RecordNoun(static_cast<const Record*>(nullptr));
        if (limits != ArrayLimits::kClassic && count > 0) {
            const std::int32_t needed = count - (limit - FormatLimit());
            throw FormatLimitExceeded{{kName, noun, needed, FormatLimit()}, growing, limits};
        }
        FailOverLimit({kName, noun, count, limit}, SizeExplanation(count), place);
    }
};

using SegList = RecordArray<SegRecord, kSegSize>;

// An array filled while the tree is built: segs, subsectors, nodes and
// each side list. Such an array has always carried one spare record past
// its last, into which the next record is written before a new spare is
// grown, so it meets its limit one record early: 5460 segs fit, not 5461.
// The spare stays inside: Count() and the indices cover the records
// appended, the limit is what fits beside the spare, and a report over the
// limit counts the spare as it always has ("SEGS: 5462 records, at most
// 5461"), at the place that appended.
template <typename Record, int RecordSize>
struct BuildArray {
    static constexpr std::int32_t kLimit = RecordArray<Record, RecordSize>::kLimit - 1;

    RecordArray<Record, RecordSize> records;

    BuildArray() : BuildArray(ArrayLimits::kClassic) {}
    explicit BuildArray(ArrayLimits limits) : records(limits, 1) { records.Create(1); }
    // With room for `room` records from the start, so that appending as
    // many moves none.
    BuildArray(ArrayLimits limits, std::int32_t room) : records(limits, 1) {
        records.elements.reserve(static_cast<std::size_t>(std::max(room, 0)) + 1);
        records.Create(1);
    }

    // Replaces the contents with `count` zeroed records.
    void Create(std::int32_t count, FailurePlace place = FailurePlace::Here()) {
        records.Create(count + 1, place);
    }

    Record& operator[](std::int32_t index) {
        CheckIndex(index);
        return records[index];
    }
    const Record& operator[](std::int32_t index) const {
        CheckIndex(index);
        return records[index];
    }

    Record& Last() { return (*this)[Count() - 1]; }

    // Appends `record`; returns its index.
    std::int32_t Append(const Record& record, FailurePlace place = FailurePlace::Here()) {
        const std::int32_t index = Count();
        records[index] = record;
        records.Grow(place);
        return index;
    }

    // Gives back the last record appended.
    void DropLast() { records.Shrink(records.Count() - 1); }

    // The records appended, without the spare, in the storage they have:
    // this array is used up (a side list, once divided, is never appended
    // to again, and a new spare would cost an allocation per list).
    RecordArray<Record, RecordSize> Finish() && {
        records.Shrink(Count());
        RecordArray<Record, RecordSize> finished(records.limits);
        finished.elements = std::move(records.elements);
        return finished;
    }

    std::int32_t Count() const { return records.Count() - 1; }
    // The most records it may hold beside its spare.
    std::int32_t Limit() const { return records.limit - 1; }

  private:
    // The spare is no record of the array: an index reaching it fails as
    // any index past the end does.
    void CheckIndex(std::int32_t index) const {
        if (index < 0 || index >= Count()) [[unlikely]] {
            RecordArray<Record, RecordSize>::IndexFailure(index, Count());
        }
    }
};

using SideList = BuildArray<SegRecord, kSegSize>;

using Directory = RecordArray<DirEntry, kDirEntrySize>;

using ThingArray = RecordArray<ThingRecord, kThingSize>;
using LinedefArray = RecordArray<LinedefRecord, kLinedefSize>;
using SidedefArray = RecordArray<SidedefRecord, kSidedefSize>;
using VertexArray = RecordArray<VertexRecord, kVertexSize>;
using SectorArray = RecordArray<SectorRecord, kSectorSize>;
using SegArray = BuildArray<SegRecord, kSegSize>;
using SubsectorArray = BuildArray<SubsectorRecord, kSubsectorSize>;
using NodeArray = BuildArray<NodeRecord, kNodeSize>;

// A level as the loader found it: its marker and the five lumps a build
// reads. The loader fills it, the tree builder and the writers read it.
struct Level {
    std::string name;         // the marker's name, blanks trimmed: "MAP01"
    std::int16_t number = 0;  // what the marker's last two characters read as, unchecked
    ThingArray things;
    LinedefArray linedefs;
    SidedefArray sidedefs;
    VertexArray vertexes;  // up to the highest index a linedef uses
    SectorArray sectors;
    // The level's own REJECT, when its rules keep it and its size is the one
    // its sector count needs; empty otherwise, and written as zeros.
    std::vector<std::uint8_t> reject;
    // The level had a REJECT its rules would keep, of another size than its
    // sector count needs: it was cleared.
    bool rejectCleared = false;
};

// The node tree built from a level, as the writers take it.
struct Tree {
    VertexArray vertexes;  // the level's vertices, then one for each cut
    SegArray segs;         // the segs of every subsector, subsector by subsector
    SubsectorArray subsectors;
    NodeArray nodes;  // in creation order: node 0 is the root
    // Under rules that cut exactly, where each vertex of `vertexes` stands
    // in 16.16 fixed point, of which `vertexes` holds the nearest whole
    // units; empty otherwise, the whole units being exact.
    std::vector<FixedVertex> fixedVertexes;
};

// Where the tree's vertex `index` stands, in 16.16 fixed point.
inline FixedVertex FixedPosition(const Tree& tree, std::int32_t index) {
    if (tree.fixedVertexes.empty()) return FixedOf(tree.vertexes[index]);
    return tree.fixedVertexes.at(static_cast<std::size_t>(index));
}

// The single-precision pi that every angle is computed with: 4 * atan(1)
// rounded to single precision (the golden test holds it).
inline constexpr float kPi = 3.14159274f;
