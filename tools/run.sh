#!/usr/bin/env bash
# Builds KX-Main and runs it on the game directory given (default: demo/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/deps.sh
bash tools/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
gamedir="${1:-$root/demo}"
mkdir -p "$gamedir"
cd "$gamedir"
exec "$root/build/KX-Main" --game-dir="$gamedir"
