#!/usr/bin/env bash
# Builds KX-Main and runs every test: in a normal build (plain, then with the
# memory manager's stress mode), then under AddressSanitizer and
# UndefinedBehaviorSanitizer. Tests run headless.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/deps.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs="$(nproc)"
status=0
# Line tables only: the suite's reports name file and line, and the builds
# cost far less CPU (a build for the debugger: KX_DEBUG_LINES_ONLY=OFF).
# tools/run.sh configures build/ with the same options: keep them equal, but
# for KX_WERROR (warnings as errors), which only the test command turns on.
bash tools/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_DEBUG_LINES_ONLY=ON -DKX_WERROR=ON
(cd build && ctest --output-on-failure -j "$jobs") || status=1
# Once more with the memory manager moving every unclaimed block at every
# allocation: catches addresses kept across an allocation without a claim.
# Only the tests of code above the platform use the memory manager.
(cd build && MEM_STRESS=1 ctest --output-on-failure -j "$jobs" -L '^(zk|src|ui|map|events|dialogue|combat|spells|tools)$') || status=1
bash tools/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF -DKX_DEBUG_LINES_ONLY=ON -DKX_WERROR=ON
# The real-window check (label play) runs in the plain build only: driven
# from outside in real time, its waits flake at the sanitized game's speed.
(cd build-asan && ctest --output-on-failure -j "$jobs" -LE '^play$') || status=1
exit $status
