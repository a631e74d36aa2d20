// Nodes whose partition line is not the line of any linedef. A partition
// taken from a cut piece whose end was rounded to whole units runs a
// fraction of a unit off the linedef it came from, and the floor in the
// sliver between the two lines is found on the wrong side.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/level_data.h"

// The node's line is the linedef's (a to b) when the node starts on that
// line exactly and runs along it exactly, or, for a linedef whose dx or dy
// does not fit a node's 16 bits, along its dx and dy halved as often as
// they need to fit, within the unit that each halving may round away.
bool OnLinedefLine(const NodeRecord& node, const VertexRecord& a, const VertexRecord& b);

// A node on no linedef's line (zero-length partitions, which have no line,
// are counted apart), with the linedef whose line it runs nearest: the
// farther of the node's start and of its start plus dx and dy lies `off`
// units from that line. `nearestLinedef` is -1 when no linedef near the
// node's start runs within kNearLine of it.
struct NodeOffLines {
    std::int32_t node;
    std::int16_t x, y, dx, dy;
    std::int32_t nearestLinedef;
    double off;
};

inline constexpr double kNearLine = 8.0;

// Every such node of a tree that CheckTreeReferences found sound, in node
// order.
std::vector<NodeOffLines> FindNodesOffLinedefLines(const InspectedLevel& level);
