// The band along partition lines that the game's fixed-point side test
// puts on the wrong side. The game compares the two products of its side
// test each rounded down to a whole number, so a point in front of a
// partition line by less than 1 / (the length of the node's dx, dy) may be
// sent behind it, and finds the floor of the subsector there. The band is
// thinner than the trapezoids of the exact wrong area are judged at, so it
// is measured apart, by walking the tree from points across it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "inspect/level_data.h"
#include "inspect/subsector_regions.h"
#include "inspect/tree_check.h"

// An edge of a subsector's region on a partition line that has the region
// in front of it, neither horizontal nor vertical (the game tests those
// exactly), from x `fromX` to `toX`.
struct BandEdge {
    std::int32_t node;
    bool below;  // the edge bounds the region from below, else from above
    double fromX, toX;
};

// The band edges of the region of a subsector whose steps from the root are
// `path`.
std::vector<BandEdge> BandEdgesOf(const InspectedLevel& level, const ConvexPolygon& polygon,
                                  const std::vector<TreeStep>& path);

// The edge of `edges` that bounds the slab from x0 to x1 from below (or
// above), or none.
const BandEdge* BandEdgeAt(const std::vector<BandEdge>& edges, bool below, double x0, double x1);

// A trapezoid of one sector of the lines between x0 and x1: its lower and
// upper boundaries' y at x0 and at x1.
struct Trapezoid {
    double x0, x1;
    std::pair<double, double> lower, upper;
};

// The wrong area the band along the trapezoid's lower (or upper) edge adds
// to the trapezoid judged whole: where the game's walk gives another sector
// than `lineSector` and the trapezoid was judged right, less where it gives
// `lineSector` and the trapezoid was judged wrong. Measured at points
// spread across the band and rounded to 16.16 fixed point as the game has
// them, each standing for its share of the band's area.
double BandWrongArea(const InspectedLevel& level, const BandEdge& edge, const Trapezoid& trapezoid,
                     std::int32_t lineSector, bool judgedWrong);
