#!/usr/bin/env bash
# play_extended.sh OUT.WAD MAP -- plays a level with any node format (classic,
# XNOD, ZNOD) in the engines that read the extended ones: crispy-doom, woof and
# dsda-doom, headless, each in a private HOME, all at once. Each runs a
# -timedemo of a synthetic tour of MAP (../shared/engine/wadtool.py mkdemo),
# which draws every tic. Prints one line per engine, "ENGINE: ok (timed N
# gametics ...)" or "ENGINE: FAIL <why> | <the tail of its output>", and exits
# 1 if any failed.
#
# Environment (optional): TICS (700), TIMEOUT seconds per engine (120),
# IWAD (freedoom2.wad), ENGINES ("crispy-doom woof dsda-doom"), KEEP=dir to
# keep every engine's output.
set -u

usage() { echo "usage: $0 OUT.WAD MAP" >&2; exit 2; }
[ $# -eq 2 ] || usage

HERE=$(cd "$(dirname "$0")" && pwd)
WADTOOL=$HERE/../../shared/engine/wadtool.py
PWAD=$(realpath -e -- "$1" 2>/dev/null) || { echo "no such file: $1" >&2; exit 2; }
MAP=$(echo "$2" | tr a-z A-Z)
TICS=${TICS:-700}
TIMEOUT=${TIMEOUT:-120}
IWAD=${IWAD:-/usr/share/games/doom/freedoom2.wad}
ENGINES=${ENGINES:-crispy-doom woof dsda-doom}
PATH=$PATH:/usr/games

[ -f "$WADTOOL" ] || { echo "wadtool.py not found at $WADTOOL" >&2; exit 2; }
[ -f "$IWAD" ] || { echo "IWAD not found: $IWAD" >&2; exit 2; }
# The demo names its map: a map missing from OUT.WAD would be the IWAD's own.
python3 "$WADTOOL" maps "$PWAD" | grep -qx "$MAP" || { echo "$MAP is not in $1" >&2; exit 2; }
for engine in $ENGINES; do
  command -v "$engine" >/dev/null || { echo "$engine is not installed" >&2; exit 2; }
done

TMP=$(mktemp -d "${TMPDIR:-/tmp}/play_extended.XXXXXX")
PIDS=()
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  if [ -n "${KEEP:-}" ]; then mkdir -p "$KEEP" && cp -r "$TMP"/. "$KEEP"/; fi
  rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

python3 "$WADTOOL" mkdemo "$MAP" "$TMP/tour.lmp" "$TICS" 0 >/dev/null ||
  { echo "cannot write the demo" >&2; exit 2; }
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

for engine in $ENGINES; do
  dir=$TMP/$engine
  mkdir -p "$dir/home"
  (
    cd "$dir" || exit 1
    HOME=$dir/home XDG_RUNTIME_DIR=$dir/home timeout -k 5 "$TIMEOUT" \
      "$engine" -iwad "$IWAD" -file "$PWAD" -nosound -nomusic -timedemo "$TMP/tour.lmp" \
      >out.txt 2>&1 </dev/null
    echo $? >rc
  ) &
  PIDS+=($!)
done
wait
PIDS=()

failed=0
for engine in $ENGINES; do
  dir=$TMP/$engine
  rc=$(cat "$dir/rc")
  # crispy-doom and woof end a timedemo through their error exit (255)
  # after "timed N gametics"; dsda-doom exits 0 after "Timed N gametics".
  timed=$(grep -m1 -i '^timed [0-9]* gametics' "$dir/out.txt")
  if [ "$(echo "$timed" | awk '{print $2}')" = "$TICS" ]; then
    echo "$engine: ok ($timed)"
    continue
  fi
  failed=1
  case $rc in
    124|137) why="no exit within ${TIMEOUT}s" ;;
    *) why="exit status $rc, ${timed:-no timed line}" ;;
  esac
  tail=$(grep -v '^[[:space:]]*$' "$dir/out.txt" | tail -4 | tr '\n' '|' | sed 's/|$//; s/|/ | /g')
  echo "$engine: FAIL $why | $tail"
done
exit $failed
