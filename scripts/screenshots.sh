#!/usr/bin/env bash
# Grabs the frame's screens (splash, login, settings, the shell at several
# widths) as PNGs under build/screenshots/, in a real X server (Xvfb).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR="${MELODRIFT_BUILD_DIR:-$here/build}"
cmake --build "$BUILD_DIR" --target tests_screenshots tests_features_piano_mode --parallel 4
out="${1:-$BUILD_DIR/screenshots}"
MELODRIFT_SCREENSHOT_DIR="$out" MELODRIFT_CLOUD_CONFIG=/nonexistent \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/tests/tests_screenshots" --gtest_brief=1
MELODRIFT_SCREENSHOT_DIR="$out" MELODRIFT_CLOUD_CONFIG=/nonexistent \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/tests/tests_features_piano_mode" \
  --gtest_brief=1 --gtest_filter='PianoScreenshots.*'
ls "$out"
