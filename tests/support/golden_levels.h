// The levels whose built output is held byte for byte to the committed
// table tests/golden/output.sha256: every freedoom2 level that fits the
// limits, the whole of freedoom2 built in one run over every level, and
// levels made in code, so the table guards the output without the IWAD too;
// and, under the extended rules, the same levels made in code, every
// freedoom2 level and the whole of freedoom2. tools/regenerate_golden.sh
// rewrites the table; HACKING.md says when that is allowed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test_support {

struct GoldenLevel {
    std::string name;
    bool fromFreedoom2;
    std::function<std::vector<std::uint8_t>()> input;  // the input WAD's bytes
    // The options of the run (every level with --all), and the exit status
    // it ends with.
    std::vector<std::string> options = {};
    int exitStatus = 0;
};

std::vector<GoldenLevel> GoldenLevels();

// The levels made in code on which the extended rules build another tree
// than the classic ones (crossings near seg ends, uncut crossing segs), so
// that the golden table guards the extended rules without the IWAD.
std::vector<std::string> LevelsTheExtendedRulesBuildOtherwise();

// Golden levels with long first seg lists, rated in blocks of the vector
// paths: room grids, and freedoom2's MAP01, MAP13 and MAP29. Those of 2,048
// segs or more (grid_24x24, MAP13, MAP29) are rated on several threads.
std::vector<GoldenLevel> LongListLevels();

// The output file of the real program run on `input` (as in.wad, built to
// out.wad, with `options`); empty when the run did not end with
// `exitStatus`.
std::vector<std::uint8_t> BuiltOutput(const std::vector<std::uint8_t>& input,
                                      const std::vector<std::string>& options = {},
                                      int exitStatus = 0);

// The output of the golden level's run.
std::vector<std::uint8_t> BuiltOutput(const GoldenLevel& level);

// The committed table: level name to SHA-256 of its built output.
std::map<std::string, std::string> ReadGoldenTable();

}  // namespace test_support
