#!/usr/bin/env python3
"""Times korvane on fuzzed levels that run to the vertex limit, on threads and on one processor.

Each level is one of freedoom2's with its vertices moved at random (a seeded
generator, so the same arguments always give the same file), which makes
partition lines cross nearly every wall: under `--all --extended` the tree
runs to the DOOM format's vertex limit and the level is kept as it was. The
default run (threads) and the same run held to one processor with taskset
are timed in turn, interleaved, with /usr/bin/time -v; the table gives the
median wall time and peak memory of each and their ratios. freedoom2's data
is read from the installed IWAD and the levels are written to a temporary
folder only.

    bench/fuzzed_levels.py [--korvane build/korvane] [--runs 9] [--cpu 0]
"""

import argparse
import os
import random
import re
import statistics
import struct
import subprocess
import sys
import tempfile

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)

import compare_peers  # noqa: E402
import make_synthetic  # noqa: E402

# (level, seed, share of vertices moved): each meets the vertex limit.
FUZZED_LEVELS = (("MAP04", 1, 1.0), ("MAP13", 2, 0.4), ("MAP13", 2, 0.7))


def fuzzed_level(wad, marker, seed, share):
    """The level `marker` of the WAD bytes `wad` as a PWAD, `share` of its
    vertices moved to random places within the level's own bounds."""
    level = compare_peers.extract_level(wad, marker)
    generator = random.Random(seed)
    lumps = []
    for name, position, size in compare_peers.read_directory(level):
        data = level[position:position + size]
        if name == "VERTEXES":
            vertices = [struct.unpack_from("<hh", data, 4 * i) for i in range(size // 4)]
            xs = [x for x, _ in vertices]
            ys = [y for _, y in vertices]
            for i in range(len(vertices)):
                if generator.random() < share:
                    vertices[i] = (generator.randint(min(xs), max(xs)),
                                   generator.randint(min(ys), max(ys)))
            data = b"".join(struct.pack("<hh", x, y) for x, y in vertices)
        lumps.append((name, data))
    return make_synthetic.pwad_bytes(lumps)


def timed_run(command):
    """(wall seconds, peak kilobytes) of one run of `command`."""
    result = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=False)
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", result.stderr)
    hours, minutes, seconds = wall.groups()
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
    return (int(hours or 0) * 3600 + int(minutes) * 60 + float(seconds), int(peak.group(1)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvane", default=os.path.join(BENCH_DIR, "..", "build", "korvane"))
    parser.add_argument("--runs", type=int, default=9, help="timed runs of each kind per level")
    parser.add_argument("--cpu", type=int, default=0, help="the processor of the one-processor runs")
    parser.add_argument("--wad", default=compare_peers.FREEDOOM2, help="the freedoom2 IWAD")
    arguments = parser.parse_args()
    with open(arguments.wad, "rb") as source:
        wad = source.read()
    print("| level | threads: wall s, peak MB | one processor: wall s, peak MB | ratios |")
    print("|---|---|---|---|")
    with tempfile.TemporaryDirectory() as workdir:
        for marker, seed, share in FUZZED_LEVELS:
            path = os.path.join(workdir, "fuzzed.wad")
            with open(path, "wb") as target:
                target.write(fuzzed_level(wad, marker, seed, share))
            output = os.path.join(workdir, "out.wad")
            command = [arguments.korvane, path, output, "--all", "--extended", "-Q"]
            one = ["taskset", "-c", str(arguments.cpu)] + command
            threaded, alone = [], []
            for _ in range(arguments.runs):
                threaded.append(timed_run(command))
                alone.append(timed_run(one))
            wall = statistics.median(run[0] for run in threaded)
            peak = statistics.median(run[1] for run in threaded) / 1024
            wall_one = statistics.median(run[0] for run in alone)
            peak_one = statistics.median(run[1] for run in alone) / 1024
            print(f"| {marker} seed {seed}, {share:.0%} moved | {wall:.2f}, {peak:.1f} | "
                  f"{wall_one:.2f}, {peak_one:.1f} | {wall / wall_one:.2f}, "
                  f"{peak / peak_one:.2f} |")


if __name__ == "__main__":
    main()
