#include "inspect/korvane_build.h"

#include <algorithm>
#include <new>
#include <optional>

#include "bsp/node_builder.h"
#include "core/build_report.h"
#include "core/failure.h"
#include "core/little_endian.h"
#include "wad_output/blockmap.h"

namespace {

constexpr const char* kPartitionWarning = "Partition Node not Found";

std::int32_t PartitionWarnings(const CollectedReport& report) {
    return static_cast<std::int32_t>(
        std::count_if(report.warnings.begin(), report.warnings.end(),
                      [](const std::string& text) { return text.starts_with(kPartitionWarning); }));
}

// The largest entry of the blockmap's offset table, after its four header
// words: the last block's with each block's own list, any block's where
// lists are shared.
std::int32_t LastBlockListWord(const std::vector<std::uint8_t>& blockmap,
                               const VertexArray& vertexes) {
    const std::size_t end = 4 + static_cast<std::size_t>(GridOver(vertexes).Blocks());
    std::int32_t largest = 0;
    for (std::size_t k = 4; k < end; ++k) {
        largest = std::max<std::int32_t>(
            largest, static_cast<std::uint16_t>(GetInt16(blockmap.data() + 2 * k)));
    }
    return largest;
}

// The array a failure of the build names, when one went over its limit.
std::string FullArrayOf(const std::optional<ArrayOverLimit>& over) {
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
        build.settled = RulesForTree(rules, level, build.tree);
        const std::vector<std::uint8_t> blockmap =
            BuildBlockmap(build.tree.vertexes, level.linedefs, build.settled->blockmap);
        build.lastBlockListWord = LastBlockListWord(blockmap, build.tree.vertexes);
        build.built = true;
    } catch (const UnhandledFailure& failure) {
        build.why = FailureText(failure);
        build.fullArray = FullArrayOf(failure.overLimit);
    } catch (const InputError& error) {
        build.why = error.reason;
        build.fullArray = FullArrayOf(error.overLimit);
    } catch (const RunStop&) {
        build.why = report.stop;
    } catch (const std::bad_alloc&) {
        build.why = "Out of memory";
    }
    build.segs = build.tree.segs.Count();
    build.subsectors = build.tree.subsectors.Count();
    build.nodes = build.tree.nodes.Count();
    build.vertices = build.tree.vertexes.Count();
    build.partitionWarnings = PartitionWarnings(report);
    return build;
}
