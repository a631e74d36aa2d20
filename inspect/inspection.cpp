#include "inspect/inspection.h"

#include "core/failure.h"
#include "inspect/engine_walk.h"

bool LevelInspection::HasProblem() const {
    if (Skipped()) return false;
    if (!missingLump.empty() || !levelFault.empty() || !treeFault.empty() || !unreadTree.empty())
        return true;
    if (!KorvaneCanBuild()) return true;
    if (!tree.twoSectorSubsectors.empty() || !tree.zeroLengthPartitions.empty()) return true;
    return sectors.wrongPoints > 0 || !sectors.thingsWrong.empty();
}

bool LevelInspection::KorvaneCanBuild() const {
    return missingLump.empty() && levelFault.empty() && FirstOverLimit(limits) == nullptr &&
           (!korvaneRan || korvane.built);
}

LevelInspection InspectLevel(const InspectedLevel& level, std::int32_t step) {
    LevelInspection inspection;
    inspection.name = level.name;
    inspection.missingLump = level.missingLump;
    if (!level.missingLump.empty()) return inspection;
    inspection.limits = MeasureLoadedLimits(level);
    inspection.levelFault = CheckLevelReferences(level);
    // Korvane stops on it with its error line.
    if (!inspection.levelFault.empty())
        inspection.korvane.stoppedAt =
            InputErrorLine(level.name, InputError{inspection.levelFault});
    inspection.korvaneRan = inspection.levelFault.empty() && AllFit(inspection.limits);
    if (inspection.korvaneRan) inspection.korvane = BuildWithKorvane(level);
    AddBuildLimits(level, inspection.korvaneRan ? &inspection.korvane : nullptr, inspection.limits);
    inspection.hasTree = level.hasTree;
    inspection.treeFormat = level.treeFormat;
    inspection.unreadTree = level.unreadTree;
    if (!inspection.levelFault.empty() || !level.hasTree) return inspection;
    inspection.treeFault = CheckTreeReferences(level);
    if (!inspection.treeFault.empty()) return inspection;
    inspection.tree = CheckTree(level);
    inspection.sectors = CheckSectors(level, inspection.tree, step);
    inspection.sectorsChecked = true;
    return inspection;
}

LevelInspection SkippedLevel(const LevelEntry& entry) {
    LevelInspection inspection;
    inspection.name = entry.name;
    inspection.format = entry.format;
    return inspection;
}
