#include "inspect/inspection.h"

#include <cstdio>

#include "core/failure.h"
#include "inspect/engine_walk.h"
#include "wad_input/level_loader.h"

namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g %%", value);
    return text;
}

// A plain run builds the level when it takes it from the file and the
// level's own build ends; a MAPxx level it does not take would stop alone in
// a file as its build does.
BuildVerdict ClassicVerdict(const InspectedLevel& level, const KorvaneBuild& build,
                            const std::string& classicRunSkips) {
    if (classicRunSkips.empty()) return {build.built, build.why};
    // The build's own reason is added only for a level marker whose build failed; otherwise the
    // skip reason stands alone, even if the build succeeded.
    if (build.built || !IsLevelMarker(level.name)) return {false, classicRunSkips};
    return {false, classicRunSkips + "; alone in a file: " + build.why};
}

// The signature of the extended format the tree is written in, "" for DOOM
// nodes.
std::string WrittenFormat(const BuildRules& treeRules) {
    if (treeRules.nodes == NodeFormat::kXnod) return "XNOD";
    if (treeRules.nodes == NodeFormat::kZnod) return "ZNOD";
    return "";
}

// The tree of `checked`: the level's own, or korvane's in place of none.
void CheckTreeOf(const InspectedLevel& checked, std::int32_t step, LevelInspection& inspection) {
    if (!inspection.levelFault.empty() || !checked.hasTree) return;
    // References are checked first, so the tree and sector checks are not given a tree in which
    // this check found a fault. CheckSectors also takes the figures of CheckTree, which fixes
    // their order.
    inspection.treeFault = CheckTreeReferences(checked);
    if (!inspection.treeFault.empty()) return;
    inspection.tree = CheckTree(checked);
    inspection.sectors = CheckSectors(checked, inspection.tree, step);
    inspection.sectorsChecked = true;
}

}  // namespace

std::vector<std::string> LevelInspection::Problems() const {
    if (Skipped()) return {};
    if (!missingLump.empty()) return {"no " + missingLump + " lump"};
    std::vector<std::string> problems;
    if (!levelFault.empty()) return {"a broken level"};
    if (!KorvaneBuilds())
        problems.push_back(extendedRules ? "korvane --extended cannot build it"
                                         : "korvane cannot build it");
    if (!treeFault.empty()) problems.push_back("a tree the game cannot walk");
    // The engines that read XNOD and ZNOD build a blockmap of their own from
    // an empty lump, so only DOOM nodes' empty BLOCKMAP is a problem;
    // korvane leaves one empty for those formats alone.
    if (emptyBlockmap && treeFormat.empty())
        problems.push_back(
            "an empty BLOCKMAP beside DOOM nodes, which chocolate-doom and "
            "vanilla DOOM play without one");
    if (!unreadTree.empty()) problems.push_back("a tree in a format korvane-inspect does not read");
    if (!sectorsChecked) return problems;
    if (!sectors.thingsWrong.empty())
        problems.push_back(Counted(sectors.thingsWrong.size(), "thing in a wrong sector",
                                   "things in a wrong sector"));
    if (!tree.twoSectorSubsectors.empty())
        problems.push_back(Counted(tree.twoSectorSubsectors.size(), "subsector facing two sectors",
                                   "subsectors facing two sectors"));
    if (extendedRules && !tree.nonConvexSubsectors.empty())
        problems.push_back(Counted(tree.nonConvexSubsectors.size(), "non-convex subsector",
                                   "non-convex subsectors"));
    if (extendedRules && !tree.zeroLengthSegs.empty() && tree.exactPositions)
        problems.push_back(
            Counted(tree.zeroLengthSegs.size(), "zero-length seg", "zero-length segs"));
    if (!tree.zeroLengthPartitions.empty())
        problems.push_back(Counted(tree.zeroLengthPartitions.size(), "zero-length partition",
                                   "zero-length partitions"));
    if (sectors.WrongAreaPercent() > maxWrongAreaPercent)
        problems.push_back("wrong area " + Percent(sectors.WrongAreaPercent()) + ", over " +
                           Percent(maxWrongAreaPercent));
    return problems;
}

LevelInspection InspectLevel(const InspectedLevel& level, std::int32_t step,
                             double maxWrongAreaPercent, const InspectRules& rules) {
    LevelInspection inspection;
    inspection.name = level.name;
    inspection.maxWrongAreaPercent = maxWrongAreaPercent;
    inspection.extendedRules = rules.extended;
    inspection.rules = rules.extended ? kExtendedRules : kClassicRules;
    inspection.missingLump = level.missingLump;
    const WadReader wad(level.file->bytes);
    KorvaneBuild classic =
        BuildWithKorvane(wad, level.file->directory,
                         rules.classicPlace.value_or(PlaceOf(level.entries)), kClassicRules);
    KorvaneBuild extended =
        BuildWithKorvane(wad, level.file->directory, PlaceOf(level.entries), kExtendedRules);
    inspection.classic = ClassicVerdict(level, classic, rules.classicRunSkips);
    inspection.extended = {extended.built, extended.why};
    inspection.korvane = std::move(rules.extended ? extended : classic);
    if (!level.missingLump.empty()) return inspection;
    // Once the tree is built, its records are held to the limits of the
    // format it is written in.
    const BuildRules& limitsOf = inspection.korvane.treeRules.value_or(inspection.rules);
    inspection.limits = MeasureLoadedLimits(level, limitsOf);
    AddBuildLimits(level, inspection.korvane, limitsOf, inspection.limits);
    inspection.levelFault = CheckLevelReferences(level);
    inspection.hasTree = level.hasTree;
    inspection.emptyBlockmap = level.hasTree && level.emptyBlockmap;
    inspection.treeFormat = level.treeFormat;
    inspection.unreadTree = level.unreadTree;
    const bool buildsTreeHere =
        !level.hasTree && level.unreadTree.empty() && inspection.korvane.built;
    inspection.checksKorvaneTree = buildsTreeHere;
    if (buildsTreeHere) {
        inspection.withKorvaneTree = level;
        UseKorvaneTree(inspection.korvane.tree, WrittenFormat(*inspection.korvane.treeRules),
                       *inspection.withKorvaneTree);
    }
    inspection.korvane.tree = {};
    CheckTreeOf(buildsTreeHere ? *inspection.withKorvaneTree : level, step, inspection);
    return inspection;
}

LevelInspection SkippedLevel(const LevelEntries& entry) {
    LevelInspection inspection;
    inspection.name = entry.name;
    inspection.format = entry.format;
    return inspection;
}
