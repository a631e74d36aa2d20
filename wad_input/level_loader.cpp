#include "wad_input/level_loader.h"

#include <algorithm>

#include "core/failure_places.h"
#include "core/level_references.h"
#include "core/number_reading.h"
#include "core/record_fields.h"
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

std::int32_t FindMarker(const Directory& directory) {
    for (std::int32_t i = 0; i < directory.Count(); ++i) {
        if (IsLevelMarker(directory[i].name)) return i;
    }
    return -1;
}

void CheckVertexIndex(std::int32_t line, std::int16_t vertex, std::int32_t lumpRecords) {
    const std::string fault = VertexReferenceFault(line, vertex, lumpRecords);
    if (!fault.empty()) StopWithInputError(fault);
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
    const std::int32_t lumpRecords = vertexLump.entry.size / kVertexSize;
    const bool within = VertexIndicesWithin(linedefs.elements, lumpRecords);
    for (std::int32_t i = 0; !within && i < linedefs.Count(); ++i) {
        CheckVertexIndex(i, linedefs[i].startVertex, lumpRecords);
        CheckVertexIndex(i, linedefs[i].endVertex, lumpRecords);
    }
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

// Under the format's limits a level may have no things, as one being made
// may not have them yet.
void LoadLumps(std::span<const DirEntry> directory, const BuildLumps& lumps, const WadReader& wad,
               Level& level) {
    const LevelLump thingLump = LumpAt(directory, lumps.things, wad);
    const bool thingsMayBeEmpty = level.things.limits == ArrayLimits::kFormat;
    LoadRecords(wad, thingLump,
                RecordCount(thingLump, kThingSize, "THINGS", kThingsLoaded, thingsMayBeEmpty),
                kThingSize, level.things, DecodeThing, kThingsLoaded);
    const LevelLump lineLump = LumpAt(directory, lumps.linedefs, wad);
    LoadRecords(wad, lineLump, RecordCount(lineLump, kLinedefSize, "LINEDEFS", kLinedefsLoaded),
                kLinedefSize, level.linedefs, DecodeLinedef, kLinedefsLoaded);
    const LevelLump vertexLump = LumpAt(directory, lumps.vertexes, wad);
    LoadRecords(wad, vertexLump, VertexCount(level.linedefs, vertexLump), kVertexSize,
                level.vertexes, DecodeVertex, kVertexesLoaded);
    const LevelLump sectorLump = LumpAt(directory, lumps.sectors, wad);
    LoadRecords(wad, sectorLump, RecordCount(sectorLump, kSectorSize, "SECTORS", kSectorsLoaded),
                kSectorSize, level.sectors, DecodeSector, kSectorsLoaded);
    const LevelLump sideLump = LumpAt(directory, lumps.sidedefs, wad);
    LoadRecords(wad, sideLump, RecordCount(sideLump, kSidedefSize, "SIDEDEFS", kSidedefsLoaded),
                kSidedefSize, level.sidedefs, DecodeSidedef, kSidedefsLoaded);
    CheckSideReferences(level);
}

// The formats whose levels also begin with a MAPxx marker but whose lumps
// are not those of a DOOM level: reading them as one would stop on some
// record that makes no sense, without saying why.
// BEHAVIOR among the level's lumps, or where it stands after the ten lumps
// of the standard order.
bool IsHexenLevel(std::span<const DirEntry> directory, const LevelEntries& level) {
    const std::int32_t behavior = level.marker + kBehaviorAfterMarker;
    return level.format == LevelFormat::kHexen ||
           (behavior < static_cast<std::int32_t>(directory.size()) &&
            directory[static_cast<std::size_t>(behavior)].name == "BEHAVIOR");
}

// Whether it is a Hexen level is told by `hexen`.
void CheckLevelFormat(const LevelEntries& level, bool hexen) {
    const std::string& name = level.name;
    if (level.format == LevelFormat::kUdmf) {
        StopWithInputError(name +
                           " is a level in UDMF format (TEXTMAP follows its marker); "
                           "Korvane builds DOOM-format levels only");
    }
    if (hexen) {
        StopWithInputError(name +
                           " is a level in Hexen format (it has a BEHAVIOR lump); "
                           "Korvane builds DOOM-format levels only");
    }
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

LoadedLevel LoadLevel(const std::string& path, ArrayLimits limits) {
    const WadReader wad(path);
    Directory directory;
    const WadHeader header = ReadDirectory(wad, directory);
    const std::int32_t marker = FindMarker(directory);
    if (marker < 0) StopWithError("Error: Level data not found");
    const LevelEntries entries = LevelAt(directory.elements, marker);
    CheckLevelFormat(entries, IsHexenLevel(directory.elements, entries));
    LoadedLevel loaded{{}, {header.lumpCount, marker}};
    Level& level = loaded.level;
    level.name = TrimBlanks(directory[marker].name);
    level.number = static_cast<std::int16_t>(ReadNumber(level.name.substr(3, 2)));
    HoldLevelTo(level, limits);
    WithinFormatLimits(level.name, [&] {
        LoadLumps(directory.elements,
                  FindBuildLumps(directory.elements, entries, directory.Count()), wad, level);
    });
    return loaded;
}

Level LoadLevelAt(const WadReader& wad, std::span<const DirEntry> directory,
                  const LevelEntries& entries, ArrayLimits limits) {
    CheckLevelFormat(entries, entries.format == LevelFormat::kHexen);
    Level level;
    level.name = entries.name;
    HoldLevelTo(level, limits);
    // A file holding the level alone ends with its last entry.
    WithinFormatLimits(level.name, [&] {
        LoadLumps(directory, FindBuildLumps(directory, entries, entries.end), wad, level);
    });
    return level;
}

LoadedLevel LoadFirstLevel(const std::string& path, ArrayLimits limits) {
    const WadReader wad(path);
    const WadHeader header = ReadHeader(wad);
    const std::vector<DirEntry> directory = ReadWholeDirectory(wad, header);
    const std::vector<LevelEntries> levels = FindLevels(directory);
    if (levels.empty()) StopWithError("Error: Level data not found");
    const LevelEntries& first = levels.front();
    return {LoadLevelAt(wad, directory, first, limits), {header.lumpCount, first.marker}};
}
