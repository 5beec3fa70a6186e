#!/usr/bin/env bash
# Runs every fuzz program of a build (BUILD/testbin/prog_*_fuzz) for the same
# time and seed, a few at a time, and prints one line per program as it ends:
#   PASS prog_path_fuzz (601 s): <its closing line with the seed>
#   FAIL prog_dsa_fuzz (exit 1, 297 s): <the line with the seed and round>; log: FILE
# then a closing count. Exit status 0 when every program passed, 1 otherwise.
# The plug-in fuzzers that take a plug-in path first get the plug-in of the
# build (prog_bassmidi_fuzz: synth-bassmidi.so, prog_wildmidi_fuzz:
# synth-wildmidi.so). A program that runs past twice its time and two minutes
# more is stopped and counts as failed. The programs' output is kept in a
# temporary directory (or -o DIR).
#
# Usage: fuzz_all.sh [-b BUILD] [-j JOBS] [-o LOGDIR] [-r REGEX] SECONDS [SEED]
#   BUILD   the build folder (default: build-asan beside this script's folder)
#   JOBS    programs at a time (default 3)
#   REGEX   only the programs whose names match (grep -E)
#   SEED    default: one seed from the clock, the same for every program
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
jobs=3
logdir=""
only=""
while getopts "b:j:o:r:" opt; do
    case "$opt" in
    b) build="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    o) # Made absolute here: each program runs in the log folder.
       case "$OPTARG" in /*) logdir="$OPTARG" ;; *) logdir="$PWD/$OPTARG" ;; esac ;;
    r) only="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
seconds="${1:-}"
seed="${2:-$(date +%s)}"
if [ -z "$seconds" ] || ! [[ "$seconds" =~ ^[0-9]+([.][0-9]+)?$ ]] || ! [[ "$seed" =~ ^[0-9]+$ ]] ||
    ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [-b BUILD] [-j JOBS] [-o LOGDIR] [-r REGEX] SECONDS [SEED]" >&2
    exit 2
fi
if [ ! -d "$build/testbin" ]; then
    echo "no test programs in $build/testbin (build the fuzz programs first)" >&2
    exit 2
fi
build="$(cd "$build" && pwd)"
if [ -z "$logdir" ]; then
    logdir="$(mktemp -d "${TMPDIR:-/tmp}/kx_fuzz_all.XXXXXX")" || exit 2
else
    mkdir -p "$logdir" || exit 2
fi

# The test environment of the suite (tests/CMakeLists.txt, KX_TEST_ENV).
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=0:detect_leaks=1:handle_sigill=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# The plug-in a program takes as its first argument, when it takes one.
plugin_of() {
    case "$1" in
    prog_bassmidi_fuzz) echo "$build/synth-bassmidi.so" ;;
    prog_wildmidi_fuzz) echo "$build/synth-wildmidi.so" ;;
    esac
}

# One program: runs it, then prints its line.
run_one() {
    local prog="$1" name log plugin start status took line summary
    name="$(basename "$prog")"
    log="$logdir/$name.log"
    plugin="$(plugin_of "$name")"
    local args=()
    if [ -n "$plugin" ]; then
        if [ ! -f "$plugin" ]; then
            echo "FAIL $name: its plug-in $plugin was not built"
            return 1
        fi
        args=("$plugin")
    fi
    args+=("$seconds" "$seed")
    start=$SECONDS
    (cd "$logdir" && timeout -k 10 "$(awk -v s="$seconds" 'BEGIN { printf "%d", 2 * s + 120 }')" \
        "$prog" "${args[@]}" >"$log" 2>&1)
    status=$?
    took=$((SECONDS - start))
    if [ "$status" -eq 0 ]; then
        line="$(grep -E 'seed [0-9]+' "$log" | tail -n 1)"
        [ -n "$line" ] || line="$(grep -v '^[[:space:]]*$' "$log" | tail -n 1)"
        echo "PASS $name ($took s): $line"
        return 0
    fi
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        line="stopped after $took s, still running"
    else
        # The program's own line with the seed and round (a violation, or the
        # crash report after a sanitizer's), and the sanitizer's summary.
        line="$(grep -E 'seed [0-9]+' "$log" | tail -n 1)"
        summary="$(grep -E '^SUMMARY: ' "$log" | head -n 1)"
        [ -n "$summary" ] && line="${line:+$line | }$summary"
    fi
    echo "FAIL $name (exit $status, $took s): ${line:-no report}; log: $log"
    return 1
}

mapfile -t programs < <(find "$build/testbin" -maxdepth 1 -name 'prog_*_fuzz' -type f -perm -u+x | sort |
    { if [ -n "$only" ]; then grep -E "$only"; else cat; fi; })
if [ "${#programs[@]}" -eq 0 ]; then
    echo "no fuzz programs in $build/testbin" >&2
    exit 2
fi
echo "fuzzing ${#programs[@]} programs for $seconds s each, seed $seed, $jobs at a time; logs in $logdir"

failed=0
running=0
for prog in "${programs[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=$((failed + 1))
        running=$((running - 1))
    fi
    run_one "$prog" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=$((failed + 1))
    running=$((running - 1))
done
echo "${#programs[@]} programs, $failed failed (seed $seed, $seconds s each)"
[ "$failed" -eq 0 ]
