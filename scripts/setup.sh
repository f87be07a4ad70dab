#!/usr/bin/env bash
# Installs what building, running and testing Zorvik needs on Debian 12 (run as root).
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev
          libsqlite3-dev libicu-dev sqlite3 pxlib-dev clang libclang-rt-14-dev xvfb xauth x11-utils xdotool imagemagick
          fonts-dejavu-core fonts-liberation qt6-svg-dev dpkg-dev file lintian appstream
          desktop-file-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
