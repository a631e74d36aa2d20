/*
 * Builds a one-level PWAD in a single forward pass, going back only once to patch the header.
 * BeginLevel writes the header and the lumps that need no tree, the caller then appends the node
 * lumps, WriteLumpsAfterTree adds the rest, and FinishLevel closes the file with its directory.
 * The steps share one LevelOutput, whose sizes are the sole record of where lumps lie: positions
 * are summed from them, so calls must follow file order and sizes must be recorded before
 * FinishLevel.
 */
#include "wad_output/level_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <vector>

#include "core/record_fields.h"
#include "core/records.h"
#include "core/reject_size.h"
#include "core/wad_format.h"
#include "wad_output/blockmap.h"
#include "wad_output/record_writer.h"

namespace {

// The level's marker plus the ten entries of LevelLumpList. It goes into the header before the
// directory exists, so it must change together with what WriteDirectory writes.
constexpr std::int32_t kLumpCount = 11;
constexpr std::int32_t kRejectPiece = 8192;

// Texture names are written without the blanks at their ends.
struct NameWithoutBlanks {
    void operator()(FieldWriter& writer, std::string_view name) const {
        writer.Name(WithoutBlanks(name));
    }
};

// Returns the number of records, not bytes, as the three writers below do; the caller multiplies
// by the record size to get the lump's size.
std::int32_t WriteThings(OutputFile& file, const ThingArray& things, BuildReport& report) {
    report.Status("Writing Things");
    WriteEachRecord<kThingSize>(file, things, [](FieldWriter& f, const ThingRecord& t) {
        WriteFields(f, t, kThingFields);
    });
    return things.Count();
}

std::int32_t WriteLinedefs(OutputFile& file, const LinedefArray& linedefs, BuildReport& report) {
    report.Status("Writing LineDefs");
    WriteEachRecord<kLinedefSize>(file, linedefs, [](FieldWriter& f, const LinedefRecord& l) {
        WriteFields(f, l, kLinedefFields);
    });
    return linedefs.Count();
}

std::int32_t WriteSidedefs(OutputFile& file, const SidedefArray& sidedefs, BuildReport& report) {
    report.Status("Writing SideDefs");
    WriteEachRecord<kSidedefSize>(file, sidedefs, [](FieldWriter& f, const SidedefRecord& s) {
        WriteFields(f, s, kSidedefFields, NameWithoutBlanks{});
    });
    return sidedefs.Count();
}

std::int32_t WriteSectors(OutputFile& file, const SectorArray& sectors, BuildReport& report) {
    report.Status("Writing Sectors");
    WriteEachRecord<kSectorSize>(file, sectors, [](FieldWriter& f, const SectorRecord& s) {
        WriteFields(f, s, kSectorFields, NameWithoutBlanks{});
    });
    return sectors.Count();
}

// The level's own reject table where it is kept, otherwise the all-zero
// one, written in pieces so it is never held whole.
std::int32_t WriteReject(OutputFile& file, const Level& level, BuildReport& report) {
    report.Status("Writing Reject");
    // A kept table goes out at its own length, which is also the size returned, so the directory
    // agrees with the bytes written.
    if (!level.reject.empty()) {
        WriteBytes(file, level.reject.data(), level.reject.size());
        return static_cast<std::int32_t>(level.reject.size());
    }
    const std::int32_t size = RejectSize(level.sectors.Count());
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(std::min(size, kRejectPiece)),
                                          0);
    // The buffer is as long as the largest piece, so no write reads past it. A size of 20000 goes
    // out as 8192, 8192 and 3616 bytes; a size of 0 writes nothing.
    for (std::int32_t remaining = size; remaining > 0;) {
        const std::int32_t piece = std::min(remaining, kRejectPiece);
        WriteBytes(file, zeros.data(), static_cast<std::size_t>(piece));
        remaining -= piece;
    }
    return size;
}

// The eleven entries, positions summed from the sizes.
void WriteDirectory(OutputFile& file, const std::string& levelName, const LumpSizes& sizes) {
    // The marker holds no bytes, so it shares its position, just after the header, with THINGS.
    WriteDirectoryEntry(file, kWadHeaderSize, 0, PadName(levelName, 8));
    std::int32_t position = kWadHeaderSize;
    // This holds only while the lumps lie end to end in the list's order. With 100 bytes of
    // THINGS, that lump starts at 12 and LINEDEFS at 112.
    for (const auto& [name, size] : LevelLumpList(sizes)) {
        WriteDirectoryEntry(file, position, size, PadName(name, 8));
        position += size;
    }
}

}  // namespace

std::string LevelName(std::int16_t number) {
    // The two zeros pad short numbers and ensure there are two characters to take: 7 gives "007"
    // and MAP07. Longer numbers lose their leading digits, so 123 gives MAP23.
    const std::string digits = "00" + std::to_string(number);
    return "MAP" + digits.substr(digits.size() - 2);
}

std::string UpperHex(std::int32_t value) {
    // Eight digits and the terminator are the most a 32-bit value needs. A negative value prints
    // as its two's complement, -1 as FFFFFFFF.
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

// The order is part of the file's layout, since WriteDirectory sums positions along it; moving an
// entry here means moving the matching write too.
std::array<NamedLumpSize, 10> LevelLumpList(const LumpSizes& sizes) {
    return {{
        {"THINGS", sizes.things},
        {"LINEDEFS", sizes.linedefs},
        {"SIDEDEFS", sizes.sidedefs},
        {"VERTEXES", sizes.vertexes},
        {"SEGS", sizes.segs},
        {"SSECTORS", sizes.subsectors},
        {"NODES", sizes.nodes},
        {"SECTORS", sizes.sectors},
        {"REJECT", sizes.reject},
        {"BLOCKMAP", sizes.blockmap},
    }};
}

std::string VertexesLine(const LumpSizes& sizes) { return "Vertexes: " + UpperHex(sizes.vertexes); }

// The identification is an array of exactly four characters, so a string literal with its
// terminating NUL does not compile here. The count follows at byte 4 and the directory offset at
// byte 8.
std::array<std::uint8_t, 12> WadHeaderBytes(const char (&identification)[4], std::int32_t lumpCount,
                                            std::int32_t directoryOffset) {
    std::array<std::uint8_t, kWadHeaderSize> bytes{};
    std::copy(identification, identification + 4, bytes.begin());
    FieldWriter fields{bytes.data() + 4};
    fields.Int32(lumpCount);
    fields.Int32(directoryOffset);
    return bytes;
}

void WriteDirectoryEntry(OutputFile& file, std::int32_t position, std::int32_t size,
                         const std::string& nameField) {
    WriteRecord<kDirEntrySize>(file, [&](FieldWriter& f) {
        f.Int32(position);
        f.Int32(size);
        f.Name(nameField);
    });
}

void WriteLumpsBeforeTree(LevelOutput& output, const Level& level, BuildReport& report) {
    output.sizes.things = WriteThings(output.file, level.things, report) * kThingSize;
    output.sizes.linedefs = WriteLinedefs(output.file, level.linedefs, report) * kLinedefSize;
    output.sizes.sidedefs = WriteSidedefs(output.file, level.sidedefs, report) * kSidedefSize;
}

void WriteLumpsAfterTree(LevelOutput& output, const Level& level, const Tree& tree,
                         const BuildRules& rules, BuildReport& report) {
    OutputFile& file = output.file;
    LumpSizes& sizes = output.sizes;
    const std::int32_t sectorCount = WriteSectors(file, level.sectors, report);
    sizes.sectors = sectorCount * kSectorSize;
    sizes.reject = WriteReject(file, level, report);
    report.Status("Writing Blockmap");
    // The blockmap is built over the tree's vertices, so the tree must be complete by now.
    const std::vector<std::uint8_t> blockmap =
        BuildBlockmap(tree.vertexes, level.linedefs, rules.blockmap);
    WriteBytes(file, blockmap.data(), blockmap.size());
    sizes.blockmap = static_cast<std::int32_t>(blockmap.size());
    // Assigned in both cases, so a clause from earlier use of the same output does not linger. An
    // empty blockmap still keeps its directory entry, with size 0.
    output.blockmapClause = blockmap.empty() ? "its blockmap, whose lists run past word " +
                                                   std::to_string(rules.blockmap.lastListWord) +
                                                   ", was left empty for the engine to build"
                                             : "";
}

void BeginLevel(LevelOutput& output, const std::string& path, const Level& level,
                BuildReport& report) {
    CreateOutput(output.file, path);
    // The lump count is already final, but the directory's place is not known until the lumps are
    // written, so 0 stands in until FinishLevel replaces it.
    const std::array<std::uint8_t, kWadHeaderSize> header =
        WadHeaderBytes({'P', 'W', 'A', 'D'}, kLumpCount, 0);
    WriteBytes(output.file, header.data(), header.size());
    WriteLumpsBeforeTree(output, level, report);
}

void BeginDirectory(BuildReport& report) { report.Status("Writing Directory"); }

std::string RejectClearedClause(const Level& level) {
    if (!level.rejectCleared) return "";
    const std::int32_t sectors = level.sectors.Count();
    return "its REJECT no longer fits its " + std::to_string(sectors) +
           (sectors == 1 ? " sector" : " sectors") + " and was cleared";
}

void FinishLevel(LevelOutput& output, const std::string& levelName, const Level& level,
                 BuildReport& report) {
    OutputFile& file = output.file;
    // Taken before the directory is appended, because the end of the lumps is where the directory
    // starts.
    const std::int32_t directoryOffset = OutputLength(file);
    WriteDirectory(file, levelName, output.sizes);
    std::array<std::uint8_t, 4> offsetBytes{};
    FieldWriter{offsetBytes.data()}.Int32(directoryOffset);
    // Byte 8 is the header's offset field, after four bytes of identification and four of count.
    // The patch must come before the commit, or the finished file would still point its directory
    // at 0.
    WriteBytesAt(file, 8, offsetBytes.data(), offsetBytes.size());
    CommitOutput(file);
    report.Status(" ");
    report.Line(LevelBuiltLine(levelName, {RejectClearedClause(level), output.blockmapClause}));
}

std::string LevelBuiltLine(const std::string& levelName, const std::vector<std::string>& clauses) {
    // Empty clauses are dropped first, so that the separators below depend only on those that are
    // said.
    std::vector<std::string> said;
    std::copy_if(clauses.begin(), clauses.end(), std::back_inserter(said),
                 [](const std::string& clause) { return !clause.empty(); });
    std::string line = "Level " + levelName + " built";
    for (std::size_t i = 0; i < said.size(); ++i) {
        // The first test wins for a lone clause, which is both first and last: "; a". Two give ";
        // a, and b", three "; a, b, and c".
        line += (i == 0 ? "; " : i + 1 == said.size() ? ", and " : ", ") + said[i];
    }
    return line + ".";
}
