#!/usr/bin/env bash
# Includes point down only: src includes zk and platform, zk only platform,
# platform neither. Prints every include that points up and fails on one.
# Usage: check_layers.sh [source root]
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" || exit 2
status=0
check() {  # folder, pattern of the layers above it
    local found
    found="$(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](\.\./)*($2)/" "$1")"
    if [ -n "$found" ]; then
        echo "$1/ includes from a layer above it:"
        echo "$found"
        status=1
    fi
}
check platform 'zk|src'
check zk 'src'
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit $status
