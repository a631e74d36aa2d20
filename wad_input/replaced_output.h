// What an existing output file may be replaced with: a run writes a new
// file over it, so one that holds more than the run writes would be lost.
#pragma once

#include <optional>
#include <string>

// The WAD a run over every level is built from: the file, and its name as
// messages show it.
struct WholeWadSource {
    std::string path;
    std::string name;
};

// Stops the run with an error line that names the output `name` and says
// what stands at `path`, before anything is written, unless it may be
// replaced: nothing stands there, or an ordinary file (reached by a
// symbolic link or not) that is empty or a WAD that holds at most one
// level and nothing else (the marker first, then that level's lumps and GL
// lumps), which is what a one-level run writes. With `source`, for a run
// that keeps every lump of its input, also a WAD that holds the source's
// entries, by name and in order, but for the lumps of its levels (an
// earlier build of the same WAD). A folder, a device, a FIFO or a socket,
// and a symbolic link that leads nowhere, are never replaced.
void CheckOutputMayBeReplaced(const std::string& path, const std::string& name,
                              const std::optional<WholeWadSource>& source);
