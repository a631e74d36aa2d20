#!/usr/bin/env bash
# Fuzzes the whole program: run_fuzzer.sh [SECONDS [WORKERS [TARGET]]], 120
# seconds in one process by default; with WORKERS above 1, libFuzzer's fork
# mode runs that many fuzzing processes side by side. TARGET is pipeline
# (korvane, the default) or inspect (korvane-inspect, whose seeds also hold
# korvane's builds of the seed levels, so that their trees are fuzzed too).
# Each target picks its mode from the input's first byte (see its source):
# korvane's runs one level, --all, --map MAP01 or --extended, and the seeds
# are there once for each.
# Builds the fuzz target with clang in a build tree of its own, makes the
# seed corpus, and runs libFuzzer on it. The corpus it grows is kept in the
# build tree, so a later, longer run starts from what earlier runs found.
# Exits non-zero on any crash, sanitizer report, leak, timeout or memory
# blow-up; the input that caused it is left in the artifacts directory it
# names.
set -euo pipefail

seconds="${1:-120}"
workers="${2:-1}"
target="${3:-pipeline}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_FUZZ_BUILD:-$root/build-fuzz}"
work="$build/fuzzing"
[ "$target" = pipeline ] || work="$build/fuzzing-$target"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DKORVANE_FUZZER=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target "fuzz_$target" make_seeds korvane

rm -rf "$work/seeds"
mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
"$build/fuzz/make_seeds" "$work/seeds"
if [ "$target" = inspect ]; then
  # Korvane reads a dash in a name as an option: the seeds go by bare names.
  (cd "$work/seeds" && for seed in *; do "$build/korvane" "$seed" "built_$seed" -Q >/dev/null || true; done)
fi

echo "fuzzing for $seconds s; crashing inputs go to $work/artifacts/"
# The per-input limit stops hangs, not slowness: under the sanitizers and
# coverage a level is built some 40 to 60 times slower than by the program
# itself. A mutated MAP01 whose long, nearly parallel lines cross thousands
# of segs without cutting them builds under the extended rules until it
# needs more than 32,767 vertices: 4 s for the program, nearly 4 minutes
# here, so the limit is 10 minutes.
# Fork mode would carry on past timeouts and memory blow-ups; stop on them.
parallel=()
if [ "$workers" -gt 1 ]; then
  parallel=(-fork="$workers" -ignore_timeouts=0 -ignore_ooms=0)
fi
"$build/fuzz/fuzz_$target" "${parallel[@]}" \
  -max_total_time="$seconds" \
  -timeout=600 \
  -rss_limit_mb=2048 \
  -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" \
  "$work/corpus" "$work/seeds"
