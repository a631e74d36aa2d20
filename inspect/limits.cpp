#include "inspect/limits.h"

#include <algorithm>

#include "core/level_references.h"
#include "wad_input/level_loader.h"
#include "wad_output/blockmap.h"

namespace {

// The grid korvane lays over the vertices it holds when it builds the
// blockmap. Cut vertices lie on their segs, so they never widen it.
std::int32_t BlockmapBlocks(const InspectedLevel& level) {
    const std::int32_t count = std::min<std::int32_t>(
        LoadedVertexCount(level.linedefs), static_cast<std::int32_t>(level.vertexes.size()));
    if (count == 0) return 0;
    VertexArray loaded;
    loaded.elements.assign(level.vertexes.begin(), level.vertexes.begin() + count);
    return GridOver(loaded).Blocks();
}

// The limit of an array held to `limits`, as korvane's own array gives it:
// for the arrays built with a spare record (BuildArray), what fits beside
// it.
template <typename Array>
std::int32_t LimitOf(ArrayLimits limits) {
    const Array array(limits);
    if constexpr (requires { array.Limit(); }) {
        return array.Limit();
    } else {
        return array.limit;
    }
}

template <typename Array>
LimitFigure Figure(const char* name, std::size_t count, ArrayLimits limits,
                   const char* bound = "") {
    return {name, static_cast<std::int32_t>(count), LimitOf<Array>(limits), bound};
}

// A build stopped by a full array got as far as that array's limit; the
// other counts are as far as it got.
void AddStoppedBuild(const KorvaneBuild& build, ArrayLimits limits,
                     std::vector<LimitFigure>& figures) {
    const auto add = [&](LimitFigure figure) {
        if (figure.name == build.fullArray) figure.count = figure.limit + 1;
        figure.bound = "at least";
        figures.push_back(figure);
    };
    add(Figure<VertexArray>("vertices", static_cast<std::size_t>(build.vertices), limits));
    add(Figure<SegArray>("segs", static_cast<std::size_t>(build.segs), limits));
    add(Figure<SubsectorArray>("subsectors", static_cast<std::size_t>(build.subsectors), limits));
    add(Figure<NodeArray>("nodes", static_cast<std::size_t>(build.nodes), limits));
}

void AddBlockmap(const InspectedLevel& level, const KorvaneBuild& build,
                 const BlockmapLimits& limits, std::vector<LimitFigure>& figures) {
    if (limits.mostBlocks) {
        figures.push_back({"blockmap blocks", BlockmapBlocks(level), *limits.mostBlocks, ""});
    } else if (build.lastBlockListWord >= 0) {
        // The reach the tree's node format gives, which the blockmap was
        // built by.
        figures.push_back({"blockmap words", build.lastBlockListWord,
                           build.treeRules->blockmap.lastListWord, ""});
    }
}

}  // namespace

std::vector<LimitFigure> MeasureLoadedLimits(const InspectedLevel& level, const BuildRules& rules) {
    const ArrayLimits limits = rules.limits;
    return {
        Figure<ThingArray>("things", level.things.size(), limits),
        Figure<LinedefArray>("linedefs", level.linedefs.size(), limits),
        Figure<VertexArray>("vertices", static_cast<std::size_t>(LoadedVertexCount(level.linedefs)),
                            limits),
        Figure<SectorArray>("sectors", level.sectors.size(), limits),
        Figure<SidedefArray>("sidedefs", level.sidedefs.size(), limits),
    };
}

void AddBuildLimits(const InspectedLevel& level, const KorvaneBuild& build, const BuildRules& rules,
                    std::vector<LimitFigure>& figures) {
    const ArrayLimits limits = rules.treeLimits;
    if (!build.loaded) {
        figures.push_back(
            Figure<SegArray>("segs", static_cast<std::size_t>(SidesOfLinedefs(level.linedefs)),
                             limits, "before cuts"));
    } else if (!build.treeBuilt) {
        std::erase_if(figures, [](const LimitFigure& f) { return f.name == "vertices"; });
        AddStoppedBuild(build, limits, figures);
    } else {
        // The vertices now include those the cuts added.
        for (LimitFigure& figure : figures) {
            if (figure.name == "vertices") figure.count = build.vertices;
        }
        figures.push_back(Figure<SegArray>("segs", static_cast<std::size_t>(build.segs), limits));
        figures.push_back(Figure<SubsectorArray>(
            "subsectors", static_cast<std::size_t>(build.subsectors), limits));
        figures.push_back(
            Figure<NodeArray>("nodes", static_cast<std::size_t>(build.nodes), limits));
    }
    AddBlockmap(level, build, rules.blockmap, figures);
}

bool IsOver(const LimitFigure& figure) { return figure.count > figure.limit; }

const LimitFigure* FirstOverLimit(const std::vector<LimitFigure>& figures) {
    for (const LimitFigure& figure : figures) {
        if (IsOver(figure)) return &figure;
    }
    return nullptr;
}

std::int32_t DirectoryLimit() { return Directory::kLimit; }
