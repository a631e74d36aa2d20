// The coordinates of a list gathered once for the rating of its
// candidates, and the order in which its segs are tested.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bsp/seg_splitting.h"
#include "bsp/tree_build.h"
#include "core/records.h"

// Segs are tested against a line in blocks of 64, one bit per seg in each
// of a block's masks.
constexpr std::size_t kBlock = 64;

// The smallest box that holds every end of a block's segs.
struct BlockBox {
    std::int32_t lowestX, lowestY, highestX, highestY;
};

// One level of a placed list's boxes, each field in a column of its own,
// the columns padded with empty boxes to whole groups of kBoxArity.
struct BoxLevel {
    std::size_t count = 0;
    std::vector<std::int32_t> lowestX, lowestY, highestX, highestY;
};

// The list's coordinates gathered once per call: each seg's start and end
// as (x, y) pairs of 16-bit values, and a direction code; equal codes mean
// two segs run the same way (both rise in x or both do not, and the same
// in y). The columns are padded to whole blocks with zeros, which the
// block masks drop. Each build keeps its own (TreeBuild).
struct ListGeometry {
    std::size_t count = 0;
    bool hasPointSegs = false;
    // Each seg's ends in the list's order, in which the candidates are
    // rated.
    std::vector<SegEnds> ends;
    // The order in which the segs are tested against a candidate, in
    // blocks: for long lists near segs together (`tested` then points into
    // `placedEnds`, and the blocks are boxed in `boxLevels`), otherwise the
    // list's own. The columns below and each block's bits follow it.
    const SegEnds* tested = nullptr;
    std::vector<SegEnds> placedEnds;
    // Each seg's line as a partition (LineEndsOf) in the list's order, and
    // under rules that take linedef lines, in the tested order, that line
    // again, whose way a seg runs when its linedef lies on a candidate's
    // line, and its linedef's ends.
    std::vector<SegEnds> lines, testedWays, testedLinedefs;
    // The list's index of each tested seg.
    std::vector<std::uint32_t> order;
    bool onLinedefs = false;
    // For placed lists, a tree of boxes: level 0 boxes each block, and
    // each box of level k + 1 the kBoxArity boxes of level k it follows;
    // the levels end with the first of at most kBoxArity boxes. Empty for
    // lists tested in their own order.
    std::vector<BoxLevel> boxLevels;
    std::vector<std::uint16_t> cells;
    std::vector<std::int16_t> starts, finishes, linedefStarts, linedefFinishes;
    std::vector<std::int32_t> direction;
    // Under rules that take linedef lines, the direction code of each
    // tested seg's linedef, run the seg's way.
    std::vector<std::int32_t> wayDirection;
    // Each seg's lowest and highest x and y, each column sorted on its own.
    std::vector<std::int32_t> lowestX, highestX, lowestY, highestY;
    std::vector<std::int32_t> sortSpace;
};

// Blocks of near segs are boxed in groups, and groups in groups of
// groups, so that a line far from a group passes all its segs by in one
// test. Of 4, 8 and 16 boxes in each, 4 took the least time on the big
// generated levels.
constexpr std::size_t kBoxArity = 4;

// A direction code: equal codes mean two lines run the same way.
inline std::int32_t DirectionCode(bool risesX, bool risesY) {
    return (risesX ? 2 : 0) + (risesY ? 1 : 0);
}

// Fills `g` for `list`, a list of the tree `build` builds, reusing its
// storage from earlier lists.
void GatherGeometry(const TreeBuild& build, const SegList& list, ListGeometry& g);
