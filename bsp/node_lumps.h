// Builds the node tree and writes VERTEXES, SEGS, SSECTORS and NODES.
#pragma once

#include <cstdint>

#include "core/binary_file.h"

// Builds the tree of the loaded level and appends the four lumps to `file`;
// hands back the record counts of SEGS, NODES and SSECTORS. In the file the
// root is the last NODES record, and children are renumbered to match.
void BuildNodes(OutputFile& file, std::int32_t& segCount, std::int32_t& nodeCount,
                std::int32_t& subsectorCount);

// A child reference renumbered from creation order to file order, for
// `subsectorTotal` subsectors and `nodeTotal` nodes written last to first.
std::int16_t FileChild(std::int16_t child, std::int32_t subsectorTotal, std::int32_t nodeTotal);
