#include "inspect/level_data.h"

#include <array>
#include <cctype>
#include <utility>

#include "core/failure.h"
#include "core/level_references.h"
#include "core/record_fields.h"
#include "core/wad_format.h"
#include "inspect/extended_nodes.h"

namespace {

constexpr std::array<const char*, 11> kLevelLumpNames = {
    "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",    "SSECTORS",
    "NODES",  "SECTORS",  "REJECT",   "BLOCKMAP", "BEHAVIOR"};

// Byte offsets of the few fields the checks need from the records whose
// other fields are texture names.
constexpr int kSidedefSectorOffset = 28;
constexpr int kSectorCeilingOffset = 2;

// The lumps a build reads, THINGS aside, that must hold a record at least
// (VERTEXES need only hold those the linedefs use).
constexpr std::pair<const char*, int> kShortLumpChecks[] = {
    {"LINEDEFS", kLinedefSize}, {"SECTORS", kSectorSize}, {"SIDEDEFS", kSidedefSize}};

bool IsDoomMarker(const std::string& name) {
    if (name.size() == 5 && name.compare(0, 3, "MAP") == 0) {
        return std::isdigit(static_cast<unsigned char>(name[3])) &&
               std::isdigit(static_cast<unsigned char>(name[4]));
    }
    return name.size() == 4 && name[0] == 'E' && name[2] == 'M' &&
           std::isdigit(static_cast<unsigned char>(name[1])) &&
           std::isdigit(static_cast<unsigned char>(name[3]));
}

bool IsLevelLump(const std::string& name) {
    for (const char* lumpName : kLevelLumpNames) {
        if (name == lumpName) return true;
    }
    return false;
}

// The entries after the marker that belong to its level.
std::size_t LevelEnd(const WadFile& wad, std::size_t marker) {
    std::size_t end = marker + 1;
    while (end < wad.directory.size() && IsLevelLump(wad.directory[end].name)) ++end;
    return end;
}

LevelFormat FormatOf(const WadFile& wad, std::size_t marker) {
    if (marker + 1 < wad.directory.size() && wad.directory[marker + 1].name == "TEXTMAP")
        return LevelFormat::kUdmf;
    for (std::size_t i = marker + 1; i < LevelEnd(wad, marker); ++i) {
        if (wad.directory[i].name == "BEHAVIOR") return LevelFormat::kHexen;
    }
    return LevelFormat::kDoom;
}

template <typename Record, typename Decode>
std::vector<Record> DecodeLump(const WadFile& wad, std::size_t index, int recordSize,
                               Decode decode) {
    std::vector<Record> records;
    const std::int32_t count = wad.directory[index].size / recordSize;
    if (count == 0) return records;
    const std::uint8_t* data = LumpData(wad, index);
    records.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) records.push_back(decode(data + i * recordSize));
    return records;
}

template <typename Record, typename Fields>
auto FieldDecoder(const Fields& fields) {
    return [&fields](const std::uint8_t* bytes) {
        FieldReader reader{bytes};
        return ReadFields<Record>(reader, fields);
    };
}

SidedefRecord DecodeSidedef(const std::uint8_t* bytes) {
    SidedefRecord side{};
    side.sector = GetInt16(bytes + kSidedefSectorOffset);
    return side;
}

SectorRecord DecodeSector(const std::uint8_t* bytes) {
    SectorRecord sector{};
    sector.floorHeight = GetInt16(bytes);
    sector.ceilingHeight = GetInt16(bytes + kSectorCeilingOffset);
    return sector;
}

struct LumpFinder {
    const WadFile& wad;
    std::size_t first, end;

    // The index of the level's lump `name`, or `end` when it has none.
    std::size_t Find(const char* name) const {
        for (std::size_t i = first; i < end; ++i) {
            if (wad.directory[i].name == name) return i;
        }
        return end;
    }
};

// A level without a tree of its own whose GL nodes follow it (GL_MAP01
// and its lumps): a tree the inspector does not read.
void NoteGlNodes(const WadFile& wad, std::size_t levelEnd, InspectedLevel& level) {
    if (levelEnd < wad.directory.size() && wad.directory[levelEnd].name == "GL_" + level.name)
        level.unreadTree = "the level has GL nodes only (" + wad.directory[levelEnd].name +
                           "), which korvane-inspect does not read";
}

}  // namespace

std::vector<LevelEntry> FindLevels(const WadFile& wad) {
    std::vector<LevelEntry> levels;
    for (std::size_t i = 0; i < wad.directory.size(); ++i) {
        const std::string name = TrimBlanks(wad.directory[i].name);
        if (IsDoomMarker(name)) levels.push_back({name, i, FormatOf(wad, i)});
    }
    return levels;
}

InspectedLevel LoadInspectedLevel(const WadFile& wad, const LevelEntry& entry) {
    InspectedLevel level;
    level.name = entry.name;
    const LumpFinder lumps{wad, entry.marker + 1, LevelEnd(wad, entry.marker)};
    for (const char* required : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"}) {
        if (lumps.Find(required) == lumps.end) {
            level.missingLump = required;
            return level;
        }
    }
    // In the order korvane loads them.
    for (const auto& [required, recordSize] : kShortLumpChecks) {
        const std::int32_t bytes = wad.directory[lumps.Find(required)].size;
        if (bytes < recordSize) {
            level.missingLump = required;
            level.missingLumpBytes = bytes;
            return level;
        }
    }
    level.thingsLumpBytes = wad.directory[lumps.Find("THINGS")].size;
    level.things = DecodeLump<ThingRecord>(wad, lumps.Find("THINGS"), kThingSize,
                                           FieldDecoder<ThingRecord>(kThingFields));
    level.linedefs = DecodeLump<LinedefRecord>(wad, lumps.Find("LINEDEFS"), kLinedefSize,
                                               FieldDecoder<LinedefRecord>(kLinedefFields));
    level.sidedefs =
        DecodeLump<SidedefRecord>(wad, lumps.Find("SIDEDEFS"), kSidedefSize, DecodeSidedef);
    level.vertexes = DecodeLump<VertexRecord>(wad, lumps.Find("VERTEXES"), kVertexSize,
                                              FieldDecoder<VertexRecord>(kVertexFields));
    level.sectors = DecodeLump<SectorRecord>(wad, lumps.Find("SECTORS"), kSectorSize, DecodeSector);
    const std::size_t segIndex = lumps.Find("SEGS");
    const std::size_t subsectorIndex = lumps.Find("SSECTORS");
    const std::size_t nodeIndex = lumps.Find("NODES");
    if (nodeIndex != lumps.end &&
        !ExtendedTreeSignature(LumpData(wad, nodeIndex), wad.directory[nodeIndex].size).empty()) {
        DecodeExtendedTree(LumpData(wad, nodeIndex), wad.directory[nodeIndex].size, level);
        return level;
    }
    if (segIndex == lumps.end || subsectorIndex == lumps.end || nodeIndex == lumps.end) {
        NoteGlNodes(wad, lumps.end, level);
        return level;
    }
    level.segs =
        DecodeLump<SegRecord>(wad, segIndex, kSegSize, FieldDecoder<SegRecord>(kSegFields));
    level.subsectors = DecodeLump<SubsectorRecord>(wad, subsectorIndex, kSubsectorSize,
                                                   FieldDecoder<SubsectorRecord>(kSubsectorFields));
    level.nodes =
        DecodeLump<NodeRecord>(wad, nodeIndex, kNodeSize, FieldDecoder<NodeRecord>(kNodeFields));
    level.hasTree = !level.segs.empty() && !level.subsectors.empty();
    if (!level.hasTree) NoteGlNodes(wad, lumps.end, level);
    return level;
}

// Korvane's own checks, in its order: every linedef's vertices as it loads
// them, then the sidedefs and sectors.
std::string CheckLevelReferences(const InspectedLevel& level) {
    const auto vertexCount = static_cast<std::int32_t>(level.vertexes.size());
    for (std::size_t i = 0; i < level.linedefs.size(); ++i) {
        const auto line = static_cast<std::int32_t>(i);
        for (const std::int16_t vertex :
             {level.linedefs[i].startVertex, level.linedefs[i].endVertex}) {
            std::string fault = VertexReferenceFault(line, vertex, vertexCount);
            if (!fault.empty()) return fault;
        }
    }
    return SideReferenceFault(level.linedefs, level.sidedefs, level.sectors.size());
}

std::string ShortLumpFailure(const std::string& lump, std::int32_t bytes, int recordSize) {
    return std::string(kSubscriptOutOfRange) + " (" + lump + ": " + std::to_string(bytes) +
           " bytes, less than one record of " + std::to_string(recordSize) + ")";
}

std::string MissingLumpWhy(const InspectedLevel& level) {
    if (level.missingLumpBytes < 0) return level.name + " has no " + level.missingLump + " lump";
    for (const auto& [lump, recordSize] : kShortLumpChecks) {
        if (level.missingLump == lump)
            return ShortLumpFailure(lump, level.missingLumpBytes, recordSize);
    }
    return "";
}

const char* FormatName(LevelFormat format) {
    switch (format) {
        case LevelFormat::kHexen:
            return "Hexen";
        case LevelFormat::kUdmf:
            return "UDMF";
        case LevelFormat::kDoom:
            break;
    }
    return "DOOM";
}
