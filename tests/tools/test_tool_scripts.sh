#!/usr/bin/env bash
# The tools' shell scripts, run from copies in a temporary folder:
# - the start (tools/run.sh with build.sh and deps.sh) over stubs of cmake,
#   dpkg-query, apt-get and sudo on PATH, which note their calls; the real
#   ninja builds a stand-in game from a "source" file of the folder with the
#   build.ninja the cmake stub writes. A second start neither configures nor
#   asks apt again, yet ninja still runs; a touched source is built again; a
#   removed package, other options, another source folder or a folder left
#   without build.ninja are seen;
# - tools/fuzz_all.sh over a stub fuzz program that passes and one that fails,
#   with a log folder given relative to the folder it is started in, one
#   program at a time, and over one that runs past its time limit.
#   test_tool_scripts.sh SOURCE_ROOT
set -uo pipefail
src="$1"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/kx_tool_scripts.XXXXXX")" || exit 1
trap 'rm -rf "$tmp"' EXIT
root="$tmp/root"
bin="$tmp/bin"
export KX_TEST_LOG="$tmp/calls.log" KX_TEST_REMOVED="$tmp/removed"
mkdir -p "$root/tools" "$bin"
cp "$src/tools/run.sh" "$src/tools/build.sh" "$src/tools/deps.sh" "$src/tools/fuzz_all.sh" "$root/tools/"
: >"$KX_TEST_REMOVED"
failures=0

# ---- the stubs ----
# cmake -S SRC -B DIR -G Ninja -DNAME=VALUE...: the options merged into the
# cache as CMake keeps them (NAME:TYPE=VALUE, the last value given wins);
# cmake --build DIR [-j N] [--target NAME]: ninja.
cat >"$bin/cmake" <<'EOF'
#!/usr/bin/env bash
echo "cmake $*" >>"$KX_TEST_LOG"
if [ "$1" = --build ]; then
  dir="$2"
  shift 2
  args=()
  for a in "$@"; do [ "$a" = --target ] || args+=("$a"); done
  exec ninja -C "$dir" "${args[@]}"
fi
[ "$1" = -S ] && [ "$3" = -B ] && [ "$5" = -G ] || exit 2
src="$2" dir="$4"
shift 6
mkdir -p "$dir"
cache="$dir/CMakeCache.txt"
touch "$cache"
for opt in "-DCMAKE_HOME_DIRECTORY:INTERNAL=$src" -DCMAKE_GENERATOR:INTERNAL=Ninja "$@"; do
  opt="${opt#-D}"
  name="${opt%%=*}"
  name="${name%%:*}"
  grep -v "^$name:" "$cache" >"$cache.new"
  echo "$name:STRING=${opt#*=}" >>"$cache.new"
  mv "$cache.new" "$cache"
done
cat >"$dir/build.ninja" <<NINJA
rule cp
  command = cp \$in \$out && echo "built \$out" >>"$KX_TEST_LOG"
build KX-Main: cp $src/game.sh
build tools/demo_gen/demo_gen: cp $src/demo_gen.sh
build kx_run: phony KX-Main tools/demo_gen/demo_gen
NINJA
EOF
cat >"$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
echo "dpkg-query $*" >>"$KX_TEST_LOG"
removed=$'\n'"$(<"$KX_TEST_REMOVED")"$'\n'
for p in "$@"; do
  case "$p" in -*) continue ;; esac
  # A removed package keeps its configuration files (apt-get remove).
  if [[ "$removed" == *$'\n'"$p"$'\n'* ]]; then
    echo "$p deinstall ok config-files"
  else
    echo "$p install ok installed"
  fi
done
EOF
printf '#!/bin/sh\necho "apt-get $*" >>"$KX_TEST_LOG"\n' >"$bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
printf '#!/bin/sh\necho "game $*" >>"$KX_TEST_LOG"\n' >"$root/game.sh"
printf '#!/bin/sh\nmkdir -p "$1"\n' >"$root/demo_gen.sh"
chmod +x "$bin"/* "$root"/*.sh

# ---- the checks ----
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Runs a command in the temporary folder with the stubs first on PATH, its
# calls noted afresh.
run() {  # what, command...
  local what="$1"
  shift
  : >"$KX_TEST_LOG"
  if ! (cd "$tmp" && PATH="$bin:$PATH" "$@") >"$tmp/out" 2>&1; then
    fail "$what: exit status not 0"
    sed 's/^/    /' "$tmp/out"
  fi
}
# The number of noted calls that match a pattern (grep -E) must be the one given.
expect() {  # what, pattern, count
  local got
  got="$(grep -cE -- "$2" "$KX_TEST_LOG")"
  if [ "$got" -ne "$3" ]; then
    fail "$1: $got calls like /$2/, wanted $3; the calls:"
    sed 's/^/    /' "$KX_TEST_LOG"
  fi
}
start() {  # what
  run "$1" bash "$root/tools/run.sh" "$tmp/game"
  expect "$1: one query for all packages" '^dpkg-query ' 1
  expect "$1: the game started on its directory" "^game --game-dir=$tmp/game\$" 1
}
configure='^cmake -S '
built='^built KX-Main$'

start "first start"
expect "first start: configured" "$configure" 1
expect "first start: built" "$built" 1
expect "first start: apt-get" '^apt-get' 0

start "second start"
expect "second start: configured again" "$configure" 0
expect "second start: apt-get" '^apt-get' 0
expect "second start: built again" "$built" 0

touch "$root/game.sh"
start "start after a touched source"
expect "start after a touched source: configured again" "$configure" 0
expect "start after a touched source: built" "$built" 1

echo libsdl2-dev >"$KX_TEST_REMOVED"
start "start after a package was removed"
expect "start after a package was removed: apt-get update" '^apt-get update$' 1
expect "start after a package was removed: installs it alone" '^apt-get install -y --no-install-recommends libsdl2-dev$' 1
: >"$KX_TEST_REMOVED"

# tools/test.sh's options on the same folder: configured once; then the
# folder keeps them, run.sh's fewer options configure nothing; a changed
# value configures again.
werror_on=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_DEBUG_LINES_ONLY=ON -DKX_WERROR=ON)
run "build with the test options" bash "$root/tools/build.sh" "$root/build" "${werror_on[@]}"
expect "build with the test options" "$configure.* -DKX_WERROR=ON\$" 1
run "build with the test options again" bash "$root/tools/build.sh" "$root/build" "${werror_on[@]}"
expect "build with the test options again" "$configure" 0
start "start after the test options"
expect "start after the test options: configured" "$configure" 0
# A changed value configures again wherever it stands among the options:
# first, between others, last, alone.
build_with() {  # what, configures (0 or 1), options...
  local what="$1" count="$2"
  shift 2
  run "$what" bash "$root/tools/build.sh" "$root/build" "$@"
  expect "$what" "$configure" "$count"
}
build_with "build with the first value changed" 1 -DCMAKE_BUILD_TYPE=Debug -DKX_DEBUG_LINES_ONLY=ON -DKX_WERROR=ON
build_with "build with a value between others changed" 1 \
  -DCMAKE_BUILD_TYPE=Debug -DKX_DEBUG_LINES_ONLY=OFF -DKX_WERROR=ON
build_with "build with the same values again" 0 -DCMAKE_BUILD_TYPE=Debug -DKX_DEBUG_LINES_ONLY=OFF -DKX_WERROR=ON
build_with "build with the last value changed" 1 -DCMAKE_BUILD_TYPE=Debug -DKX_DEBUG_LINES_ONLY=OFF -DKX_WERROR=OFF
build_with "build with a changed value alone" 1 -DKX_WERROR=ON
run "build with an option not of the form -DNAME=VALUE" bash "$root/tools/build.sh" "$root/build" -Wno-dev
expect "build with an option not of the form -DNAME=VALUE" "$configure" 1

sed -i 's|^CMAKE_HOME_DIRECTORY:.*|CMAKE_HOME_DIRECTORY:INTERNAL=/elsewhere|' "$root/build/CMakeCache.txt"
start "start in a folder of another source folder"
expect "start in a folder of another source folder: configured" "$configure" 1
rm "$root/build/build.ninja"
start "start in a folder without build.ninja"
expect "start in a folder without build.ninja: configured" "$configure" 1

# ---- fuzz_all.sh ----
# Runs fuzz_all.sh in the temporary folder with $tmp/tbin first on PATH;
# its output must hold a line like each pattern and its status be 1.
fuzz_all() {  # what, options..., --, patterns...
  local what="$1" line status opts=()
  shift
  while [ "$1" != -- ]; do opts+=("$1"); shift; done
  shift
  before=$failures
  (cd "$tmp" && PATH="$tmp/tbin:$PATH" bash "$root/tools/fuzz_all.sh" "${opts[@]}") >"$tmp/out" 2>&1
  status=$?
  for line in "$@"; do
    grep -qE -- "$line" "$tmp/out" || fail "$what: no line like /$line/"
  done
  [ "$status" -eq 1 ] || fail "$what: exit status $status, wanted 1"
}
mkdir -p "$tmp/fuzzbuild/testbin" "$tmp/tbin"
printf '#!/bin/sh\necho "good fuzz: seed $2, 7 rounds, no findings"\n' >"$tmp/fuzzbuild/testbin/prog_good_fuzz"
printf '#!/bin/sh\necho "bad fuzz: violation (seed $2, round 3)" >&2\nexit 1\n' >"$tmp/fuzzbuild/testbin/prog_bad_fuzz"
chmod +x "$tmp/fuzzbuild/testbin"/*
fuzz_all "fuzz_all -o logs" -b fuzzbuild -o logs 1 42 -- \
  'PASS prog_good_fuzz \([0-9]+ s\): good fuzz: seed 42, 7 rounds, no findings' \
  "FAIL prog_bad_fuzz \\(exit 1, [0-9]+ s\\): bad fuzz: violation \\(seed 42, round 3\\); log: $tmp/logs/prog_bad_fuzz.log" \
  '^2 programs, 1 failed \(seed 42, 1 s each\)$'
grep -q "seed 42, 7 rounds" "$tmp/logs/prog_good_fuzz.log" 2>/dev/null ||
  fail "fuzz_all -o logs: the passing program's output is not in logs/prog_good_fuzz.log"
[ "$failures" -eq "$before" ] || sed 's/^/    /' "$tmp/out"

# One at a time: the failure ends while the queue is full, and still counts.
fuzz_all "fuzz_all -j 1" -b fuzzbuild -j 1 -o logs_j1 1 42 -- '^2 programs, 1 failed \(seed 42, 1 s each\)$'
[ "$failures" -eq "$before" ] || sed 's/^/    /' "$tmp/out"

# A program past its time limit is stopped and fails. The limit (twice the
# time and two minutes) reaches timeout(1), whose stub notes it and stops
# the program at once with timeout's own status, 124.
printf '#!/bin/sh\necho "timeout $*" >>"$KX_TEST_LOG"\nshift 3\nexec %s -k 1 0.2 "$@"\n' "$(command -v timeout)" \
  >"$tmp/tbin/timeout"
printf '#!/bin/sh\nexec sleep 60\n' >"$tmp/fuzzbuild/testbin/prog_slow_fuzz"
chmod +x "$tmp/tbin/timeout" "$tmp/fuzzbuild/testbin/prog_slow_fuzz"
: >"$KX_TEST_LOG"
fuzz_all "fuzz_all past the time limit" -b fuzzbuild -r 'good|slow' -o logs_slow 1 42 -- '^PASS prog_good_fuzz ' \
  '^FAIL prog_slow_fuzz \(exit 124, [0-9]+ s\): stopped after [0-9]+ s, still running; log: ' \
  '^2 programs, 1 failed \(seed 42, 1 s each\)$'
expect "fuzz_all past the time limit: the limit" "^timeout -k 10 122 $tmp/fuzzbuild/testbin/prog_slow_fuzz 1 42\$" 1
[ "$failures" -eq "$before" ] || sed 's/^/    /' "$tmp/out"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
