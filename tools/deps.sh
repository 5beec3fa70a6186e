#!/usr/bin/env bash
# Installs the Debian packages that building and testing KX-Main need.
# Safe to run twice: apt-get runs only when a package is missing.
set -euo pipefail
PACKAGES=(
  g++ cmake ninja-build pkg-config
  lld  # the linker of the build (CMakeLists.txt falls back to ld without it)
  libsdl2-dev libsdl2-mixer-dev libspeexdsp-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg imagemagick python3
  libgtk-3-dev xvfb xauth xdotool shared-mime-info
  libadplug-dev freedoom
  libasound2-dev
  libfluidsynth-dev fluidsynth timgm6mb-soundfont
  xbrzscale
  libwildmidi-dev freepats  # freepats: the patches synth-wildmidi plays with (tools/run.sh)
)
# One query for all of them (tools/run.sh runs this at every start: a few
# hundredths of a second; a package removed since is seen and installed again).
declare -A installed=()
while read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
