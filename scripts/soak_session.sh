#!/bin/bash
# A long session of the real program on a private X display with a window
# manager, run by hand: every round opens a score, plays it, seeks, resizes
# the window 700 -> 900 -> 1300 -> 700, goes back and opens another score.
# It fails when the program dies, when its memory keeps growing, or when a
# round logs a burst of cursor syncs.
#   scripts/soak_session.sh [rounds] [build folder]
# Prints the rounds run, the resident memory after the first and the last
# round, and the most cursor syncs logged in one round.
set -euo pipefail

ROUNDS=${1:-30}
BUILD=${2:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM="$ROOT/$BUILD/melodrift"
# More than this many syncs in one round is a burst (a round causes a few).
MAX_SYNCS_PER_ROUND=${MAX_SYNCS_PER_ROUND:-12}
# The resident memory after the last round may exceed the first by this much.
MAX_GROWTH_KB=${MAX_GROWTH_KB:-150000}

for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[ -x "$PROGRAM" ] || { echo "no program at $PROGRAM" >&2; exit 2; }

WORK=$(mktemp -d /tmp/melodrift-soak-XXXXXX)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null)
PIDS+=($!)
read -r -t 10 NUMBER <&3
export DISPLAY=":$NUMBER"
openbox --sm-disable >/dev/null 2>&1 &
PIDS+=($!)
sleep 1

mkdir -p "$WORK/home/run"
chmod 700 "$WORK/home/run"
cp "$ROOT/assets/scores/the-entertainer.musicxml" "$WORK/home/a.musicxml"
cp "$ROOT/assets/scores/fur-elise-beethoven.mxl" "$WORK/home/b.mxl"
run_env=(env HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/home/run"
    XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data"
    QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1 MELODRIFT_CLOUD_CONFIG=/nonexistent
    QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu --no-sandbox}")
LOG="$WORK/program.log"
"${run_env[@]}" "$PROGRAM" "$WORK/home/a.musicxml" >"$LOG" 2>&1 &
APP=$!
PIDS+=($APP)

drawn() { grep -c "\[WebView\] whole score drawn" "$LOG" || true; }
syncs() { grep -c "Syncing cursor to measure" "$LOG" || true; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$APP/status"; }
alive() { kill -0 "$APP" 2>/dev/null; }
wait_drawn() {  # count, seconds
    for _ in $(seq $(($2 * 10))); do
        [ "$(drawn)" -ge "$1" ] && return 0
        alive || return 1
        sleep 0.1
    done
    return 1
}
hand_over() {
    "${run_env[@]}" "$PROGRAM" "$1" >/dev/null 2>&1 || true
}

wait_drawn 1 90 || { echo "the first score never drew"; tail -20 "$LOG"; exit 1; }
WINDOW=$(xdotool search --sync --onlyvisible --pid "$APP" | head -1)

first_rss=""
last_rss=""
peak_syncs=0
stuck=""
for round in $(seq "$ROUNDS"); do
    before=$(syncs)
    count=$(drawn)
    hand_over "$WORK/home/b.mxl"
    wait_drawn $((count + 1)) 60 || { stuck="round $round: the second score never drew"; break; }
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
    xdotool key --window "$WINDOW" space   # play
    sleep 1
    # A tap on the score seeks to the bar under it.
    xdotool mousemove --window "$WINDOW" 700 160 click 1
    sleep 0.5
    for width in 700 900 1300 700 1300; do
        xdotool windowsize "$WINDOW" "$width" 800
        sleep 0.6
    done
    xdotool key --window "$WINDOW" space   # pause
    # Back to the library (the viewer's back arrow), then the first score again.
    xdotool mousemove --window "$WINDOW" 271 20 click 1
    sleep 0.5
    count=$(drawn)
    hand_over "$WORK/home/a.musicxml"
    wait_drawn $((count + 1)) 60 || { stuck="round $round: the first score never drew again"; break; }
    alive || break
    now=$(rss)
    [ -z "$first_rss" ] && first_rss=$now
    last_rss=$now
    in_round=$(($(syncs) - before))
    [ "$in_round" -gt "$peak_syncs" ] && peak_syncs=$in_round
    echo "round $round: rss ${now} kB, cursor syncs ${in_round}"
done

status=0
if [ -n "$stuck" ]; then
    echo "$stuck"
    tail -30 "$LOG"
    status=1
fi
if ! alive; then
    echo "the program died"
    tail -30 "$LOG"
    status=1
fi
echo "rounds: ${round:-0}; resident memory after round 1: ${first_rss:-?} kB, after the last: ${last_rss:-?} kB; most cursor syncs in a round: $peak_syncs"
if [ -n "$first_rss" ] && [ $((last_rss - first_rss)) -gt "$MAX_GROWTH_KB" ]; then
    echo "memory grew by $((last_rss - first_rss)) kB"
    status=1
fi
if [ "$peak_syncs" -gt "$MAX_SYNCS_PER_ROUND" ]; then
    echo "a burst of cursor syncs"
    status=1
fi
exit $status
