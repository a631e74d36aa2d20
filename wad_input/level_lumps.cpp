#include "wad_input/level_lumps.h"

#include <algorithm>
#include <array>

#include "core/wad_format.h"

namespace {

constexpr std::array<std::string_view, 12> kLevelLumpNames{
    "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",     "SSECTORS",
    "NODES",  "SECTORS",  "REJECT",   "BLOCKMAP", "BEHAVIOR", "SCRIPTS"};
constexpr std::array<std::string_view, 5> kGlLumpNames{"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES",
                                                       "GL_PVS"};

template <std::size_t N>
bool IsAmong(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One past the last of the entries from `first` on whose names are among
// `names`, each at most once.
template <std::size_t N>
std::int32_t EndOfRun(std::span<const DirEntry> directory, std::int32_t first,
                      const std::array<std::string_view, N>& names) {
    std::int32_t end = first;
    while (end < static_cast<std::int32_t>(directory.size())) {
        const std::string& name = directory[static_cast<std::size_t>(end)].name;
        const auto seen = directory.begin() + first;
        const auto here = directory.begin() + end;
        // A repeated name ends the run as a foreign one does: from `first` = 1, the entries
        // THINGS, LINEDEFS, THINGS give 3, the index of the second THINGS.
        if (!IsAmong(names, name) ||
            std::any_of(seen, here, [&](const DirEntry& entry) { return entry.name == name; })) {
            break;
        }
        ++end;
    }
    return end;
}

// The range test comes before the access, so callers may ask about the place after the last entry,
// as LevelAt does with `lumpsEnd`.
bool NameAt(std::span<const DirEntry> directory, std::int32_t index, std::string_view name) {
    return index >= 0 && index < static_cast<std::int32_t>(directory.size()) &&
           directory[static_cast<std::size_t>(index)].name == name;
}

// TEXTMAP up to and including ENDMAP; TEXTMAP alone when no ENDMAP follows.
std::int32_t EndOfUdmfLumps(std::span<const DirEntry> directory, std::int32_t textmap) {
    for (std::int32_t i = textmap + 1; i < static_cast<std::int32_t>(directory.size()); ++i) {
        if (NameAt(directory, i, "ENDMAP")) return i + 1;
    }
    return textmap + 1;
}

bool IsLevelLumpName(std::string_view name) {
    return IsAmong(kLevelLumpNames, name) || IsAmong(kGlLumpNames, name);
}

// MAPxx, the marker of a DOOM II level, or ExMy, of a DOOM one.
bool IsMapOrEpisodeName(std::string_view name) {
    const auto digit = [&](std::size_t i) { return name[i] >= '0' && name[i] <= '9'; };
    if (name.size() == 5) return name.substr(0, 3) == "MAP";
    return name.size() == 4 && name[0] == 'E' && digit(1) && name[2] == 'M' && digit(3);
}

// An entry begins a level when it is no level lump itself and THINGS or
// TEXTMAP follows it, whatever its name; a MAPxx or ExMy marker begins one
// when any level lump follows it, as an editor may save them in any order.
bool IsMarkerAt(std::span<const DirEntry> directory, std::int32_t index) {
    const std::string name = TrimBlanks(directory[static_cast<std::size_t>(index)].name);
    if (IsLevelLumpName(name)) return false;
    if (NameAt(directory, index + 1, "THINGS") || NameAt(directory, index + 1, "TEXTMAP")) {
        return true;
    }
    const std::string& next = directory[static_cast<std::size_t>(index) + 1].name;
    return IsMapOrEpisodeName(name) && IsAmong(kLevelLumpNames, next);
}

}  // namespace

LevelEntries LevelAt(std::span<const DirEntry> directory, std::int32_t marker) {
    LevelEntries level;
    level.marker = marker;
    level.name = TrimBlanks(directory[static_cast<std::size_t>(marker)].name);
    if (NameAt(directory, marker + 1, "TEXTMAP")) {
        level.format = LevelFormat::kUdmf;
        level.lumpsEnd = EndOfUdmfLumps(directory, marker + 1);
    } else {
        level.lumpsEnd = EndOfRun(directory, marker + 1, kLevelLumpNames);
        // FindLevelLump searches between `marker` and `lumpsEnd`, so both must be set before this
        // call.
        if (FindLevelLump(directory, level, "BEHAVIOR")) level.format = LevelFormat::kHexen;
    }
    level.end = level.lumpsEnd;
    // For MAP01 the first name is GL_MAP01. With a level name over five characters the joined name
    // exceeds the eight a directory entry holds, so only GL_LEVEL can match.
    if (NameAt(directory, level.lumpsEnd, "GL_" + level.name) ||
        NameAt(directory, level.lumpsEnd, "GL_LEVEL")) {
        level.glMarker = level.lumpsEnd;
        level.end = EndOfRun(directory, level.glMarker + 1, kGlLumpNames);
    }
    return level;
}

std::vector<LevelEntries> FindLevels(std::span<const DirEntry> directory) {
    std::vector<LevelEntries> levels;
    std::int32_t i = 0;
    while (i + 1 < static_cast<std::int32_t>(directory.size())) {
        if (IsMarkerAt(directory, i)) {
            levels.push_back(LevelAt(directory, i));
            i = levels.back().end;
        } else {
            ++i;
        }
    }
    return levels;
}

std::optional<std::int32_t> FindLevelLump(std::span<const DirEntry> directory,
                                          const LevelEntries& level, std::string_view lumpName) {
    for (std::int32_t i = level.marker + 1; i < level.lumpsEnd; ++i) {
        if (NameAt(directory, i, lumpName)) return i;
    }
    return std::nullopt;
}
