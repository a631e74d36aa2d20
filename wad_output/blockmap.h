// The BLOCKMAP lump: a grid of 128-unit blocks, each listing the linedefs
// that touch it.
#pragma once

#include <cstdint>

#include "core/binary_file.h"
#include "core/records.h"

// True when the linedef, as the closed segment between its vertices,
// touches the closed rectangle; single-precision at the points where the
// blockmap has always rounded (the golden-output test holds them; HACKING.md,
// "Rounding points").
bool LineTouchesBlock(const LinedefRecord& line, std::int32_t left, std::int32_t bottom,
                      std::int32_t right, std::int32_t top);

// Builds the blockmap from `vertexes` (split vertices included) and
// `linedefs`, appends it to `file` and hands back its size in bytes.
void BuildBlockmap(OutputFile& file, std::int32_t& blockmapSize);
