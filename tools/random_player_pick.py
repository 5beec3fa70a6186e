#!/usr/bin/env python3
"""Picks the seeds of the seeded random player's suite run.

    tools/random_player_pick.py [-b BUILD] [-j JOBS] [-n INPUTS] [--min M] [--scans FILE] [--write] SEEDS...

    tools/random_player_pick.py --write 1-300   (the suite's runs; about 30 minutes at -j 3 on a busy machine)

Scans the aimed seeds (tools/random_player_scan.sh), once plain and once with
MEM_STRESS=1, and picks runs of few inputs in all that meet every screen of
SeededRunsReachEveryScreenWithoutAFault (tests/src/test_play_random.cpp) with
M seeds (3), in both passes: a screen with a leave probe where its probe ran
and left it ("met_SCREEN=N"), or where a stay on it ended back on what lay
beneath it with kStayInputs inputs left after the stay's first input
("left_SCREEN=N"); one without (`kWithoutLeaveProbe`: the maps, the battle,
a battle's cause, the rest) where it was reached with kStayInputs inputs
left. A run's input count is the largest it is counted for (N, plus
kStayInputs for a stay or a reached screen): a shorter run is the longer
one's beginning. A seed counts for a screen with fault switches (FAULTS)
only where its run of that length with each of them reports that screen:
the picks are made again until every chosen seed is so. Prints the runs,
per screen its seeds (seed@input plain, /input with MEM_STRESS where that
differs), the fault runs that showed them, and the figures (runs, inputs,
time); --write puts the runs, each with the screens it is counted for, and
the shortest fault run of each screen and switch into the test's tables. SEEDS: numbers and
ranges ("1-300"). -j JOBS: the processes at a time in all (3).
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import subprocess
import tempfile
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEST = os.path.join(ROOT, "tests", "src", "test_play_random.cpp")
# What a run's start (a demo directory written, the game started) costs, in inputs.
RUN_COST = 60


def test_lists(source):
    """The suite's screens, those without a leave probe, and kStayInputs."""
    def strings(name):
        m = re.search(r"const char\* const " + name + r"\[\] = \{(.*?)\};", source, re.S)
        if not m:
            sys.exit("no " + name + " in " + TEST)
        return re.findall(r'"([^"]+)"', m.group(1))
    stay = int(re.search(r"constexpr uint32_t kStayInputs = (\d+);", source).group(1))
    return strings("kScreens"), set(strings("kWithoutLeaveProbe")), stay


def scan(args, stress):
    env = dict(os.environ)
    env.pop("MEM_STRESS", None)
    if stress:
        env["MEM_STRESS"] = "1"
    cmd = [os.path.join(ROOT, "tools", "random_player_scan.sh"), "-b", args.build, "-j", str(args.jobs), "-n",
           str(args.inputs), "-w", "aim"] + args.seeds
    saved = args.scans and args.scans + (".stress" if stress else ".plain")
    if saved and os.path.exists(saved):
        out = open(saved).read()
    else:
        out = subprocess.run(cmd, env=env, check=True, capture_output=True, text=True).stdout
        if saved:
            open(saved, "w").write(out)
    runs = {}
    for line in out.splitlines():
        # seed 12 inputs=1500 map2d=9 ... | met door=503 ... [| fail ...]
        parts = line.split(" | ")
        head = parts[0].split()
        if len(head) < 3 or head[0] != "seed":
            continue
        seed, inputs = int(head[1]), int(head[2].split("=")[1] or 0)
        reached = dict((k, int(v)) for k, v in (f.split("=") for f in head[3:]))
        met, left = {}, {}
        failed = False
        for p in parts[1:]:
            if p.startswith("met") or p.startswith("left"):
                (met if p.startswith("met") else left).update(
                    (k, int(v)) for k, v in (f.split("=") for f in p.split()[1:]))
            elif p.startswith("fail") or p.startswith("play fatal"):
                failed = True
        runs[seed] = (inputs, reached, met, left, failed)
    return runs


def counted(run, screens, without, stay):
    """Screen -> (the input it is counted at, the inputs a run needs for it)."""
    inputs, reached, met, left, failed = run
    out = {}
    if failed:
        return out
    for s in screens:
        ways = []
        if s in without and s in reached:
            ways.append((reached[s], reached[s] + stay))
        if s not in without and s in met:
            ways.append((met[s], met[s]))
        if s not in without and s in left:
            ways.append((left[s], left[s] + stay))
        ways = [w for w in ways if w[1] <= inputs]
        if ways:
            out[s] = min(ways, key=lambda w: w[1])
    return out


def pick_once(offers, screens, want, rnd):
    """Greedy: the seed and length that meet the most screens still short per
    input (a run's start counted as kRunCost inputs; rnd shakes the ties),
    then the runs shortened or dropped, the longest first, where the others
    meet their screens enough."""
    need = {s: want for s in screens}
    chosen = {}  # seed -> inputs
    while any(need.values()):
        best = None
        for seed, offer in offers.items():
            if seed in chosen:
                continue
            for length in sorted(set(n for _, n in offer.values())):
                gain = sum(1 for s, (_, n) in offer.items() if n <= length and need.get(s, 0) > 0)
                score = gain / (length + RUN_COST) * (1 + 0.3 * rnd.random())
                if gain and (best is None or score > best[0]):
                    best = (score, seed, length)
        if best is None:
            break
        _, seed, length = best
        chosen[seed] = length
        for s, (_, n) in offers[seed].items():
            if n <= length and need.get(s, 0) > 0:
                need[s] -= 1

    def count(s, runs):
        return sum(1 for k, n in runs.items() if s in offers[k] and offers[k][s][1] <= n)
    for seed in sorted(chosen, key=lambda k: -chosen[k]):
        for length in [0] + sorted(set(n for _, n in offers[seed].values() if n < chosen[seed])):
            trial = dict(chosen)
            if length:
                trial[seed] = length
            else:
                del trial[seed]
            if all(count(s, trial) >= min(want, count(s, chosen)) for s in screens):
                chosen = trial
                break
    return chosen, [s for s in screens if need[s] > 0]


def pick(offers, screens, want):
    """The cheapest of a number of shaken greedy picks (seeded: the same scans give the same runs)."""
    rnd = random.Random(1)
    best = None
    for i in range(300):
        chosen, short = pick_once(offers, screens, want, rnd if i else random.Random(0))
        cost = len(short) * 1000000 + sum(n + RUN_COST for n in chosen.values())
        if best is None or cost < best[0]:
            best = (cost, chosen, short)
    return best[1], best[2]


# The fault switches of prog_play_random that put a known fault into a
# screen, and the report that names it there: ways out that do nothing
# ("cannot leave: SCREEN"), a place that begins again after it served or was
# left, a rest or a battle that never ends (a hang, the battle's with what
# began it).
FAULTS = {
    "conversation": [("dialogue_end", "cannot leave: conversation ")],
    "inventory": [("inventory_exit", "cannot leave: inventory ")],
    "chest": [("chest_exit", "cannot leave: chest ")],
    "lock": [("chest_exit", "cannot leave: lock ")],
    "merchant": [("merchant_exit", "cannot leave: merchant ")],
    "door": [("door_exit", "cannot leave: door ")],
    "place": [("place_stuck", "cannot leave: place "), ("place_again", "cannot leave: place ")],
    "inn": [("place_stuck", "cannot leave: place (inn) "), ("place_again", "cannot leave: place (inn) ")],
    "rest": [("rest_endless", "hang: rest ")],
    "automap": [("automap_exit", "cannot leave: automap ")],
    "options": [("options_stuck", "cannot leave: options ")],
    "save": [("save_stuck", "cannot leave: save ")],
    "load": [("load_stuck", "cannot leave: load ")],
    "combat": [("spin", "hang: combat ")],
    "battle_contact": [("spin", "hang: combat (battle_contact) ")],
}


def fault_run(args, fault, seed, inputs):
    """The failure lines of the aimed run with the fault switch ("" when it met none)."""
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([os.path.join(args.build, "tools", "demo_gen", "demo_gen"), d + "/g"], check=True,
                       capture_output=True)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        env.pop("MEM_STRESS", None)
        out = subprocess.run([os.path.join(args.build, "testbin", "prog_play_random"), "random", "seed=%d" % seed,
                              "inputs=%d" % inputs, "nosound", "aim", "fault=" + fault], cwd=d + "/g", env=env,
                             capture_output=True, text=True, timeout=900).stdout
    return "\n".join(line for line in out.splitlines() if line.startswith("play fail "))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("-b", "--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("-j", "--jobs", type=int, default=3, help="runs at a time in all")
    ap.add_argument("-n", "--inputs", type=int, default=1000)
    ap.add_argument("--min", type=int, default=3)
    ap.add_argument("--write", action="store_true")
    ap.add_argument("--scans", help="keep the scans in SCANS.plain and SCANS.stress, or read them from there")
    ap.add_argument("seeds", nargs="+")
    args = ap.parse_args()
    began = time.monotonic()
    source = open(TEST).read()
    screens, without, stay = test_lists(source)
    # One pass after the other, each with all the jobs.
    plain, stressed = scan(args, False), scan(args, True)
    scanned = time.monotonic()
    offers = {}
    for seed, run in plain.items():
        a = counted(run, screens, without, stay)
        b = counted(stressed.get(seed, (0, {}, {}, {}, True)), screens, without, stay)
        both = {s: (a[s][0], max(a[s][1], b[s][1]), b[s][0]) for s in a if s in b}
        if both:
            offers[seed] = {s: (v[0], v[1]) for s, v in both.items()}
            offers[seed]["_stress"] = {s: v[2] for s, v in both.items()}
    stress_at = {seed: o.pop("_stress") for seed, o in offers.items()}
    # A seed counts for a screen with fault switches only where its run with
    # each of them reports the screen: picked again until every pick is so.
    # The fault runs (seed, switch, inputs) are kept beside the scans.
    saved = args.scans and args.scans + ".faults"
    runs_of = {}
    if saved and os.path.exists(saved):
        runs_of = {tuple(json.loads(k)): v for k, v in json.load(open(saved)).items()}
    fault_runs = 0
    while True:
        chosen, short = pick(offers, screens, args.min)
        wanted = [(k, s, n) for k, n in chosen.items() for s in offers[k] if s in FAULTS and offers[k][s][1] <= n]
        todo = sorted(set((k, f, n) for k, s, n in wanted for f, _ in FAULTS[s]) - set(runs_of))
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for t, out in zip(todo, pool.map(lambda t: fault_run(args, t[1], t[0], t[2]), todo)):
                runs_of[t] = out
        fault_runs += len(todo)
        if saved:
            json.dump({json.dumps(list(k)): v for k, v in runs_of.items()}, open(saved, "w"))
        dropped = False
        for k, s, n in wanted:
            for f, report in FAULTS[s]:
                if "play fail " + report not in runs_of[(k, f, n)]:
                    print("seed %d: fault=%s does not report %s within %d inputs (%s)" %
                          (k, f, s, n, runs_of[(k, f, n)] or "no fault met"))
                    offers[k].pop(s, None)
                    dropped = True
                    break
        if not dropped:
            break
    runs = sorted(chosen.items())
    print("runs (seed, inputs): " + " ".join("%d:%d" % r for r in runs) + ", %d inputs" % sum(n for _, n in runs))
    for s in screens:
        seeds = ["%d@%d%s" % (k, offers[k][s][0], "" if stress_at[k][s] == offers[k][s][0] else "/%d" % stress_at[k][s])
                 for k, n in runs if s in offers[k] and offers[k][s][1] <= n]
        faults = " ".join(sorted(set(f for f, _ in FAULTS.get(s, []))))
        print("screen %s: %s%s" % (s, " ".join(seeds), " (each reports fault=" + faults + ")" if faults else ""))
    if short:
        print("fewer than %d seeds: %s" % (args.min, " ".join(short)))
    # Per screen and fault switch, the shortest chosen run that reports it.
    shown = {}
    for k, s, n in sorted(wanted, key=lambda w: (w[2], w[0])):
        for f, report in FAULTS[s]:
            if s in offers[k] and (s, f) not in shown:
                shown[(s, f)] = (k, n, report)
    for s, f in sorted(shown):
        k, n, report = shown[(s, f)]
        print("fault %s on %s: seed %d in %d inputs reports \"%s\"" % (f, s, k, n, report.strip()))
    print("figures: %d seeds scanned twice (%d inputs each), %d fault runs, %.0f s scanning, %.0f s in all" %
          (len(plain), args.inputs, fault_runs, scanned - began, time.monotonic() - began))
    if args.write:
        # A run a line, with the screens it is counted for.
        table = "\n" + ",\n".join('        {%d, %d, "%s"}' % (k, n, " ".join(
            s for s in screens if s in offers[k] and offers[k][s][1] <= n)) for k, n in runs) + "\n    "
        # Read again: the test may have been edited while the runs went on.
        source = open(TEST).read()
        new, n = re.subn(r"(// The runs \(tools/random_player_pick\.py --write\)\.\n\s*const Run runs\[\] = \{)(.*?)(\};)",
                         lambda m: m.group(1) + table + m.group(3), source, flags=re.S)
        if n != 1:
            sys.exit("no runs table in " + TEST)
        # One run for a screen and the screens it stands for (the inn is a place, a contact a battle):
        # the longest report, which names both.
        runs_of_row = {}
        for (_, f), (k, n, report) in shown.items():
            if len(report) > len(runs_of_row.get((f, k, n), "")):
                runs_of_row[(f, k, n)] = report
        rows = sorted((f, k, n, report) for (f, k, n), report in runs_of_row.items())
        faults = ",\n".join('        {"%s", %d, %d, "aim ", "%s", "%s"}' % (f, k, n, report, "hang probe on " if
                             report.startswith("hang") else "leave probe key Escape") for f, k, n, report in rows)
        new, n = re.subn(r"(// The fault runs \(tools/random_player_pick\.py --write\)\.\n\s*const FaultCase cases\[\] = \{)(.*?)(\n\s*\};)",
                         lambda m: m.group(1) + "\n" + faults + m.group(3), new, flags=re.S)
        if n != 1:
            sys.exit("no fault runs table in " + TEST)
        open(TEST, "w").write(new)
        print("written to " + TEST)
    return 1 if short else 0


if __name__ == "__main__":
    sys.exit(main())
