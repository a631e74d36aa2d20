#include "inspect/four_rays.h"

#include <utility>

std::vector<LineSpan> ColumnSpans(const InspectedLevel& level, std::int64_t fractions) {
    InspectedLevel mirrored;
    mirrored.sidedefs = level.sidedefs;
    mirrored.vertexes.reserve(level.vertexes.size());
    for (const VertexRecord& v : level.vertexes) mirrored.vertexes.push_back({v.y, v.x});
    // The mirror turns each line's right side to its left; running the line
    // the other way turns it back.
    mirrored.linedefs = level.linedefs;
    for (LinedefRecord& line : mirrored.linedefs) std::swap(line.startVertex, line.endVertex);
    return LineSpans(mirrored, fractions);
}

bool ColumnAgrees(const std::vector<LineSpan>& columnSpans, std::int64_t x, std::int64_t y,
                  std::int32_t sector) {
    const Enclosing column = EnclosingSector(CrossingsOfRow(columnSpans, x), y);
    return column.kind == Enclosure::kOnLine ||
           (column.kind == Enclosure::kSector && column.sector == sector);
}
