// The files korvane-inspect reads and writes. It reads one input, whole,
// and refuses anything but a regular file (a FIFO would hang it, a device
// never end); it writes its picture beside the final name and renames it
// into place once complete, and never over the input.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct InputBytes {
    std::vector<std::uint8_t> bytes;
    dev_t device = 0;
    ino_t inode = 0;
};

// The whole of the regular file at `path`; anything else, or a file that
// cannot be read in full, is an InspectError.
InputBytes ReadInputFile(const std::string& path);

// True when `path` names the file `input` was read from, by any name or
// link.
bool IsInputFile(const std::string& path, const InputBytes& input);

// Writes `text` as the file `path` through a temporary file in its folder,
// renamed over it once complete. Returns what went wrong, or "".
std::string WriteFileInPlaceOf(const std::string& path, const std::string& text);
