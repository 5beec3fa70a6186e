#!/usr/bin/env bash
# Configures and builds one build tree:
#   tools/build.sh DIR [--target NAME] [cmake options...]
# Without --target everything is built (the game, its tests and benchmarks).
# A tree that CMake already configured for this source folder with Ninja and
# the same -DNAME=VALUE options is not configured again (the second start of
# tools/run.sh): ninja itself runs CMake again when a CMakeLists.txt or the
# cache changed, and its glob check sees sources added or removed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
target=()
if [ "${1:-}" = "--target" ]; then
  target=("$2"); shift 2
fi

# True when DIR's cache holds this source folder, Ninja and every option
# given; an option of another form configures.
configured_alike() {
  local opt wanted=()
  [ -f "$dir/build.ninja" ] && [ -f "$dir/CMakeCache.txt" ] || return 1
  for opt in "-DCMAKE_HOME_DIRECTORY=$root" -DCMAKE_GENERATOR=Ninja "$@"; do
    [[ "$opt" =~ ^-D([A-Za-z0-9_]+)(:[A-Z]+)?=(.*)$ ]] || return 1
    wanted+=("${BASH_REMATCH[1]}=${BASH_REMATCH[3]}")
  done
  # The cache's lines are NAME:TYPE=VALUE. One process (each costs tens of
  # milliseconds on a busy machine); the options through the environment,
  # which awk takes as they are (-v would read backslashes as escapes).
  local IFS=$'\n'
  KX_WANTED="${wanted[*]}" awk '
    BEGIN { n = split(ENVIRON["KX_WANTED"], w, "\n"); for (i = 1; i <= n; ++i) need[w[i]] = 1 }
    match($0, /^[A-Za-z0-9_]+:[A-Z]+=/) { delete need[substr($0, 1, index($0, ":") - 1) "=" substr($0, RLENGTH + 1)] }
    END { for (k in need) exit 1 }' "$dir/CMakeCache.txt"
}

if ! configured_alike "$@"; then
  cmake -S "$root" -B "$dir" -G Ninja "$@"
fi
# ninja itself, not through `cmake --build`: one process start less.
ninja -C "$dir" -j "$(nproc)" "${target[@]}"
