// The node formats zdbsp writes into NODES beyond the classic records:
// XNOD (32-bit counts and indices, vertices in 16.16 fixed point) and ZNOD
// (the same compressed with zlib). A tree in either is decoded into the
// classic records held at full width, its vertices' exact places beside
// them, so it is checked like any other; trees in formats the inspector
// does not read are named.
#pragma once

#include <cstdint>
#include <string>

#include "inspect/level_data.h"

// The signature of a NODES lump that holds one of zdbsp's formats ("XNOD",
// "ZNOD", "XGLN", ...), or "" for classic records.
std::string ExtendedTreeSignature(const std::uint8_t* data, std::int32_t size);

// Decodes the XNOD or ZNOD tree `data` (the whole NODES lump) into `level`'s
// segs, subsectors and nodes, its new vertices appended to `level.vertexes`
// (their nearest whole units) and every vertex's place to
// `level.fixedVertexes`, and sets `treeFormat`; a tree that cannot be read
// (another signature, damaged, or counting more records than its bytes
// hold) sets `unreadTree` instead.
void DecodeExtendedTree(const std::uint8_t* data, std::int32_t size, InspectedLevel& level);
