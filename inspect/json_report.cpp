/*
 * Builds the report as text from the inside out: small helpers return finished pieces of JSON, and
 * larger ones nest those pieces with Field, Object and Array. JsonReport hands one inspection at a
 * time to LevelObject, which adds members in a fixed order and stops early for a level that was
 * skipped or lacks a lump. Nothing is shared between calls, so what a helper returns depends on
 * its arguments alone. Text has to pass through Quoted exactly once; numbers, flags and nested
 * objects go to Field as they are.
 */
#include "inspect/json_report.h"

#include <cstdio>

namespace {

// Names in a report come from the WAD, so they are escaped.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote or a backslash would end the string or start an escape, so it gets a backslash
        // before it.
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            // Holds the six characters of an escape and the closing null. The casts to unsigned
            // char matter where char is signed: without them byte 0xE9 would widen to a negative
            // number and print as ffffffe9, too long for the buffer.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Six significant digits without trailing zeros: 0.05 stays 0.05 and 1234567 becomes 1.23457e+06,
// which JSON accepts as a number. The value has to be finite, since JSON has no spelling for
// infinity or NaN.
std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

// Joins what `each` returns for the items, in their order, and gives [] for none. `each` has to
// return a std::string holding complete JSON, because its result is put in unquoted and the +
// needs a string on one side.
template <typename Items, typename Each>
std::string Array(const Items& items, Each each) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : ", ") + each(items[i]);
    return text + "]";
}

// Quotes the name but puts the value in as it stands. Text therefore needs Quoted first, while
// "null", "true" and digits are passed bare.
std::string Field(const char* name, const std::string& value) {
    return Quoted(name) + ": " + value;
}

// An entry may hold several members already joined by commas, as those of TreeFields and
// SectorFields do. An empty entry would leave a stray comma, so a member that does not apply must
// be left out of the vector instead of added as "".
std::string Object(const std::vector<std::string>& fields) {
    std::string text = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) text += (i == 0 ? "" : ", ") + fields[i];
    return text + "}";
}

// Limits keep the order of the vector. Whether a figure is over is asked of IsOver, so a reader of
// the report need not know how a count equal to its limit is judged.
std::string Limits(const std::vector<LimitFigure>& limits) {
    return Array(limits, [](const LimitFigure& f) {
        return Object({Field("name", Quoted(f.name)), Field("count", std::to_string(f.count)),
                       Field("limit", std::to_string(f.limit)),
                       Field("over", IsOver(f) ? "true" : "false"),
                       Field("bound", Quoted(f.bound))});
    });
}

std::string Flag(bool value) { return value ? "true" : "false"; }

// The switch has no default, so a compiler that warns of unhandled enumerators can point here when
// a format is added. The return after it serves values outside the enumeration.
const char* NodeFormatName(NodeFormat format) {
    switch (format) {
        case NodeFormat::kClassic:
            return "classic";
        case NodeFormat::kAuto:
            return "auto";
        case NodeFormat::kXnod:
            return "xnod";
        case NodeFormat::kZnod:
            return "znod";
    }
    return "";
}

// The rules the level was judged by, each named for what it decides.
std::string Rules(const BuildRules& rules) {
    // The choices between two names test for one enumerator and give the other name to everything
    // else, so a third enumerator would be reported under the second name until it is added here.
    // An unset mostBlocks is written as null, which keeps it apart from a limit of 0.
    const BlockmapLimits& blockmap = rules.blockmap;
    return Object(
        {Field("array_limits",
               Quoted(rules.limits == ArrayLimits::kClassic ? "classic" : "format")),
         Field("level_finding", Quoted(rules.levelFinding == LevelFinding::kFirstMapBeforeTexture1
                                           ? "first MAPxx before TEXTURE1"
                                           : "first by its lumps")),
         Field("level_naming", Quoted(rules.levelNaming == LevelNaming::kMapOfMarkerNumber
                                          ? "MAPxx of the marker's number"
                                          : "the marker's name")),
         Field("things_may_be_empty", Flag(rules.thingsMayBeEmpty)),
         Field("blockmap_most_blocks",
               blockmap.mostBlocks ? std::to_string(*blockmap.mostBlocks) : "null"),
         Field("blockmap_last_list_word", std::to_string(blockmap.lastListWord)),
         Field("blockmap_share_equal_lists", Flag(blockmap.shareEqualLists)),
         Field("blockmap_empty_past_last_word", Flag(blockmap.emptyPastLastWord)),
         Field("nodes", Quoted(NodeFormatName(rules.nodes))),
         Field("near_endpoint", std::to_string(rules.nearEndpoint)),
         Field("cut_every_crossing", Flag(rules.cutEveryCrossing)),
         Field("uncut_to_farther_end", Flag(rules.uncutToFartherEnd))});
}

// Both members are written in either case; `why` is an empty string for a level that builds, so
// readers should test `builds`.
std::string Verdict(const BuildVerdict& verdict) {
    return Object(
        {Field("builds", verdict.builds ? "true" : "false"), Field("why", Quoted(verdict.why))});
}

// Depth is a measured distance and goes through Number; the other values are integers written in
// full.
std::string NonConvex(const std::vector<NonConvexSubsector>& subsectors) {
    return Array(subsectors, [](const NonConvexSubsector& n) {
        return Object({Field("subsector", std::to_string(n.subsector)),
                       Field("depth", Number(n.depth)), Field("seg", std::to_string(n.seg)),
                       Field("linedef", std::to_string(n.linedef)), Field("x", std::to_string(n.x)),
                       Field("y", std::to_string(n.y)),
                       Field("behind_linedef", std::to_string(n.behindLinedef))});
    });
}

// A node whose nearest line is too far is given line -1 and no distance.
std::string OffLines(const std::vector<NodeOffLines>& nodes) {
    // The test is >= 0 because linedef 0 is a real line: it gets its distance, while -1 gets null
    // so that no reader takes a leftover figure for a measurement.
    return Array(nodes, [](const NodeOffLines& n) {
        return Object({Field("node", std::to_string(n.node)), Field("x", std::to_string(n.x)),
                       Field("y", std::to_string(n.y)), Field("dx", std::to_string(n.dx)),
                       Field("dy", std::to_string(n.dy)),
                       Field("nearest_linedef", std::to_string(n.nearestLinedef)),
                       Field("off", n.nearestLinedef >= 0 ? Number(n.off) : "null")});
    });
}

// A place to the 16.16 fixed point's last bit.
std::string Coordinate(double value) {
    // One bit is 1/65536, about 0.000015. A coordinate of five whole digits leaves five decimals
    // out of ten, steps of 0.00001, so neighbouring positions still print differently: 32767 +
    // 65535/65536 gives 32767.99998. The six digits of Number would leave one decimal.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

// Listed only for a tree whose vertices stand exactly, as the text report
// lists them.
std::string ZeroLengthSegFields(const TreeFigures& tree) {
    // The result is empty or begins with its own comma, so TreeFields appends it straight after a
    // member with no separator between. A missing key means the list does not apply; an empty
    // array means no such seg was found.
    if (!tree.exactPositions) return "";
    return ", " + Field("zero_length_segs", Array(tree.zeroLengthSegs, [](const ZeroLengthSeg& z) {
                            return Object({Field("seg", std::to_string(z.seg)),
                                           Field("x", Coordinate(z.at.x)),
                                           Field("y", Coordinate(z.at.y))});
                        }));
}

// Returns members without braces, so LevelObject can lay them flat in the level's own object. Each
// separator is written by hand between two fields, and a field added here needs its own.
std::string TreeFields(const TreeFigures& tree) {
    return Field("nodes", std::to_string(tree.nodes)) + ", " +
           Field("depth", std::to_string(tree.depth)) + ", " +
           Field("segs", std::to_string(tree.segs)) + ", " +
           Field("split_segs", std::to_string(tree.splitSegs)) + ", " +
           Field("subsectors", std::to_string(tree.subsectors)) + ", " +
           Field("two_sector_subsectors",
                 Array(tree.twoSectorSubsectors,
                       [](const TwoSectorSubsector& s) {
                           return Object({Field("subsector", std::to_string(s.subsector)),
                                          Field("sectors", Array(s.sectors, [](std::int32_t n) {
                                                    return std::to_string(n);
                                                }))});
                       })) +
           ", " +
           Field(
               "zero_length_partitions",
               Array(tree.zeroLengthPartitions, [](std::int32_t n) { return std::to_string(n); })) +
           ZeroLengthSegFields(tree) + ", " +
           Field("crossing_segs", Array(tree.crossingSegs,
                                        [](const CrossingSeg& c) {
                                            return Object({Field("seg", std::to_string(c.seg)),
                                                           Field("node", std::to_string(c.node)),
                                                           Field("reach", Number(c.reach))});
                                        })) +
           ", " + Field("non_convex_subsectors", NonConvex(tree.nonConvexSubsectors)) + ", " +
           Field("nodes_off_linedef_lines", OffLines(tree.nodesOffLines));
}

// Areas in square map units, to a tenth.
std::string Area(double value) {
    // Fixed notation keeps large areas readable: 1234567.89 prints as 1234567.9, where Number
    // would give 1.23457e+06. Even a square of 65536 units a side takes only 12 characters.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// Returns bare members like TreeFields. The share of wrong area appears twice, once from points
// sampled at `step` and once from the exact areas; the areas are in square units and the two
// shares in percent.
std::string SectorFields(const SectorCheck& check) {
    return Field("step", std::to_string(check.grid.step)) + ", " +
           Field("judged_points", std::to_string(check.judgedPoints)) + ", " +
           Field("sampled_wrong_area_percent", Number(check.SampledWrongAreaPercent())) + ", " +
           Field("judged_area", Area(check.exact.judged)) + ", " +
           Field("wrong_area_percent", Number(check.WrongAreaPercent())) + ", " +
           Field("wrong_area", Area(check.exact.wrong)) + ", " +
           Field("wrong_area_in_two_sector_subsectors",
                 Area(check.exact.wrongInTwoSectorSubsectors)) +
           ", " + Field("fixed_point_band_area", Area(check.exact.fixedPointBand)) + ", " +
           Field("area_in_doubt", Area(check.exact.inDoubt)) + ", " +
           Field("points_apart",
                 Object({Field("self_referencing", std::to_string(check.selfReferencingPoints)),
                         Field("broken_sector", std::to_string(check.brokenPoints)),
                         Field("on_a_line", std::to_string(check.onLinePoints))})) +
           ", " +
           Field("wrong_regions",
                 Array(check.exact.regions,
                       [](const WrongRegion& r) {
                           // The bounds are the corners of a box around the region, so `area` can
                           // be smaller than the box.
                           return Object({Field("min_x", std::to_string(r.minX)),
                                          Field("min_y", std::to_string(r.minY)),
                                          Field("max_x", std::to_string(r.maxX)),
                                          Field("max_y", std::to_string(r.maxY)),
                                          Field("area", Area(r.area)),
                                          Field("tree_sector", std::to_string(r.treeSector)),
                                          Field("line_sector", std::to_string(r.lineSector))});
                       })) +
           ", " + Field("things_judged", std::to_string(check.thingsJudged)) + ", " +
           Field("things_set_apart", std::to_string(check.thingsApart)) + ", " +
           Field(
               "things_wrong", Array(check.thingsWrong, [](const WrongThing& t) {
                   // Both floors are listed beside the sectors, since a thing in the wrong sector
                   // may still stand at the right height.
                   return Object({Field("thing", std::to_string(t.index)),
                                  Field("type", std::to_string(t.type)),
                                  Field("x", std::to_string(t.x)), Field("y", std::to_string(t.y)),
                                  Field("tree_sector", std::to_string(t.treeSector)),
                                  Field("tree_floor", std::to_string(t.treeFloor)),
                                  Field("line_sector", std::to_string(t.lineSector)),
                                  Field("line_floor", std::to_string(t.lineFloor))});
               }));
}

// Members are pushed in the order they appear. The ones added under a condition are absent
// otherwise, so a reader has to allow for missing keys.
std::string LevelObject(const LevelInspection& inspection) {
    std::vector<std::string> fields = {Field("level", Quoted(inspection.name)),
                                       Field("format", Quoted(FormatName(inspection.format)))};
    // A skipped level was never decoded, so its name and format are all there is to tell.
    if (inspection.Skipped()) return Object(fields);
    // Problems() makes its list anew on every call; keeping it serves both members below and makes
    // the flag agree with the list.
    const std::vector<std::string> problems = inspection.Problems();
    fields.push_back(Field("problem", problems.empty() ? "false" : "true"));
    fields.push_back(Field("problems", Array(problems, Quoted)));
    fields.push_back(Field("max_wrong_area_percent", Number(inspection.maxWrongAreaPercent)));
    fields.push_back(Field("build_rules", Rules(inspection.rules)));
    // What the built tree settles: its node format and the blockmap's reach.
    const std::optional<BuildRules>& treeRules = inspection.korvane.treeRules;
    // Null when the build stopped before its tree was complete, as treeRules is set only after
    // that.
    fields.push_back(Field("tree_rules", treeRules ? Rules(*treeRules) : "null"));
    fields.push_back(Field("classic", Verdict(inspection.classic)));
    fields.push_back(Field("extended", Verdict(inspection.extended)));
    fields.push_back(Field("rules", Quoted(inspection.extendedRules ? "extended" : "classic")));
    // Ends the object here: without the lump there are no figures, and writing zeros would look
    // like measurements.
    if (!inspection.missingLump.empty()) {
        fields.push_back(Field("missing_lump", Quoted(inspection.missingLump)));
        return Object(fields);
    }
    fields.push_back(Field("limits", Limits(inspection.limits)));
    fields.push_back(
        Field("partition_warnings", std::to_string(inspection.korvane.partitionWarnings)));
    if (!inspection.levelFault.empty())
        fields.push_back(Field("level_fault", Quoted(inspection.levelFault)));
    if (!inspection.treeFault.empty())
        fields.push_back(Field("tree_fault", Quoted(inspection.treeFault)));
    fields.push_back(Field("has_tree", inspection.hasTree ? "true" : "false"));
    // An empty treeFormat stands for the classic records, also when has_tree is false, so the two
    // members have to be read together.
    fields.push_back(Field(
        "tree_format",
        Quoted(inspection.treeFormat.empty() ? std::string("classic") : inspection.treeFormat)));
    fields.push_back(Field("empty_blockmap", Flag(inspection.emptyBlockmap)));
    if (!inspection.unreadTree.empty())
        fields.push_back(Field("unread_tree", Quoted(inspection.unreadTree)));
    // checksKorvaneTree is tested first because sectorsChecked alone does not tell whose tree was
    // checked.
    fields.push_back(Field("tree_checked", Quoted(inspection.checksKorvaneTree ? "korvane"
                                                  : inspection.sectorsChecked  ? "level"
                                                                               : "none")));
    // Without a check these figures would be defaults, so the keys are left out. Each push adds
    // one string of many members, which Object joins like any single one.
    if (inspection.sectorsChecked) {
        fields.push_back(TreeFields(inspection.tree));
        fields.push_back(SectorFields(inspection.sectors));
    }
    return Object(fields);
}

}  // namespace

std::string JsonReport(const std::vector<LevelInspection>& inspections) {
    std::string text = "[\n";
    for (std::size_t i = 0; i < inspections.size(); ++i) {
        // JSON allows no comma after the last element: of two levels the first ends in a comma and
        // the second does not. No levels at all give an empty array.
        text += "  " + LevelObject(inspections[i]) + (i + 1 < inspections.size() ? ",\n" : "\n");
    }
    return text + "]\n";
}
