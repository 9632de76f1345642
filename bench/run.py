#!/usr/bin/env python3
"""Runs the natjoin benchmarks and prints one line of figures per workload.

Usage:
    bench/run.sh [--scale 1] [--runs 3] [--natjoin build/release/natjoin]
                 [--threads N] [--only W1,W3] [--wide] [--keep] [--no-sqlite]
                 [--seed 42] [--sqlite-runs N] [--timeout 900] [--ref-limit-mb 20]
    (bench/run.sh just runs this file with python3.)

Quick check (seconds):   bench/run.sh --scale 0.01 --runs 3
Full run (minutes):      bench/run.sh --scale 1 --runs 3 --natjoin build/release/natjoin
Wide rows, on tmpfs:     TMPDIR=/dev/shm bench/run.sh --scale 1 --only W12,W13,W14

By default it runs W1..W11. The wide workloads W12..W14 (order data, about
a gigabyte of input each at scale 1) run only when --only names them or
--wide adds them. At scale 1 W12 and W13 write outputs of about 4 GB, and
need up to about 13 GB under the temporary directory at once with sqlite
(input, CSV files, two outputs, sqlite's rows and the expected output), 9 GB
with --no-sqlite. TMPDIR=/dev/shm puts every file on tmpfs (in memory), so
that the disk does not time the writes.

For each workload (see bench/gen.py) it
  1. generates the input into a temporary directory under ${TMPDIR:-/tmp};
  2. runs `natjoin IN OUT` (with `-j N` if --threads N is given) and
     `natjoin -j 1 IN OUT` --runs times each, alternating, under
     /usr/bin/time; takes the median wall time of the whole process for
     each and the largest peak RSS of the default runs; the two outputs
     must be byte-identical (cmp), or the check says MISMATCH. For W12..W14
     the cat floor runs in the same rounds: `cat IN TAIL > OUT2`, where
     TAIL holds the bytes natjoin writes after its copy of IN (from one
     untimed run first) and OUT2 sits next to OUT, so that cat writes the
     same bytes to the same place as natjoin. Every timed run there meets
     the same files, IN and TAIL and no earlier output: each output is
     compared with IN and TAIL and removed before the next run;
  3. times the I/O floor: `dd if=OUT of=COPY bs=1M`, i.e. copying as many
     bytes as natjoin wrote (median of --runs);
  4. times the sqlite3 shell doing the same job on the same data (in-memory
     database, every column loaded as TEXT from per-table CSV files of the
     tables the query names, then SELECT * ... NATURAL JOIN ... ORDER BY the
     rowids in query order, written with .mode list and "," as separator);
     loading and querying both count;
  5. checks that OUT is byte-identical to the expected output: IN's bytes, a
     newline, the result header, then sqlite's rows. With --no-sqlite the rows
     come from a small Python join instead, and only when the input is smaller
     than --ref-limit-mb (default 20 MB); larger inputs are left unchecked;
  6. prints the table below, then the targets. Temporary files are removed at
     the end unless --keep is given.

Columns: nj s (natjoin's median wall with its default thread count, or -j N
with --threads N), nj -j1 s (the same with -j 1), speed-up (nj -j1 s / nj s),
nj MiB (peak RSS of the default runs), peak/input (nj MiB over the input
size), sqlite s, sq MiB, nj/sqlite, floor s, nj/floor, input and output MiB,
and the check result (OK, MISMATCH, FAIL = natjoin failed, ERROR = sqlite3
failed, SKIP = not checked against a reference; the -j 1 output is compared
with the default one even then).

Targets, printed after the table as met / not met with their figures: a
speed-up of at least 1.6 on W1, W2, W4, W5 and W12..W14; nj s at most 3 x
floor s on W1..W11, and at most 2 x the cat floor on W12..W14; peak memory
at most twice the bytes of the right operands' blocks plus 32 MiB. They are
facts to read, not checks: they do not change the exit status.

Exit status: 0 when every checked output matched, 1 on any mismatch or natjoin
failure (or sqlite failure), 2 on bad usage or missing tools. Installs nothing:
it needs python3, /usr/bin/time (Debian package `time`), dd, cat and cmp, and
sqlite3 (package `sqlite3`) unless --no-sqlite is given.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep bench/ free of __pycache__
import gen  # noqa: E402

TIME_BIN = "/usr/bin/time"
MIB = float(2**20)
# The targets printed after the table (figures, not checks).
SPEEDUP_TARGET = 1.6
SPEEDUP_WORKLOADS = ("W1", "W2", "W4", "W5") + tuple(gen.WIDE_WORKLOADS)
FLOOR_TARGET = 3
# The wide workloads are held to twice a cat of the same bytes instead: it
# reads the input as natjoin does, and writes what natjoin writes where it
# writes it.
CAT_FLOOR_TARGET = 2
CAT_FLOOR_WORKLOADS = tuple(gen.WIDE_WORKLOADS)
# Peak memory holds the right operands and bounded buffers: at most twice
# the bytes of the distinct right operands' blocks, plus this.
MEMORY_SLACK_MIB = 32


def log(msg):
    print(msg, file=sys.stderr, flush=True)


def usable_cpus():
    """CPUs this process (and so natjoin, its child) may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


class RunResult:
    def __init__(self, rc, wall, rss_kib, timed_out=False, log_path=None):
        self.rc = rc
        self.wall = wall
        self.rss_kib = rss_kib
        self.timed_out = timed_out
        self.log_path = log_path


def timed(cmd, log_path, timeout, stdin_path=None, out_path=None, preexec_fn=None):
    """Runs cmd under /usr/bin/time; wall time is measured here (finer than
    time's %e), peak RSS comes from time's %M (a figure taken by this process
    for a child it forked would count this process's own pages). Its stdout
    and stderr go to log_path, or stdout to out_path where that is given.
    preexec_fn runs in the child before time starts (a limit to set)."""
    tfile = log_path + ".time"
    full = [TIME_BIN, "-f", "%e %M", "-o", tfile] + cmd
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        with open(log_path, "wb") as log, open(out_path or os.devnull, "wb") as out:
            t0 = time.perf_counter()
            p = subprocess.Popen(full, stdin=stdin, stdout=out if out_path else log,
                                 stderr=log if out_path else subprocess.STDOUT,
                                 start_new_session=True, preexec_fn=preexec_fn)
            # A blocking wait() returns as soon as the process exits (wait with
            # a timeout polls, which would round small timings up), so the
            # timeout is a timer thread that kills the process group.
            fired = []

            def kill():
                fired.append(True)
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

            timer = threading.Timer(timeout, kill)
            timer.start()
            try:
                rc = p.wait()
            finally:
                timer.cancel()
            wall = time.perf_counter() - t0
            timed_out = bool(fired)
    finally:
        if stdin_path:
            stdin.close()
    rss = None
    try:
        with open(tfile) as f:
            last = [ln for ln in f.read().splitlines() if ln.strip()][-1]
        rss = int(last.split()[1])
    except (OSError, IndexError, ValueError):
        pass
    return RunResult(rc, wall, rss, timed_out, log_path)


def tail(path, n=15):
    try:
        with open(path, "rb") as f:
            lines = f.read().decode("utf-8", "replace").splitlines()
        if not lines:
            return "    (no output)"
        return "\n".join("    " + ln for ln in lines[-n:])
    except OSError:
        return "    (no log)"


def rm(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


# ---------------------------------------------------------------- expected output

def result_attrs(meta):
    """Left attributes, then each next table's attributes not joined on."""
    attrs = []
    for t in meta["query"]:
        for a in meta["tables"][t]:
            if tuple(a) not in attrs:
                attrs.append(tuple(a))
    return attrs


def result_header(attrs):
    return "result(%s)\n" % ", ".join("%s %s" % a for a in attrs)


def write_expected(in_path, header, rows_path, exp_path):
    with open(exp_path, "wb") as out:
        with open(in_path, "rb") as f:
            shutil.copyfileobj(f, out, 1 << 20)
        out.write(b"\n")
        out.write(header.encode())
        with open(rows_path, "rb") as f:
            shutil.copyfileobj(f, out, 1 << 20)


def files_equal(a, b, names=("expected", "actual")):
    """Returns (equal, detail); names label a's and b's lines in the detail."""
    if shutil.which("cmp"):
        p = subprocess.run(["cmp", a, b], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True)
        if p.returncode == 0:
            return True, ""
        detail = (p.stdout + p.stderr).strip()
    else:
        with open(a, "rb") as fa, open(b, "rb") as fb:
            while True:
                x, y = fa.read(1 << 20), fb.read(1 << 20)
                if x != y:
                    break
                if not x:
                    return True, ""
        detail = "files differ"
    return False, detail + "\n" + first_diff(a, b, names)


def same_as_in_and_tail(in_path, tail_path, out_path):
    """Whether OUT holds IN's bytes, then TAIL's: (same, detail)."""
    size = os.path.getsize(in_path)
    for args in (["cmp", "-n", str(size), in_path, out_path],
                 ["cmp", "-i", "0:%d" % size, tail_path, out_path]):
        p = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if p.returncode != 0:
            return False, (p.stdout + p.stderr).strip()
    return True, ""


def first_diff(a, b, names=("expected", "actual"), width=160):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        n = 0
        w = max(map(len, names)) + 1
        while True:
            la, lb = fa.readline(), fb.readline()
            n += 1
            if la != lb:
                return ("    first differing line %d:\n    %-*s %r\n    %-*s %r"
                        % (n, w, names[0] + ":", la[:width], w, names[1] + ":", lb[:width]))
            if not la:
                return ""


# ---------------------------------------------------------------- sqlite

def sqlite_script(meta, rows_path):
    def q(name):
        return '"%s"' % name.replace('"', '""')

    # Only the tables the query names are loaded (W9 has one it does not).
    named = [t for t in meta["tables"] if t in meta["query"]]
    lines = []
    for t in named:
        cols = ", ".join("%s TEXT" % q(n) for n, _ in meta["tables"][t])
        lines.append("CREATE TABLE %s(%s);" % (q(t), cols))
    lines.append(".mode csv")
    for t in named:
        lines.append(".import '%s' %s" % (meta["csv"][t], q(t)))
    lines += [".mode list", '.separator "," "\\n"', ".headers off",
              ".output '%s'" % rows_path]
    aliases = ["j%d" % (i + 1) for i in range(len(meta["query"]))]
    frm = " NATURAL JOIN ".join("%s AS %s" % (q(t), a) for t, a in zip(meta["query"], aliases))
    order = ", ".join("%s.rowid" % a for a in aliases)
    lines.append("SELECT * FROM %s ORDER BY %s;" % (frm, order))
    lines.append(".output stdout")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- Python reference join

def right_operand_bytes(path):
    """The bytes of the blocks (header and rows) of the distinct tables that
    the query names after its first, each counted once: the first block of
    a name is the one read."""
    with open(path, "rb") as f:
        query = f.readline()
        names = [n.strip() for n in query.strip().strip(b"()").split(b",")]
        wanted = set(names[1:])
        sizes = {}
        current, size = None, 0
        for line in f:
            if line.strip(b"\r\n") == b"":
                if current is not None and current not in sizes:
                    sizes[current] = size
                current = None
                continue
            if current is None:
                current, size = line.split(b"(", 1)[0], 0
            size += len(line)
        if current is not None and current not in sizes:
            sizes[current] = size
    return sum(sizes.get(n, 0) for n in wanted)


def parse_input(path):
    """Parses a natjoin input file: returns (query, {table: (attrs, rows)})."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    q = lines[0].strip()
    if not (q.startswith("(") and q.endswith(")")):
        raise ValueError("bad query line %r" % q)
    query = [s.strip() for s in q[1:-1].split(",")]
    tables = {}
    i = 1
    while i < len(lines):
        if lines[i] == "":
            i += 1
            continue
        h = lines[i]
        name, rest = h.split("(", 1)
        attrs = [tuple(a.split(" ")) for a in rest.rstrip(")").split(", ")]
        i += 1
        rows = []
        while i < len(lines) and lines[i] != "":
            rows.append(tuple(lines[i].split(",")))
            i += 1
        tables[name] = (attrs, rows)
    return query, tables


def reference_join(in_path, rows_path):
    """Nested-loop-ordered natural join (hash-indexed), written like sqlite's
    rows: values joined by ',', one line per row. Returns the header line."""
    query, tables = parse_input(in_path)
    attrs, rows = tables[query[0]]
    attrs = list(attrs)
    steps = query[1:]
    with open(rows_path, "w", encoding="utf-8", newline="\n") as out:
        if not steps:
            out.writelines(",".join(r) + "\n" for r in rows)
        for n, t in enumerate(steps):
            rattrs, rrows = tables[t]
            shared = [(attrs.index(a), j) for j, a in enumerate(rattrs) if a in attrs]
            keep = [j for j, a in enumerate(rattrs) if a not in attrs]
            li = [s[0] for s in shared]
            ri = [s[1] for s in shared]
            index = {}
            for r in rrows:
                index.setdefault(tuple(r[j] for j in ri), []).append(tuple(r[j] for j in keep))
            last = n == len(steps) - 1
            new = []
            for lrow in rows:
                for ext in index.get(tuple(lrow[j] for j in li), ()):
                    if last:
                        out.write(",".join(lrow + ext) + "\n")
                    else:
                        new.append(lrow + ext)
            attrs += [rattrs[j] for j in keep]
            rows = new
    return result_header(attrs)


# ---------------------------------------------------------------- main

def fmt(x, how):
    return "-" if x is None else format(x, how)


def main(argv=None):
    ap = argparse.ArgumentParser(
        description="Benchmark natjoin (default threads and -j 1) against sqlite3 "
                    "and a dd copy floor.")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--runs", type=int, default=3,
                    help="timed runs per tool, and of natjoin per thread setting (median)")
    ap.add_argument("--sqlite-runs", type=int, default=None,
                    help="timed sqlite runs (default: --runs)")
    ap.add_argument("--natjoin", default=os.path.join(REPO, "build", "release", "natjoin"),
                    help="the binary (default: build/release/natjoin)")
    ap.add_argument("--threads", type=int, default=None, metavar="N",
                    help="pass -j N in the default column (default: natjoin's own "
                         "default, every CPU it may use)")
    ap.add_argument("--only", default="",
                    help="comma-separated subset of W1..W14, e.g. W1,W3 (default W1..W11)")
    ap.add_argument("--wide", action="store_true",
                    help="add the wide workloads W12..W14 (~1 GB of input each at scale 1)")
    ap.add_argument("--keep", action="store_true", help="keep the temporary files")
    ap.add_argument("--no-sqlite", action="store_true",
                    help="skip sqlite; check with a Python join on small inputs")
    ap.add_argument("--seed", type=int, default=42)
    ap.add_argument("--timeout", type=float, default=900.0,
                    help="seconds allowed for one natjoin or sqlite run")
    ap.add_argument("--ref-limit-mb", type=float, default=20.0,
                    help="largest input (MB) checked by the Python join")
    ap.add_argument("--compact", action="store_true",
                    help="inputs without the blank line after the query line")
    args = ap.parse_args(argv)
    if args.scale <= 0 or args.runs < 1:
        ap.error("--scale must be > 0 and --runs >= 1")
    if args.threads is not None and args.threads < 1:
        ap.error("--threads must be >= 1")
    default_args = ["-j", str(args.threads)] if args.threads else []
    sqlite_runs = args.sqlite_runs if args.sqlite_runs is not None else args.runs
    try:
        workloads = gen.parse_only(args.only, args.wide)
    except ValueError as e:
        ap.error(str(e))

    # Tools.
    missing = []
    if not (os.path.isfile(TIME_BIN) and os.access(TIME_BIN, os.X_OK)):
        missing.append("%s (GNU time; apt-get install time)" % TIME_BIN)
    for tool, pkg in (("dd", "coreutils"), ("cat", "coreutils")):
        if not shutil.which(tool):
            missing.append("%s (apt-get install %s)" % (tool, pkg))
    sqlite_bin = shutil.which("sqlite3")
    if not args.no_sqlite and not sqlite_bin:
        missing.append("sqlite3 (apt-get install sqlite3; or pass --no-sqlite)")
    natjoin = os.path.abspath(args.natjoin)
    if not (os.path.isfile(natjoin) and os.access(natjoin, os.X_OK)):
        missing.append("natjoin binary %s (build it first, or pass --natjoin PATH)" % natjoin)
    if missing:
        for m in missing:
            log("bench: missing: " + m)
        return 2
    if not shutil.which("cmp"):
        log("bench: note: cmp not found, comparing outputs in Python")

    base = os.environ.get("TMPDIR") or "/tmp"
    tmp = tempfile.mkdtemp(prefix="natjoin-bench-", dir=base)
    sqlite_version = ""
    if not args.no_sqlite:
        p = subprocess.run([sqlite_bin, "--version"], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True)
        sqlite_version = p.stdout.split()[0] if p.stdout.split() else "?"
    log("bench: scale %g, runs %d, natjoin %s, sqlite %s, tmp %s"
        % (args.scale, args.runs, natjoin,
           "off" if args.no_sqlite else sqlite_version, tmp))

    results = []
    notes = []
    failed = False
    try:
        for w in workloads:
            wdir = os.path.join(tmp, w)
            os.makedirs(wdir)
            t0 = time.perf_counter()
            meta = gen.write_workload(w, args.scale, args.seed, wdir,
                                      tables=not args.no_sqlite, compact=args.compact)
            gen_s = time.perf_counter() - t0
            in_path = meta["input"]
            in_size = os.path.getsize(in_path)
            log("%s %s: generated %.2f MiB in %.2f s" % (w, meta["kind"], in_size / MIB, gen_s))
            out_path = os.path.join(wdir, "out")
            out_j1_path = os.path.join(wdir, "out-j1")
            r = dict(w=w, kind=meta["kind"], in_mib=in_size / MIB, nj=None, nj1=None,
                     bound_mib=2 * right_operand_bytes(in_path) / MIB + MEMORY_SLACK_MIB,
                     nj_mib=None, sq=None, sq_mib=None, floor=None, cat=None,
                     out_mib=None, check="FAIL")
            results.append(r)

            # natjoin, twice per round: with the default thread count (or
            # --threads) and with -j 1; the order alternates between rounds.
            variants = [("default", default_args, out_path),
                        ("j1", ["-j", "1"], out_j1_path)]
            # The wide workloads' cat floor is timed in the same rounds, and
            # every timed run, natjoin's or cat's, meets the same files on the
            # file system: IN and TAIL (the bytes natjoin writes after its
            # copy of IN, from one untimed run first), and no output of an
            # earlier run. Each output is compared with IN and TAIL, then
            # removed: outputs of gigabytes left in tmpfs slowed the runs
            # after them, and made the floor swing fourfold.
            cat_floor = w in CAT_FLOOR_WORKLOADS
            tail_path = os.path.join(wdir, "tail")
            out2_path = os.path.join(wdir, "out2")
            if cat_floor:
                variants.append(("cat", None, out2_path))
            walls = {key: [] for key, _, _ in variants}
            rss = []
            ok = True
            threads_same = True
            rounds = [(None, variants[0])] if cat_floor else []
            for i in range(args.runs):
                rounds += [(i, v) for v in (variants if i % 2 == 0 else variants[::-1])]
            for i, (key, extra, out) in rounds:
                for _, _, other in (variants if cat_floor else [(key, extra, out)]):
                    rm(other)
                if key == "cat":
                    t1 = time.perf_counter()
                    with open(out2_path, "wb") as dst:
                        subprocess.run(["cat", in_path, tail_path], stdin=subprocess.DEVNULL,
                                       stdout=dst, check=True)
                    walls[key].append(time.perf_counter() - t1)
                    rm(out2_path)
                    continue
                res = timed([natjoin] + extra + [in_path, out],
                            os.path.join(wdir, "natjoin-%s.log" % key), args.timeout)
                if res.timed_out or res.rc != 0 or not os.path.isfile(out):
                    if res.timed_out:
                        why = "timed out after %gs" % args.timeout
                    elif res.rc > 128:
                        why = "exit status %d, killed by signal %d?" % (res.rc, res.rc - 128)
                    elif res.rc != 0:
                        why = "exit status %d" % res.rc
                    else:
                        why = "exit status 0 but no output file"
                    notes.append("%s: `natjoin %s` failed (%s); its output:\n%s"
                                 % (w, " ".join(extra + ["IN", "OUT"]), why,
                                    tail(res.log_path)))
                    ok = False
                    break
                if cat_floor and i is None:
                    with open(out, "rb") as src, open(tail_path, "wb") as dst:
                        src.seek(in_size)
                        shutil.copyfileobj(src, dst, 1 << 20)
                    continue
                if cat_floor:
                    same, detail = same_as_in_and_tail(in_path, tail_path, out)
                    if not same:
                        threads_same = False
                        failed = True
                        notes.append("%s: natjoin %s wrote other bytes than its first run: %s"
                                     % (w, " ".join(extra), detail))
                walls[key].append(res.wall)
                if key == "default" and res.rss_kib is not None:
                    rss.append(res.rss_kib)
            if ok and cat_floor:
                for _, _, other in variants:
                    rm(other)
                # What every timed run wrote: OUT for the checks below.
                with open(out_path, "wb") as dst:
                    subprocess.run(["cat", in_path, tail_path], stdin=subprocess.DEVNULL,
                                   stdout=dst, check=True)
                rm(tail_path)
                r["cat"] = statistics.median(walls["cat"])
            if not ok:
                failed = True
                log("%s: natjoin FAILED" % w)
                if not args.keep:
                    shutil.rmtree(wdir, ignore_errors=True)
                continue
            r["nj"] = statistics.median(walls["default"])
            r["nj1"] = statistics.median(walls["j1"])
            r["nj_mib"] = max(rss) / 1024.0 if rss else None
            out_size = os.path.getsize(out_path)
            r["out_mib"] = out_size / MIB
            log("%s: natjoin %.3f s (-j 1: %.3f s), %s MiB, output %.2f MiB"
                % (w, r["nj"], r["nj1"], fmt(r["nj_mib"], ".1f"), r["out_mib"]))

            # Both runs must write the same bytes (the wide workloads' runs
            # were each compared with the first above).
            same, detail = (True, "") if cat_floor else files_equal(out_path, out_j1_path,
                                                                  ("default", "-j 1"))
            if not same:
                threads_same = False
                failed = True
                where = ("default %s, -j 1 %s" % (out_path, out_j1_path) if args.keep
                         else "rerun with --keep to inspect the files")
                notes.append("%s: the -j 1 output differs from the default run's (%s):\n    %s"
                             % (w, where, detail))
            elif not args.keep:
                rm(out_j1_path)

            # I/O floor: copy as many bytes as natjoin wrote.
            copy_path = os.path.join(wdir, "copy")
            fl = []
            for i in range(args.runs):
                rm(copy_path)
                t1 = time.perf_counter()
                subprocess.run(["dd", "if=" + out_path, "of=" + copy_path, "bs=1M",
                                "status=none"], stdin=subprocess.DEVNULL, check=True)
                fl.append(time.perf_counter() - t1)
            rm(copy_path)
            r["floor"] = statistics.median(fl)

            # Expected rows: sqlite, or the Python join on small inputs.
            rows_path = os.path.join(wdir, "rows")
            header = result_header(result_attrs(meta))
            have_rows = False
            if not args.no_sqlite:
                script = os.path.join(wdir, "join.sql")
                with open(script, "w") as f:
                    f.write(sqlite_script(meta, rows_path))
                sw, srss = [], []
                for i in range(sqlite_runs):
                    rm(rows_path)
                    res = timed([sqlite_bin, "-bail", ":memory:"],
                                os.path.join(wdir, "sqlite.log"), args.timeout,
                                stdin_path=script)
                    if res.timed_out or res.rc != 0:
                        notes.append("%s: sqlite3 failed (%s); its output:\n%s" % (
                            w, "timed out" if res.timed_out else "exit status %d" % res.rc,
                            tail(res.log_path)))
                        failed = True
                        r["check"] = "ERROR"
                        break
                    sw.append(res.wall)
                    if res.rss_kib is not None:
                        srss.append(res.rss_kib)
                else:
                    r["sq"] = statistics.median(sw)
                    r["sq_mib"] = max(srss) / 1024.0 if srss else None
                    have_rows = True
                    log("%s: sqlite %.3f s" % (w, r["sq"]))
            else:
                if in_size < args.ref_limit_mb * 1e6:
                    t1 = time.perf_counter()
                    ref_header = reference_join(in_path, rows_path)
                    if ref_header != header:
                        notes.append("%s: Python join header %r differs from %r"
                                     % (w, ref_header, header))
                    header = ref_header
                    have_rows = True
                    log("%s: Python reference join %.2f s" % (w, time.perf_counter() - t1))
                else:
                    notes.append("%s: not checked (input %.1f MB >= --ref-limit-mb %g "
                                 "and sqlite is off)" % (w, in_size / 1e6, args.ref_limit_mb))
                    r["check"] = "SKIP"

            if have_rows:
                exp_path = os.path.join(wdir, "expected")
                write_expected(in_path, header, rows_path, exp_path)
                rm(rows_path)
                same, detail = files_equal(exp_path, out_path)
                if same:
                    r["check"] = "OK"
                else:
                    r["check"] = "MISMATCH"
                    failed = True
                    where = ("expected %s, actual %s" % (exp_path, out_path) if args.keep
                                 else "rerun with --keep to inspect the files")
                    notes.append("%s: output differs from expected (%s):\n    %s"
                                 % (w, where, detail))
            elif r["check"] not in ("SKIP", "ERROR"):
                r["check"] = "SKIP"
            if not threads_same:
                r["check"] = "MISMATCH"
            if not args.keep:
                shutil.rmtree(wdir, ignore_errors=True)
    finally:
        if args.keep:
            log("bench: kept files in %s" % tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)

    # Table.
    cols = [("workload", "<12"), ("nj s", ">6"), ("nj -j1 s", ">8"), ("speed-up", ">8"),
            ("nj MiB", ">6"), ("peak/input", ">10"), ("sqlite s", ">8"), ("sq MiB", ">6"),
            ("nj/sqlite", ">9"), ("floor s", ">7"), ("nj/floor", ">8"), ("in MiB", ">6"),
            ("out MiB", ">7"), ("check", "<8")]

    def ratio(a, b):
        return a / b if a is not None and b else None

    def line(cells):
        return "  ".join(format(c, how) for c, (_, how) in zip(cells, cols)).rstrip()

    print("natjoin benchmark: scale %g, runs %d, seed %d, %s; nj s with %s"
          % (args.scale, args.runs, args.seed,
             "sqlite off" if args.no_sqlite else "sqlite " + sqlite_version,
             "-j %d" % args.threads if args.threads
             else "default threads (%d CPUs)" % usable_cpus()))
    print(line([name for name, _ in cols]))
    for r in results:
        print(line([
            "%s %s" % (r["w"], r["kind"]),
            fmt(r["nj"], ".3f"),
            fmt(r["nj1"], ".3f"),
            fmt(ratio(r["nj1"], r["nj"]), ".2f"),
            fmt(r["nj_mib"], ".1f"),
            fmt(ratio(r["nj_mib"], r["in_mib"]), ".2f"),
            fmt(r["sq"], ".3f"),
            fmt(r["sq_mib"], ".1f"),
            fmt(ratio(r["nj"], r["sq"]), ".2f"),
            fmt(r["floor"], ".3f"),
            fmt(ratio(r["nj"], r["floor"]), ".1f"),
            fmt(r["in_mib"], ".2f"),
            fmt(r["out_mib"], ".2f"),
            r["check"],
        ]))

    # Targets: printed facts, not checks; they leave the exit status alone.
    def verdict(ok):
        return "met" if ok else "not met"

    print("targets (figures, not checks):")
    speedup_results = [r for r in results if r["w"] in SPEEDUP_WORKLOADS]
    if speedup_results:
        print("  speed-up >= %.1f (nj -j1 s / nj s):" % SPEEDUP_TARGET)
    for r in speedup_results:
        name = "%s %s" % (r["w"], r["kind"])
        x = ratio(r["nj1"], r["nj"])
        if x is None:
            print("    %-12s  no figures (%s)" % (name, r["check"]))
        else:
            print("    %-12s  %5.2f  %s" % (name, x, verdict(x >= SPEEDUP_TARGET)))
    def floor_target(rows, floor, target, title):
        """nj s against the floor in column `floor`, at most `target` times it."""
        if rows:
            print("  nj s <= %d x %s:" % (target, title))
        for r in rows:
            name = "%s %s" % (r["w"], r["kind"])
            x = ratio(r["nj"], r[floor])
            if x is None:
                print("    %-12s  no figures (%s)" % (name, r["check"]))
            else:
                print("    %-12s  %5.1f x  (%.3f s vs %.3f s)  %s"
                      % (name, x, r["nj"], r[floor], verdict(x <= target)))

    floor_target([r for r in results if r["w"] not in CAT_FLOOR_WORKLOADS], "floor", FLOOR_TARGET,
                 "floor s")
    floor_target([r for r in results if r["w"] in CAT_FLOOR_WORKLOADS], "cat", CAT_FLOOR_TARGET,
                 "cat floor (cat IN TAIL > OUT2)")
    print("  peak memory <= 2 x right operands' blocks + %d MiB:" % MEMORY_SLACK_MIB)
    for r in results:
        name = "%s %s" % (r["w"], r["kind"])
        if r["nj_mib"] is None:
            print("    %-12s  no figures (%s)" % (name, r["check"]))
        else:
            print("    %-12s  %7.1f MiB of %7.1f MiB  %s"
                  % (name, r["nj_mib"], r["bound_mib"], verdict(r["nj_mib"] <= r["bound_mib"])))
    for n in notes:
        print("note: " + n)
    sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
