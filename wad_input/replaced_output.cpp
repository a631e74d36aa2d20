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

// The entries of the WAD at `path`, or none when it is not a WAD. Only an
// IWAD or a PWAD counts: any other file, whatever its first bytes, is one
// that a run must not replace.
std::optional<std::vector<DirEntry>> WadEntries(const std::string& path) {
    const WadReader wad(path);
    WadHeader header{};
    std::vector<DirEntry> entries;
    try {
        WadDirectory directory = ReadDirectory(wad, DirectoryExtent::kWhole);
        header = directory.header;
        entries = std::move(directory.entries);
    } catch (const InputError&) {
        return std::nullopt;
    }
    const std::string identification(header.identification, 4);
    if (identification != "IWAD" && identification != "PWAD") return std::nullopt;
    return entries;
}

// One marker first and that level's entries, or no entry at all.
bool HoldsOneLevelAtMost(const std::vector<DirEntry>& entries,
                         const std::vector<LevelEntries>& levels) {
    if (entries.empty()) return true;
    return levels.size() == 1 && levels[0].marker == 0 &&
           levels[0].end == static_cast<std::int32_t>(entries.size());
}

[[noreturn]] void RefuseToReplace(const std::string& name, const std::string& holds,
                                  const std::string& replacement) {
    StopWithError("error: " + name + " " + holds + "; Korvane would replace it with " +
                  replacement + "; name another file or remove it");
}

}  // namespace

void CheckOutputMayBeReplaced(const std::string& path, const std::string& name,
                              bool anyWadMayBeReplaced) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
        return;
    }
    const std::optional<std::vector<DirEntry>> entries = WadEntries(path);
    if (!entries) RefuseToReplace(name, "is not a WAD file", "a WAD file");
    if (anyWadMayBeReplaced) return;
    const std::vector<LevelEntries> levels = FindLevels(*entries);
    if (HoldsOneLevelAtMost(*entries, levels)) return;
    const std::string inLevels =
        levels.empty() ? " and no level" : " in " + Counted(levels.size(), "level");
    RefuseToReplace(name, "holds " + Counted(entries->size(), "lump") + inLevels, "one level");
}
