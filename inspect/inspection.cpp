#include "inspect/inspection.h"

#include "inspect/engine_walk.h"

bool LevelInspection::HasProblem() const {
    if (Skipped()) return false;
    if (!missingLump.empty() || !levelFault.empty() || !treeFault.empty()) return true;
    if (FirstOverLimit(limits) != nullptr) return true;
    if (!tree.twoSectorSubsectors.empty() || !tree.zeroLengthPartitions.empty()) return true;
    return sectors.wrongPoints > 0 || !sectors.thingsWrong.empty();
}

LevelInspection InspectLevel(const InspectedLevel& level, std::int32_t step) {
    LevelInspection inspection;
    inspection.name = level.name;
    inspection.missingLump = level.missingLump;
    if (!level.missingLump.empty()) return inspection;
    inspection.limits = MeasureLimits(level);
    inspection.levelFault = CheckLevelReferences(level);
    inspection.hasTree = level.hasTree;
    if (!inspection.levelFault.empty() || !level.hasTree) return inspection;
    inspection.treeFault = CheckTreeReferences(level);
    if (!inspection.treeFault.empty()) return inspection;
    inspection.tree = CheckTree(level);
    inspection.sectors = CheckSectors(level, step);
    inspection.sectorsChecked = true;
    return inspection;
}

LevelInspection SkippedLevel(const LevelEntry& entry) {
    LevelInspection inspection;
    inspection.name = entry.name;
    inspection.format = entry.format;
    return inspection;
}
