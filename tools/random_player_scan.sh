#!/usr/bin/env bash
# Scans seeds of the seeded random player (tests/src/prog_play_random.cpp) in
# parallel, each in a fresh demo directory, and prints per seed the input at
# which each screen was first reached and the faults the run met. The seeds
# of tests/src/test_play_random.cpp are picked from such scans; they move
# whenever the demo's data or the game's logic changes.
#
#   tools/random_player_scan.sh [-b BUILD] [-j JOBS] [-n INPUTS] [-k LEFT] [-w "WORDS"] SEEDS...
#     -b  build tree (build), -j  parallel runs (4), -n  inputs per run (1500),
#     -k  also list, per screen, the seeds that meet it with LEFT inputs or more
#         left (each as seed@input), after the seed lines,
#     -w  more words for the player: "aim", "fault=chest_exit", "aim fault=place_stuck"
#   SEEDS: numbers and ranges ("1-200 533153").
#   MEM_STRESS=1 tools/random_player_scan.sh ...   scans the memory stress pass's courses.
#
# Output, one line per seed in seed order: the input each screen was first
# reached at, the screens whose leave probe ran and left them (met_) and
# those whose stay ended back on what lay beneath them (left_), at the input
# the probe or the stay began:
#   seed 12 inputs=1500 map2d=9 door=354 ... | met door=503 | left menu=47 ... | fail cannot leave: lock ... at 804
# A seed reaches a screen with K inputs left when inputs - its number >= K.
# With -k: "screen place: 29@26 31@204 ..." (reached; a failed run counts up
# to its failure). A seed run in the suite with fewer inputs meets the same
# screens at the same numbers (its course is the longer run's beginning).
# tools/random_player_pick.py picks the suite's runs from two such scans.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=build jobs=4 inputs=1500 words="" left=""
while getopts "b:j:n:k:w:" o; do
    case $o in
    b) build=$OPTARG ;;
    j) jobs=$OPTARG ;;
    n) inputs=$OPTARG ;;
    k) left=$OPTARG ;;
    w) words=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n 2,27p "$0"; exit 2; }
case $build in /*) ;; *) build=$root/$build ;; esac

one() {
    local seed=$1 d
    d=$(mktemp -d)
    trap 'rm -rf "$d"' RETURN
    "$build/tools/demo_gen/demo_gen" "$d/g" >/dev/null 2>&1
    # shellcheck disable=SC2086
    (cd "$d/g" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 900 \
        "$build/testbin/prog_play_random" random seed="$seed" inputs="$inputs" nosound $words) >"$d/out" 2>&1 || true
    awk -v seed="$seed" '
        /^play reached_/ { s = substr($2, 9); split(s, kv, "="); if (kv[1] !~ /\+/) line = line " " s }
        /^play met_/ { m = m " " substr($2, 5) }
        /^play left_/ { l = l " " substr($2, 6) }
        /^play inputs=/ { n = $2 }
        /^play fail / { f = f " | fail " substr($0, 11) }
        /^play failed_inputs=/ { split($2, kv, "="); f = f " at " kv[2] }
        /^play fatal/ { f = f " | " $0 }
        END { print "seed " seed " " n line " | met" m " | left" l f }' "$d/out"
}
export -f one
export build inputs words
for a in "$@"; do seq "${a%-*}" "${a#*-}"; done | xargs -P "$jobs" -I{} bash -c 'one {}' | sort -k2,2n |
    awk -v left="$left" '
        { print }
        left == "" { next }
        {
            n = $3; sub(/^inputs=/, "", n)
            for (i = 4; i <= NF && $i != "|"; i++) {
                split($i, kv, "=")
                if (n - kv[2] >= left + 0) { if (!(kv[1] in met)) order[++screens] = kv[1]; met[kv[1]] = met[kv[1]] " " $2 "@" kv[2] }
            }
        }
        END { for (i = 1; i <= screens; i++) print "screen " order[i] ":" met[order[i]] }'
