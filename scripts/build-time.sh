#!/usr/bin/env bash
# Times a whole build of the program and its tests from an empty build folder
# with an empty compile cache, and prints the wall time, the sum of the build
# steps' times and the cache's hit rate.
#   scripts/build-time.sh              all cores
#   scripts/build-time.sh --cores 0,1  pinned to those cores (taskset)
#   scripts/build-time.sh --clone      a fresh clone of HEAD built with the
#                                      shared (warm) compile cache, as CI does
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cores="" mode=cold
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --clone) mode=clone; shift ;;
    *) echo "usage: $0 [--cores LIST] [--clone]" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/melodrift-build-time.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$here
build=$work/build
if [ "$mode" = clone ]; then
  git clone -q "$here" "$work/clone"
  src=$work/clone
  # Inside the clone, as setup makes it: the cache keys hold paths relative to it.
  build=$src/build
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/melodrift-ccache}"
else
  # A private cache, so the shared one is neither used nor emptied.
  export CCACHE_DIR="$work/ccache"
fi
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
MELODRIFT_SETUP_ONLY=1 "$src/scripts/setup.sh" >/dev/null

run=()
jobs=$(nproc)
if [ -n "$cores" ]; then
  run=(taskset -c "$cores")
  jobs=$("${run[@]}" nproc)
fi
ccache -z >/dev/null
start=$(date +%s.%N)
"${run[@]}" cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
"${run[@]}" cmake --build "$build" --parallel "$jobs" >/dev/null
end=$(date +%s.%N)

steps=$(awk 'NR > 1 { s += $2 - $1; n++ } END { printf "%d steps, %.0f s", n, s / 1000 }' \
  "$build/.ninja_log")
hits=$(ccache --print-stats | awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { h += $2 }
  $1 == "cache_miss" { m += $2 } END { if (h + m) printf "%.1f %% of %d", 100 * h / (h + m), h + m }')
echo "[build-time] $mode build on $jobs cores${cores:+ ($cores)}"
echo "[build-time] wall: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f s", b - a }')"
echo "[build-time] sum of steps: $steps"
echo "[build-time] compile cache hits: ${hits:-none}"
