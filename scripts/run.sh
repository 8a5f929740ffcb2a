#!/usr/bin/env bash
# Sets up, builds and starts Melodrift on its built-in default data.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
BUILD_DIR="${MELODRIFT_BUILD_DIR:-$here/build}"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$BUILD_DIR/melodrift" "$@"
fi
exec "$BUILD_DIR/melodrift" "$@"
