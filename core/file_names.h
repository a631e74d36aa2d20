// Input names typed on the command line are matched against the file system
// ignoring the case of ASCII letters, one path component at a time, the
// exact spelling first: the command text is upper-cased for parsing, and a
// user on a case-sensitive file system must still reach "maps/level.wad".
// An output file is matched as typed, so that "Final.wad" never replaces a
// different "final.wad"; only the ".WAD" that the program itself appends
// matches that extension in any case.
#pragma once

#include <optional>
#include <string>

// True when `path` names an ordinary file (a directory does not count).
bool IsOrdinaryFile(const std::string& path);

// True when `path` names a directory.
bool IsDirectory(const std::string& path);

// The path of an existing ordinary file that `typed` names, ignoring case.
std::optional<std::string> FindFileIgnoringCase(const std::string& typed);

// Where an output named `typed` goes: an existing file of exactly that name
// (a symbolic link is followed to its target), or, when `extensionAppended`
// says the name's ".WAD" was added by the program, one whose name differs
// only in that extension's case; otherwise a new file with the typed name.
// The directory part is matched ignoring case, as for an input.
std::string ResolveOutputPath(const std::string& typed, bool extensionAppended = false);

// True when both paths name one existing file (the same device and inode:
// another spelling, a symbolic or a hard link).
bool SameFile(const std::string& first, const std::string& second);
