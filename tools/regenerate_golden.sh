#!/usr/bin/env bash
# Rewrites tests/golden/output.sha256 from the program built in BUILD_DIR.
# Only for a deliberate, documented change of output: see HACKING.md.
#
#     tools/regenerate_golden.sh build
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
build="$1"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build"
cmake --build "$build" -j8 --target korvane korvane_golden_table
table=tests/golden/output.sha256
trap 'rm -f "$table.new"' EXIT
"$build/tests/korvane_golden_table" >"$table.new"
mv "$table.new" "$table"
git --no-pager diff --stat -- "$table" || true
echo "wrote $table; name every changed level and why in the commit message"
