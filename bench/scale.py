#!/usr/bin/env python3
"""How Korvane's build time grows with the level: levels of rooms and grids
of rooms (bench/make_big_levels.py) from about 5,000 to over 100,000 segs,
each built with `KORVANE IN OUT --extended` and with the peer
(`zdbsp -o OUT IN`), the two taking turns run after run, so that a slow
spell of the machine falls on both alike.

Printed: a markdown table, per level, of the segs each build holds (read
from its SEGS lump or its XNOD/ZNOD NODES lump), the median CPU time (user
and system) of each program, Korvane's over the peer's, Korvane's peak
memory and that per seg; then the least-squares slope of log(CPU time)
against log(segs), for the rooms, for the grids and for all levels: 1 is
linear growth, 2 quadratic.

Peak memory is the ru_maxrss of one more, untimed Korvane run started
through GNU time (Debian's package time): a program that Python starts
itself reports at least Python's own peak, which the kernel carries over
exec. A level Korvane cannot build (today's classic seg limit) shows "-"
in its columns and is not tried again.

    bench/scale.py KORVANE [--peer zdbsp|none] [--runs 5] [--dir DIR]
                   [--family rooms|grid]
"""

import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)
import make_big_levels  # noqa: E402
from built_tree import read_tree  # noqa: E402
from compare_peers import BuildFailed, peak_memory_kib, run_once  # noqa: E402

# Sizes (rooms or grid cells a side) from about 5,000 segs to over 100,000,
# as zdbsp builds them: a room with its corridors, raised floor and pillar
# comes to about 38 segs, a grid cell to about 9.
SIZES = {
    "rooms": (12, 14, 17, 19, 24, 28, 34, 41, 47, 52),
    "grid": (23, 28, 33, 38, 42, 46, 57, 65, 80, 105),
}

PEER_COMMANDS = {
    "zdbsp": lambda source, target: ["zdbsp", "-o", target, source],
}


class Measured:
    """One program's builds of one level."""

    def __init__(self):
        self.cpu_seconds = []
        self.segs = None
        self.failure = None

    def cpu_ms(self):
        return 1000 * statistics.median(self.cpu_seconds) if self.cpu_seconds else None


def failure_message(command, workdir):
    """The last line a failed build prints, from one more run."""
    run = subprocess.run(command, cwd=workdir, capture_output=True, text=True)
    lines = [line for line in (run.stderr + run.stdout).splitlines() if line.strip()]
    return lines[-1].strip() if lines else f"exit status {run.returncode}"


def build_once(command, workdir, target, measured):
    if measured.failure:
        return
    path = os.path.join(workdir, target)
    if os.path.exists(path):
        os.remove(path)
    try:
        _, cpu = run_once(command, workdir)
    except BuildFailed:
        measured.failure = failure_message(command, workdir)
        return
    measured.cpu_seconds.append(cpu)
    measured.segs = read_tree(path).segs


def measure_level(source, workdir, commands, runs):
    """Builds `source` `runs` times with each program, taking turns; returns
    the Measured of each program and Korvane's peak KiB (None if it failed)."""
    stem = os.path.splitext(source)[0]
    targets = {name: f"{stem}_{name}.wad" for name in commands}
    results = {name: Measured() for name in commands}
    order = list(commands)
    for run in range(runs):
        for name in order if run % 2 == 0 else reversed(order):
            build_once(commands[name](source, targets[name]), workdir, targets[name],
                       results[name])
    peak = None
    if not results["korvane"].failure:
        peak = peak_memory_kib(commands["korvane"](source, targets["korvane"]), workdir)
    return results, peak


def slope(points):
    """The least-squares slope of log(y) against log(x) over (x, y) points."""
    if len(points) < 2:
        return None
    xs = [math.log(x) for x, _ in points]
    ys = [math.log(y) for _, y in points]
    mean_x, mean_y = statistics.fmean(xs), statistics.fmean(ys)
    spread = sum((x - mean_x) ** 2 for x in xs)
    if spread == 0:
        return None
    return sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, ys)) / spread


def cell(value, form="{:.0f}"):
    return "-" if value is None else form.format(value)


def print_table(rows, peer):
    peer_columns = f" {peer} segs | {peer} CPU ms | ratio |" if peer else ""
    print(f"| level | segs |{peer_columns} korvane CPU ms | korvane peak KiB | KiB per seg |")
    print("|---" * (5 + (3 if peer else 0)) + "|")
    for label, results, peak in rows:
        korvane = results["korvane"]
        line = f"| {label} | {cell(korvane.segs)} |"
        if peer:
            other = results[peer]
            ratio = (korvane.cpu_ms() / other.cpu_ms()
                     if korvane.cpu_ms() and other.cpu_ms() else None)
            line += f" {cell(other.segs)} | {cell(other.cpu_ms())} | {cell(ratio, '{:.2f}')} |"
        per_seg = peak / korvane.segs if peak and korvane.segs else None
        line += f" {cell(korvane.cpu_ms())} | {cell(peak)} | {cell(per_seg, '{:.2f}')} |"
        print(line)


def print_slopes(rows, programs):
    print()
    print("Slope of log(CPU time) against log(segs):")
    for family in sorted({label.split()[0] for label, _, _ in rows}) + ["all"]:
        chosen = [results for label, results, _ in rows
                  if family == "all" or label.split()[0] == family]
        parts = []
        for name in programs:
            points = [(r[name].segs, r[name].cpu_ms()) for r in chosen
                      if r[name].segs and r[name].cpu_ms()]
            parts.append(f"{name} {cell(slope(points), '{:.2f}')} over {len(points)} levels")
        print(f"- {family}: " + "; ".join(parts))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("korvane", help="the Korvane program to time")
    parser.add_argument("--peer", default="zdbsp", choices=list(PEER_COMMANDS) + ["none"])
    parser.add_argument("--runs", type=int, default=5, help="timed builds per program and level")
    parser.add_argument("--dir", default=None, help="where the levels and builds go")
    parser.add_argument("--family", choices=list(SIZES), action="append",
                        help="only these families (default: both)")
    args = parser.parse_args()
    korvane = os.path.abspath(args.korvane)
    commands = {"korvane": lambda source, target: [korvane, source, target, "--extended"]}
    peer = None if args.peer == "none" else args.peer
    if peer:
        commands[peer] = PEER_COMMANDS[peer]
    rows = []
    with tempfile.TemporaryDirectory(dir=args.dir, prefix="scale.") as workdir:
        for family in args.family or list(SIZES):
            for size in SIZES[family]:
                source = f"{family}{size}.wad"
                make_big_levels.write_level(os.path.join(workdir, source), family, size)
                label = f"{family} {size}x{size}"
                results, peak = measure_level(source, workdir, commands, args.runs)
                rows.append((label, results, peak))
                print(f"{label}: " + ", ".join(
                    f"{name} {cell(r.segs)} segs {cell(r.cpu_ms())} ms" +
                    (" (failed)" if r.failure else "") for name, r in results.items()),
                    file=sys.stderr, flush=True)
    print_table(rows, peer)
    print_slopes(rows, list(commands))
    failed = [(label, r["korvane"].failure) for label, r, _ in rows if r["korvane"].failure]
    if failed:
        print()
        print("Korvane could not build:")
        for label, failure in failed:
            print(f"- {label}: {failure}")


if __name__ == "__main__":
    main()
