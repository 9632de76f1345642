#!/usr/bin/env python3
"""Times natjoin on CSV files against the text form, Miller and csvkit.

Usage:
    bench/csv_compare.py [--scale 1] [--runs 3] [--natjoin build/release/natjoin]
                         [--only W1,W4,W8,W12,W13,W14] [--threads N]
                         [--tool-runs 1] [--timeout 600] [--mem-limit-gib G]
                         [--no-tools] [--install] [--keep] [--seed 42]
                         [--ref-limit-mb 20]

Quick check (seconds):  bench/csv_compare.py --scale 0.01 --runs 1
Full run:               bench/csv_compare.py --scale 1 --runs 3

For each workload (bench/gen.py; by default W1, W4, W8 and the wide W12,
W13, W14) it
  1. writes the text form into a directory under ${TMPDIR:-/tmp}, then one
     CSV file per table the query names (bench/csv_forms.py): a row of the
     attribute names, then the value lines, quoted only where RFC 4180 needs
     it; the query gives the files' order;
  2. reads every input back from disk, so that both forms' files sit in
     the page cache alike, then times, --runs times each and alternating
     (the disk synced before each run), `natjoin --format=csv IN OUT`
     (the text form, writing the result alone as CSV) and `natjoin --csv
     FILE... -o OUT` (the same join read from the CSV files): the same work
     and the same output bytes, but for how the tables are read. The first
     output is kept as the reference; every other must be the same bytes
     (cmp). Inputs under --ref-limit-mb are also checked against a Python
     join in the rows' nested-loop order (bench/run.py's);
  3. times `mlr join` and a pipeline of `csvjoin` on the same files, joined
     left to right on the columns each step's file shares with those before
     it (bench/csv_tools.py), --tool-runs times each, each with --timeout
     and its processes' data capped at --mem-limit-gib. They keep no row
     order and another column order: their rows, with the columns put into
     natjoin's order, must be the same multiset as natjoin's (a sum of row
     hashes);
  4. prints a table of medians (wall seconds of the whole process) and
     peaks (RSS of the largest process, MiB), then the targets: natjoin
     --csv in at most 1.2 times the text form's time, and at least 10 times
     as fast as each tool (`> X` where the tool was stopped, by the timeout
     or its memory cap, after X times natjoin's time). They are
     figures, not checks: they leave the exit status alone.
Every output is removed once checked, and each workload's files after it.

Miller and csvkit are bench tools, never natjoin's dependencies: missing
ones are installed (`apt-get install -y miller csvkit`) only when this runs
as root with --install or with CI set in the environment; otherwise they
are skipped with a note. --no-tools runs natjoin alone. A natjoin without
--csv is timed on the text form alone.

Exit status: 0 when every output checked agreed, 1 on a natjoin failure or
any disagreement, 2 on bad usage.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep bench/ free of __pycache__
import csv_forms  # noqa: E402
import csv_report  # noqa: E402
import csv_tools  # noqa: E402
import gen  # noqa: E402
import run as text_bench  # noqa: E402

MIB = float(2**20)
WORKLOADS = "W1,W4,W8,W12,W13,W14"


def log(msg):
    print(msg, file=sys.stderr, flush=True)


def rm(path):
    if os.path.exists(path):
        os.remove(path)


def result_names(names):
    """natjoin's result columns: the first table's, then each next table's
    that earlier tables do not have."""
    out = []
    for cols in names:
        out += [c for c in cols if c not in out]
    return out


def check_reference(in_path, cols, ref, wdir):
    """Whether natjoin's CSV result at ref is the Python join's rows, in
    nested-loop order, under a row of the column names."""
    rows = os.path.join(wdir, "py-rows")
    expected = os.path.join(wdir, "py-expected")
    text_bench.reference_join(in_path, rows)
    with open(expected, "w", encoding="utf-8", newline="") as out:
        out.write(",".join(map(csv_forms.quoted, cols)) + "\n")
        with open(rows, encoding="utf-8", newline="") as f:
            shutil.copyfileobj(f, out)
    same, detail = text_bench.files_equal(expected, ref, ("python", "natjoin"))
    rm(rows)
    rm(expected)
    return same, detail


def settle(paths):
    """Writes each file to disk, drops it from the page cache and reads it
    back in. A file just written sits in the cache in the pieces it was
    written in, and reading it cost natjoin up to a fifth more than reading
    the same bytes read back from disk: the two forms' inputs must start
    alike."""
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            while os.read(fd, 1 << 20):
                pass
        finally:
            os.close(fd)


def time_natjoin(r, variants, runs, wdir, timeout, notes):
    """Runs each variant `runs` times, alternating; keeps the first output
    as wdir/ref.csv and compares every later one with it. Fills r."""
    ref = os.path.join(wdir, "ref.csv")
    walls = {key: [] for key, _ in variants}
    for i in range(runs):
        for key, make in variants if i % 2 == 0 else variants[::-1]:
            out = os.path.join(wdir, "out-" + key)
            # Files just written (the inputs, the last run's output) are
            # still being written back to disk: each run starts with none.
            os.sync()
            res = csv_tools.run(make(out), out, out + ".log", timeout)
            if res.failure:
                notes.append("%s: natjoin (%s) failed: %s" % (r["w"], key, res.failure))
                r["check"] = "FAIL"
                return None
            walls[key].append(res.wall)
            r[key + "_mib"] = max(r.get(key + "_mib") or 0, (res.rss_kib or 0) / 1024.0)
            if not os.path.exists(ref):
                os.rename(out, ref)
                continue
            same, detail = text_bench.files_equal(ref, out, ("first run", key))
            if not same:
                notes.append("%s: natjoin (%s) wrote other bytes than its first run:\n    %s"
                             % (r["w"], key, detail))
                r["check"] = "MISMATCH"
            rm(out)
    for key, times in walls.items():
        r[key] = statistics.median(times)
    return ref


def time_tool(r, tool, cmd, runs, wdir, args, ref_digest, notes):
    """Times one tool on the CSV files; fills r[tool], r[tool + '_mib'] and
    r[tool + '_ok'], or r[tool + '_why'] where it did not finish."""
    out = os.path.join(wdir, "out-" + tool)
    walls = []
    for i in range(runs):
        res = csv_tools.run(cmd, out, out + ".log", args.timeout, args.mem_limit)
        if res.failure:
            r[tool + "_why"] = res.failure
            if res.stopped:
                r[tool + "_stopped"] = res.wall
            notes.append("%s: %s %s" % (r["w"], tool, res.failure))
            break
        walls.append(res.wall)
        r[tool + "_mib"] = max(r.get(tool + "_mib") or 0, (res.rss_kib or 0) / 1024.0)
        if i == 0:
            try:
                got = csv_forms.row_digest(out, r["cols"])
                r[tool + "_ok"] = got == ref_digest
                if not r[tool + "_ok"]:
                    notes.append("%s: %s's rows differ from natjoin's (%d rows against %d)"
                                 % (r["w"], tool, got[0], ref_digest[0]))
            except ValueError as e:
                r[tool + "_ok"] = False
                notes.append("%s: %s's result has %s" % (r["w"], tool, e))
        rm(out)
    rm(out + ".log")
    if walls:
        r[tool] = statistics.median(walls)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--runs", type=int, default=3, help="natjoin runs of each form (median)")
    ap.add_argument("--tool-runs", type=int, default=1, help="runs of each tool (median)")
    ap.add_argument("--natjoin", default=os.path.join(os.path.dirname(HERE),
                                                      "build", "release", "natjoin"))
    ap.add_argument("--only", default=WORKLOADS)
    ap.add_argument("--threads", type=int, default=None, help="-j N for natjoin")
    ap.add_argument("--timeout", type=float, default=600.0, help="seconds a run may take")
    ap.add_argument("--mem-limit-gib", type=float, default=None,
                    help="data of each tool process (default: half of memory, "
                         "at most 8 GiB; 0: none)")
    ap.add_argument("--no-tools", action="store_true", help="time natjoin alone")
    ap.add_argument("--install", action="store_true",
                    help="as root, apt-get install miller and csvkit where missing")
    ap.add_argument("--keep", action="store_true", help="keep the workloads' files")
    ap.add_argument("--seed", type=int, default=42)
    ap.add_argument("--ref-limit-mb", type=float, default=20.0)
    args = ap.parse_args(argv)
    try:
        workloads = gen.parse_only(args.only)
    except ValueError as e:
        ap.error(str(e))
    if args.scale <= 0 or args.runs < 1 or args.tool_runs < 1:
        ap.error("--scale, --runs and --tool-runs must be positive")
    if not os.access(text_bench.TIME_BIN, os.X_OK):
        ap.error("no %s (Debian package time)" % text_bench.TIME_BIN)
    natjoin = os.path.abspath(args.natjoin)
    if not os.access(natjoin, os.X_OK):
        ap.error("no natjoin binary at %s (build it, or pass --natjoin PATH)" % natjoin)
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    gib = args.mem_limit_gib
    args.mem_limit = (min(8 * 2**30, memory // 2) if gib is None else int(gib * 2**30)) or None

    tools = [] if args.no_tools else list(csv_tools.TOOLS)
    if tools and csv_tools.missing_tools():
        if os.geteuid() == 0 and (args.install or os.environ.get("CI")):
            csv_tools.install(log)
        for t in csv_tools.missing_tools():
            log("csv_compare: %s is missing: skipping it (apt-get install -y %s, or run this "
                "as root with --install)" % (t, csv_tools.TOOLS[t]))
            tools.remove(t)
    helped = subprocess.run([natjoin, "--help"], capture_output=True, text=True).stdout
    has_csv = "--csv" in helped
    if not has_csv:
        log("csv_compare: %s has no --csv: timing the text form alone" % natjoin)
    jflags = ["-j", str(args.threads)] if args.threads else []

    tmp = tempfile.mkdtemp(prefix="natjoin-csv-", dir=os.environ.get("TMPDIR") or "/tmp")
    results, notes = [], []
    try:
        for w in workloads:
            wdir = os.path.join(tmp, w)
            os.makedirs(wdir)
            meta = gen.write_workload(w, args.scale, args.seed, wdir)
            in_path = meta["input"]
            files, names = csv_forms.write_csv_forms(in_path, os.path.join(wdir, "csv"))
            names = [names[t] for t in meta["query"]]
            r = dict(w=w, kind=meta["kind"], cols=result_names(names), check="OK")
            results.append(r)
            log("%s %s: %.1f MiB of text, %s" % (w, r["kind"], os.path.getsize(in_path) / MIB,
                                                ", ".join(map(os.path.basename, files))))
            settle([in_path] + files)
            variants = [("text", lambda o: [natjoin] + jflags + ["--format=csv", in_path, o])]
            if has_csv:
                variants.append(("csv", lambda o: [natjoin, "--csv"] + jflags + files + ["-o", o]))
            ref = time_natjoin(r, variants, args.runs, wdir, args.timeout, notes)
            if ref is None:
                continue
            digest = csv_forms.row_digest(ref, r["cols"])
            r["rows"] = digest[0]
            if os.path.getsize(in_path) < args.ref_limit_mb * 1e6:
                same, detail = check_reference(in_path, r["cols"], ref, wdir)
                if not same:
                    r["check"] = "MISMATCH"
                    notes.append("%s: natjoin's rows are not the Python join's:\n    %s"
                                 % (w, detail))
            elif r["check"] == "OK":
                r["check"] = "OK (cmp)"
            rm(ref)
            for tool in tools:
                make = csv_tools.mlr_command if tool == "mlr" else csv_tools.csvjoin_command
                cmd, why = make(files, names)
                if cmd is None:
                    r[tool + "_why"] = "n/a: " + why
                    notes.append("%s: %s not run: %s" % (w, tool, why))
                    continue
                log("%s: %s" % (w, tool))
                time_tool(r, tool, cmd, args.tool_runs, wdir, args, digest, notes)
            if not args.keep:
                shutil.rmtree(wdir, ignore_errors=True)
    finally:
        if args.keep:
            log("csv_compare: kept files in %s" % tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)
    csv_report.print_report(results, notes, args, tools, has_csv)
    bad = any(r["check"] not in ("OK", "OK (cmp)") or r.get("mlr_ok") is False
              or r.get("csvjoin_ok") is False for r in results)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
