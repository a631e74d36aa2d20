/*
 * Runs korvane's load and build in memory and keeps what was reached, turning the failures it
 * expects into text in the result. BuildWithKorvane fills one KorvaneBuild step by step, so a flag
 * set before a failure stays set after it.
 */
#include "inspect/korvane_build.h"

#include <algorithm>
#include <new>
#include <optional>

#include "bsp/node_builder.h"
#include "core/build_report.h"
#include "core/failure.h"
#include "wad_output/blockmap.h"

namespace {

constexpr const char* kPartitionWarning = "Partition Node not Found";

// Matches only the start of a warning, so those with details after the phrase count too.
std::int32_t PartitionWarnings(const CollectedReport& report) {
    return static_cast<std::int32_t>(
        std::count_if(report.warnings.begin(), report.warnings.end(),
                      [](const std::string& text) { return text.starts_with(kPartitionWarning); }));
}

// The array a failure of the build names, when one went over its limit.
std::string FullArrayOf(const std::optional<ArrayOverLimit>& over) {
    // Empty when the failure was not about a full array.
    return over ? over->noun : "";
}

}  // namespace

std::string FailureText(const UnhandledFailure& failure) {
    std::string text = failure.what();
    if (!failure.explanation.empty()) text += " (" + failure.explanation + ")";
    return text;
}

KorvaneBuild BuildWithKorvane(const WadReader& wad, std::span<const DirEntry> directory,
                              const LevelPlace& place, const BuildRules& rules) {
    KorvaneBuild build;
    CollectedReport report;
    try {
        const Level level = LoadLevelAt(wad, directory, place, rules);
        build.loaded = true;
        BuildTree(level, build.tree, rules, report);
        build.treeBuilt = true;
        build.treeRules = RulesToWrite(rules, level, build.tree);
        // The blockmap has to follow the rules settled by the finished tree, not the `rules`
        // passed in, as its reach can differ.
        const BlockmapLimits& blockmap = build.treeRules->blockmap;
        build.lastBlockListWord = static_cast<std::int32_t>(
            FarthestBlockListWord(build.tree.vertexes, level.linedefs, blockmap));
        build.blockmapLeftEmpty =
            BuildBlockmap(build.tree.vertexes, level.linedefs, blockmap).empty();
        // Set last, so a failure in any step above leaves it false.
        build.built = true;
    } catch (const UnhandledFailure& failure) {
        build.why = FailureText(failure);
        build.fullArray = FullArrayOf(failure.overLimit);
    } catch (const InputError& error) {
        build.why = error.reason;
        build.fullArray = FullArrayOf(error.overLimit);
    } catch (const RunStop&) {
        // The exception only unwinds the build; the reason was left in the report.
        build.why = report.stop;
    } catch (const std::bad_alloc&) {
        build.why = "Out of memory";
    }
    // Read after the handlers, so a build that failed midway still reports its partial counts.
    build.segs = build.tree.segs.Count();
    build.subsectors = build.tree.subsectors.Count();
    build.nodes = build.tree.nodes.Count();
    build.vertices = build.tree.vertexes.Count();
    build.partitionWarnings = PartitionWarnings(report);
    return build;
}
