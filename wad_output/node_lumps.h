// Writes the node tree's lumps: VERTEXES, SEGS, SSECTORS and NODES.
#pragma once

#include <cstdint>

#include "wad_output/level_writer.h"

// Appends the four lumps of `tree` to the output and records their sizes.
// In the file the root is the last NODES record, and children are
// renumbered to match.
void WriteNodeLumps(LevelOutput& output, const Tree& tree, BuildReport& report);

// Appends VERTEXES: the first `count` vertices of `vertexes`.
void WriteVertexes(OutputFile& file, const VertexArray& vertexes, std::int32_t count,
                   BuildReport& report);

// A child reference renumbered from creation order to file order, for
// `subsectorTotal` subsectors and `nodeTotal` nodes written last to first.
std::int32_t FileChild(std::int32_t child, std::int32_t subsectorTotal, std::int32_t nodeTotal);

// The tree in the order the file holds it: its segs as they were made, its
// subsectors and nodes last first, so that the root is the last NODES
// record, with every child renumbered to match. `k` counts records from
// the start of the lump.
SubsectorRecord FileSubsector(const Tree& tree, std::int32_t k);
NodeRecord FileNode(const Tree& tree, std::int32_t k);
