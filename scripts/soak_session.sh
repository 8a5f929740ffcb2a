#!/bin/bash
# A long session of the real program on a private X display with a window
# manager, run by hand. Every round opens a score (resizing the window while
# it loads), switches between the sheet and the combined view, plays, seeks,
# resizes the window 700 -> 900 -> 1300 -> 700 while it plays, pauses on a
# chord, opens the same score again, leaves a scan running every third round
# (scripts/local-server with jobs that outlast the session), opens another
# score, goes back to the library, starts the now-playing score there and
# opens a library card while it plays, then goes back again.
# It fails when the program dies, when a sanitizer reports, when its memory
# keeps growing, or when a round logs a burst of cursor syncs.
#   scripts/soak_session.sh [--asan] [rounds] [build folder]
# --asan builds the program with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (our code instrumented, the installed Qt as it is) and runs
# that. Prints the rounds run, the resident memory after the first round, its
# peak and after the last round, and the most cursor syncs logged in one round.
# SOAK_KEEP_LOG=FILE keeps the program's log.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ASAN=0
if [ "${1:-}" = "--asan" ]; then
    ASAN=1
    shift
fi
ROUNDS=${1:-30}
BUILD=${2:-$([ "$ASAN" = 1 ] && echo build-asan || echo build)}
PROGRAM="$ROOT/$BUILD/melodrift"
# More than this many syncs in one round is a burst (a round causes five).
MAX_SYNCS_PER_ROUND=${MAX_SYNCS_PER_ROUND:-12}
# The resident memory after the last round may exceed the first by this much;
# under the sanitizer its quarantine of freed memory (256 MB) fills as well.
MAX_GROWTH_KB=${MAX_GROWTH_KB:-$([ "$ASAN" = 1 ] && echo 450000 || echo 150000)}

if [ "$ASAN" = 1 ]; then
    # Leaks are not looked for: the process-wide services live until exit by
    # design. The web engine (not instrumented) frees some of its objects
    # through a base of another size, which the type-mismatch check would
    # report at the first page closed.
    SAN="-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer"
    if [ ! -f "$ROOT/$BUILD/build.ninja" ]; then
        cmake -S "$ROOT" -B "$ROOT/$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DMELODRIFT_BUILD_TESTS=OFF -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" \
            -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
            -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
    fi
    cmake --build "$ROOT/$BUILD" --target melodrift -- -j"${MELODRIFT_JOBS:-3}" -l 10
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:new_delete_type_mismatch=0:halt_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi

for tool in Xvfb openbox xdotool python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[ -x "$PROGRAM" ] || { echo "no program at $PROGRAM" >&2; exit 2; }

WORK=$(mktemp -d /tmp/melodrift-soak-XXXXXX)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${SOAK_KEEP_LOG:-}" ] && cp "$WORK/program.log" "$SOAK_KEEP_LOG"
    rm -rf "$WORK"
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null)
PIDS+=($!)
read -r -t 10 NUMBER <&3
export DISPLAY=":$NUMBER"
openbox --sm-disable >/dev/null 2>&1 &
PIDS+=($!)

# Server jobs that stay queued, then processing, for longer than any session.
python3 "$ROOT/scripts/local-server" --job-seconds 100000 --env-file "$WORK/server.env" \
    >/dev/null 2>"$WORK/requests.log" &
PIDS+=($!)
for _ in $(seq 100); do [ -f "$WORK/server.env" ] && break; sleep 0.1; done
[ -f "$WORK/server.env" ] || { echo "the local server printed no environment" >&2; exit 2; }
mapfile -t SERVER_ENV <"$WORK/server.env"

mkdir -p "$WORK/home/run"
chmod 700 "$WORK/home/run"
cp "$ROOT/assets/scores/the-entertainer.musicxml" "$WORK/home/a.musicxml"
cp "$ROOT/assets/scores/fur-elise-beethoven.mxl" "$WORK/home/b.mxl"
# A page to scan: staff lines on white.
python3 - "$WORK/home/scan.png" <<'EOF'
import struct, sys, zlib
w, h = 400, 300
rows = b"".join(b"\0" + (b"\0" if (y % 60) in range(20, 45, 6) else b"\xff") * w for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
EOF
run_env=(env HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/home/run"
    XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data"
    QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1 MELODRIFT_CLOUD_CONFIG=/nonexistent
    QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu --no-sandbox}"
    "${SERVER_ENV[@]}")
LOG="$WORK/program.log"
"${run_env[@]}" "$PROGRAM" "$WORK/home/a.musicxml" >"$LOG" 2>&1 &
APP=$!
PIDS+=($APP)

drawn() { grep -c "\[WebView\] whole score drawn" "$LOG" || true; }
syncs() { grep -c "Syncing cursor to measure" "$LOG" || true; }
jobs_watched() { grep -c "POST /api/v1/jobs " "$WORK/requests.log" || true; }
reports() { grep -c -E "ERROR: AddressSanitizer|runtime error:" "$LOG" || true; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$APP/status"; }
alive() { kill -0 "$APP" 2>/dev/null; }
wait_for() {  # counter, count, seconds
    for _ in $(seq $(($3 * 10))); do
        [ "$($1)" -ge "$2" ] && return 0
        alive || return 1
        sleep 0.1
    done
    return 1
}
hand_over() {
    "${run_env[@]}" "$PROGRAM" "$1" >/dev/null 2>&1 || true
}
# Points of the window at 1300 x 800 (landscape, with the sidebar).
click() {
    xdotool mousemove --window "$WINDOW" "$1" "$2" click 1
}
BACK=(271 20)
SHEET_VIEW=(1092 21)
COMBINED_VIEW=(1160 21)
# The Entertainer's first full bar, which opens on a chord.
SHEET_BAR=(560 260)
COMBINED_BAR=(560 150)
NOW_PLAYING=(804 206)
FIRST_CARD=(352 509)
size() { xdotool windowsize "$WINDOW" "$1" 800; }

wait_for drawn 1 120 || { echo "the first score never drew"; tail -20 "$LOG"; exit 1; }
WINDOW=$(xdotool search --sync --onlyvisible --pid "$APP" | head -1)
size 1300

first_rss=""
last_rss=""
peak_rss=0
peak_syncs=0
stuck=""
scans=0
for round in $(seq "$ROUNDS"); do
    before=$(syncs)
    count=$(drawn)
    hand_over "$WORK/home/a.musicxml"
    # Resized while the page loads.
    for width in 900 1300; do size "$width"; sleep 0.3; done
    wait_for drawn $((count + 1)) 90 || { stuck="round $round: the score never drew"; break; }
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
    if [ $((round % 2)) = 1 ]; then
        click "${SHEET_VIEW[@]}"
        bar=("${SHEET_BAR[@]}")
    else
        click "${COMBINED_VIEW[@]}"
        bar=("${COMBINED_BAR[@]}")
    fi
    sleep 0.5
    xdotool key --window "$WINDOW" space   # play
    sleep 1
    click "${bar[@]}"   # a tap on the score seeks to the bar under it
    sleep 0.5
    for width in 700 900 1300 700 1300; do
        size "$width"
        sleep 0.5
    done
    xdotool key --window "$WINDOW" space   # pause
    sleep 0.3
    click "${bar[@]}"   # paused on the bar's first chord, its keys lit
    sleep 0.5
    # The same score again: playback keeps its place and the new page syncs to it.
    count=$(drawn)
    hand_over "$WORK/home/a.musicxml"
    wait_for drawn $((count + 1)) 90 || { stuck="round $round: the same score never drew again"; break; }
    if [ $((round % 3)) = 1 ]; then
        # A scan whose job outlasts the session, left running.
        hand_over "$WORK/home/scan.png"
        scans=$((scans + 1))
        wait_for jobs_watched "$scans" 30 || { stuck="round $round: the scan never reached the server"; break; }
    fi
    count=$(drawn)
    hand_over "$WORK/home/b.mxl"
    wait_for drawn $((count + 1)) 90 || { stuck="round $round: the second score never drew"; break; }
    click "${BACK[@]}"   # to the library
    sleep 1.5
    # Playing from the library, a card opens while the cursor follows.
    count=$(drawn)
    click "${NOW_PLAYING[@]}"
    sleep 0.3
    click "${FIRST_CARD[@]}"
    wait_for drawn $((count + 1)) 90 || { stuck="round $round: the card's score never drew"; break; }
    xdotool key --window "$WINDOW" space   # pause
    sleep 0.3
    click "${BACK[@]}"
    sleep 0.5
    alive || break
    now=$(rss)
    [ -z "$first_rss" ] && first_rss=$now
    last_rss=$now
    [ "$now" -gt "$peak_rss" ] && peak_rss=$now
    in_round=$(($(syncs) - before))
    [ "$in_round" -gt "$peak_syncs" ] && peak_syncs=$in_round
    echo "round $round: rss ${now} kB, cursor syncs ${in_round}"
    [ "$(reports)" = 0 ] || break
done

status=0
if [ -n "$stuck" ]; then
    echo "$stuck"
    tail -30 "$LOG"
    status=1
fi
if [ "$(reports)" != 0 ]; then
    echo "a sanitizer reported:"
    grep -A40 -m1 -E "ERROR: AddressSanitizer|runtime error:" "$LOG"
    status=1
elif ! alive; then
    echo "the program died"
    tail -30 "$LOG"
    status=1
fi
echo "rounds: ${round:-0}; resident memory after round 1: ${first_rss:-?} kB, peak: ${peak_rss} kB," \
    "after the last: ${last_rss:-?} kB; most cursor syncs in a round: $peak_syncs; scans left running: $scans"
if [ -n "$first_rss" ] && [ $((last_rss - first_rss)) -gt "$MAX_GROWTH_KB" ]; then
    echo "memory grew by $((last_rss - first_rss)) kB"
    status=1
fi
if [ "$peak_syncs" -gt "$MAX_SYNCS_PER_ROUND" ]; then
    echo "a burst of cursor syncs"
    status=1
fi
exit $status
