#!/usr/bin/env bash
# Installs what Melodrift needs (when missing), builds the web pages and the
# program. Idempotent and quick when everything is present.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

PACKAGES=(build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-multimedia-dev qt6-svg-dev qt6-pdf-dev
  libqt6opengl6-dev qt6-tools-dev qt6-httpserver-dev qt6-networkauth-dev qt6-webchannel-dev
  qcoro-qt6-dev qtkeychain-qt6-dev libfluidsynth-dev librtmidi-dev libjack-dev libavcodec-dev
  libavformat-dev libswscale-dev libswresample-dev libzip-dev libpugixml-dev libxcb1-dev libsqlite3-dev
  timgm6mb-soundfont espeak-ng fonts-jetbrains-mono xvfb xauth libgtest-dev libgmock-dev dbus clang qt6-image-formats-plugins
  fonts-noto-color-emoji fonts-noto-cjk libheif-dev librubberband-dev python3)
NO_RECOMMENDS=(gstreamer1.0-plugins-good gstreamer1.0-libav ffmpeg jackd1 fluidsynth
  openbox wmctrl xdotool x11-utils gnome-keyring)

missing() {
  local out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || out+=("$p")
  done
  echo "${out[@]:-}"
}

need=$(missing "${PACKAGES[@]}")
# Node.js may come from outside Debian's packages; only ask for it when absent.
command -v node >/dev/null || need="$need nodejs"
command -v npm >/dev/null || need="$need npm"
need=$(echo $need)
need_nr=$(missing "${NO_RECOMMENDS[@]}")
if [ -n "$need" ] || [ -n "$need_nr" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  echo "[setup] installing: $need $need_nr"
  $SUDO apt-get update -qq
  export DEBIAN_FRONTEND=noninteractive
  [ -n "$need" ] && $SUDO apt-get install -y -qq $need
  [ -n "$need_nr" ] && $SUDO apt-get install -y -qq --no-install-recommends $need_nr
fi

# Web pages: npm install once per lock file, then bundle.
if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.installed ]; then
  (cd web && npm ci --ignore-scripts --no-audit --no-fund && touch node_modules/.installed)
fi
(cd web && node build.mjs)

# The three font families under assets/fonts/.
"$here/scripts/fonts.sh"

# ccache lives outside the checkout.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/melodrift-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# Paths relative to the checkout, so another clone of the project hits the same cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
# Packages, pages and fonts only: for scripts that configure a build of their own.
[ -n "${MELODRIFT_SETUP_ONLY:-}" ] && exit 0
BUILD_DIR="${MELODRIFT_BUILD_DIR:-$here/build}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$BUILD_DIR" --parallel "${MELODRIFT_JOBS:-$(nproc)}"
