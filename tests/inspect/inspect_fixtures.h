// Levels for the inspector's tests: built in code, given a tree by the real
// korvane program, and decoded as the inspector decodes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/level_data.h"
#include "inspect/run.h"
#include "tools/wad_builder.h"

namespace inspect_fixtures {

// The WAD that korvane writes for `level`; empty if it did not build it.
std::vector<std::uint8_t> BuiltByKorvane(const wad_builder::Level& level);

// The first level of the WAD `bytes`, decoded.
InspectedLevel FirstLevel(const std::vector<std::uint8_t>& bytes);

// The two 64-unit squares (west sector 0, east sector 1) with korvane's
// tree: one node on the shared wall x = 64, the west square on its right.
InspectedLevel TwoSquaresWithTree();

// A 256-unit room (sector 0) holding a 64-unit square of sector 1 (floor 8)
// whose lines have sector 1 on both sides: a self-referencing sector. A
// player start at (32, 32), a thing of type 2 south of the square at
// (128, 32).
wad_builder::Level RoomWithSelfReferencingSquare();

// Path of the korvane-inspect program, beside korvane.
std::string InspectProgram();

struct InspectRun {
    int exitStatus;
    std::string output;
};

// Runs korvane-inspect with `arguments`; standard error joins the output.
InspectRun RunInspectProgram(const std::vector<std::string>& arguments);

}  // namespace inspect_fixtures
