// The rules a build follows, each named for what it decides. The loader,
// the tree builder and the writers read them; nothing else decides one of
// them, and no rule is worked out from another, but for those the built
// tree settles (RulesForTree, below). Each build is handed its
// rules, so that each level of a run can have its own: the classic ones,
// or the extended ones (`--extended`), which hold a level to the DOOM
// format's own limits, cut every seg a partition line crosses and build
// trees of convex subsectors on the linedefs' own lines.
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

inline constexpr std::int32_t kLastUnsignedListWord = 65535;
inline constexpr std::int32_t kLastSignedListWord = 32767;

// What the BLOCKMAP lump may hold, and how its block lists are laid out.
struct BlockmapLimits {
    // The most blocks of its grid, beyond which the build is an unhandled
    // failure; none for a grid of any size.
    std::optional<std::int32_t> mostBlocks;
    // The last word at which a block list may begin; beyond it, an error
    // stop. The offset table's 16-bit entries reach word 65,535 where an
    // engine reads them unsigned, 32,767 where it reads them signed
    // (vanilla DOOM and chocolate-doom).
    std::int32_t lastListWord = kLastUnsignedListWord;
    // Each distinct block list is written once, where its first block has
    // it, and every block with an equal list points at that one; otherwise
    // each block's own list follows the last, as the blockmap has always
    // been written.
    bool shareEqualLists = false;
    // A blockmap whose lists would begin past `lastListWord` is written as
    // an empty lump, which crispy-doom, woof and dsda-doom replace with one
    // of their own; chocolate-doom builds none and plays the level with
    // lines that nothing meets, so otherwise it is an error stop.
    bool emptyPastLastWord = false;
};

// The most blocks of a classic blockmap's grid.
inline constexpr std::int32_t kBlockmapBlockLimit = 16383;

// How the node tree is written.
enum class NodeFormat {
    // DOOM nodes: VERTEXES, SEGS, SSECTORS and NODES of 16-bit records.
    kClassic,
    // DOOM nodes where the tree fits their limits, XNOD past them.
    kAuto,
    // The extended formats (wad_output/extended_node_lumps.h), read by
    // crispy-doom, woof and dsda-doom, not by chocolate-doom or vanilla DOOM.
    kXnod,
    kZnod,
};

// The most segs, vertices, subsectors or nodes DOOM nodes hold, as the
// signed indices vanilla DOOM reads.
inline constexpr std::int32_t kMostDoomNodeRecords = 32767;

// What a build writes as the level's REJECT.
enum class RejectRule {
    // An all-zero table of the size the level's sector count needs.
    kZeros,
    // The level's own table where its size is the one its sector count needs,
    // as one made by a reject builder is; zeros otherwise.
    kKeepWhereItFits,
};

struct BuildRules {
    // How many records each array of the level may hold (core/records.h),
    // and each array of the tree built from it.
    ArrayLimits limits = ArrayLimits::kClassic;
    ArrayLimits treeLimits = ArrayLimits::kClassic;
    // A level's references to its vertices, sidedefs and sectors are read
    // unsigned, as the engines that read the extended node formats read
    // them (65,535, all bits set, naming no sidedef), not signed.
    bool referencesUnsigned = false;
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
    // A crossing that rounds onto an end of the seg cuts it all the same,
    // into a piece of no length on its own side, rather than losing the
    // stub on the far side of the line.
    bool keepZeroLengthPieces = false;
    // A cut vertex keeps its crossing's position in 16.16 fixed point (the
    // tree's fixedVertexes), of which its vertex holds the nearest whole
    // units, and the divisions place seg ends at those positions: no cut
    // loses or grows a stub, and every seg end lies on its linedef's line.
    // The extended node formats write the positions; DOOM nodes, the units.
    bool exactCuts = false;
    // A node's line is the line of its partition seg's linedef (halved
    // until it fits a node's dx and dy), not the seg's rounded ends; a seg
    // whose linedef lies on that line counts as lying on it.
    bool partitionOnLinedef = false;
    // A list of one sector becomes a subsector only when no end of its
    // segs lies more than `convexSlack` units behind the line of another
    // of its segs' linedefs; zero leaves that test out.
    std::int32_t convexSlack = 0;
    // A list that no seg's line divides but whose segs face several
    // sectors is parted by a seg's line moved one unit into its sector;
    // otherwise by the line of another linedef of the level that parts its
    // sectors, or it is kept whole with a warning naming two of its lines.
    bool peelUndividable = true;
    // A list of several sectors that no line divides as it stands, nor any
    // line of the level parts, is parted by the line of one of its own segs
    // with the segs that lie on it sent to the side they face away from:
    // where segs face each other across a strip, as self-referencing
    // sectors draw them, each sector is kept apart. Needs exactCuts.
    bool partFacingSegsApart = false;
    // The partition's cost: this much for each cut and for a line that is
    // neither level nor upright, plus the larger side's count (cut pieces
    // included). Lower cuts' weights divide lists more evenly; the extended
    // rules' 2 and 16 were measured on freedoom1, freedoom2 and generated
    // levels (HACKING.md, "Extended trees").
    std::int32_t cutCost = 8;
    std::int32_t diagonalCost = 8;
    // A partition must cost less than this; a list every candidate of which
    // costs as much is not divided by a seg's line. The DOOM format's lists
    // keep the bound of a 16-bit cost; the extended formats' lists, of any
    // length, have none that a cost reaches.
    std::int32_t partitionCostBound = 32767;
    // A run over every level keeps each level's REJECT where it fits; a run
    // of one level writes zeros, as it always has. `--reject` chooses.
    RejectRule reject = RejectRule::kZeros;
    // How the tree is written; RulesForTree settles `kAuto`.
    NodeFormat nodes = NodeFormat::kClassic;
};

// No partition cost reaches it: a list of any length is divided.
inline constexpr std::int32_t kUnreachedPartitionCost = 0x7FFFFFFF;

inline constexpr BuildRules kClassicRules{};
// The extended rules write DOOM nodes where the tree fits them, XNOD past
// them (`kAuto`): a level is read as the extended formats number it, and
// its tree is held to DOOM nodes' limits, which BuildTree leaves for the
// extended formats' where the tree passes them (WithNodeFormat).
inline constexpr BuildRules kExtendedRules{
    .limits = ArrayLimits::kExtendedFormats,
    .treeLimits = ArrayLimits::kFormat,
    .referencesUnsigned = true,
    .levelFinding = LevelFinding::kFirstByItsLumps,
    .levelNaming = LevelNaming::kMarkerName,
    .thingsMayBeEmpty = true,
    // Lists shared, so that an engine reading the offsets signed reaches
    // them; RulesForTree lets them run to the unsigned limit with XNOD or
    // ZNOD, whose engines read the offsets unsigned.
    .blockmap = {std::nullopt, kLastSignedListWord, true},
    .nearEndpoint = kClassicRules.nearEndpoint,
    .cutEveryCrossing = true,
    .uncutToFartherEnd = true,
    .keepZeroLengthPieces = true,
    .exactCuts = true,
    .partitionOnLinedef = true,
    .convexSlack = 2,
    .peelUndividable = false,
    .partFacingSegsApart = true,
    .cutCost = 2,
    .diagonalCost = 16,
    .nodes = NodeFormat::kAuto,
};

// `rules` with node format `nodes` and the limits that go with it: DOOM
// nodes read the level's references signed and hold the level and its tree
// to the DOOM format's limits; `kAuto` reads them unsigned, to write XNOD
// where they pass; XNOD and ZNOD hold the level to the references they
// number and the tree to none but memory's.
constexpr BuildRules WithNodeFormat(BuildRules rules, NodeFormat nodes) {
    rules.nodes = nodes;
    const bool doomNodes = nodes == NodeFormat::kClassic;
    rules.limits = doomNodes ? ArrayLimits::kFormat : ArrayLimits::kExtendedFormats;
    rules.referencesUnsigned = !doomNodes;
    const bool extended = nodes == NodeFormat::kXnod || nodes == NodeFormat::kZnod;
    rules.treeLimits = extended ? ArrayLimits::kUnbounded : ArrayLimits::kFormat;
    rules.partitionCostBound =
        extended ? kUnreachedPartitionCost : kExtendedRules.partitionCostBound;
    return rules;
}

// True when the level's own records fit DOOM nodes, whose engines read
// their references signed: at most kMostDoomNodeRecords of each kind that
// is referred to.
inline bool LevelFitsDoomNodes(const Level& level) {
    return level.linedefs.Count() <= kMostDoomNodeRecords &&
           level.sidedefs.Count() <= kMostDoomNodeRecords &&
           level.vertexes.Count() <= kMostDoomNodeRecords &&
           level.sectors.Count() <= kMostDoomNodeRecords;
}

// True when `level` and its `tree` fit DOOM nodes: at most
// kMostDoomNodeRecords records of each kind.
inline bool FitsDoomNodes(const Level& level, const Tree& tree) {
    return LevelFitsDoomNodes(level) && tree.segs.Count() <= kMostDoomNodeRecords &&
           tree.vertexes.Count() <= kMostDoomNodeRecords &&
           tree.subsectors.Count() <= kMostDoomNodeRecords &&
           tree.nodes.Count() <= kMostDoomNodeRecords;
}

// The rules `tree` is written by: `rules` with the node format settled
// (`kAuto` gives DOOM nodes, and their limits, to a level and tree that fit
// them, XNOD to one that does not) and, for XNOD or ZNOD, block lists that
// may begin up to the last word an unsigned offset reaches, and an empty
// blockmap past it, since every engine that reads those formats builds its
// own.
// Under `kAuto`, `farthestListWord` is the farthest word at which a block
// list of the level's blockmap begins: past the last a signed offset
// reaches, which DOOM nodes' engines read, it takes XNOD too.
inline BuildRules RulesForTree(const BuildRules& rules, const Level& level, const Tree& tree,
                               std::int64_t farthestListWord) {
    BuildRules settled = rules;
    if (settled.nodes == NodeFormat::kAuto) {
        const bool doomNodes =
            FitsDoomNodes(level, tree) && farthestListWord <= rules.blockmap.lastListWord;
        settled = WithNodeFormat(rules, doomNodes ? NodeFormat::kClassic : NodeFormat::kXnod);
    }
    if (settled.nodes != NodeFormat::kClassic) {
        settled.blockmap.lastListWord = kLastUnsignedListWord;
        settled.blockmap.emptyPastLastWord = true;
    }
    return settled;
}
