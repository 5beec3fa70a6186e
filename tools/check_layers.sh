#!/usr/bin/env bash
# Includes point down only: platform includes none of the others; zk only
# platform; render3d (the 3D engine) zk and platform; src (every folder of
# it) zk, platform and render3d, which the 3D map module drives; spells (the
# combat spell handlers, above the game) any of them. Prints every include
# that points up and fails on one.
# Usage: check_layers.sh [source root]
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" || exit 2
status=0
check() {  # folder, pattern of the layers above it
    local found
    found="$(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' --include='*.inc' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](\.\./)*($2)/" "$1")"
    if [ -n "$found" ]; then
        echo "$1/ includes from a layer above it:"
        echo "$found"
        status=1
    fi
}
check platform 'zk|src|render3d|spells'
check zk 'src|render3d|spells'
check src 'spells'
check render3d 'src|spells'
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit $status
