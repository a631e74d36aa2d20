// What an existing output file may be replaced with: a run writes a new
// file over it, so one that holds more than the run writes would be lost.
#pragma once

#include <string>

// Stops the run with an error line that names the output `name` and says
// what the existing file at `path` holds, before anything is written,
// unless it may be replaced: it does not exist or is no ordinary file (the
// writer says what is wrong with those), it is empty, or it is a WAD that
// holds at most one level and nothing else (the marker first, then that
// level's lumps and GL lumps), which is what a one-level run writes. With
// `anyWadMayBeReplaced`, for a run that keeps every lump of its input, any
// WAD may be replaced.
void CheckOutputMayBeReplaced(const std::string& path, const std::string& name,
                              bool anyWadMayBeReplaced);
