#!/usr/bin/env bash
# Installs what the filmed start-up bench needs beside the program itself:
# the reference desktop score program, ffmpeg to film both, and a window
# manager. Only the bench uses these; the program's own setup does not.
set -euo pipefail
PACKAGES=(musescore3 ffmpeg openbox xvfb xauth)
need=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "[bench setup] installing: ${need[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
