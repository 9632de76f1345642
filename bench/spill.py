#!/usr/bin/env python3
"""Runs natjoin with right operands larger than its memory budget (-S).

Usage:
    bench/spill.py [--gib 2] [--scale 1] [--runs 1] [--natjoin PATH] [--old PATH] [--tmp DIR]

Two workloads, each run with every right operand held and with a budget
that makes its largest step spill; both outputs must be byte-identical:
  big   a first table of keys joined with a right operand of --gib GiB of
        text (rows of a key and 100 bytes), under -S 256M;
  W14   bench/gen.py's orders joined with their order lines as the right
        operand (1.5M and 6M rows at --scale 1), under -S of a quarter of
        its peak when held.
Prints seconds and peak memory of each run, and the targets: under -S 256M
the big workload peaks at no more than 256 + 32 MiB and takes at most 3 x
the time of the run that holds it. Inputs and outputs go to --tmp (default
$TMPDIR, else /tmp), spill files too, and are removed.

With --curve, W14 and W6 (a chain whose right operands are large) are
also run at budgets of 1/64, 1/16, 1/4 and 1 of their held peak, each
round alternating the held run with the spilled ones: it prints the curve
of spilled / held times, with the targets of 3 x at 1/16 and 2 x at 1/4
beside it, and every output must be identical to the held one.

With --old, each round runs that binary and --natjoin on the same inputs,
one after the other in an order that alternates between rounds, with the
budget that the first round's held runs set; it prints each binary's
medians and the range of its spilled times, and the two binaries' outputs
must be byte-identical too.
"""

import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = float(2**20)
BIG_BUDGET_MIB = 256
BIG_SLACK_MIB = 32
SPEED_TARGET = 3.0


def write_big(path, gib):
    """A first table of keys, and a right operand of `gib` GiB whose rows
    match about one first-table row each."""
    payload = "x" * 96
    right_rows = max(int(gib * 2**30 / 112), 1000)
    first_rows = max(right_rows // 10, 100)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("(L,R)\nL(k int, name text)\n")
        block = []
        for i in range(first_rows):
            block.append("%d,n%d\n" % (i * 7 % right_rows, i))
            if len(block) == 100000:
                f.write("".join(block))
                block = []
        f.write("".join(block))
        f.write("\nR(k int, payload text)\n")
        block = []
        for i in range(right_rows):
            block.append("%d,%s%08d\n" % (i * 13 % right_rows, payload, i))
            if len(block) == 100000:
                f.write("".join(block))
                block = []
        f.write("".join(block))


def timed(natjoin, args, spill_dir):
    """Runs natjoin; returns (seconds, peak MiB)."""
    stats = os.path.join(spill_dir, "time")
    done = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", stats, natjoin, "-q", "-T", spill_dir]
                          + args, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("spill: natjoin %s failed: %s" % (" ".join(args), done.stderr.decode(errors="replace")))
    with open(stats) as f:
        wall, rss = f.read().split()[-2:]
    os.remove(stats)
    return float(wall), int(rss) / 1024.0


def compare(binaries, name, in_path, budget_of, runs, tmp):
    """Runs each binary held and spilled `runs` times, alternating; returns
    the figures of each, in the order of `binaries`."""
    spill_dir = os.path.join(tmp, "spill")
    os.makedirs(spill_dir, exist_ok=True)
    outs = [(os.path.join(tmp, "%s.%d.held" % (name, b)), os.path.join(tmp, "%s.%d.spilled" % (name, b)))
            for b in range(len(binaries))]
    held = [[] for _ in binaries]
    spilled = [[] for _ in binaries]
    budget = None
    for i in range(runs):
        order = list(range(len(binaries)))
        if i % 2:
            order.reverse()
        for b in order:
            held[b].append(timed(binaries[b], [in_path, outs[b][0]], spill_dir))
        if budget is None or len(binaries) == 1:
            budget = budget_of(max(m for times in held for _, m in times))
        for b in order:
            spilled[b].append(timed(binaries[b], ["-S", "%dK" % (budget * 1024), in_path, outs[b][1]],
                                    spill_dir))
    paths = [path for pair in outs for path in pair]
    same = all(filecmp.cmp(paths[0], path, shallow=False) for path in paths[1:])
    left = os.listdir(spill_dir)
    for path in paths:
        os.remove(path)
    return [dict(name=name, budget=budget, same=same, left=left,
                 held_s=statistics.median(s for s, _ in held[b]), held_mib=max(m for _, m in held[b]),
                 spilled_s=statistics.median(s for s, _ in spilled[b]),
                 spilled_min=min(s for s, _ in spilled[b]), spilled_max=max(s for s, _ in spilled[b]),
                 spilled_mib=max(m for _, m in spilled[b]))
            for b in range(len(binaries))]


CURVE = [(64, None), (16, 3.0), (4, 2.0), (1, None)]  # (1/n of the held peak, target)


def curve(natjoin, name, in_path, runs, tmp):
    """Times `name` held and at each budget of CURVE, `runs` rounds, held
    first in each; prints the medians and the ratios to held beside their
    targets. Returns whether every output was the held one's."""
    spill_dir = os.path.join(tmp, "spill")
    os.makedirs(spill_dir, exist_ok=True)
    held_out = os.path.join(tmp, name + ".held")
    out = os.path.join(tmp, name + ".spilled")
    held, peak = [], 0.0
    times = {n: [] for n, _ in CURVE}
    same = True
    budgets = {}
    for _ in range(runs):
        s, m = timed(natjoin, [in_path, held_out], spill_dir)
        held.append(s)
        peak = max(peak, m)
        for n, _ in CURVE:
            budgets.setdefault(n, max(int(peak * 1024 / n), 1))
            s, _ = timed(natjoin, ["-S", "%dK" % budgets[n], in_path, out], spill_dir)
            times[n].append(s)
            same = same and filecmp.cmp(held_out, out, shallow=False)
            os.remove(out)
    os.remove(held_out)
    base = statistics.median(held)
    print("%s: held %.2f s (%.1f MiB peak)" % (name, base, peak))
    print("  %-7s %10s  %9s  %13s  %6s  %s" % ("budget", "-S", "spilled s", "range", "ratio", "target"))
    for n, target in CURVE:
        ratio = statistics.median(times[n]) / base
        print("  1/%-5d %9dK  %9.2f  %6.2f-%6.2f  %6.2f  %s"
              % (n, budgets[n], statistics.median(times[n]), min(times[n]), max(times[n]), ratio,
                 "-" if target is None else "<= %g x: %s" % (target, "met" if ratio <= target else "not met")))
    print("  outputs: %s" % ("identical to the held one" if same else "DIFFER"))
    return same and not os.listdir(spill_dir)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--gib", type=float, default=2.0, help="GiB of the big right operand (default 2)")
    ap.add_argument("--scale", type=float, default=1.0, help="scale of W14 (default 1)")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--natjoin", default=os.path.join(REPO, "build", "release", "natjoin"))
    ap.add_argument("--old", help="a binary to compare with --natjoin, in alternating runs")
    ap.add_argument("--tmp", default=os.environ.get("TMPDIR") or "/tmp")
    ap.add_argument("--curve", action="store_true", help="also the curve of W14 and W6 over budgets")
    args = ap.parse_args()
    binaries = ([os.path.abspath(args.old)] if args.old else []) + [os.path.abspath(args.natjoin)]
    tmp = tempfile.mkdtemp(prefix="natjoin-spill-", dir=args.tmp)
    results = []
    try:
        big = os.path.join(tmp, "big.in")
        write_big(big, args.gib)
        print("big: %.2f GiB of input" % (os.path.getsize(big) / 2**30), flush=True)
        results.append(compare(binaries, "big", big, lambda peak: BIG_BUDGET_MIB, args.runs, tmp))
        os.remove(big)
        meta = gen.write_workload("W14", args.scale, 42, tmp)
        print("W14: %.2f GiB of input" % (os.path.getsize(meta["input"]) / 2**30), flush=True)
        results.append(compare(binaries, "W14", meta["input"], lambda peak: max(int(peak / 4), 1), args.runs,
                               tmp))
        if args.curve:
            curved = curve(binaries[-1], "W14", meta["input"], args.runs, tmp)
            os.remove(meta["input"])
            meta = gen.write_workload("W6", args.scale, 42, tmp)
            curved = curve(binaries[-1], "W6", meta["input"], args.runs, tmp) and curved
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    names = ["old", "new"] if args.old else [""]
    print("%-5s %-3s  %8s  %8s  %10s  %10s  %13s  %8s  %7s  %s"
          % ("", "", "held s", "held MiB", "-S", "spilled s", "range", "spl MiB", "ratio", "output"))
    for figures in results:
        for label, r in zip(names, figures):
            print("%-5s %-3s  %8.2f  %8.1f  %9dM  %10.2f  %6.2f-%6.2f  %8.1f  %7.2f  %s%s"
                  % (r["name"], label, r["held_s"], r["held_mib"], r["budget"], r["spilled_s"],
                     r["spilled_min"], r["spilled_max"], r["spilled_mib"], r["spilled_s"] / r["held_s"],
                     "identical" if r["same"] else "DIFFERS",
                     "" if not r["left"] else ", files left in the spill directory: %s" % r["left"]))
    big = results[0][-1]
    print("targets (figures, not checks):")
    peak_ok = big["spilled_mib"] <= BIG_BUDGET_MIB + BIG_SLACK_MIB
    print("  big under -S %dM peaks at <= %d MiB: %.1f MiB  %s"
          % (BIG_BUDGET_MIB, BIG_BUDGET_MIB + BIG_SLACK_MIB, big["spilled_mib"], "met" if peak_ok else "not met"))
    speed = big["spilled_s"] / big["held_s"]
    print("  big spilled <= %g x held: %.2f x  %s" % (SPEED_TARGET, speed, "met" if speed <= SPEED_TARGET else "not met"))
    ok = all(r["same"] and not r["left"] for figures in results for r in figures)
    return 0 if ok and (not args.curve or curved) else 1


if __name__ == "__main__":
    sys.exit(main())
