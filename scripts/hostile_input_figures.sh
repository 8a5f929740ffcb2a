#!/usr/bin/env bash
# Hostile input met in the real program: runs the walks that open the league
# board with hostile player pictures (scripts/local-server --attack
# svgz-avatar) and pick a 10-hour recording for audio import, each on a
# private display, and prints their figures (peak memory of the program's
# processes, seconds until the user is told, how fast the window answers)
# with the machine's load. Needs a build with the tests (scripts/setup.sh).
#
#     scripts/hostile_input_figures.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
walks="$build/tests/tests_walks"
[ -x "$walks" ] || { echo "no $walks: build the target tests_walks first" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 MELODRIFT_CLOUD_CONFIG=/nonexistent \
  "$walks" --gtest_filter='LeagueWalk.*:LongRecordingWalk.*' >"$log" 2>&1 || status=$?
grep -E '^\[ +(OK|FAILED) +\]|figure:' "$log" | sed -e 's/^\[          \] figure: /  /'
[ "$status" -eq 0 ] || echo "a walk failed (exit $status); pictures are in /tmp/walks-pictures" >&2
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
