#include "inspect/inspection.h"

#include <cstdio>

#include "core/failure.h"
#include "inspect/engine_walk.h"

namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g %%", value);
    return text;
}

}  // namespace

std::vector<std::string> LevelInspection::Problems() const {
    if (Skipped()) return {};
    if (!missingLump.empty()) return {"no " + missingLump + " lump"};
    std::vector<std::string> problems;
    if (!levelFault.empty()) return {"a broken level"};
    if (!KorvaneCanBuild()) problems.push_back("korvane cannot build it");
    if (!treeFault.empty()) problems.push_back("a tree the game cannot walk");
    if (!unreadTree.empty()) problems.push_back("a tree in a format korvane-inspect does not read");
    if (!sectorsChecked) return problems;
    if (!sectors.thingsWrong.empty())
        problems.push_back(Counted(sectors.thingsWrong.size(), "thing in a wrong sector",
                                   "things in a wrong sector"));
    if (!tree.twoSectorSubsectors.empty())
        problems.push_back(Counted(tree.twoSectorSubsectors.size(), "subsector facing two sectors",
                                   "subsectors facing two sectors"));
    if (!tree.zeroLengthPartitions.empty())
        problems.push_back(Counted(tree.zeroLengthPartitions.size(), "zero-length partition",
                                   "zero-length partitions"));
    if (sectors.WrongAreaPercent() > maxWrongAreaPercent)
        problems.push_back("wrong area " + Percent(sectors.WrongAreaPercent()) + ", over " +
                           Percent(maxWrongAreaPercent));
    return problems;
}

bool LevelInspection::KorvaneCanBuild() const {
    return missingLump.empty() && levelFault.empty() && FirstOverLimit(limits) == nullptr &&
           (!korvaneRan || korvane.built);
}

LevelInspection InspectLevel(const InspectedLevel& level, std::int32_t step,
                             double maxWrongAreaPercent) {
    LevelInspection inspection;
    inspection.name = level.name;
    inspection.maxWrongAreaPercent = maxWrongAreaPercent;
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
