/*
 * Decodes a level's lumps into records and lets a built tree take the place of the one it carries.
 * LoadInspectedLevel first makes sure the required lumps are there, then decodes the map records,
 * and only then the tree, because how references are read depends on the tree's format and on the
 * record counts. It returns early with a partly filled level when a lump or a tree is missing, so
 * callers have to look at missingLump and hasTree first. The point functions hide whether vertices
 * hold fractions.
 */
#include "inspect/level_data.h"

#include <optional>
#include <utility>

#include "core/failure.h"
#include "core/level_references.h"
#include "core/record_fields.h"
#include "core/wad_format.h"
#include "inspect/extended_nodes.h"
#include "wad_output/node_lumps.h"

namespace {

// Byte offsets of the few fields the checks need from the records whose
// other fields are texture names.
constexpr int kSidedefSectorOffset = 28;
constexpr int kSectorCeilingOffset = 2;

// The lumps a build reads, THINGS aside, that must hold a record at least
// (VERTEXES need only hold those the linedefs use).
constexpr std::pair<const char*, int> kShortLumpChecks[] = {
    {"LINEDEFS", kLinedefSize}, {"SECTORS", kSectorSize}, {"SIDEDEFS", kSidedefSize}};

// The division drops a partial record at the end: 10 bytes of 4-byte records give 2 records, and
// the last 2 bytes are ignored. An empty lump returns before its data is asked for.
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
    // Holds `fields` by reference, so the table has to outlive the returned decoder. Every record
    // gets a new reader, set to its first byte.
    return [&fields](const std::uint8_t* bytes) {
        FieldReader reader{bytes};
        return ReadFields<Record>(reader, fields);
    };
}

// The remaining fields stay zero from the braces and must not be taken for data.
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

// The lumps of one level, found by name as korvane finds them.
struct LumpFinder {
    const WadFile& wad;
    const LevelEntries& level;

    std::optional<std::size_t> Find(const char* name) const {
        const std::optional<std::int32_t> index = FindLevelLump(wad.directory, level, name);
        if (!index) return std::nullopt;
        return static_cast<std::size_t>(*index);
    }
};

// A level without a tree of its own whose GL nodes follow it (GL_MAP01
// and its lumps): a tree the inspector does not read.
void NoteGlNodes(const WadFile& wad, const LevelEntries& entry, InspectedLevel& level) {
    // A negative marker means no GL nodes were found, and unreadTree stays as it was.
    if (entry.glMarker < 0) return;
    level.unreadTree = "the level has GL nodes only (" +
                       wad.directory[static_cast<std::size_t>(entry.glMarker)].name +
                       "), which korvane-inspect does not read";
}

}  // namespace

// More records of a kind that references name than a signed 16-bit
// reference reaches: only an engine that reads them unsigned, as those
// that read the extended node formats do, can play the level.
bool PastSignedReferences(const InspectedLevel& level) {
    // With 32767 records references stay signed; 32768 of any of the three kinds switch them to
    // unsigned.
    constexpr std::size_t kMostSigned = 32767;
    return level.vertexes.size() > kMostSigned || level.sidedefs.size() > kMostSigned ||
           level.sectors.size() > kMostSigned;
}

InspectedLevel LoadInspectedLevel(const std::shared_ptr<const WadFile>& file,
                                  const LevelEntries& entry) {
    const WadFile& wad = *file;
    InspectedLevel level;
    level.name = entry.name;
    level.file = file;
    level.entries = entry;
    const LumpFinder lumps{wad, entry};
    // The first absent name in this order is the one reported. The level returned then carries
    // only its name, file and entries besides.
    for (const char* required : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"}) {
        if (!lumps.Find(required)) {
            level.missingLump = required;
            return level;
        }
    }
    // In the order korvane loads them.
    for (const auto& [required, recordSize] : kShortLumpChecks) {
        // The loop above found these lumps, so the optional holds a value here.
        if (wad.directory[*lumps.Find(required)].size < recordSize) {
            level.missingLump = required;
            return level;
        }
    }
    const std::optional<std::size_t> blockmapIndex = lumps.Find("BLOCKMAP");
    // False for a level with no BLOCKMAP at all; only a lump that is present with no bytes counts.
    level.emptyBlockmap = blockmapIndex && wad.directory[*blockmapIndex].size == 0;
    level.things = DecodeLump<ThingRecord>(wad, *lumps.Find("THINGS"), kThingSize,
                                           FieldDecoder<ThingRecord>(kThingFields));
    level.linedefs = DecodeLump<LinedefRecord>(wad, *lumps.Find("LINEDEFS"), kLinedefSize,
                                               FieldDecoder<LinedefRecord>(kLinedefFields));
    level.sidedefs =
        DecodeLump<SidedefRecord>(wad, *lumps.Find("SIDEDEFS"), kSidedefSize, DecodeSidedef);
    level.vertexes = DecodeLump<VertexRecord>(wad, *lumps.Find("VERTEXES"), kVertexSize,
                                              FieldDecoder<VertexRecord>(kVertexFields));
    level.sectors =
        DecodeLump<SectorRecord>(wad, *lumps.Find("SECTORS"), kSectorSize, DecodeSector);
    const std::optional<std::size_t> segIndex = lumps.Find("SEGS");
    const std::optional<std::size_t> subsectorIndex = lumps.Find("SSECTORS");
    const std::optional<std::size_t> nodeIndex = lumps.Find("NODES");
    // Looked at before SEGS and SSECTORS are required, since an extended tree lies whole in NODES
    // and the other two may be absent.
    const bool extendedTree =
        nodeIndex &&
        !ExtendedTreeSignature(LumpData(wad, *nodeIndex), wad.directory[*nodeIndex].size).empty();
    // Has to follow the decoding above, which supplies the counts and the signed values to reread:
    // a stored 40000 read as signed 16-bit is -25536.
    if (extendedTree || PastSignedReferences(level)) {
        ReadLinedefReferencesUnsigned(level.linedefs);
        ReadSectorReferencesUnsigned(level.sidedefs);
    }
    if (extendedTree) {
        DecodeExtendedTree(LumpData(wad, *nodeIndex), wad.directory[*nodeIndex].size, level);
        return level;
    }
    // A classic tree needs all three lumps; with one absent hasTree stays false.
    if (!segIndex || !subsectorIndex || !nodeIndex) {
        NoteGlNodes(wad, entry, level);
        return level;
    }
    level.segs =
        DecodeLump<SegRecord>(wad, *segIndex, kSegSize, FieldDecoder<SegRecord>(kSegFields));
    level.subsectors = DecodeLump<SubsectorRecord>(wad, *subsectorIndex, kSubsectorSize,
                                                   FieldDecoder<SubsectorRecord>(kSubsectorFields));
    level.nodes =
        DecodeLump<NodeRecord>(wad, *nodeIndex, kNodeSize, FieldDecoder<NodeRecord>(kNodeFields));
    // Nodes may be empty: a level of a single subsector has nothing to divide and is still a tree.
    level.hasTree = !level.segs.empty() && !level.subsectors.empty();
    if (!level.hasTree) NoteGlNodes(wad, entry, level);
    return level;
}

// Counts the vertices now in the level, those added by a tree included.
std::string CheckLevelReferences(const InspectedLevel& level) {
    return LevelReferenceFault(level.linedefs, static_cast<std::int32_t>(level.vertexes.size()),
                               level.sidedefs, level.sectors.size());
}

// fixedVertexes is either empty or as long as `vertexes`, so one index serves both. The index is
// not checked and has to be in range.
FixedVertex FixedPointOf(const InspectedLevel& level, std::int32_t index) {
    const auto at = static_cast<std::size_t>(index);
    return level.fixedVertexes.empty() ? FixedOf(level.vertexes[at]) : level.fixedVertexes[at];
}

PlanePoint PointOf(const InspectedLevel& level, std::int32_t index) {
    const FixedVertex fixed = FixedPointOf(level, index);
    // In 16.16 fixed point 98304 is 1.5 map units; a double holds such values without rounding.
    return {static_cast<double>(fixed.x) / kFixedUnit, static_cast<double>(fixed.y) / kFixedUnit};
}

// Vertices, fixed positions and segs have to be replaced together, as the segs index the new
// vertices. Subsectors and nodes are converted to the form they have in a file, while map records,
// emptyBlockmap and unreadTree are left alone.
void UseKorvaneTree(const Tree& tree, const std::string& format, InspectedLevel& level) {
    level.vertexes = tree.vertexes.elements;
    level.fixedVertexes = tree.fixedVertexes;
    level.segs.clear();
    for (std::int32_t k = 0; k < tree.segs.Count(); ++k) level.segs.push_back(tree.segs[k]);
    level.subsectors.clear();
    for (std::int32_t k = 0; k < tree.subsectors.Count(); ++k)
        level.subsectors.push_back(FileSubsector(tree, k));
    level.nodes.clear();
    for (std::int32_t k = 0; k < tree.nodes.Count(); ++k) level.nodes.push_back(FileNode(tree, k));
    level.hasTree = !level.segs.empty() && !level.subsectors.empty();
    level.treeFormat = format;
}

// kDoom leaves the switch for the return below, which also serves values outside the enumeration.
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
