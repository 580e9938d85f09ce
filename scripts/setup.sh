#!/usr/bin/env bash
# Installs the Debian packages Vistrelle needs (when missing) and builds it into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-image-formats-plugins libgl-dev libxcb1-dev
  libsqlcipher-dev sqlcipher
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libxxhash-dev
  mediainfo ffmpeg mplayer mencoder mkvtoolnix imagemagick
  libgtest-dev xvfb xauth xdotool x11-utils
  libglib2.0-bin dbus-daemon
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]} (run as root, or install them first)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # With recommends, as the machines that run the tests have them (platform themes, codecs).
  apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
