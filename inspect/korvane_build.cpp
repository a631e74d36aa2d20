/*
 * Runs korvane's load, tree build and blockmap build in memory and records how far they got.
 * BuildWithKorvane sets a flag after each stage and turns the exceptions it catches into a reason;
 * the flags then tell which array to blame for a full one. The level and the partly built tree
 * outlive the exception, so the counts at the stop can still be read. UseKorvaneTree is a separate
 * step that converts a finished tree into the order and numbering of the file.
 */
#include "inspect/korvane_build.h"

#include <algorithm>
#include <new>

#include "bsp/node_builder.h"
#include "core/build_report.h"
#include "core/failure.h"
#include "core/level_references.h"
#include "core/little_endian.h"
#include "wad_input/level_loader.h"
#include "wad_output/blockmap.h"
#include "wad_output/node_lumps.h"

namespace {

// Matched as a prefix, so warnings that go on with details are counted too.
constexpr const char* kPartitionWarning = "Partition Node not Found";

template <typename Array, typename Record>
void Load(Array& array, const std::vector<Record>& records) {
    array.Create(static_cast<std::int32_t>(records.size()));
    array.elements = records;
}

void CheckReference(const std::string& fault) {
    if (!fault.empty()) StopWithInputError(fault);
}

// The level as korvane loads it, from the records decoded here, in its
// order: things, linedefs, the vertices they use (each index checked
// first), sectors and sidedefs, then the sides' references. Each array is
// held to `limits`, so a lump over its limit fails as korvane's does.
void LoadAsKorvane(const InspectedLevel& inspected, ArrayLimits limits, Level& level) {
    level.name = inspected.name;
    level.things.HoldTo(limits);
    level.linedefs.HoldTo(limits);
    level.vertexes.HoldTo(limits);
    level.sectors.HoldTo(limits);
    level.sidedefs.HoldTo(limits);
    WithinFormatLimits(level.name, [&] {
        Load(level.things, inspected.things);
        Load(level.linedefs, inspected.linedefs);
        // References are checked against the whole lump, although only the used part of it is
        // loaded below.
        const auto lumpVertices = static_cast<std::int32_t>(inspected.vertexes.size());
        // Must come before the copy below: its end is worked out from the linedefs alone, and an
        // unchecked index could put it past the end of the decoded vertices.
        for (std::int32_t i = 0; i < level.linedefs.Count(); ++i) {
            CheckReference(VertexReferenceFault(i, level.linedefs[i].startVertex, lumpVertices));
            CheckReference(VertexReferenceFault(i, level.linedefs[i].endVertex, lumpVertices));
        }
        const std::vector<VertexRecord> used(
            inspected.vertexes.begin(),
            inspected.vertexes.begin() + LoadedVertexCount(inspected.linedefs));
        Load(level.vertexes, used);
        Load(level.sectors, inspected.sectors);
        Load(level.sidedefs, inspected.sidedefs);
    });
    // Needs linedefs, sidedefs and sectors all loaded, so it comes last.
    CheckReference(SideReferenceFault(level.linedefs.elements, level.sidedefs.elements,
                                      level.sectors.elements.size()));
}

// The array that a "Subscript out of range" came from: the one that stands
// at its limit.
std::string FullArray(const Tree& tree) {
    // Counts are compared with limits in turn; segs are not tested but are what remains when no
    // other array is full.
    if (tree.nodes.Count() == tree.nodes.Limit()) return "nodes";
    if (tree.subsectors.Count() == tree.subsectors.Limit()) return "subsectors";
    if (tree.vertexes.Count() == tree.vertexes.limit) return "vertices";
    return "segs";
}

// The loaded array that failed: the first, in korvane's order, over its
// limit.
std::string FullLoadedArray(const InspectedLevel& level, const Level& loaded) {
    // Compared in 64 bits, so a large count is not cut down before the test.
    const auto over = [](std::size_t count, std::int32_t limit) {
        return static_cast<std::int64_t>(count) > limit;
    };
    // Several lumps may be over their limits, but loading stops at the first, so the tests keep
    // the order of LoadAsKorvane. Sidedefs are loaded last and remain as the answer when the
    // others fit.
    if (over(level.things.size(), loaded.things.limit)) return "things";
    if (over(level.linedefs.size(), loaded.linedefs.limit)) return "linedefs";
    if (over(static_cast<std::size_t>(LoadedVertexCount(level.linedefs)), loaded.vertexes.limit))
        return "vertices";
    if (over(level.sectors.size(), loaded.sectors.limit)) return "sectors";
    return "sidedefs";
}

// The array an error stop over the format's limits names ("MAP12 needs
// 40000 sidedefs; the DOOM format holds 32767"), or "".
std::string ArrayOverFormatLimit(const std::string& reason) {
    for (const char* noun :
         {"things", "linedefs", "sidedefs", "vertices", "sectors", "segs", "subsectors", "nodes"}) {
        // The space before the noun matters: without it, a message about "subsectors" would also
        // end in "sectors", which is tried earlier.
        if (reason.ends_with(std::string(" ") + noun + "; the DOOM format holds " +
                             std::to_string(kFormatLimit)))
            return noun;
    }
    return "";
}

std::int32_t PartitionWarnings(const CollectedReport& report) {
    return static_cast<std::int32_t>(
        std::count_if(report.warnings.begin(), report.warnings.end(),
                      [](const std::string& text) { return text.starts_with(kPartitionWarning); }));
}

// The last entry of the blockmap's offset table, after its four header
// words.
std::int32_t LastBlockListWord(const std::vector<std::uint8_t>& blockmap,
                               const VertexArray& vertexes) {
    // With 100 blocks the offsets fill words 4 to 103, so the last is word 103, at byte 206.
    const std::size_t last = 4 + static_cast<std::size_t>(GridOver(vertexes).Blocks()) - 1;
    // The word is unsigned in the file: an offset of 40000 is read as -25536 and turned back by
    // the cast.
    return static_cast<std::uint16_t>(GetInt16(blockmap.data() + 2 * last));
}

}  // namespace

std::string FailureText(const UnhandledFailure& failure) {
    std::string text = failure.what();
    if (!failure.explanation.empty()) text += " (" + failure.explanation + ")";
    return text;
}

KorvaneBuild BuildWithKorvane(const InspectedLevel& inspected, const BuildRules& rules) {
    KorvaneBuild build;
    // Only the format's limits let a level have no things.
    if (inspected.things.empty() && rules.limits == ArrayLimits::kClassic) {
        build.why = ShortLumpFailure("THINGS", inspected.thingsLumpBytes, kThingSize);
        return build;
    }
    // The report and the level are declared outside the try block because the handlers and the
    // counts below still read them.
    CollectedReport report;
    Level level;
    try {
        LoadAsKorvane(inspected, rules.limits, level);
        // Each flag is set only once its stage has ended, so a false flag marks the stage that
        // stopped.
        build.loaded = true;
        BuildTree(level, build.tree, rules, report);
        build.treeBuilt = true;
        const std::vector<std::uint8_t> blockmap =
            BuildBlockmap(build.tree.vertexes, level.linedefs, rules.limits);
        build.lastBlockListWord = LastBlockListWord(blockmap, build.tree.vertexes);
        build.built = true;
    } catch (const UnhandledFailure& failure) {
        build.why = FailureText(failure);
        // Only this failure means a full array. Before `loaded` it was a lump's array, after
        // `treeBuilt` it was the blockmap, and in between it was one of the tree's.
        if (failure.what() == std::string(kSubscriptOutOfRange)) {
            build.fullArray = !build.loaded     ? FullLoadedArray(inspected, level)
                              : build.treeBuilt ? "blockmap blocks"
                                                : FullArray(build.tree);
        }
    } catch (const InputError& error) {
        build.why = error.reason;
        // Stays empty for input errors of another kind, such as a sidedef that names no sector.
        build.fullArray = ArrayOverFormatLimit(error.reason);
    } catch (const RunStop&) {
        // The exception's own contents are not used; the text was left in the report.
        build.why = report.stop;
    } catch (const std::bad_alloc&) {
        build.why = "Out of memory";
    }
    // Read after success and failure alike: following a stop, these are the counts reached by
    // then, not those of a whole tree.
    build.segs = build.tree.segs.Count();
    build.subsectors = build.tree.subsectors.Count();
    build.nodes = build.tree.nodes.Count();
    build.vertices = build.tree.vertexes.Count();
    build.partitionWarnings = PartitionWarnings(report);
    return build;
}

void UseKorvaneTree(const Tree& tree, InspectedLevel& level) {
    level.vertexes = tree.vertexes.elements;
    level.segs = tree.segs.records.elements;
    // Brings the copy to exactly the number of segs the tree counts, whatever the length of its
    // record array.
    level.segs.resize(static_cast<std::size_t>(tree.segs.Count()));
    // Subsectors and nodes go out last first, the children renumbered so.
    const std::int32_t subsectors = tree.subsectors.Count();
    // Reversal moves entry i to total - 1 - i: of three subsectors, 0 becomes 2 and 2 becomes 0.
    // Child references need both totals to follow the move, so they are taken before the loops.
    const std::int32_t nodes = tree.nodes.Count();
    level.subsectors.clear();
    for (std::int32_t i = subsectors - 1; i >= 0; --i)
        level.subsectors.push_back(tree.subsectors[i]);
    level.nodes.clear();
    for (std::int32_t i = nodes - 1; i >= 0; --i) {
        // Changes a copy, since the tree is const and its children keep the builder's numbering.
        NodeRecord node = tree.nodes[i];
        node.rightChild = FileChild(node.rightChild, subsectors, nodes);
        node.leftChild = FileChild(node.leftChild, subsectors, nodes);
        level.nodes.push_back(node);
    }
    // Nodes are not required: a level that is a single subsector has none and still has a tree.
    level.hasTree = !level.segs.empty() && !level.subsectors.empty();
    // The records are now classic ones, whatever format the level named before.
    level.treeFormat.clear();
}
