#!/usr/bin/env python3
"""How bench/csv_compare.py runs a command, and the command lines of the
joins it compares natjoin with: Miller's `mlr join` and csvkit's `csvjoin`.

Both tools join on columns they are told: each step's key is the columns
that the next file's header shares with the columns joined so far, as a
natural join pairs them. They are bench tools only, installed here when
asked (Debian packages `miller` and `csvkit`), never part of natjoin.
"""

import os
import resource
import shlex
import shutil
import subprocess

import run as text_bench

TOOLS = {"mlr": "miller", "csvjoin": "csvkit"}
# What Python and Go print when an allocation fails.
OUT_OF_MEMORY = ("MemoryError", "out of memory", "cannot allocate memory")


class Run:
    """One finished command: exit status, wall seconds, peak RSS in KiB (of
    its largest process), why it did not finish, if it did not, and whether
    it was stopped unfinished (by the timeout or the memory cap): then its
    whole run would have taken longer than the wall seconds it had."""

    def __init__(self, rc, wall, rss_kib, failure, stopped):
        self.rc, self.wall, self.rss_kib = rc, wall, rss_kib
        self.failure, self.stopped = failure, stopped


def run(cmd, out_path, log_path, timeout, mem_limit=None):
    """Runs cmd (a list, or a shell line for a pipeline) as bench/run.py
    times a run, with stdout to out_path and stderr to log_path; a
    pipeline's peak is its largest stage's. mem_limit (bytes) caps each
    process's data (RLIMIT_DATA: its heap and private writable mappings;
    not its address space, of which Go reserves more than it uses), so that
    a tool that would take all of memory fails alone instead of calling in
    the OOM killer on the machine."""

    def limit():
        if mem_limit:
            resource.setrlimit(resource.RLIMIT_DATA, (mem_limit, mem_limit))

    if isinstance(cmd, str):  # a pipeline fails where any stage does
        cmd = ["/bin/bash", "-c", "set -o pipefail; " + cmd]
    res = text_bench.timed(cmd, log_path, timeout, out_path=out_path, preexec_fn=limit)
    failure, stopped = None, res.timed_out
    if res.timed_out:
        failure = "timed out after %g s" % timeout
    elif res.rc != 0:
        with open(log_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        if mem_limit and any(m in text for m in OUT_OF_MEMORY):
            stopped = True
            failure = "out of memory after %.0f s (limit %.1f GiB)" % (res.wall,
                                                                     mem_limit / 2**30)
        else:
            last = [ln for ln in text.splitlines() if ln.strip()][-1:] or ["no message"]
            failure = "exit status %d: %s" % (res.rc, last[0].strip()[:160])
    return Run(res.rc, res.wall, res.rss_kib, failure, stopped)


def steps(files, names):
    """Each file after the first with the columns it shares with those
    joined before it: [(file, [column, ...]), ...]."""
    seen = list(names[0])
    out = []
    for path, cols in zip(files[1:], names[1:]):
        out.append((path, [c for c in cols if c in seen]))
        seen += [c for c in cols if c not in seen]
    return out


def mlr_command(files, names):
    """`mlr join` streams the first file through one join verb a step, each
    holding the next file in memory (its -f side), as natjoin holds its
    right operands; None where a step shares no column (no product)."""
    cmd = ["mlr", "--csv"]
    for i, (path, key) in enumerate(steps(files, names)):
        if not key:
            return None, "step %d shares no column" % (i + 1)
        cmd += (["then"] if i else []) + ["join", "-j", ",".join(key), "-f", path]
    return cmd + [files[0]], ""


def csvjoin_command(files, names):
    """A pipeline of `csvjoin`, one a step (csvjoin joins every file on the
    first file's column, and a step's key here may be another): values kept
    as text (-I), and as they are (--blanks: else "none", "na", "null" and
    "." become empty), no dialect sniffing (-y 0); None where a step's key is
    not one column, which csvjoin cannot join on."""
    stages = []
    for i, (path, key) in enumerate(steps(files, names)):
        if len(key) != 1:
            return None, "step %d joins on %d columns, csvjoin on one" % (i + 1, len(key))
        left = files[0] if i == 0 else "-"
        stages.append(" ".join(shlex.quote(a) for a in
                               ["csvjoin", "-I", "--blanks", "-y", "0", "-c", key[0], left, path]))
    return " | ".join(stages), ""


def missing_tools():
    return [t for t in TOOLS if not shutil.which(t)]


def install(log):
    """apt-get install of the missing tools' packages; True when all are
    there afterwards."""
    packages = [TOOLS[t] for t in missing_tools()]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    log("csv_compare: installing %s" % " ".join(packages))
    for cmd in (["apt-get", "update", "-qq"], ["apt-get", "install", "-y", "-qq"] + packages):
        try:
            ok = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL).returncode == 0
        except OSError as e:
            ok = False
            log("csv_compare: %s" % e)
        if not ok:
            log("csv_compare: `%s` failed" % " ".join(cmd))
            return False
    return not missing_tools()
