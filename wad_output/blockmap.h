// The BLOCKMAP lump: a grid of 128-unit blocks, each listing the linedefs
// that touch it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/build_rules.h"
#include "core/records.h"

// The grid a blockmap lays over `vertexes`, with its 8-unit margin on the
// low side: its origin and its size in 128-unit blocks. `vertexes` holds
// at least one vertex.
struct BlockmapGrid {
    std::int32_t originX, originY, columns, rows;

    std::int32_t Blocks() const { return columns * rows; }
};
BlockmapGrid GridOver(const VertexArray& vertexes);

// True when the linedef, as the closed segment between its vertices in
// `vertexes`, touches the closed rectangle; single-precision at the points
// where the blockmap has always rounded (the golden-output test holds them;
// HACKING.md, "Rounding points").
bool LineTouchesBlock(const VertexArray& vertexes, const LinedefRecord& line, std::int32_t left,
                      std::int32_t bottom, std::int32_t right, std::int32_t top);

// The BLOCKMAP lump of `linedefs`, whose ends are in `vertexes`; the grid
// covers every vertex of `vertexes` (those of the cuts included). A grid
// of more blocks than `limits` allow is an unhandled failure. A block list
// that begins past their last word is an error stop, or, where they leave
// such a blockmap empty, gives an empty lump.
std::vector<std::uint8_t> BuildBlockmap(const VertexArray& vertexes, const LinedefArray& linedefs,
                                        const BlockmapLimits& limits);

// The farthest word at which a block list of that lump begins, wherever
// `limits` let it begin: what its offset table must reach. A grid over
// their limit fails as it does there.
std::int64_t FarthestBlockListWord(const VertexArray& vertexes, const LinedefArray& linedefs,
                                   const BlockmapLimits& limits);

// The rules `tree`, built from `level` by `rules`, is written by
// (RulesForTree), its blockmap measured where `kAuto` needs it.
BuildRules RulesToWrite(const BuildRules& rules, const Level& level, const Tree& tree);
