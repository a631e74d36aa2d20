// The BLOCKMAP lump: a grid of 128-unit blocks, each listing the linedefs
// that touch it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

// A blockmap grid may have at most this many blocks.
inline constexpr std::int32_t kBlockmapBlockLimit = 16383;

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

// How the block lists follow the offset table: each block's own list after
// the last, or each distinct list once (where its first block has it, the
// blocks with an equal list pointing at that one); and the farthest word a
// list may begin at. The table's 16-bit entries reach word 65,535 where an
// engine reads them unsigned, 32,767 where it reads them signed (vanilla
// DOOM and chocolate-doom).
struct BlockListLayout {
    bool shareEqualLists;
    std::int32_t lastOffset;
};
inline constexpr std::int32_t kLastUnsignedBlockOffset = 65535;
inline constexpr std::int32_t kLastSignedBlockOffset = 32767;
// The lists as the blockmap has always had them.
inline constexpr BlockListLayout kClassicBlockLists{false, kLastUnsignedBlockOffset};

// The BLOCKMAP lump of `linedefs`, whose ends are in `vertexes`; the grid
// covers every vertex of `vertexes` (those of the cuts included). Under the
// classic `limits` a grid of 16,384 blocks or more is an unhandled failure;
// under any, a block list that begins past word `layout.lastOffset` is an
// error stop. Without a layout, the classic one.
std::vector<std::uint8_t> BuildBlockmap(const VertexArray& vertexes, const LinedefArray& linedefs,
                                        ArrayLimits limits);
std::vector<std::uint8_t> BuildBlockmap(const VertexArray& vertexes, const LinedefArray& linedefs,
                                        ArrayLimits limits, const BlockListLayout& layout);
