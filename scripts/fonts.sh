#!/usr/bin/env bash
# Fills assets/fonts/ with the three families the application ships:
# JetBrains Mono from Debian's fonts-jetbrains-mono, Plus Jakarta Sans and
# Bricolage Grotesque from their npm packages (TTF files, pinned versions).
# Quick when the files are already there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/assets/fonts"
mkdir -p "$out"
WEIGHTS=(400Regular 500Medium 600SemiBold 700Bold 800ExtraBold)

for w in Regular Medium SemiBold Bold ExtraBold; do
  src=/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-$w.ttf
  [ -f "$out/JetBrainsMono-$w.ttf" ] || cp "$src" "$out/"
done

fetch() {  # package@version  file-prefix
  local pkg=$1 prefix=$2 have=1
  for w in "${WEIGHTS[@]}"; do [ -f "$out/${prefix}_$w.ttf" ] || have=0; done
  [ $have -eq 1 ] && return 0
  local tmp
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$pkg" >/dev/null)
  for w in "${WEIGHTS[@]}"; do
    tar -xzf "$tmp"/*.tgz -C "$tmp" "package/$w/${prefix}_$w.ttf"
    cp "$tmp/package/$w/${prefix}_$w.ttf" "$out/"
  done
  rm -rf "$tmp"
}
fetch @expo-google-fonts/plus-jakarta-sans@0.4.2 PlusJakartaSans
fetch @expo-google-fonts/bricolage-grotesque@0.4.1 BricolageGrotesque
