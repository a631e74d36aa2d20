// Names typed on the command line are matched against the file system
// ignoring the case of ASCII letters, one path component at a time, the
// exact spelling first: the command text is upper-cased for parsing, and a
// user on a case-sensitive file system must still reach "maps/level.wad".
#pragma once

#include <optional>
#include <string>

// True when `path` names an ordinary file (a directory does not count).
bool IsOrdinaryFile(const std::string& path);

// True when `path` names a directory.
bool IsDirectory(const std::string& path);

// The path of an existing ordinary file that `typed` names, ignoring case.
std::optional<std::string> FindFileIgnoringCase(const std::string& typed);

// Where an output named `typed` goes: an existing file that matches it
// ignoring case (a symbolic link is followed to its target), otherwise a new
// file with the typed base name in the matching directory.
std::string ResolveOutputPath(const std::string& typed);
