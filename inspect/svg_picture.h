// The picture of one level as SVG: its lines, its subsectors filled with
// their sectors' colours, the first partition lines of the tree, and the
// problems the inspection found, with a title and a legend.
#pragma once

#include <string>

#include "inspect/inspection.h"

std::string SvgPicture(const InspectedLevel& level, const LevelInspection& inspection);
