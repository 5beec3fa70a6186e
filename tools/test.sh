#!/usr/bin/env bash
# Builds KX-Main and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. Tests run headless.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/deps.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs="$(nproc)"
status=0
bash tools/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure -j "$jobs") || status=1
bash tools/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF
(cd build-asan && ctest --output-on-failure -j "$jobs") || status=1
exit $status
