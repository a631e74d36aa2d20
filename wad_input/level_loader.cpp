#include "wad_input/level_loader.h"

#include <algorithm>

#include "core/failure_places.h"
#include "core/level_references.h"
#include "core/number_reading.h"
#include "core/record_fields.h"
#include "core/reject_size.h"
#include "core/wad_format.h"
#include "wad_input/level_lumps.h"
#include "wad_input/wad_directory.h"

namespace {

using namespace failure_places;

// Positions of the level's lumps after its marker, in the standard order.
constexpr int kThingsAfterMarker = 1;
constexpr int kLinedefsAfterMarker = 2;
constexpr int kSidedefsAfterMarker = 3;
constexpr int kVertexesAfterMarker = 4;
constexpr int kSectorsAfterMarker = 8;
// A Hexen level carries BEHAVIOR after the ten lumps of a DOOM level.
constexpr int kBehaviorAfterMarker = 11;

// The directory indices of the lumps a build reads.
struct BuildLumps {
    std::int32_t things, linedefs, sidedefs, vertexes, sectors;
};

// A lump is taken at its place in the standard order when the entry there
// carries its name, as every standard file has it; otherwise it is looked
// up by name among the level's lumps, so that a level saved in another
// order, or with only the lumps an editor writes, is read from the right
// lumps. Places from `placesEnd` on are not looked at.
std::int32_t BuildLumpIndex(std::span<const DirEntry> directory, const LevelEntries& level,
                            std::int32_t placesEnd, int afterMarker, const char* name) {
    const std::int32_t position = level.marker + afterMarker;
    if (position < placesEnd && directory[static_cast<std::size_t>(position)].name == name) {
        return position;
    }
    const std::optional<std::int32_t> found = FindLevelLump(directory, level, name);
    if (!found) StopWithInputError(level.name + " has no " + name + " lump");
    return *found;
}

BuildLumps FindBuildLumps(std::span<const DirEntry> directory, const LevelEntries& level,
                          std::int32_t placesEnd) {
    BuildLumps lumps{};
    lumps.things = BuildLumpIndex(directory, level, placesEnd, kThingsAfterMarker, "THINGS");
    lumps.linedefs = BuildLumpIndex(directory, level, placesEnd, kLinedefsAfterMarker, "LINEDEFS");
    lumps.sidedefs = BuildLumpIndex(directory, level, placesEnd, kSidedefsAfterMarker, "SIDEDEFS");
    lumps.vertexes = BuildLumpIndex(directory, level, placesEnd, kVertexesAfterMarker, "VERTEXES");
    lumps.sectors = BuildLumpIndex(directory, level, placesEnd, kSectorsAfterMarker, "SECTORS");
    return lumps;
}

// A lump of the level: where its entry stands and what it says.
struct LevelLump {
    std::int32_t index;
    DirEntry entry;
};

LevelLump LumpAt(std::span<const DirEntry> directory, std::int32_t index, const WadReader& wad) {
    const DirEntry& entry = directory[static_cast<std::size_t>(index)];
    if (!LiesWithinFile(wad, entry)) {
        StopWithInputError("lump " + std::to_string(index) + " lies beyond the end of the file");
    }
    return {index, entry};
}

// Number of whole records in the lump; a lump too short for one record is
// an unhandled failure at `place`, as a level without things or sectors
// cannot be, unless it `mayBeEmpty`.
std::int32_t RecordCount(const LevelLump& lump, int recordSize, const char* lumpName,
                         FailurePlace place, bool mayBeEmpty = false) {
    const std::int32_t count = lump.entry.size / recordSize;
    if (count == 0 && !mayBeEmpty) FailLumpTooShort({lumpName, lump.entry.size, recordSize}, place);
    return count;
}

// A lump over its array's limit fails at `place`, its lump's own address;
// `decode` reads a record into its place.
template <typename Array, typename Decode>
void LoadRecords(const WadReader& wad, const LevelLump& lump, std::int32_t count, int recordSize,
                 Array& array, Decode decode, FailurePlace place) {
    array.Create(count, place);
    const std::vector<std::uint8_t> bytes =
        wad.Read(lump.entry.filePos, static_cast<std::int64_t>(count) * recordSize);
    for (std::int32_t i = 0; i < count; ++i) {
        FieldReader fields{bytes.data() + static_cast<std::size_t>(i) * recordSize};
        decode(fields, array[i]);
    }
}

void DecodeThing(FieldReader& f, ThingRecord& t) { ReadFieldsInto(f, t, kThingFields); }

void DecodeLinedef(FieldReader& f, LinedefRecord& l) { ReadFieldsInto(f, l, kLinedefFields); }

void DecodeVertex(FieldReader& f, VertexRecord& v) { ReadFieldsInto(f, v, kVertexFields); }

void DecodeSector(FieldReader& f, SectorRecord& sector) {
    ReadFieldsInto(f, sector, kSectorFields);
    sector.floorTexture = CleanText(sector.floorTexture);
    sector.ceilingTexture = CleanText(sector.ceilingTexture);
}

// The middle texture keeps its 8 bytes as they stand, so that bytes after a
// NUL are written back unchanged.
void DecodeSidedef(FieldReader& f, SidedefRecord& side) {
    ReadFieldsInto(f, side, kSidedefFields);
    side.upperTexture = CleanText(side.upperTexture);
    side.lowerTexture = CleanText(side.lowerTexture);
}

// The sidedefs the linedefs name and the sectors the sidedefs name, once
// all are loaded: the tree's segs take their sectors through them.
void CheckSideReferences(const Level& level) {
    const std::string fault = SideReferenceFault(level.linedefs.elements, level.sidedefs.elements,
                                                 level.sectors.elements.size());
    if (!fault.empty()) StopWithInputError(fault);
}

// The vertices the level loads; every index must lie inside the VERTEXES
// lump so no vertex is taken from the bytes that follow it. The first one
// outside, in linedef order, is the one reported.
std::int32_t VertexCount(const LinedefArray& linedefs, const LevelLump& vertexLump) {
    const std::string fault =
        VertexReferenceFault(linedefs.elements, vertexLump.entry.size / kVertexSize);
    if (!fault.empty()) StopWithInputError(fault);
    return LoadedVertexCount(linedefs.elements);
}

// Holds the level's arrays to `limits` before anything is loaded into them.
void HoldLevelTo(Level& level, ArrayLimits limits) {
    level.things.HoldTo(limits);
    level.linedefs.HoldTo(limits);
    level.sidedefs.HoldTo(limits);
    level.vertexes.HoldTo(limits);
    level.sectors.HoldTo(limits);
}

void LoadLumps(std::span<const DirEntry> directory, const BuildLumps& lumps, const WadReader& wad,
               const BuildRules& rules, Level& level) {
    const LevelLump thingLump = LumpAt(directory, lumps.things, wad);
    LoadRecords(wad, thingLump,
                RecordCount(thingLump, kThingSize, "THINGS", kThingsLoaded, rules.thingsMayBeEmpty),
                kThingSize, level.things, DecodeThing, kThingsLoaded);
    const LevelLump lineLump = LumpAt(directory, lumps.linedefs, wad);
    LoadRecords(wad, lineLump, RecordCount(lineLump, kLinedefSize, "LINEDEFS", kLinedefsLoaded),
                kLinedefSize, level.linedefs, DecodeLinedef, kLinedefsLoaded);
    if (rules.referencesUnsigned) ReadLinedefReferencesUnsigned(level.linedefs.elements);
    const LevelLump vertexLump = LumpAt(directory, lumps.vertexes, wad);
    LoadRecords(wad, vertexLump, VertexCount(level.linedefs, vertexLump), kVertexSize,
                level.vertexes, DecodeVertex, kVertexesLoaded);
    const LevelLump sectorLump = LumpAt(directory, lumps.sectors, wad);
    LoadRecords(wad, sectorLump, RecordCount(sectorLump, kSectorSize, "SECTORS", kSectorsLoaded),
                kSectorSize, level.sectors, DecodeSector, kSectorsLoaded);
    const LevelLump sideLump = LumpAt(directory, lumps.sidedefs, wad);
    LoadRecords(wad, sideLump, RecordCount(sideLump, kSidedefSize, "SIDEDEFS", kSidedefsLoaded),
                kSidedefSize, level.sidedefs, DecodeSidedef, kSidedefsLoaded);
    if (rules.referencesUnsigned) ReadSectorReferencesUnsigned(level.sidedefs.elements);
    CheckSideReferences(level);
}

// The level's own REJECT, kept where its size is the one the sectors
// loaded need; a table of another size is for other sectors and is
// cleared, and a level without one, or with the empty lump an editor
// leaves in its place, gets zeros.
void LoadReject(std::span<const DirEntry> directory, const LevelEntries& entries,
                const WadReader& wad, Level& level) {
    const std::optional<std::int32_t> index = FindLevelLump(directory, entries, "REJECT");
    if (!index) return;
    const LevelLump lump = LumpAt(directory, *index, wad);
    if (lump.entry.size == 0) return;
    if (lump.entry.size != RejectSize(level.sectors.Count())) {
        level.rejectCleared = true;
        return;
    }
    level.reject = wad.Read(lump.entry.filePos, lump.entry.size);
}

// BEHAVIOR where it stands after the ten lumps of the standard order.
bool BehaviorAfterTheTenLumps(std::span<const DirEntry> directory, const LevelEntries& level) {
    const std::int32_t behavior = level.marker + kBehaviorAfterMarker;
    return behavior < static_cast<std::int32_t>(directory.size()) &&
           directory[static_cast<std::size_t>(behavior)].name == "BEHAVIOR";
}

// The first MAPxx marker among the entries read, and its level.
std::optional<LevelPlace> FirstMapLevel(std::span<const DirEntry> directory) {
    const auto marker = std::find_if(directory.begin(), directory.end(), [](const DirEntry& entry) {
        return IsLevelMarker(entry.name);
    });
    if (marker == directory.end()) return std::nullopt;
    LevelPlace place{LevelAt(directory, static_cast<std::int32_t>(marker - directory.begin())),
                     static_cast<std::int32_t>(directory.size())};
    if (place.entries.format == LevelFormat::kDoom &&
        BehaviorAfterTheTenLumps(directory, place.entries)) {
        place.entries.format = LevelFormat::kHexen;
    }
    return place;
}

// The formats whose levels also begin with a MAPxx marker but whose lumps
// are not those of a DOOM level: reading them as one would stop on some
// record that makes no sense, without saying why.
void CheckLevelFormat(const LevelEntries& level) {
    const std::string& name = level.name;
    if (level.format == LevelFormat::kUdmf) {
        StopWithInputError(name +
                           " is a level in UDMF format (TEXTMAP follows its marker); "
                           "Korvane builds DOOM-format levels only");
    }
    if (level.format == LevelFormat::kHexen) {
        StopWithInputError(name +
                           " is a level in Hexen format (it has a BEHAVIOR lump); "
                           "Korvane builds DOOM-format levels only");
    }
}

// What the marker's last two characters read as, unchecked.
std::int16_t MarkerNumber(const std::string& name) {
    return name.size() > 3 ? static_cast<std::int16_t>(ReadNumber(name.substr(3, 2))) : 0;
}

}  // namespace

std::int32_t LoadedVertexCount(const std::vector<LinedefRecord>& linedefs) {
    std::int32_t highest = 0;
    for (const LinedefRecord& line : linedefs) {
        highest = std::max({highest, static_cast<std::int32_t>(line.startVertex),
                            static_cast<std::int32_t>(line.endVertex)});
    }
    return highest + 1;
}

bool IsLevelMarker(const std::string& name) {
    const std::string trimmed = TrimBlanks(name);
    return trimmed.size() == 5 && trimmed.compare(0, 3, "MAP") == 0;
}

LevelPlace PlaceOf(const LevelEntries& entries) { return {entries, entries.end}; }

std::optional<LevelPlace> FindLevel(std::span<const DirEntry> directory, LevelFinding finding) {
    if (finding == LevelFinding::kFirstMapBeforeTexture1) return FirstMapLevel(directory);
    const std::vector<LevelEntries> levels = FindLevels(directory);
    if (levels.empty()) return std::nullopt;
    return PlaceOf(levels.front());
}

DirectoryExtent DirectoryExtentFor(LevelFinding finding) {
    return finding == LevelFinding::kFirstMapBeforeTexture1 ? DirectoryExtent::kUpToTexture1
                                                            : DirectoryExtent::kWhole;
}

Level LoadLevelAt(const WadReader& wad, std::span<const DirEntry> directory,
                  const LevelPlace& place, const BuildRules& rules) {
    CheckLevelFormat(place.entries);
    Level level;
    level.name = place.entries.name;
    level.number = MarkerNumber(level.name);
    HoldLevelTo(level, rules.limits);
    WithinFormatLimits(level.name, [&] {
        LoadLumps(directory, FindBuildLumps(directory, place.entries, place.placesEnd), wad, rules,
                  level);
    });
    if (rules.reject == RejectRule::kKeepWhereItFits)
        LoadReject(directory, place.entries, wad, level);
    return level;
}

LoadedLevel LoadFoundLevel(const std::string& path, const BuildRules& rules) {
    const WadReader wad(path);
    const WadDirectory directory = ReadDirectory(wad, DirectoryExtentFor(rules.levelFinding));
    const std::optional<LevelPlace> place = FindLevel(directory.entries, rules.levelFinding);
    if (!place) StopWithError("Error: Level data not found");
    return {LoadLevelAt(wad, directory.entries, *place, rules),
            {directory.header.lumpCount, place->entries.marker}};
}
