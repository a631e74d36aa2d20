// Writes a tree in the extended node formats, which number segs,
// subsectors, nodes and vertices in 32 bits and place new vertices in 16.16
// fixed point: XNOD, the whole tree in NODES with SEGS and SSECTORS empty,
// and ZNOD, the same bytes after its signature compressed with zlib.
// VERTEXES then holds the level's own vertices only.
#pragma once

#include <cstdint>
#include <string>

#include "wad_output/level_writer.h"

enum class ExtendedNodeFormat { kXnod, kZnod };

// True when this build can write ZNOD: it was built with zlib.
bool CompressedNodesAvailable();

// What NODES holds: the tree's bytes after the signature, as an engine
// inflates them, and the lump's own size (the same for XNOD but for the
// signature).
struct ExtendedTreeSize {
    std::int64_t treeBytes;
    std::int32_t lumpBytes;
};

// Appends VERTEXES (the first `levelVertices` vertices of the tree, those
// of the level), SEGS and SSECTORS empty, and NODES holding the tree in
// `format`, and records their sizes. ZNOD is written only by a build for
// which CompressedNodesAvailable(); asked of another, it is a fault of the
// caller.
ExtendedTreeSize WriteExtendedNodeLumps(LevelOutput& output, const Tree& tree,
                                        std::int32_t levelVertices, ExtendedNodeFormat format,
                                        BuildReport& report);

// A ZNOD tree that inflates to more than this many times its stream is one
// crispy-doom 5.12 cannot load.
inline constexpr double kMostZnodInflation = 2.5;

// The line that tells a level's nodes are written as XNOD or ZNOD, and who
// plays it.
std::string ExtendedNodesLine(ExtendedNodeFormat format);

// The line for a ZNOD tree of `size` that crispy-doom 5.12 cannot load, or
// "" when it can.
std::string ZnodInflationLine(const ExtendedTreeSize& size);

// Appends the node lumps of `tree` in the node format of `rules`, settled
// by RulesForTree: DOOM nodes, or XNOD or ZNOD after the first
// `levelVertices` vertices (the level's own), with their lines.
void WriteTreeLumps(LevelOutput& output, const Tree& tree, std::int32_t levelVertices,
                    const BuildRules& rules, BuildReport& report);
