#!/usr/bin/env python3
"""Compares two natjoin binaries on the same inputs, in paired runs.

Usage:
    bench/paired.py OLD NEW [--dir DIR] [--rounds 7] [--only W1,W3]
                    [--threads 1,2] [--budgets held,8M] [--out-dir /dev/shm]
                    [--spill-dir /tmp] [--target 0.75]

DIR holds the inputs that bench/gen.py wrote (DIR/W*.in); each of them is
run with each thread count in --threads, and each memory budget in
--budgets: "held" runs without -S, anything else is -S's SIZE, with spill
files in --spill-dir. A round runs OLD and NEW once each, one right after
the other, and the order alternates between rounds, so that the noise of a
shared machine falls on both alike. Prints, per input, thread count and
budget, the median wall time of each binary, NEW/OLD, the smallest and
largest per-round ratio, and each binary's fastest and slowest run. Before
the rounds, an untimed run of each writes both outputs, which must be
byte-identical (cmp); a mismatch or a failing run is reported and makes the
exit status 1. Output goes to --out-dir (tmpfs by default), and each is
removed as soon as it is written and compared, so that no run meets a
previous one's output on tmpfs.

With --target RATIO, each line also says whether NEW/OLD is at most RATIO
(a figure, not a check: it leaves the exit status alone). The narrow
chains' target, for instance, is W4, W5 and W6 at the default thread count
in 3/4 of the time of the binary they started from:
    bench/paired.py START NEW --only W4,W5,W6 --threads 2 --target 0.75
"""

import argparse
import glob
import os
import statistics
import subprocess
import sys
import time


def run(binary, threads, budget, spill_dir, source, target):
    flags = [] if budget == "held" else ["-S", budget, "-T", spill_dir]
    start = time.perf_counter()
    done = subprocess.run([binary, "-j", str(threads)] + flags + [source, target],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"paired: {binary} failed on {source}: {done.stderr.decode(errors='replace').strip()}")
    return elapsed


def verdict(ratio, target):
    """The target column: empty without --target."""
    if target is None:
        return ""
    return f"  <= {target:g}: {'met' if ratio <= target else 'not met'}"


def remove(*paths):
    for path in paths:
        if os.path.exists(path):
            os.remove(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--dir", default="/tmp/wl")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--only", default="")
    parser.add_argument("--threads", default="1,2")
    parser.add_argument("--budgets", default="held")
    parser.add_argument("--out-dir", default="/dev/shm")
    parser.add_argument("--spill-dir", default="/tmp")
    parser.add_argument("--target", type=float, default=None)
    args = parser.parse_args()

    inputs = sorted(glob.glob(os.path.join(args.dir, "*.in")))
    if args.only:
        wanted = set(args.only.split(","))
        inputs = [i for i in inputs if os.path.basename(i)[:-3] in wanted]
    if not inputs:
        sys.exit(f"paired: no inputs in {args.dir} (write them with bench/gen.py --out {args.dir})")

    old_out = os.path.join(args.out_dir, f"paired-old-{os.getpid()}.out")
    new_out = os.path.join(args.out_dir, f"paired-new-{os.getpid()}.out")
    mismatches = 0
    print(f"{'input':<10} {'-j':>3} {'-S':>6} {'old s':>8} {'new s':>8} {'new/old':>8} {'min':>6} {'max':>6} "
          f"{'old range':>13} {'new range':>13}" + ("" if args.target is None else f"  target"))
    try:
        for source in inputs:
            name = os.path.basename(source)[:-3]
            for threads in [int(t) for t in args.threads.split(",")]:
                for budget in args.budgets.split(","):
                    old_times, new_times = [], []
                    # First both outputs, compared and removed: not timed,
                    # it warms the page cache for both binaries alike.
                    for binary, target in ((args.old, old_out), (args.new, new_out)):
                        run(binary, threads, budget, args.spill_dir, source, target)
                    if subprocess.run(["cmp", "-s", old_out, new_out]).returncode != 0:
                        mismatches += 1
                        print(f"{name}: MISMATCH at -j {threads}, {budget}")
                    remove(old_out, new_out)
                    for r in range(args.rounds):
                        order = [(args.old, old_out, old_times), (args.new, new_out, new_times)]
                        if r % 2:
                            order.reverse()
                        for binary, target, times in order:
                            times.append(run(binary, threads, budget, args.spill_dir, source, target))
                            # Gigabytes of a previous output held on tmpfs, or
                            # freed as a run replaced it, made times swing
                            # fourfold: each run starts with none behind it.
                            remove(target)
                    ratios = [n / o for o, n in zip(old_times, new_times)]
                    old_m, new_m = statistics.median(old_times), statistics.median(new_times)
                    print(f"{name:<10} {threads:>3} {budget:>6} {old_m:8.3f} {new_m:8.3f} {new_m / old_m:8.3f} "
                          f"{min(ratios):6.3f} {max(ratios):6.3f} "
                          f"{min(old_times):6.3f}-{max(old_times):6.3f} {min(new_times):6.3f}-{max(new_times):6.3f}"
                          + verdict(new_m / old_m, args.target), flush=True)
    finally:
        remove(old_out, new_out)
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
