/*
 * Checks the indices that link a level's linedefs, sidedefs, vertices and sectors, and reports the
 * first bad one as a sentence, with an empty string meaning no fault. Vertices are tested first,
 * then the sidedefs linedefs name, then the sectors sidedefs name. The functions that reread
 * references as unsigned change the records in place, so they have to run before the checks: a
 * sidedef held as -2 is a fault, while the same bits reread as 65534 are judged against the record
 * count.
 */
#include "core/level_references.h"

#include <algorithm>

namespace {

constexpr std::int32_t kNoSidedef = -1;

bool Holds(std::size_t count, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

bool NamesASidedefHeld(std::int32_t sidedef, std::size_t sidedefCount) {
    return sidedef == kNoSidedef || Holds(sidedefCount, sidedef);
}

std::string SidedefFault(std::size_t line, const char* side, std::int32_t sidedef,
                         std::size_t sidedefCount) {
    return "linedef " + std::to_string(line) + " names " + side + " sidedef " +
           std::to_string(sidedef) + "; SIDEDEFS holds " + std::to_string(sidedefCount);
}

std::string VertexFault(std::size_t line, std::int32_t vertex, std::int32_t vertexCount) {
    std::string fault =
        "linedef " + std::to_string(line) + " uses vertex " + std::to_string(vertex);
    // A negative index is wrong whatever the lump holds, so the count is left out.
    if (vertex >= 0) fault += "; VERTEXES holds " + std::to_string(vertexCount);
    return fault;
}

// Whether every vertex index of `lines` is one of `vertexCount` records,
// the test of every level that loads.
bool VertexIndicesWithin(const std::vector<LinedefRecord>& lines, std::int32_t vertexCount) {
    // These starting values let a level without linedefs pass, even with a vertex count of 0.
    std::int32_t lowest = 0;
    std::int32_t highest = -1;
    for (const LinedefRecord& line : lines) {
        lowest = std::min({lowest, static_cast<std::int32_t>(line.startVertex),
                           static_cast<std::int32_t>(line.endVertex)});
        highest = std::max({highest, static_cast<std::int32_t>(line.startVertex),
                            static_cast<std::int32_t>(line.endVertex)});
    }
    return lowest >= 0 && highest < vertexCount;
}

// Undoes the sign extension of a 16-bit field: -25536 becomes 40000. Values already within 0 to
// 65535 stay as they are, so a second pass changes nothing.
std::int32_t Unsigned(std::int32_t reference) { return reference & 0xFFFF; }

std::int32_t UnsignedSidedef(std::int32_t sidedef) {
    // Tested before masking, since -1 would otherwise become 65535 and count as a real sidedef.
    return sidedef == kNoSidedef ? kNoSidedef : Unsigned(sidedef);
}

}  // namespace

std::int64_t SidesOfLinedefs(const std::vector<LinedefRecord>& lines) {
    std::int64_t sides = 0;
    // Only -1 counts as no side; an index that leads to no record is still counted here.
    for (const LinedefRecord& line : lines)
        sides += (line.rightSidedef != kNoSidedef) + (line.leftSidedef != kNoSidedef);
    return sides;
}

void ReadLinedefReferencesUnsigned(std::vector<LinedefRecord>& lines) {
    for (LinedefRecord& line : lines) {
        line.startVertex = Unsigned(line.startVertex);
        line.endVertex = Unsigned(line.endVertex);
        line.rightSidedef = UnsignedSidedef(line.rightSidedef);
        line.leftSidedef = UnsignedSidedef(line.leftSidedef);
    }
}

void ReadSectorReferencesUnsigned(std::vector<SidedefRecord>& sides) {
    for (SidedefRecord& side : sides) side.sector = Unsigned(side.sector);
}

std::string VertexReferenceFault(const std::vector<LinedefRecord>& lines,
                                 std::int32_t vertexCount) {
    // A single range test clears a sound level; the search for the linedef to name runs only after
    // it fails.
    if (VertexIndicesWithin(lines, vertexCount)) return "";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (const std::int32_t vertex : {lines[i].startVertex, lines[i].endVertex}) {
            if (vertex < 0 || vertex >= vertexCount) return VertexFault(i, vertex, vertexCount);
        }
    }
    return "";
}

std::string SideReferenceFault(const std::vector<LinedefRecord>& lines,
                               const std::vector<SidedefRecord>& sides, std::size_t sectorCount) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LinedefRecord& line = lines[i];
        if (!NamesASidedefHeld(line.rightSidedef, sides.size()))
            return SidedefFault(i, "right", line.rightSidedef, sides.size());
        if (!NamesASidedefHeld(line.leftSidedef, sides.size()))
            return SidedefFault(i, "left", line.leftSidedef, sides.size());
    }
    for (std::size_t i = 0; i < sides.size(); ++i) {
        // Unlike a linedef's sidedef, a sector has no value for none, so -1 is a fault here, even
        // on a sidedef that no linedef uses.
        if (!Holds(sectorCount, sides[i].sector)) {
            return "sidedef " + std::to_string(i) + " names sector " +
                   std::to_string(sides[i].sector) + "; SECTORS holds " +
                   std::to_string(sectorCount);
        }
    }
    return "";
}

std::string LevelReferenceFault(const std::vector<LinedefRecord>& lines, std::int32_t vertexCount,
                                const std::vector<SidedefRecord>& sides, std::size_t sectorCount) {
    std::string fault = VertexReferenceFault(lines, vertexCount);
    return fault.empty() ? SideReferenceFault(lines, sides, sectorCount) : fault;
}
