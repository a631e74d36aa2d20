// The wrong area measured exactly: each subsector's region is cut into
// trapezoids by the linedefs that cross it, and each trapezoid, inside
// one sector of the lines, is judged as a whole against the sector the
// game gives it. No sampling step hides a sliver narrower than itself.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/level_data.h"
#include "inspect/subsector_regions.h"

// A trapezoid inside one sector of the lines, with the sector the game
// gives it.
struct AreaPiece {
    ConvexPolygon polygon;
    std::int32_t subsector, treeSector, lineSector;
};

struct WrongRegion {
    std::int32_t minX, minY, maxX, maxY;  // map units, around the region
    double area;                          // square map units
    std::int32_t treeSector, lineSector;
};

struct ExactAreas {
    double judged = 0;  // inside a sector the lines define
    double wrong = 0;
    double wrongInTwoSectorSubsectors = 0;
    // Where the rays east and west find a sector that those north and south
    // do not: not judged.
    double inDoubt = 0;
    // What the game's fixed-point band along partition lines adds to `wrong`
    // (fixed_point_band.h); left out of it, as it is measured by sampling.
    double fixedPointBand = 0;
    std::vector<AreaPiece> wrongPieces;
    std::vector<WrongRegion> regions;  // pieces of one pair of sectors that touch; largest first
};

// Measures a level whose own references and tree references were found
// sound; `facesTwoSectors` tells the subsectors that face more than one.
// Every trapezoid judged, right or wrong, is added to `floor` if given.
ExactAreas MeasureWrongArea(const InspectedLevel& level, const std::vector<bool>& facesTwoSectors,
                            std::vector<AreaPiece>* floor = nullptr);
