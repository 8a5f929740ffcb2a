#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (web-view tests under Xvfb).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
BUILD_DIR="${MELODRIFT_BUILD_DIR:-$here/build}"
cd "$BUILD_DIR"
export QTWEBENGINE_DISABLE_SANDBOX=1
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --output-on-failure --parallel "${MELODRIFT_JOBS:-$(nproc)}" "$@"
