// The levels a --map list names: names and ranges of names, separated by
// commas, in any case: "MAP01,MAP03-MAP05", "E1M1-E1M9".
#pragma once

#include <span>
#include <string>
#include <vector>

#include "wad_input/level_lumps.h"

// One item of the list, upper case: a name (`first` and `last` alike) or a
// range, every name numbered as its ends are and lying between them.
struct LevelRange {
    std::string first;
    std::string last;
};

// The items of `list`. A list that holds an item that is no name (one to
// eight characters, no comma or "-") or no range of two names numbered
// alike, in order, stops the run with an error line.
std::vector<LevelRange> ParseLevelList(const std::string& list);

// Whether `range` takes in the level named `levelName`, in any case: a
// name only that level; a range a level whose name is alike but for its
// numbers (its runs of digits), which lie from the first end's to the last
// end's, compared run by run (E1M9 lies before E2M1).
bool Covers(const LevelRange& range, const std::string& levelName);

// Which of `levels` the list selects, one flag each. Each name the list
// gives, and each end of a range, must be a level's name; one that is not
// is an input error.
std::vector<bool> SelectLevels(std::span<const LevelRange> list,
                               std::span<const LevelEntries> levels);
