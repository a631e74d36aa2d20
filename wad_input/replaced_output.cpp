#include "wad_input/replaced_output.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "core/wad_format.h"
#include "wad_input/level_lumps.h"
#include "wad_input/wad_directory.h"

namespace {

std::string Counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The header and every entry of the WAD at `path`, whatever its
// identification, or none when they cannot be read.
std::optional<WadDirectory> DirectoryOf(const std::string& path) {
    const WadReader wad(path);
    try {
        return ReadDirectory(wad, DirectoryExtent::kWhole);
    } catch (const InputError&) {
        return std::nullopt;
    }
}

// The entries of the WAD at `path`, or none when it is not a WAD. Only an
// IWAD or a PWAD counts: any other file, whatever its first bytes, is one
// that a run must not replace.
std::optional<std::vector<DirEntry>> WadEntries(const std::string& path) {
    std::optional<WadDirectory> directory = DirectoryOf(path);
    if (!directory) return std::nullopt;
    const std::string identification(directory->header.identification, 4);
    if (identification != "IWAD" && identification != "PWAD") return std::nullopt;
    return std::move(directory->entries);
}

// One marker first and that level's entries, or no entry at all.
bool HoldsOneLevelAtMost(const std::vector<DirEntry>& entries,
                         const std::vector<LevelEntries>& levels) {
    if (entries.empty()) return true;
    return levels.size() == 1 && levels[0].marker == 0 &&
           levels[0].end == static_cast<std::int32_t>(entries.size());
}

// The names of the entries in order, each level standing as its marker
// alone: a level built has other lumps than the one it was built from (the
// ten a build writes for an editor's five, no GL lumps).
std::vector<std::string> Outline(const std::vector<DirEntry>& entries) {
    std::vector<std::string> names;
    std::size_t next = 0;
    const auto copyNamesUpTo = [&](std::size_t end) {
        for (; next < end; ++next) names.push_back(entries[next].name);
    };
    for (const LevelEntries& level : FindLevels(entries)) {
        copyNamesUpTo(static_cast<std::size_t>(level.marker) + 1);
        next = static_cast<std::size_t>(level.end);
    }
    copyNamesUpTo(entries.size());
    return names;
}

// Whether `entries` are what a run over every level of `source` writes. A
// source whose directory cannot be read stops that run before it writes
// anything, so its output is never at risk.
bool IsABuildOf(const std::vector<DirEntry>& entries, const WholeWadSource& source) {
    const std::optional<WadDirectory> sourceDirectory = DirectoryOf(source.path);
    return !sourceDirectory || Outline(sourceDirectory->entries) == Outline(entries);
}

[[noreturn]] void RefuseToReplace(const std::string& name, const std::string& holds,
                                  const std::string& replacement,
                                  const std::string& advice = "name another file or remove it") {
    StopWithError("error: " + name + " " + holds + "; Korvane would replace it with " +
                  replacement + "; " + advice);
}

// What a file that is not an ordinary one is, in a message.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    return "a socket";
}

}  // namespace

void CheckOutputMayBeReplaced(const std::string& path, const std::string& name,
                              const std::optional<WholeWadSource>& source) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0) return;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        RefuseToReplace(name, "is a symbolic link that leads to no file", "a WAD file",
                        "name another file");
    }
    if (!S_ISREG(status.st_mode)) {
        RefuseToReplace(name, "is " + KindOf(status.st_mode) + ", not a file", "a WAD file",
                        "name another file");
    }
    if (status.st_size == 0) return;
    const std::optional<std::vector<DirEntry>> entries = WadEntries(path);
    if (!entries) RefuseToReplace(name, "is not a WAD file", "a WAD file");
    const std::vector<LevelEntries> levels = FindLevels(*entries);
    if (HoldsOneLevelAtMost(*entries, levels)) return;
    if (source && IsABuildOf(*entries, *source)) return;
    const std::string holds =
        "holds " + Counted(entries->size(), "lump") +
        (levels.empty() ? " and no level" : " in " + Counted(levels.size(), "level"));
    if (source) {
        RefuseToReplace(name, holds + ", not the entries of " + source->name,
                        "a build of " + source->name);
    }
    RefuseToReplace(name, holds, "one level");
}
