#!/usr/bin/env bash
# Builds KX-Main and runs it on the game directory given (default: demo/).
# A game directory that does not exist yet is first written by demo_gen: a
# small demo game made of original data, so the game shows on a fresh machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/deps.sh
bash tools/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
gamedir="${1:-$root/demo}"
if [ ! -e "$gamedir" ]; then
  "$root/build/tools/demo_gen/demo_gen" "$gamedir"
fi
gamedir="$(cd "$gamedir" && pwd)"
cd "$gamedir"
exec "$root/build/KX-Main" --game-dir="$gamedir"
