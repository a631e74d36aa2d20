// A partition line for a list that no line of its own segs divides.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bsp/side_rule.h"
#include "bsp/tree_build.h"
#include "core/records.h"

// The level's linedefs by the squares of a grid their boxes reach, so that
// those near a list are found without looking at every one: a large
// level's far lines rarely divide a small list.
class LevelLineIndex {
  public:
    explicit LevelLineIndex(const Level& level);

    // The linedefs whose boxes reach into the box from (left, bottom) to
    // (right, top), in linedef order; a long linedef may be among them
    // wherever it lies.
    std::vector<std::int32_t> Near(std::int32_t left, std::int32_t bottom, std::int32_t right,
                                   std::int32_t top) const;

    // Linedef `i`'s line as a partition (LinedefLine); none for a linedef
    // of no length.
    const std::optional<DividingLine>& Line(std::int32_t i) const {
        return lines_[static_cast<std::size_t>(i)];
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(lines_.size()); }

  private:
    std::vector<std::optional<DividingLine>> lines_;
    std::int32_t originX_ = 0, originY_ = 0, columns_ = 0, rows_ = 0;
    std::vector<std::vector<std::int32_t>> squares_;
    std::vector<std::int32_t> long_;  // linedefs whose boxes reach too many squares
};

// The line of the level's linedefs, each run from its start to its end
// (halved as a partition's is to fit a node), that divides `list` at the
// least cost so that each side faces fewer of its sectors; of equal costs
// the first linedef's. Those whose boxes reach into the list's box are
// weighed first (the build's LevelLineIndex finds them); only when none of
// them divides it, every linedef. None when no linedef's line does. For
// lists of several sectors that no line of their own segs divides; a build
// without an index makes one.
std::optional<DividingLine> PickLevelLine(const TreeBuild& build, const SegList& list);

// The line of one of `list`'s own segs that parts its sectors so, at the
// least cost, with the segs that lie on it sent to the side they face away
// from (`onItFacingAway`); the first of equal costs, none when no such
// line parts them. For a list that no line, as it stands, divides so.
std::optional<DividingLine> PickOwnLineFacingAway(const TreeBuild& build, const SegList& list);
