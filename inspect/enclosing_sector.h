// The sector that the level's lines enclose a point in, found without the
// node tree: a horizontal ray from the point, east and west, meets the
// nearest linedef on each side, and the side of that linedef facing the
// point names the sector. The two rays must agree; where they cannot
// (a sector that does not close, a point on a line, a self-referencing
// sector whose lines have the same sector on both sides) the point is
// counted apart instead of judged.
//
// Positions are in fractions of a map unit, quarters for the sample grid,
// so that sample points can sit off the whole-unit grid on which vertices
// and most lines lie, and every test of a point against a line is exact.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/level_data.h"

inline constexpr int kQuarterUnits = 4;

// kPastSelfReference: the rays agree, but one of them passes a
// self-referencing line of another sector on its way, so which sector the
// level means there is in doubt.
enum class Enclosure { kSector, kOutside, kOnLine, kSelfReferencing, kPastSelfReference, kBroken };

struct Enclosing {
    Enclosure kind;
    std::int32_t sector;  // for kSector
};

// A linedef met by the row's line y = `y4`, where a point just above the
// row would meet it (half-open in y, so a row through a vertex meets only
// the lines that go up from it).
struct LineSpan;

struct RowCrossing {
    double x;      // in the spans' units
    double slope;  // dx / dy: orders crossings that meet at one point
    const LineSpan* span;
    std::int32_t westSector, eastSector;  // -1 for the void
};

// Stretches of the row that lie on a line but that the crossings miss: a
// horizontal line along the row, and the top end of a line that ends on it.
struct RowTouch {
    std::int64_t fromX4, toX4;
};

struct LevelRow {
    std::int64_t y4;
    std::vector<RowCrossing> crossings;  // west to east
    std::vector<RowTouch> touches;
};

// A linedef as the rows meet it, in fractions of a unit, worked out once
// per level.
struct LineSpan {
    std::int64_t ax4, ay4, bx4, by4;  // start and end
    std::int64_t lowY4, highY4;
    std::int32_t westSector, eastSector;
};

// Every linedef's span in 1 / `fractions` of a map unit, lowest first, so
// that a row can stop at the first span above it.
std::vector<LineSpan> LineSpans(const InspectedLevel& level,
                                std::int64_t fractions = kQuarterUnits);

LevelRow CrossingsOfRow(const std::vector<LineSpan>& spans, std::int64_t y4);

// The enclosing sector of (`x4`, row's y), in the units of the row's spans.
// The level's references must have been checked by CheckLevelReferences.
Enclosing EnclosingSector(const LevelRow& row, std::int64_t x4);

// For a point on a line: the sector beside every line through (`x`, `y`),
// whose sector is then not in doubt (a one-sided wall, a line with one
// sector on both sides); -1 where the lines there part different sectors.
std::int32_t SectorBesideLinesThrough(const InspectedLevel& level, std::int32_t x, std::int32_t y);
