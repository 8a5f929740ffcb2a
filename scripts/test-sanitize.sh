#!/usr/bin/env bash
# The sanitizer configuration: builds the timeline engine's tests alone with
# AddressSanitizer and UndefinedBehaviorSanitizer (clang), runs them, then
# gives each libFuzzer target a short smoke run seeded from the test data.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/melodrift-ccache}"
BUILD_DIR="${MELODRIFT_SANITIZE_BUILD_DIR:-$here/build-sanitize}"
JOBS="${MELODRIFT_JOBS:-$(nproc)}"
FUZZ_SECONDS="${MELODRIFT_FUZZ_SECONDS:-20}"

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DMELODRIFT_BUILD_TESTS=OFF -DMELODRIFT_SANITIZE_TIMELINE=ON -DMELODRIFT_BUILD_FUZZ=ON
fi
cmake --build "$BUILD_DIR" --parallel "$JOBS" \
  --target timeline_sanitize_tests musicxml_parse_fuzzer midi_bytes_fuzzer box_frame_fuzz \
  mxl_archive_fuzzer job_document_fuzzer catalog_json_fuzzer curriculum_json_fuzzer \
  update_manifest_fuzzer

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$BUILD_DIR/tests/timeline_sanitize/timeline_sanitize_tests" --gtest_brief=1

testdata="$here/tests/data/public"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus/xml" "$corpus/mid"
# Hostile seeds (ornament bombs, deep nesting, odd MIDI timing) beside the public files.
"$here/fuzz/make_hostile_seeds.sh" "$corpus/hostile"
# Crashes and slow inputs land in the build folder, not in the checkout.
artifacts="$BUILD_DIR/fuzz-artifacts/"
mkdir -p "$artifacts"
"$BUILD_DIR/fuzz/musicxml_parse_fuzzer" -max_total_time="$FUZZ_SECONDS" -max_len=65536 \
  -artifact_prefix="$artifacts" "$corpus/xml" "$testdata/musicxml" "$corpus/hostile/xml" 2>&1 | tail -n 3
"$BUILD_DIR/fuzz/midi_bytes_fuzzer" -max_total_time="$FUZZ_SECONDS" \
  -artifact_prefix="$artifacts" "$corpus/mid" "$testdata/midi" "$corpus/hostile/mid" 2>&1 | tail -n 3
mkdir -p "$corpus/box"
"$BUILD_DIR/fuzz/box_frame_fuzz" -max_total_time="$FUZZ_SECONDS" -max_len=65536 \
  -artifact_prefix="$artifacts" "$corpus/box" "$here/tests/data/hive/fuzz_corpus" \
  "$corpus/hostile/box" 2>&1 | tail -n 3
# The readers of outside documents: a shorter run each, from their seeds.
SHORT_SECONDS=$(( (FUZZ_SECONDS + 1) / 2 ))
mkdir -p "$corpus/mxl"
cp "$testdata/musicxml/90a-Compressed-MusicXML.mxl" "$corpus/hostile/mxl/"
"$BUILD_DIR/fuzz/mxl_archive_fuzzer" -max_total_time="$SHORT_SECONDS" -max_len=65536 \
  -artifact_prefix="$artifacts" "$corpus/mxl" "$corpus/hostile/mxl" 2>&1 | tail -n 3
# Inputs that once crashed a target are among its seeds, so each smoke run
# replays them.
regressions="$here/tests/data/fuzz_regressions"
for target in job_document catalog_json curriculum_json update_manifest; do
  mkdir -p "$corpus/$target"
  seeds=("$corpus/hostile/json")
  if [ -d "$regressions/$target" ]; then seeds+=("$regressions/$target"); fi
  "$BUILD_DIR/fuzz/${target}_fuzzer" -max_total_time="$SHORT_SECONDS" -max_len=16384 \
    -artifact_prefix="$artifacts" "$corpus/$target" "${seeds[@]}" 2>&1 | tail -n 3
done
echo "[sanitize] timeline tests and fuzz smoke runs passed"
