// The rules a build follows, each named for what it decides. The loader,
// the tree builder and the writers read them; nothing else decides one of
// them, and no rule is worked out from another. Each build is handed its
// rules, so that each level of a run can have its own: the classic ones,
// or the extended ones (`--extended`), which hold a level to the DOOM
// format's own limits and cut every seg a partition line crosses.
#pragma once

#include <cstdint>
#include <optional>

#include "core/records.h"

// How a run of one level finds it in its file.
enum class LevelFinding {
    // The first marker named MAP and two characters among the entries up to
    // the first TEXTURE1, at most 4096 of them.
    kFirstMapBeforeTexture1,
    // The first level of the whole directory as a run over every level finds
    // levels: any entry followed by the lumps of a level.
    kFirstByItsLumps,
};

// What a run of one level names the level it writes, when `-L` does not.
enum class LevelNaming {
    kMapOfMarkerNumber,  // "MAP" and the number the marker's last two characters read as
    kMarkerName,         // the marker's own name
};

// What the BLOCKMAP lump may hold.
struct BlockmapLimits {
    // The most blocks of its grid, beyond which the build is an unhandled
    // failure; none for a grid of any size.
    std::optional<std::int32_t> mostBlocks;
    // The last word at which a block list may begin, as far as the offset
    // table's unsigned 16-bit entries reach; beyond it, an error stop.
    std::int32_t lastListWord = 65535;
};

// The most blocks of a classic blockmap's grid.
inline constexpr std::int32_t kBlockmapBlockLimit = 16383;

// What a build writes as the level's REJECT.
enum class RejectRule {
    // An all-zero table of the size the level's sector count needs.
    kZeros,
    // The level's own table where its size is the one its sector count needs,
    // as one made by a reject builder is; zeros otherwise.
    kKeepWhereItFits,
};

struct BuildRules {
    // How many records each array may hold (core/records.h).
    ArrayLimits limits = ArrayLimits::kClassic;
    LevelFinding levelFinding = LevelFinding::kFirstMapBeforeTexture1;
    LevelNaming levelNaming = LevelNaming::kMapOfMarkerNumber;
    // A level may have no things, as one being made may not have them yet;
    // otherwise a THINGS lump too short for one record is an unhandled
    // failure.
    bool thingsMayBeEmpty = false;
    BlockmapLimits blockmap{kBlockmapBlockLimit};
    // A crossing within this many units, on both axes, of an endpoint of
    // the partition or of the seg is no cut: the seg is kept whole.
    std::int32_t nearEndpoint = 7;
    // Instead of the test above, only a crossing that rounds onto an end of
    // the seg itself is no cut: every other crossing seg is cut.
    bool cutEveryCrossing = false;
    // A seg whose ends lie on opposite sides of a dividing line but which
    // is not cut goes whole to the side of its end farther from the line,
    // not to the side of its start.
    bool uncutToFartherEnd = false;
    // A run over every level keeps each level's REJECT where it fits; a run
    // of one level writes zeros, as it always has. `--reject` chooses.
    RejectRule reject = RejectRule::kZeros;
};

inline constexpr BuildRules kClassicRules{};
inline constexpr BuildRules kExtendedRules{
    .limits = ArrayLimits::kFormat,
    .levelFinding = LevelFinding::kFirstByItsLumps,
    .levelNaming = LevelNaming::kMarkerName,
    .thingsMayBeEmpty = true,
    .blockmap = {std::nullopt},
    .nearEndpoint = kClassicRules.nearEndpoint,
    .cutEveryCrossing = true,
    .uncutToFartherEnd = true,
};
