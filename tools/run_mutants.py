#!/usr/bin/env python3
"""Applies each mutant the tests must kill, builds, runs the tests as on a
machine without freedoom2 and with one processor, and puts the source back.

    tools/run_mutants.py [-j JOBS] BUILD_DIR [MUTANT ...]

Prints, for each mutant, the tests that failed; a mutant no test kills is
a hole in the tests. A mutant whose code is gone, or that does not build,
was not applied: it tests nothing, and must be brought up to date with the
code. Exits with status 0 only when every mutant was applied and killed.
Refuses to run while a file it changes has edits of its own. BUILD_DIR is
configured if it is not yet; JOBS (6 by default) compile at once.
"""

import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class NotApplied(Exception):
    """The mutant cannot be made on the code as it stands."""


def replace(path, old, new, *more):
    """A mutant that replaces `old` by `new` in `path`, and each further
    (old, new) pair of `more` too."""
    pairs = [(old, new)] + list(more)

    def apply():
        full = os.path.join(ROOT, path)
        with open(full) as f:
            text = f.read()
        for before, after in pairs:
            if before not in text:
                raise NotApplied(f"{path}: the code it changes is gone: {before!r}")
            text = text.replace(before, after, 1)
        with open(full, "w") as f:
            f.write(text)
    return path, apply


def blockmap_in_doubles():
    path = "wad_output/blockmap.cpp"
    full = os.path.join(ROOT, path)
    with open(full) as f:
        text = f.read()
    for mark in ("bool LineTouchesBlock(", "std::vector<std::uint8_t> BuildBlockmap("):
        if mark not in text:
            raise NotApplied(f"{path}: the code it changes is gone: {mark!r}")
    start = text.index("bool LineTouchesBlock(")
    end = text.index("std::vector<std::uint8_t> BuildBlockmap(")
    body = text[start:end].replace("static_cast<float>(", "static_cast<double>(").replace("0.0f", "0.0")
    text = text[:start] + body + text[end:]
    text = text.replace("bool Between(float value", "bool Between(double value")
    text = text.replace("static_cast<float>(low) <= value && value <= static_cast<float>(high)",
                        "static_cast<double>(low) <= value && value <= static_cast<double>(high)")
    with open(full, "w") as f:
        f.write(text)


MUTANTS = {
    "cut_offset_floor": replace("bsp/seg_splitting.cpp",
                                "std::nearbyint(static_cast<double>(seg.offset) + distance)",
                                "std::floor(static_cast<double>(seg.offset) + distance)"),
    # Each mutant must build with warnings as errors: what it no longer
    # uses is used for nothing.
    "crossing_floor": replace("bsp/seg_splitting.h",
                              "return static_cast<std::int64_t>((value + kUnitsOnly) - kUnitsOnly);",
                              "static_cast<void>(kUnitsOnly);\n"
                              "    return static_cast<std::int64_t>(std::floor(value));"),
    # A crossing's halves go to even, not away from zero.
    "crossing_halves_away": replace("bsp/seg_splitting.h",
                                    "return static_cast<std::int64_t>((value + kUnitsOnly) - kUnitsOnly);",
                                    "static_cast<void>(kUnitsOnly);\n"
                                    "    return static_cast<std::int64_t>(std::round(value));"),
    # A candidate is given up when its (cost, index) key passes the best
    # key; keys are never equal, so ">" and ">=" are the same program there.
    # The fault to catch is giving up at an equal cost whatever the index.
    "give_up_at_equal_cost": replace("bsp/partition_rating.h",
                                     "return KeyOf(cost, index) > best.load(std::memory_order_relaxed);",
                                     "static_cast<void>(index);\n"
                                     "        return cost >= (best.load(std::memory_order_relaxed) >> 32);"),
    "reversed_tie_break": replace("bsp/partition_rating.h",
                                  "| static_cast<RatingKey>(index);",
                                  "| static_cast<RatingKey>(0xFFFFFFFF - index);",
                                  ("static_cast<std::int32_t>(key & 0xFFFFFFFF)",
                                   "static_cast<std::int32_t>(0xFFFFFFFF - (key & 0xFFFFFFFF))")),
    "near_endpoint_6": replace("core/build_rules.h", "nearEndpoint = 7;", "nearEndpoint = 6;"),
    "near_endpoint_8": replace("core/build_rules.h", "nearEndpoint = 7;", "nearEndpoint = 8;"),
    # Of equally mixed peel lines the first is taken, not the last.
    "last_equal_peel_line": replace("bsp/node_builder.cpp",
                                    "if (mix && (!best || *mix < bestMix)) {",
                                    "if (mix && (!best || *mix <= bestMix)) {"),
    # The sorted extents bound a level or upright candidate's cost before
    # its segs are tested: a bound that counts the segs lying on the line,
    # or coordinates sorted without their signs, gives candidates up that
    # could still win.
    "extents_bound_takes_the_line": replace("bsp/partition_rating.cpp",
                                            "return v < at; })", "return v <= at; })"),
    # A block is settled by its box only when every corner lies strictly on
    # one side: a corner on the line leaves it to the seg tests.
    "box_settles_on_the_line": replace("bsp/partition_rating.cpp",
                                       "left = rightmost < offset;",
                                       "left = rightmost <= offset;"),
    # A box of the tree counts the segs it holds: the last box of a level
    # holds fewer than its span.
    "last_box_counts_its_span": replace("bsp/partition_rating.cpp",
                                        "((end < count ? end : count) - start)",
                                        "(end - start)",
                                        ("const BoxLanes count = ", "[[maybe_unused]] const BoxLanes count = ")),
    "extents_sorted_unsigned": replace("bsp/list_geometry.cpp",
                                       "((static_cast<std::uint32_t>(v) >> 8) & 0xFFu) ^ 0x80u;",
                                       "((static_cast<std::uint32_t>(v) >> 8) & 0xFFu);"),
    "blockmap_in_doubles": ("wad_output/blockmap.cpp", blockmap_in_doubles),
    # The lumps a build reads: whatever stands at a place, as earlier
    # versions took it, and a repeated name that does not end a level.
    "lumps_by_position": replace("wad_input/level_loader.cpp",
                                 "if (position < placesEnd && "
                                 "directory[static_cast<std::size_t>(position)].name == name)",
                                 "if (position < placesEnd)"),
    "repeat_does_not_end_level": replace("wad_input/level_lumps.cpp",
                                         "return entry.name == name;",
                                         "return entry.name.empty() && entry.name == name;"),
    # Every level of a WAD: a level's lumps taken from places beyond its own
    # entries, the GL lumps of a level built kept, names written as cleaned.
    "level_places_beyond_level": replace("wad_input/level_loader.cpp",
                                         "FindBuildLumps(directory, place.entries, place.placesEnd)",
                                         "FindBuildLumps(directory, place.entries, "
                                         "static_cast<std::int32_t>(directory.size()))"),
    "gl_lumps_of_built_level_kept": replace("app/whole_wad.cpp",
                                            "        next = entries.end;",
                                            "        next = entries.lumpsEnd;"),
    "names_written_as_cleaned": replace("app/whole_wad.cpp",
                                        "{position, entry.size, input.nameFields[static_cast<std::size_t>(index)]}",
                                        "{position, entry.size, entry.name}"),
    # Extended rules: a crossing that rounds onto an end of the seg cuts it
    # all the same, leaving a piece of no length, and such a cut divides
    # nothing when the rating and the search of the level's lines weigh it.
    "extended_stub_lost": replace("bsp/seg_splitting.h",
                                  "return {rules.keepZeroLengthPieces || !crossing::IsAnEnd(x, y, seg), x, y};",
                                  "return {!crossing::IsAnEnd(x, y, seg), x, y};"),
    "extended_cut_at_an_end_divides": replace("bsp/side_rule.h",
                                              "const SideProducts sides = SidesOf(line, seg);\n"
                                              "    return (atStart ? sides.end : sides.start) < 0;",
                                              "(void)line;\n    return true;"),
    # The extended rating's weights: a cut costs 2, a diagonal line 16.
    "extended_cut_cost_3": replace("core/build_rules.h", ".cutCost = 2,", ".cutCost = 3,"),
    "extended_diagonal_cost_8": replace("core/build_rules.h", ".diagonalCost = 16,", ".diagonalCost = 8,"),
    # A seg of no length is rated by its linedef's line.
    "extended_stubs_never_rated": replace("bsp/partition.cpp",
                                          "if (IsZeroLength(rating.geometry.lines[c])) continue;",
                                          "if (IsZeroLength(rating.geometry.ends[c])) continue;"),
    # A partition's line is its linedef's, and a seg whose linedef lies on
    # it lies on it, in the division and in every side-test path.
    "extended_partition_from_seg": replace("bsp/seg_splitting.cpp",
                                           "if (!build.rules.partitionOnLinedef) return KnownEndsOf",
                                           "if (build.rules.partitionOnLinedef) return KnownEndsOf"),
    "extended_division_by_rounded_ends": replace("bsp/side_rule.h",
                                                 "if (build.rules.partitionOnLinedef && LinedefOnLine(",
                                                 "if (!build.rules.partitionOnLinedef && LinedefOnLine("),
    "extended_lanes_by_rounded_ends": replace("bsp/side_test_lanes.h",
                                              "right = (right & ~onLine) | (sameWay & onLine);\n    crossing &= ~onLine;",
                                              "right = right | (sameWay & onLine & Lanes{});\n    crossing &= ~(onLine & Lanes{});"),
    # A subsector's ends may lie up to 2 units behind its lines, no more.
    "extended_convex_slack_3": replace("core/build_rules.h", ".convexSlack = 2,", ".convexSlack = 3,"),
    "extended_convex_at_the_slack": replace("bsp/subsector.cpp",
                                            "static_cast<double>(ScaledBehind(line, ends.xs, ends.ys)) > limit",
                                            "static_cast<double>(ScaledBehind(line, ends.xs, ends.ys)) >= limit"),
    # A list no seg of its own divides is parted by a line of the level that
    # leaves fewer sectors on each side, not by a peel line.
    "extended_peels": replace("core/build_rules.h", ".peelUndividable = false", ".peelUndividable = true"),
    "extended_level_line_keeps_sectors": replace("bsp/level_line_partition.cpp",
                                                 "if (right == 0 || left == 0 || !sectors.EachSideFewer())",
                                                 "if (right == 0 || left == 0)"),
    # An uncut crossing seg goes to its end's side only when that end lies
    # strictly farther from the line.
    "extended_farther_end_at_equal": replace("bsp/side_rule.h",
                                             "std::abs(sides.end) > std::abs(sides.start)",
                                             "std::abs(sides.end) >= std::abs(sides.start)"),
    # Across a peel line a seg goes by its farther end, when the lines are
    # weighed and when the list is divided.
    "extended_peel_mix_by_start": replace("bsp/node_builder.cpp",
                                          "const int side = GoesRightWhole(line, ends, build.rules) ? 0 : 1;",
                                          "const int side = GoesRight(line, ends) ? 0 : 1;"),
    "extended_peel_division_by_start": replace("bsp/node_builder.cpp",
                                               "AppendToSideList(GoesRightWhole(line, ends, build.rules) ? right : left, list[i]);",
                                               "AppendToSideList(GoesRight(line, ends) ? right : left, list[i]);"),
    # The division places an uncut crossing seg by its farther end too.
    "extended_division_by_start": replace("bsp/node_builder.cpp",
                                          ": GoesRightWhole(line, placed.way, placed.sides, build.rules);",
                                          ": GoesRight(line, placed.way, placed.sides);"),
    # A level's own REJECT kept whatever its size, or never kept.
    "reject_kept_whatever_its_size": replace("wad_input/level_loader.cpp",
                                             "if (lump.entry.size != RejectSize(level.sectors.Count())) {",
                                             "if (lump.entry.size < 0) {"),
    "reject_never_kept": replace("wad_input/level_loader.cpp",
                                 "level.reject = wad.Read(lump.entry.filePos, lump.entry.size);",
                                 "(void)wad;"),
    # The extended node formats: a subsector's first seg is the sum of the
    # counts before it, so the segs follow the subsectors' file order, not
    # the order they were made; a subsector child is marked by bit 31.
    "xnod_segs_in_creation_order": replace("wad_output/extended_node_lumps.cpp",
                                           "const SubsectorRecord& subsector = tree.subsectors[ReversedIndex(k, total)];",
                                           "const SubsectorRecord& subsector = tree.subsectors[k];"),
    "xnod_subsector_child_bit_15": replace("wad_output/extended_node_lumps.cpp",
                                           "kSubsectorChildBit = 0x80000000u;",
                                           "kSubsectorChildBit = 0x8000u;"),
    # Shared block lists: equal lists written once, not each block's own.
    "block_lists_unshared": replace("wad_output/blockmap.cpp",
                                    "if (!isNew) {", "if (!isNew && !share) {"),
    # The node format a tree is written in, and the blockmap's reach with it:
    # auto gives DOOM nodes up to 32,767 records of a kind; XNOD and ZNOD let
    # block lists begin up to word 65,535; the extended rules share lists.
    "auto_nodes_stop_below_the_limit": replace("core/build_rules.h",
                                               "tree.vertexes.Count() <= kMostDoomNodeRecords",
                                               "tree.vertexes.Count() < kMostDoomNodeRecords"),
    "auto_nodes_never_xnod": replace("core/build_rules.h",
                                     "doomNodes ? NodeFormat::kClassic : NodeFormat::kXnod",
                                     "doomNodes ? NodeFormat::kClassic : NodeFormat::kClassic"),
    "extended_nodes_keep_the_signed_reach": replace("core/build_rules.h",
                                                    "settled.blockmap.lastListWord = kLastUnsignedListWord;",
                                                    "(void)settled;"),
    "extended_block_lists_unshared": replace("core/build_rules.h",
                                             ".blockmap = {std::nullopt, kLastSignedListWord, true},",
                                             ".blockmap = {std::nullopt, kLastSignedListWord, false},"),
    "znod_written_as_xnod": replace("wad_output/extended_node_lumps.cpp",
                                    "rules.nodes == NodeFormat::kZnod ? ExtendedNodeFormat::kZnod",
                                    "rules.nodes == NodeFormat::kXnod ? ExtendedNodeFormat::kZnod"),
    "znod_inflation_line_at_2_5": replace("wad_output/extended_node_lumps.cpp",
                                          "if (inflation <= kMostZnodInflation) return \"\";",
                                          "if (inflation < kMostZnodInflation) return \"\";"),
    # Exact cuts: a cut vertex keeps the crossing in 1/65536 of a unit,
    # rounded once, halves away from zero; a crossing is no cut only where
    # it stands on an end itself, not where its nearest units do.
    "exact_crossing_in_whole_units": replace("bsp/fixed_point_cut.cpp",
                                             "return RoundedQuotient(scaled, across);",
                                             "return RoundedQuotient(scaled / kFixedUnit, across) * kFixedUnit;"),
    "exact_halves_towards_zero": replace("bsp/fixed_point_cut.cpp",
                                         "(2 * magnitude + denominator) / (2 * denominator);",
                                         "(2 * magnitude + denominator - 1) / (2 * denominator);"),
    "exact_cut_lost_at_a_rounded_end": replace(
        "bsp/fixed_point_cut.cpp",
        "if (!point || !InsideSeg(*point, ends)) {",
        "const SegEnds whole = EndsOf(build.tree.vertexes, seg);\n"
        "    const FixedVertex units = point ? FixedOf(NearestUnits(*point)) : FixedVertex{};\n"
        "    if (!point || !InsideSeg(*point, ends) ||\n"
        "        SamePoint(units, whole.xs * kFixedUnit, whole.ys * kFixedUnit) ||\n"
        "        SamePoint(units, whole.xe * kFixedUnit, whole.ye * kFixedUnit)) {"),
    # A crossing seg whose crossing rounds onto one of its fixed ends goes
    # whole to its farther end's side, as by whole units.
    "exact_uncut_by_start": replace("bsp/fixed_point_cut.cpp",
                                    "return {GoesRightWhole(line, ends, sides, build.rules), std::nullopt};",
                                    "return {GoesRight(line, ends, sides), std::nullopt};"),
    # A node's boxes hold the fixed positions, floor and ceiling, not their
    # nearest units.
    "node_boxes_by_rounded_units": replace("bsp/node_builder.cpp",
                                           "    if (!tree.fixedVertexes.empty()) return FixedBoxOf(tree, list);\n",
                                           ""),
    # A division the whole-unit rating misjudged into an empty side is rated
    # again exactly: not given up as undividable, not made by whole units.
    "exact_rating_given_up": replace("bsp/node_builder.cpp",
                                     "        const std::int32_t q = PickPartitionExactly(build, list);\n"
                                     "        if (q == -1) return DivideUndividable(build, n, list, open);\n"
                                     "        line = PartitionLine(build, list[q]);\n"
                                     "        sides = SideLists(build.rules.treeLimits, list);\n"
                                     "        DivideList(build, list, line, sides);\n",
                                     "        return DivideUndividable(build, n, list, open);\n"),
    "exact_rating_divides_by_whole_units": replace("bsp/node_builder.cpp",
                                                   "        const std::int32_t q = PickPartitionExactly(build, list);\n"
                                                   "        if (q == -1) return DivideUndividable(build, n, list, open);\n"
                                                   "        line = PartitionLine(build, list[q]);\n"
                                                   "        sides = SideLists(build.rules.treeLimits, list);\n"
                                                   "        DivideList(build, list, line, sides);\n",
                                                   "        sides = SideLists(build.rules.treeLimits, list);\n"
                                                   "        DivideList(build, list, line, sides.right, sides.left, false);\n"),
    # Under --extended, auto takes XNOD for a level whose own records pass
    # 32,767, or whose block lists pass the signed reach; a tree its cuts
    # take past DOOM nodes is built again for XNOD.
    "auto_keeps_doom_nodes_past_the_level_records": replace("core/build_rules.h",
                                                            "    return level.linedefs.Count() <= kMostDoomNodeRecords &&\n",
                                                            "    return true;\n"
                                                            "    return level.linedefs.Count() <= kMostDoomNodeRecords &&\n"),
    "auto_ignores_the_blockmap_reach": replace("core/build_rules.h",
                                               "FitsDoomNodes(level, tree) && farthestListWord <= rules.blockmap.lastListWord;",
                                               "FitsDoomNodes(level, tree);\n        (void)farthestListWord;"),
    "xnod_rebuild_skipped": replace("bsp/node_builder.cpp",
                                    "\", the most DOOM nodes hold: it is built again for XNOD\");\n"
                                    "        BuildTreeByItsRules(level, tree, xnod, report);",
                                    "\", the most DOOM nodes hold: it is built again for XNOD\");\n"
                                    "        throw;"),
    # The extended rules read a level's references unsigned, its linedefs'
    # and its sidedefs'.
    "extended_references_read_signed": replace("wad_input/level_loader.cpp",
                                               "    if (rules.referencesUnsigned) ReadLinedefReferencesUnsigned(level.linedefs.elements);\n",
                                               ""),
    "extended_sectors_read_signed": replace("wad_input/level_loader.cpp",
                                            "    if (rules.referencesUnsigned) ReadSectorReferencesUnsigned(level.sidedefs.elements);\n",
                                            ""),
    "reject_size_in_32_bits": replace("core/reject_size.cpp",
                                      "static_cast<std::int64_t>(std::nearbyint(std::pow(sectorCount, 2.0)))",
                                      "static_cast<std::int64_t>(static_cast<std::int32_t>("
                                      "static_cast<std::uint32_t>(sectorCount) * static_cast<std::uint32_t>(sectorCount)))"),
    # The level lines near the list are tried first, and all of them when
    # none near it parts it.
    "level_lines_all_at_once": replace("bsp/level_line_partition.cpp",
                                       "    const std::vector<std::int32_t> near = lines.Near(box.left, box.bottom, box.right, box.top);\n"
                                       "    const std::optional<DividingLine> line =\n"
                                       "        CheapestLine(build, lines, list, box, near.size(), [&](std::size_t k) { return near[k]; });\n"
                                       "    if (line) return line;\n", ""),
    "level_lines_near_only": replace("bsp/level_line_partition.cpp",
                                     "    if (line) return line;\n"
                                     "    return CheapestLine(build, lines, list, box, static_cast<std::size_t>(lines.Count()),\n"
                                     "                        [](std::size_t k) { return static_cast<std::int32_t>(k); });",
                                     "    return line;"),
    # --nodes classic stopping past DOOM nodes' limits names --nodes xnod.
    "classic_nodes_note_not_given": replace("app/command_line.h",
                                            "    return error.overLimit && rules.limits == ArrayLimits::kFormat;",
                                            "    (void)error;\n    (void)rules;\n    return false;"),
    # The exact cut at a crossing outside the seg, which grows the seg.
    "exact_cut_outside_the_seg": replace("bsp/fixed_point_cut.cpp",
                                         "if (!point || !InsideSeg(*point, ends)) {",
                                         "if (!point || SamePoint(*point, ends.xs, ends.ys) ||\n"
                                         "        SamePoint(*point, ends.xe, ends.ye)) {"),
    # A list no line parts kept whole, its strips' sectors together.
    "extended_facing_segs_together": replace("core/build_rules.h",
                                             ".partFacingSegsApart = true,",
                                             ".partFacingSegsApart = false,"),
    # The segs on the strips' parting line sent to the side they face.
    "facing_segs_sent_to_their_face": replace("bsp/fixed_point_cut.cpp",
                                              "return {faced != line.onItFacingAway, std::nullopt};",
                                              "return {faced, std::nullopt};"),
}


def run(command, **options):
    return subprocess.run(command, cwd=ROOT, capture_output=True, text=True, **options)


def test_mutant(name, build, jobs, environment):
    """Applies mutant `name`, builds and tests; returns "killed",
    "survives" or "not applied". The source is put back in any case."""
    path, apply = MUTANTS[name]
    try:
        apply()
        built = run(["cmake", "--build", build, f"-j{jobs}"])
        if built.returncode != 0:
            raise NotApplied(f"does not build\n{built.stdout[-2000:]}{built.stderr[-2000:]}")
        tests = run(["taskset", "-c", "0", "ctest", "--test-dir", build, f"-j{jobs}"],
                    env=environment)
    except NotApplied as reason:
        print(f"{name}: NOT APPLIED: {reason}")
        return "not applied"
    finally:
        run(["git", "checkout", "--", path], check=True)
    # A test that fails, times out or crashes (SEGFAULT, Subprocess
    # aborted, ...) kills the mutant; one skipped or not run does not.
    failed = re.findall(r"^\s*\d+ - (\S+) \((?!Skipped|Not Run|Disabled)[^)]*\)",
                        tests.stdout, re.M)
    if not failed:
        print(f"{name}: SURVIVES")
        return "survives"
    print(f"{name}: killed by {len(failed)} tests")
    for test in failed:
        print("    " + test)
    return "killed"


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("-j", "--jobs", type=int, default=6)
    parser.add_argument("build")
    parser.add_argument("mutants", nargs="*")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    names = arguments.mutants or list(MUTANTS)
    unknown = [name for name in names if name not in MUTANTS]
    if unknown:
        sys.exit("no such mutant: " + ", ".join(unknown))
    paths = sorted({MUTANTS[name][0] for name in names})
    if run(["git", "diff", "--quiet", "--"] + paths).returncode != 0:
        sys.exit("commit or stash your edits of " + ", ".join(paths) + " first")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        run(["cmake", "-S", ".", "-B", build, "-DKORVANE_TESTS=ON"], check=True)
    environment = dict(os.environ, KORVANE_TEST_FREEDOOM2="/nonexistent")
    outcomes = {name: test_mutant(name, build, arguments.jobs, environment) for name in names}
    run(["cmake", "--build", build, f"-j{arguments.jobs}"])
    missed = [name for name, outcome in outcomes.items() if outcome != "killed"]
    print(f"{len(names) - len(missed)} of {len(names)} mutants killed"
          + (": not killed: " + ", ".join(missed) if missed else ""))
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
