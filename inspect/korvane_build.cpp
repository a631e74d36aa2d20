#include "inspect/korvane_build.h"

#include <algorithm>
#include <new>

#include "bsp/node_builder.h"
#include "core/build_report.h"
#include "core/failure.h"
#include "core/records.h"
#include "wad_input/level_loader.h"
#include "wad_output/blockmap.h"

namespace {

constexpr const char* kPartitionWarning = "Partition Node not Found";

// The level as korvane loads it, from the records decoded here; a build
// needs no things.
Level KorvaneLevel(const InspectedLevel& inspected) {
    Level level;
    level.name = inspected.name;
    level.linedefs.elements = inspected.linedefs;
    level.sidedefs.elements = inspected.sidedefs;
    level.sectors.elements = inspected.sectors;
    level.vertexes.elements.assign(
        inspected.vertexes.begin(),
        inspected.vertexes.begin() + LoadedVertexCount(inspected.linedefs));
    return level;
}

bool HasWall(const Level& level) {
    return std::any_of(level.linedefs.elements.begin(), level.linedefs.elements.end(),
                       [](const LinedefRecord& line) {
                           return line.rightSidedef != -1 || line.leftSidedef != -1;
                       });
}

// The array that a "Subscript out of range" came from: the one that stands
// at its limit.
std::string FullArray(const Tree& tree) {
    if (tree.nodes.Count() == NodeArray::kLimit) return "nodes";
    if (tree.subsectors.Count() == SubsectorArray::kLimit) return "subsectors";
    if (tree.vertexes.Count() == VertexArray::kLimit) return "vertices";
    return "segs";
}

std::int32_t PartitionWarnings(const CollectedReport& report) {
    return static_cast<std::int32_t>(
        std::count_if(report.warnings.begin(), report.warnings.end(),
                      [](const std::string& text) { return text.starts_with(kPartitionWarning); }));
}

}  // namespace

KorvaneBuild BuildWithKorvane(const InspectedLevel& inspected) {
    KorvaneBuild build;
    CollectedReport report;
    const Level level = KorvaneLevel(inspected);
    // A level without walls has no tree to build; its blockmap is built
    // all the same.
    Tree tree{level.vertexes, {}, {}, {}};
    try {
        if (HasWall(level)) BuildTree(level, tree, kClassicRules, report);
        build.treeBuilt = true;
        BuildBlockmap(tree.vertexes, level.linedefs, kClassicRules.limits);
        build.built = true;
    } catch (const UnhandledFailure& failure) {
        build.stoppedAtLimit = failure.what() == std::string(kSubscriptOutOfRange);
        if (!build.stoppedAtLimit) {
            build.stoppedAt = failure.what();
        } else {
            build.stoppedAt = build.treeBuilt ? "blockmap blocks" : FullArray(tree);
        }
    } catch (const InputError& error) {
        // Korvane's error lines name the input; here that is the level.
        build.stoppedAt = InputErrorLine(level.name, error);
    } catch (const RunStop&) {
        build.stoppedAt = report.stop;
    } catch (const std::bad_alloc&) {
        build.stoppedAt = "Out of memory";
    }
    build.segs = tree.segs.Count();
    build.subsectors = tree.subsectors.Count();
    build.nodes = tree.nodes.Count();
    build.vertices = tree.vertexes.Count();
    build.partitionWarnings = PartitionWarnings(report);
    return build;
}
