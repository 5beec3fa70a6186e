#!/usr/bin/env bash
# Configures and builds one build tree:
#   tools/build.sh DIR [--target NAME] [cmake options...]
# Without --target everything is built (the game, its tests and benchmarks).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
target=()
if [ "${1:-}" = "--target" ]; then
  target=(--target "$2"); shift 2
fi
cmake -S "$root" -B "$dir" -G Ninja "$@"
cmake --build "$dir" -j "$(nproc)" "${target[@]}"
