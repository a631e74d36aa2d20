#!/usr/bin/env python3
"""Times Korvane against peer node builders and against the floor of a run.

Each freedoom2 level that fits Korvane's size limits is extracted to a PWAD
of its own and built by every program in turn, several times; so are
synthetic grids of rooms from about 500 segs up to the seg limit (5,461),
to show how the build time grows. The programs alternate from run to run,
so that a slow spell of the machine falls on all of them alike. Printed
first: the machine (its processor, how many processors the run may use and
the load); then per level the median wall time and the median CPU time
(user and system, all threads) of each program, Korvane's times over each
peer's and over the floor's, and Korvane's peak memory; and per table the
geometric means and the worst of the ratios.

The floor is bench/read_write_floor.cpp, compiled here with the C++
compiler ($CXX, or c++) and linked statically as Korvane is: it reads the
input and writes 128 KB through a temporary file and a rename, the least
any builder's run can take.

Peak memory is the ru_maxrss of one extra, untimed Korvane run started
through GNU time (/usr/bin/time, Debian's package time). A program that
Python starts itself would report at least Python's own peak: the kernel
carries the resident set of the process that calls exec over into the new
program's maximum, and Python holds far more than Korvane needs.

    bench/compare_peers.py [--korvane build/korvane] [--runs 21] [--dir DIR]
                           [--glbsp] [--baseline OTHER_KORVANE] [--extended]

--baseline times another Korvane program as one more peer, so that a change
can be measured as a ratio of interleaved runs against the program before it.
With --extended, Korvane (and the baseline) build under the extended rules,
and every one of freedoom2's 32 levels is timed, not only those within the
classic limits; last, the whole IWAD is rebuilt, Korvane with --all, every
level in its place, as zdbsp rebuilds it.

The levels and outputs live in a temporary directory below DIR (default:
the system's temporary directory). Every timed run writes a new output
file: the old one is removed first. (Korvane flushes a file to the disk
before it renames it over one that exists, which the peers never do.)

The peers come from Debian's packages: apt-get install -y zdbsp glbsp.
zdbsp runs with -R -t (an all-zero REJECT, normal nodes only, no timing
report), the fair pair of Korvane; glbsp, with --glbsp, runs with -q -n -xp
(it always adds GL nodes as well).
"""

import argparse
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)
import make_synthetic  # noqa: E402

FREEDOOM2 = "/usr/share/games/doom/freedoom2.wad"
GNU_TIME = "/usr/bin/time"
# The freedoom2 levels within Korvane's size limits; the others stop with
# "Subscript out of range".
FITTING_LEVELS = ("MAP01", "MAP02", "MAP04", "MAP05", "MAP06", "MAP07", "MAP13",
                  "MAP14", "MAP17", "MAP21", "MAP29", "MAP30", "MAP31", "MAP32")
ALL_LEVELS = tuple(f"MAP{number:02d}" for number in range(1, 33))
# Grids of rooms as (columns, rows, seed), from about 500 segs after
# cutting to just below the limit of 5,461.
GRIDS = ((8, 8, 1), (11, 11, 1), (14, 14, 1), (17, 17, 1), (20, 20, 1), (22, 22, 1), (24, 24, 1),
         (25, 24, 1), (26, 24, 1), (25, 25, 6))
LUMPS_PER_LEVEL = 10
LINEDEF_SIZE = 14
SEG_SIZE = 12


FLOOR_SOURCE = os.path.join(BENCH_DIR, "read_write_floor.cpp")
# The goal the ratios are read against: wall and CPU time over zdbsp's.
ZDBSP_GOAL = 0.35


def korvane_command(program, rules):
    return lambda source, target: [program, source, target, "-Q"] + rules


def program_commands(korvane, floor, peers, baseline, rules):
    """Each program's command line for building `source` into `target`:
    Korvane first, then the floor, then the peers."""
    commands = {"korvane": korvane_command(korvane, rules),
                "floor": lambda source, target: [floor, source, target]}
    every_peer = {
        "zdbsp": lambda source, target: ["zdbsp", "-R", "-t", "-o", target, source],
        "glbsp": lambda source, target: ["glbsp", "-q", "-n", "-xp", source, "-o", target],
    }
    for peer in peers:
        commands[peer] = every_peer[peer]
    if baseline:
        commands["baseline"] = korvane_command(baseline, rules)
    return commands


def compile_floor(workdir):
    """Compiles the floor program into `workdir`, statically; returns its path."""
    floor = os.path.join(workdir, "read_write_floor")
    compiler = os.environ.get("CXX", "c++")
    command = [compiler, "-O2", "-static", "-o", floor, FLOOR_SOURCE]
    if subprocess.run(command).returncode != 0:
        raise BuildFailed(f"{' '.join(command)} failed: the floor needs a static link "
                          "(Debian: libc6-dev, libstdc++-12-dev)")
    return floor


class BuildFailed(Exception):
    pass


def read_directory(wad):
    """The directory of the WAD bytes `wad`: a list of (name, position, size)."""
    count, offset = struct.unpack_from("<ii", wad, 4)
    entries = []
    for k in range(count):
        position, size, name = struct.unpack_from("<ii8s", wad, offset + 16 * k)
        entries.append((name.split(b"\0")[0].decode("ascii", "replace"), position, size))
    return entries


def extract_level(wad, marker):
    """The level `marker` of the WAD bytes `wad` as a PWAD: the marker and the
    ten lumps after it."""
    entries = read_directory(wad)
    start = [name for name, _, _ in entries].index(marker)
    lumps = [(name, wad[position:position + size])
             for name, position, size in entries[start:start + 1 + LUMPS_PER_LEVEL]]
    return make_synthetic.pwad_bytes(lumps)


def record_count(path, lump, record_size):
    """Number of records in the first lump named `lump` of the WAD at `path`."""
    with open(path, "rb") as source:
        entries = read_directory(source.read())
    return next(size for name, _, size in entries if name == lump) // record_size


def total_record_count(path, lump, record_size):
    """Number of records in all lumps named `lump` of the WAD at `path`."""
    with open(path, "rb") as source:
        entries = read_directory(source.read())
    return sum(size for name, _, size in entries if name == lump) // record_size


def run_once(command, workdir):
    """Runs `command` in `workdir`; returns its wall time and its CPU time
    (user and system, of all its threads) in seconds."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=workdir, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise BuildFailed(f"{' '.join(command)} exited with status {child.returncode}")
    return elapsed, usage.ru_utime + usage.ru_stime


def peak_memory_kib(command, workdir):
    """The peak resident set of `command` in KiB, as GNU time reports it;
    None without GNU time."""
    if not os.access(GNU_TIME, os.X_OK):
        return None
    report = os.path.join(workdir, "peak.txt")
    run_once([GNU_TIME, "-f", "%M", "-o", report] + command, workdir)
    with open(report) as peak:
        return int(peak.read().split()[-1])


class LevelTiming:
    def __init__(self, label, linedefs):
        self.label = label
        self.linedefs = linedefs
        self.segs = 0
        self.times = {}
        self.cpu_times = {}
        self.korvane_peak_kib = None

    def median_ms(self, program, cpu=False):
        return 1000 * statistics.median((self.cpu_times if cpu else self.times)[program])

    def ratio(self, other, cpu=False):
        return self.median_ms("korvane", cpu) / self.median_ms(other, cpu)


def time_level(label, source, workdir, commands, runs):
    """Builds the PWAD `source` (a name inside `workdir`) `runs` times with
    every program, after one untimed warm-up run each."""
    programs = list(commands)
    timing = LevelTiming(label, record_count(os.path.join(workdir, source), "LINEDEFS",
                                             LINEDEF_SIZE))
    # Names without dashes or blanks, so that no output name reads as an option.
    target = {program: f"{os.path.splitext(source)[0]}_{program}.wad" for program in programs}
    for program in programs:
        run_once(commands[program](source, target[program]), workdir)
        timing.times[program] = []
        timing.cpu_times[program] = []
    timing.segs = record_count(os.path.join(workdir, target["korvane"]), "SEGS", SEG_SIZE)
    for run in range(runs):
        for program in programs[run % len(programs):] + programs[:run % len(programs)]:
            os.remove(os.path.join(workdir, target[program]))
            wall, cpu = run_once(commands[program](source, target[program]), workdir)
            timing.times[program].append(wall)
            timing.cpu_times[program].append(cpu)
    timing.korvane_peak_kib = peak_memory_kib(commands["korvane"](source, target["korvane"]),
                                              workdir)
    return timing


def geometric_mean(values):
    return math.exp(statistics.fmean(math.log(v) for v in values))


def print_table(title, timings, peers):
    """One table of `timings`, whose programs are Korvane, the floor and
    `peers`, and the ratios' summary below it."""
    print(f"\n{title}\n")
    programs = ["korvane"] + peers + ["floor"]
    header = ["level", "linedefs", "segs"] + [f"{p} ms" for p in programs] + \
        [f"{p} CPU ms" for p in programs] + [f"korvane/{p}" for p in peers] + \
        [f"CPU korvane/{p}" for p in peers] + ["korvane/floor", "korvane peak MiB"]
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for t in timings:
        cells = [t.label, str(t.linedefs), str(t.segs)]
        cells += [f"{t.median_ms(p):.1f}" for p in programs]
        cells += [f"{t.median_ms(p, cpu=True):.1f}" for p in programs]
        cells += [f"{t.ratio(p):.2f}" for p in peers]
        cells += [f"{t.ratio(p, cpu=True):.2f}" for p in peers]
        cells.append(f"{t.ratio('floor'):.1f}")
        cells.append("n/a" if t.korvane_peak_kib is None else f"{t.korvane_peak_kib / 1024:.1f}")
        print("| " + " | ".join(cells) + " |")
    print()
    for peer in peers:
        for kind, cpu in (("wall", False), ("CPU", True)):
            ratios = [t.ratio(peer, cpu) for t in timings]
            faster = sum(r < 1.0 for r in ratios)
            print(f"korvane/{peer} {kind}: geometric mean {geometric_mean(ratios):.3f}, "
                  f"worst {max(ratios):.3f}, Korvane faster on {faster} of {len(timings)} levels")
    floors = [t.ratio("floor") for t in timings]
    print(f"korvane/floor wall: geometric mean {geometric_mean(floors):.2f}, "
          f"worst {max(floors):.2f}")
    peaks = [t.korvane_peak_kib for t in timings if t.korvane_peak_kib is not None]
    if peaks:
        print(f"korvane peak memory: at most {max(peaks) / 1024:.1f} MiB")


def print_floor(timings):
    """MAP01 against the floor, and where the goal over zdbsp would put it."""
    map01 = next((t for t in timings if t.label == "MAP01"), None)
    if map01 is None:
        return
    floor_ms = map01.median_ms("floor")
    line = (f"\nthe floor on MAP01: {floor_ms:.2f} ms wall; Korvane takes "
            f"{map01.ratio('floor'):.2f} x the floor")
    if "zdbsp" in map01.times:
        goal = ZDBSP_GOAL * map01.median_ms("zdbsp") / floor_ms
        line += f", {ZDBSP_GOAL} x zdbsp would be {goal:.2f} x the floor"
    print(line)


def extract_levels(wad_path, workdir, markers):
    """Writes each level of `markers` to a PWAD of its own; returns their names."""
    with open(wad_path, "rb") as source:
        wad = source.read()
    names = {}
    for marker in markers:
        names[marker] = f"{marker.lower()}.wad"
        with open(os.path.join(workdir, names[marker]), "wb") as out:
            out.write(extract_level(wad, marker))
    return names


def freedoom_timings(wad_path, workdir, commands, runs, markers):
    # The whole IWAD is released before the timing starts, so that starting
    # the programs costs no more than it would from a small process.
    names = extract_levels(wad_path, workdir, markers)
    return [time_level(marker, name, workdir, commands, runs) for marker, name in names.items()]


def whole_wad_timing(wad_path, workdir, commands, runs):
    """The whole IWAD rebuilt, every level of it: Korvane with --all."""
    shutil.copyfile(wad_path, os.path.join(workdir, "whole.wad"))
    whole = dict(commands)
    whole["korvane"] = lambda source, target: commands["korvane"](source, target) + ["--all"]
    if "baseline" in commands:
        whole["baseline"] = lambda source, target: commands["baseline"](source, target) + ["--all"]
    timing = time_level(f"{os.path.basename(wad_path)}, every level", "whole.wad", workdir, whole,
                        runs)
    timing.linedefs = total_record_count(os.path.join(workdir, "whole.wad"), "LINEDEFS",
                                         LINEDEF_SIZE)
    timing.segs = total_record_count(os.path.join(workdir, "whole_korvane.wad"), "SEGS", SEG_SIZE)
    return timing


def synthetic_timings(workdir, commands, runs):
    timings = []
    for columns, rows, seed in GRIDS:
        name = f"grid{columns}x{rows}s{seed}.wad"
        make_synthetic.write_grid_level(os.path.join(workdir, name), columns, rows, seed=seed)
        timings.append(time_level(f"grid {columns}x{rows} seed {seed}", name, workdir, commands,
                                  runs))
    return timings


def machine_description():
    """The processor's name, the number of processors and how many of them
    the run may use, and the load, for the report."""
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as info:
            model = next(line.split(":", 1)[1].strip() for line in info
                         if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    usable = len(os.sched_getaffinity(0))
    return (f"{model}, {os.cpu_count()} processors ({usable} usable by this run), "
            f"load average {os.getloadavg()[0]:.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvane", default=os.path.join(BENCH_DIR, "..", "build", "korvane"),
                        help="the Korvane program (default: build/korvane of this tree)")
    parser.add_argument("--runs", type=int, default=21, help="timed runs per program and level")
    parser.add_argument("--wad", default=FREEDOOM2, help="the freedoom2 IWAD")
    parser.add_argument("--dir", default=None, help="where to put the temporary directory")
    parser.add_argument("--glbsp", action="store_true", help="time glbsp too")
    parser.add_argument("--baseline", default=None,
                        help="another Korvane program, timed as one more peer")
    parser.add_argument("--extended", action="store_true",
                        help="build under the extended rules, and all 32 freedoom2 levels")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    korvane = os.path.abspath(args.korvane)
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    peers = ["zdbsp"] + (["glbsp"] if args.glbsp else [])
    missing = [p for p in peers if shutil.which(p) is None]
    programs = [korvane] + ([baseline] if baseline else [])
    if missing or not all(os.access(p, os.X_OK) for p in programs) or \
            not os.path.isfile(args.wad):
        sys.exit(f"compare_peers: needs {', '.join(programs)}, {args.wad} and "
                 f"{' and '.join(peers)} on PATH (apt-get install -y freedoom {' '.join(peers)})")
    print(f"median wall and CPU time of {args.runs} runs per program, programs alternating")
    print(f"on {machine_description()} at the start")
    if not os.access(GNU_TIME, os.X_OK):
        print(f"no {GNU_TIME}: peak memory not measured (apt-get install -y time)")
    try:
        with tempfile.TemporaryDirectory(prefix="korvane_bench_", dir=args.dir) as workdir:
            rules = ["--extended"] if args.extended else []
            commands = program_commands(korvane, compile_floor(workdir), peers, baseline, rules)
            others = list(commands)[2:]
            markers = ALL_LEVELS if args.extended else FITTING_LEVELS
            freedoom = freedoom_timings(args.wad, workdir, commands, args.runs, markers)
            print_table("freedoom2 levels", freedoom, others)
            print_table("synthetic grids of rooms",
                        synthetic_timings(workdir, commands, args.runs), others)
            print_floor(freedoom)
            if args.extended:
                print_table("the whole IWAD (Korvane with --all; the floor writes one level's "
                            "128 KB)", [whole_wad_timing(args.wad, workdir, commands, args.runs)],
                            others)
    except BuildFailed as failure:
        sys.exit(f"compare_peers: {failure}")
    print(f"\nload average {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
