/*
 * Turns the result of one level's inspection into plain text. TextReport writes a headline, then
 * adds sections in the order the inspection works, and returns at the first obstacle, so that
 * figures resting on a step that did not happen are not printed. TreeLines and SectorLines come
 * last, for a level whose tree was read and found sound. Long lists are cut short, with More
 * telling how many entries were left out. DirectoryLine stands apart: it reports on the number of
 * lumps and needs no inspection.
 */
#include "inspect/text_report.h"

#include <cstdio>

namespace {

// The number of listed items a report shows before "and N more".
constexpr std::size_t kListed = 10;

// The result is cut at 511 characters, so text of open length, such as a fault or the reason of a
// verdict, is joined with + by the callers.
std::string Format(const char* format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

std::string LimitLines(const LevelInspection& inspection) {
    std::string text = "  limit                count    limit       %";
    text += inspection.extendedRules ? "  (korvane --extended)\n" : "\n";
    for (const LimitFigure& figure : inspection.limits) {
        // The figure is printed with one decimal, so 32769 of 32768 shows as 100.0; the OVER mark
        // comes from IsOver and not from this rounded value.
        const double percent = 100.0 * figure.count / figure.limit;
        text += Format("  %-16s %9d %8d %7.1f", figure.name.c_str(), figure.count, figure.limit,
                       percent);
        if (!figure.bound.empty()) text += "  (" + figure.bound + ")";
        if (IsOver(figure)) text += "  OVER";
        text += "\n";
    }
    return text;
}

// "  classic: korvane builds MAP01", or "does not build MAP01: why", with
// the build's warnings on the line of the rules followed.
std::string VerdictLine(const LevelInspection& inspection, const char* rules, const char* command,
                        const BuildVerdict& verdict, bool followed) {
    const std::string text = Format("  %s: %s ", rules, command);
    if (!verdict.builds)
        return text + "does not build " + inspection.name + ": " + verdict.why + "\n";
    // The inspection holds one count of warnings, which belongs to the run under the rules
    // followed, so the line for the other rules leaves it out.
    const std::int32_t warnings = inspection.korvane.partitionWarnings;
    if (!followed || warnings == 0) return text + "builds " + inspection.name + "\n";
    return text + "builds " + inspection.name +
           Format(", with %d \"Partition Node not Found\" warning%s\n", warnings,
                  warnings == 1 ? "" : "s");
}

// The two last arguments are opposites, so exactly one of the two lines can carry the warnings.
std::string VerdictLines(const LevelInspection& inspection) {
    return VerdictLine(inspection, "classic", "korvane", inspection.classic,
                       !inspection.extendedRules) +
           VerdictLine(inspection, "extended", "korvane --extended", inspection.extended,
                       inspection.extendedRules);
}

// Counts what the lists left out: 13 items give " and 3 more", while 10 or fewer give nothing. The
// text begins with a space so that it can follow the last item directly.
std::string More(std::size_t total) {
    return total > kListed ? Format(" and %zu more", total - kListed) : "";
}

// Only for a tree whose vertices stand exactly: DOOM nodes round cut
// vertices, and may round a short piece to no length.
std::string ZeroLengthSegsLine(const std::vector<ZeroLengthSeg>& segs) {
    std::string text = Format("  zero-length segs: %zu", segs.size());
    // The first item follows a colon and later ones a semicolon, so an empty list ends plainly
    // after its count of 0. The lists in TreeLines are built the same way.
    for (std::size_t i = 0; i < segs.size() && i < kListed; ++i) {
        text += Format("%s seg %d at (%.4f, %.4f)", i == 0 ? ":" : ";", segs[i].seg, segs[i].at.x,
                       segs[i].at.y);
    }
    return text + More(segs.size()) + "\n";
}

std::string TreeLines(const TreeFigures& tree) {
    std::string text =
        Format("  tree: %d nodes, depth %d; %d segs, %d of them from splits; %d subsectors\n",
               tree.nodes, tree.depth, tree.segs, tree.splitSegs, tree.subsectors);
    text +=
        Format("  subsectors facing more than one sector: %zu", tree.twoSectorSubsectors.size());
    for (std::size_t i = 0; i < tree.twoSectorSubsectors.size() && i < kListed; ++i) {
        const TwoSectorSubsector& s = tree.twoSectorSubsectors[i];
        text += Format("%s subsector %d (sectors", i == 0 ? ":" : ";", s.subsector);
        for (const std::int32_t sector : s.sectors) text += Format(" %d", sector);
        text += ")";
    }
    text += More(tree.twoSectorSubsectors.size()) + "\n";
    text += Format("  zero-length partitions: %zu", tree.zeroLengthPartitions.size());
    for (std::size_t i = 0; i < tree.zeroLengthPartitions.size() && i < kListed; ++i) {
        text += Format("%s node %d", i == 0 ? ":" : ",", tree.zeroLengthPartitions[i]);
    }
    text += More(tree.zeroLengthPartitions.size()) + "\n";
    // Without exact positions the line is left out altogether, so that a missing line is not
    // mistaken for a count of 0.
    if (tree.exactPositions) text += ZeroLengthSegsLine(tree.zeroLengthSegs);
    text += Format("  non-convex subsectors: %zu", tree.nonConvexSubsectors.size());
    for (std::size_t i = 0; i < tree.nonConvexSubsectors.size() && i < kListed; ++i) {
        const NonConvexSubsector& n = tree.nonConvexSubsectors[i];
        text +=
            Format("%s subsector %d, line %d's end (%d, %d) %.1f behind line %d",
                   i == 0 ? ":" : ";", n.subsector, n.linedef, n.x, n.y, n.depth, n.behindLinedef);
    }
    text += More(tree.nonConvexSubsectors.size()) + "\n";
    text += Format("  nodes off every linedef's line: %zu", tree.nodesOffLines.size());
    for (std::size_t i = 0; i < tree.nodesOffLines.size() && i < kListed; ++i) {
        const NodeOffLines& n = tree.nodesOffLines[i];
        text += Format("%s node %d at (%d, %d) along (%d, %d)", i == 0 ? ":" : ";", n.node, n.x,
                       n.y, n.dx, n.dy);
        // A negative index means that no nearest linedef is known, and then there is no distance
        // to give.
        if (n.nearestLinedef >= 0) text += Format(", %.2f off line %d", n.off, n.nearestLinedef);
    }
    text += More(tree.nodesOffLines.size()) + "\n";
    text += Format("  segs crossing a partition line above them: %zu", tree.crossingSegs.size());
    for (std::size_t i = 0; i < tree.crossingSegs.size() && i < kListed; ++i) {
        const CrossingSeg& c = tree.crossingSegs[i];
        text +=
            Format("%s seg %d over node %d by %.1f", i == 0 ? ":" : ";", c.seg, c.node, c.reach);
    }
    return text + More(tree.crossingSegs.size()) + "\n";
}

// Gives the exact wrong area first and the sampled one after it, so that a reader can hold one
// against the other, then the largest part of the detail: regions and things. Areas set apart or
// in doubt are named separately from the wrong area.
std::string SectorLines(const SectorCheck& check) {
    std::string text = Format(
        "  sector check: wrong area %.4f %% (%.1f of %.1f square units, %.1f of them in subsectors "
        "facing two sectors), and %.1f more in the game's fixed-point band along partition "
        "lines; %.1f square units not judged, where rays to the four sides disagree or pass "
        "another sector's self-referencing line; sampled every %d units: %lld points judged, wrong "
        "%.4f %%; apart: "
        "%lld self-referencing, %lld broken sector, %lld on a line\n",
        check.WrongAreaPercent(), check.exact.wrong, check.exact.judged,
        check.exact.wrongInTwoSectorSubsectors, check.exact.fixedPointBand, check.exact.inDoubt,
        check.grid.step, static_cast<long long>(check.judgedPoints),
        check.SampledWrongAreaPercent(), static_cast<long long>(check.selfReferencingPoints),
        static_cast<long long>(check.brokenPoints), static_cast<long long>(check.onLinePoints));
    // Shows at most five regions, the same first five that the picture labels, and does not say
    // how many more there are; the total area above covers them.
    for (std::size_t i = 0; i < check.exact.regions.size() && i < 5; ++i) {
        const WrongRegion& r = check.exact.regions[i];
        text += Format(
            "    wrong region (%d, %d) to (%d, %d), %.1f square units: tree sector %d, lines "
            "sector %d\n",
            r.minX, r.minY, r.maxX, r.maxY, r.area, r.treeSector, r.lineSector);
    }
    text += Format("  things in a wrong sector: %zu of %d judged (%d set apart)\n",
                   check.thingsWrong.size(), check.thingsJudged, check.thingsApart);
    for (std::size_t i = 0; i < check.thingsWrong.size() && i < kListed; ++i) {
        const WrongThing& t = check.thingsWrong[i];
        text += Format(
            "    thing %d, type %d at (%d, %d): tree sector %d (floor %d), stands in sector %d "
            "(floor %d)\n",
            t.index, t.type, t.x, t.y, t.treeSector, t.treeFloor, t.lineSector, t.lineFloor);
    }
    // More brings a space of its own, so three here line the text up with the items above, which
    // are indented by four.
    if (check.thingsWrong.size() > kListed) text += "   " + More(check.thingsWrong.size()) + "\n";
    return text;
}

// Which engines build a blockmap of their own from an empty lump, among
// those that read the level's node format.
std::string EmptyBlockmapLine(const std::string& treeFormat) {
    // TextReport names a zdbsp format when treeFormat is filled, so the wording that also speaks
    // of chocolate-doom and vanilla DOOM is kept for a tree without one.
    return treeFormat.empty() ? "  BLOCKMAP empty: crispy-doom, woof and dsda-doom build their "
                                "own, chocolate-doom and vanilla DOOM play the level without "
                                "one\n"
                              : "  BLOCKMAP empty: left for the engine to build; crispy-doom, "
                                "woof and dsda-doom build their own\n";
}

}  // namespace

std::string TextReport(const LevelInspection& inspection) {
    // A skipped level gets this single line; neither its problems nor its limits are looked at.
    if (inspection.Skipped()) {
        return inspection.name + ": " + FormatName(inspection.format) + " format, skipped\n";
    }
    std::string text = inspection.name + ": ok\n";
    // When there are problems the "ok" headline is replaced as a whole, and they are joined on one
    // line: "MAP01: PROBLEM: first; second".
    const std::vector<std::string> problems = inspection.Problems();
    if (!problems.empty()) {
        text = inspection.name + ": PROBLEM: " + problems[0];
        for (std::size_t i = 1; i < problems.size(); ++i) text += "; " + problems[i];
        text += "\n";
    }
    // With a lump missing the limits are not listed, but the verdicts still are, as they say
    // whether the level can be built.
    if (!inspection.missingLump.empty())
        return text + "  the level has no " + inspection.missingLump + " lump\n" +
               VerdictLines(inspection);
    text += LimitLines(inspection) + VerdictLines(inspection);
    // The checks from here on go from the level to its tree, and each return keeps the later
    // sections from describing something that was not read or is broken.
    if (!inspection.levelFault.empty())
        return text + "  broken level: " + inspection.levelFault + "\n";
    if (!inspection.unreadTree.empty())
        return text + "  tree not read: " + inspection.unreadTree + "\n";
    if (!inspection.hasTree && !inspection.checksKorvaneTree)
        return text + "  no node tree (SEGS, SSECTORS and NODES are empty)\n";
    // The figures further down then belong to a tree built for the check and not to one stored in
    // the level, so the report has to say so, and under which rules it was built.
    if (inspection.checksKorvaneTree) {
        text += std::string("  no node tree in the level (SEGS, SSECTORS and NODES are empty): ") +
                "checked the tree " +
                (inspection.extendedRules ? "korvane --extended" : "a plain korvane run") +
                " builds\n";
    }
    if (!inspection.treeFault.empty())
        return text + "  broken tree: " + inspection.treeFault + "\n";
    if (!inspection.treeFormat.empty())
        text += "  tree in zdbsp's " + inspection.treeFormat + " format\n";
    if (inspection.emptyBlockmap) text += EmptyBlockmapLine(inspection.treeFormat);
    return text + TreeLines(inspection.tree) + SectorLines(inspection.sectors);
}

// Returns nothing for a count up to and including the limit, so the caller can print the result
// without a test of its own.
std::string DirectoryLine(std::int32_t lumpCount) {
    if (lumpCount <= DirectoryLimit()) return "";
    return Format(
        "directory: %d entries is %d over korvane's limit %d: korvane cannot read this file\n",
        lumpCount, lumpCount - DirectoryLimit(), DirectoryLimit());
}
