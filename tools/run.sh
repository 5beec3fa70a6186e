#!/usr/bin/env bash
# Builds KX-Main and runs it on the game directory given (default: demo/).
# A game directory that does not exist yet is first written by demo_gen: a
# small demo game made of original data, so the game shows on a fresh machine.
# How to play (the keys, the mouse, and where the demo's places are):
# README.md, "How to play".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/deps.sh
# Only what the game needs (target kx_run: KX-Main, its plug-ins, demo_gen and
# the launcher), in the folder and with the options tools/test.sh uses, so
# that a later test run adds the tests to the same build. Warnings as errors
# (KX_WERROR) are the test command's alone: a newer compiler's new warning
# must not stop a player's first build; the folder keeps what it was given
# last, so a first test run after this one builds the game once more.
bash tools/build.sh build --target kx_run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_DEBUG_LINES_ONLY=ON
gamedir="${1:-$root/demo}"
if [ ! -e "$gamedir" ]; then
  "$root/build/tools/demo_gen/demo_gen" "$gamedir"
fi
gamedir="$(cd "$gamedir" && pwd)"
cd "$gamedir"
# synth-wildmidi takes TIMIDITY_CFG first, then timidity.cfg here and in the
# usual system places; Debian's freepats (installed by deps.sh) brings only
# its own file, which none of those names.
if [ -z "${TIMIDITY_CFG:-}" ] && [ ! -e timidity.cfg ] && [ -e /etc/timidity/freepats.cfg ]; then
  export TIMIDITY_CFG=/etc/timidity/freepats.cfg
fi
exec "$root/build/KX-Main" --game-dir="$gamedir"
