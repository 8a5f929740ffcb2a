#!/usr/bin/env bash
# Writes the pictures of the screens (the frame, catalogue, hub, league,
# academy, onboarding, stage piano, score viewer, roll and a practice session)
# as PNGs under build/screenshots/, in a real X server (Xvfb). Each group runs
# in its own process so no group sees another's state.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR="${MELODRIFT_BUILD_DIR:-$here/build}"
cmake --build "$BUILD_DIR" --target melodrift_screenshots --parallel 4
out="${1:-$BUILD_DIR/screenshots}"
mkdir -p "$out"
shots="$BUILD_DIR/tests/melodrift_screenshots"
# A home of its own, so no picture reads or writes the user's settings.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
failed=0
for group in $("$shots" --gtest_list_tests | grep -v '^ ' | tr -d '.'); do
  MELODRIFT_SCREENSHOT_DIR="$out" MELODRIFT_CLOUD_CONFIG=/nonexistent QTWEBENGINE_DISABLE_SANDBOX=1 \
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$shots" --gtest_brief=1 --gtest_filter="$group.*" ||
    { echo "pictures of $group failed" >&2; failed=1; }
done
ls "$out"
exit "$failed"
