#!/usr/bin/env bash
# Builds KX-Main and runs every test: in a normal build (plain, then with the
# memory manager's stress mode), then under AddressSanitizer and
# UndefinedBehaviorSanitizer. Tests run headless.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/deps.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# Two more tests at a time than cores: a test program spends a sixth to a
# quarter of its time waiting (its child processes, files, the display's and
# the timer's threads), and on two cores each pass took a sixth to a third
# less time this way (ninja's own default on more than two cores, for the same reason).
jobs="$(( $(nproc) + 2 ))"
status=0
failed=""
logs="$(mktemp -d)"
play=""
# A build that fails while the real-window checks run ends them too.
trap 'if [ -n "$play" ]; then pkill -P "$play" 2>/dev/null || true; fi; rm -rf "$logs"' EXIT

# Runs one pass of ctest in a build folder, its output kept: the tests it
# failed are named again at the very end, where a long log shows them.
run_pass() {  # pass name, build folder, ctest arguments
  local name="$1" dir="$2"
  shift 2
  if ! (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$logs/$name.log"; then
    note_failures "$name"
  fi
}
# The names in ctest's list of failed tests in a pass's log, one a line.
failed_names() {  # pass name
  sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' "$logs/$1.log"
}
note_failures() {  # pass name
  local names
  names="$(failed_names "$1" | tr '\n' ' ')"
  failed+="$1: ${names:-(see its output above)}"$'\n'
  status=1
}

# Line tables only: the suite's reports name file and line, and the builds
# cost far less CPU (a build for the debugger: KX_DEBUG_LINES_ONLY=OFF).
# tools/run.sh configures build/ with the same options: keep them equal, but
# for KX_WERROR (warnings as errors), which only the test command turns on.
bash tools/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_DEBUG_LINES_ONLY=ON -DKX_WERROR=ON

# The real-window checks (label play, the plain build only: driven from
# outside in real time, their waits flake at the sanitized game's speed)
# spend most of their time waiting on the picture. They run beside
# the other passes at full priority; everything else from here on runs at a
# lower one, so that the game, its X server and the recorder keep the
# processor they need however busy the rest keeps it. Their output follows
# the other passes'.
(cd build && ctest --output-on-failure -L '^play$' > "$logs/play.log" 2>&1) &
play=$!
renice -n 10 -p $$ > /dev/null

run_pass plain build -j "$jobs" -LE '^play$'
# Once more with the memory manager moving every unclaimed block at every
# allocation: catches addresses kept across an allocation without a claim.
# Only the tests of code above the platform use the memory manager.
# Tests labelled plain_pass (what the rules and the data come to, on code
# other tests run too) run in the normal pass alone.
MEM_STRESS=1 run_pass "memory stress" build -j "$jobs" -L '^(zk|src|ui|map|events|dialogue|combat|spells|tools)$' \
  -LE '^plain_pass$'
# The sanitized game, its programs and plug-ins; the test programs link the
# normal build's objects of the test sources (KX_TEST_OBJECTS_FROM), which
# this build would otherwise compile again, at three quarters of its CPU.
bash tools/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF -DKX_DEBUG_LINES_ONLY=ON -DKX_WERROR=ON \
  -DKX_TEST_OBJECTS_FROM="$root/build"
run_pass sanitized build-asan -j "$jobs" -LE '^(play|plain_pass)$'

wait "$play" || true
echo "---- the real-window checks, beside the other passes"
cat "$logs/play.log"
# A real-window check that fails beside the other passes fails the command:
# a loaded machine is no excuse for a check that waits on what it sees.
if ! grep -q "tests passed, 0 tests failed" "$logs/play.log"; then
  note_failures play
fi

if [ $status -ne 0 ]; then
  printf 'FAILED tests:\n%s' "$failed"
fi
exit $status
