#!/usr/bin/env python3
"""The table and the targets that bench/csv_compare.py prints."""

import subprocess

RATIO_TARGET = 1.2  # natjoin --csv s over natjoin text s, at most
SPEEDUP_TARGET = 10.0  # a tool's s over natjoin's, at least


def version(tool):
    try:
        p = subprocess.run([tool, "--version"], capture_output=True, text=True)
    except OSError:
        return "?"
    words = (p.stdout + p.stderr).split()
    return words[1] if len(words) > 1 else "?"


def speedup(r, tool):
    """natjoin's speed-up over tool, from its CSV run where there is one:
    (text, figure); `> X` where the tool was stopped unfinished after X
    times natjoin's time, which its whole run would have passed."""
    nj = r.get("csv") or r.get("text")
    if not nj:
        return "-", None
    if r.get(tool):
        return "%.1f" % (r[tool] / nj), r[tool] / nj
    if r.get(tool + "_stopped"):
        x = r[tool + "_stopped"] / nj
        return "> %.*f" % (0 if x >= 10 else 1, x), x
    return "-", None


def agreement(r, tool, tools):
    """Whether tool's rows are natjoin's, or why there is no saying."""
    if tool not in tools:
        return "-"
    ok = r.get(tool + "_ok")
    if ok is not None:
        return "agrees" if ok else "DIFFERS"
    why = r.get(tool + "_why", "")
    for start, short in (("timed out", "timeout"), ("out of memory", "no memory"), ("n/a", "n/a")):
        if why.startswith(start):
            return short
    return "failed" if why else "-"


def fmt(x, how):
    return "-" if x is None else format(x, how)


def print_report(results, notes, args, tools, has_csv):
    cols = [("workload", "<12"), ("rows out", ">9"), ("text s", ">7"), ("csv s", ">7"),
            ("csv/text", ">8"), ("mlr s", ">7"), ("csvjoin s", ">9"), ("x mlr", ">6"),
            ("x csvjoin", ">9"), ("text MiB", ">8"), ("csv MiB", ">7"), ("mlr MiB", ">7"),
            ("csvjoin MiB", ">11"), ("natjoin", "<8"), ("mlr", "<9"), ("csvjoin", "<9")]

    def line(cells):
        return "  ".join(format(c, how) for c, (_, how) in zip(cells, cols)).rstrip()

    def ratio(r):
        return r["csv"] / r["text"] if r.get("csv") and r.get("text") else None

    tool_info = ", ".join("%s %s" % (t, version(t)) for t in tools) or "no tools"
    print("natjoin CSV comparison: scale %g, seed %d; natjoin medians of %d runs (%s), "
          "tools of %d, timeout %g s; %s" % (
              args.scale, args.seed, args.runs,
              "-j %d" % args.threads if args.threads else "default threads",
              args.tool_runs, args.timeout, tool_info))
    print("text s: natjoin --format=csv IN OUT; csv s: natjoin --csv FILE... -o OUT%s; "
          "x TOOL: TOOL s / natjoin %s s; MiB: peak RSS"
          % ("" if has_csv else " (not in this natjoin)", "csv" if has_csv else "text"))
    print(line([name for name, _ in cols]))
    for r in results:
        print(line(["%s %s" % (r["w"], r["kind"]), fmt(r.get("rows"), "d"),
                    fmt(r.get("text"), ".3f"), fmt(r.get("csv"), ".3f"), fmt(ratio(r), ".2f"),
                    fmt(r.get("mlr"), ".2f"), fmt(r.get("csvjoin"), ".2f"),
                    speedup(r, "mlr")[0], speedup(r, "csvjoin")[0],
                    fmt(r.get("text_mib"), ".1f"), fmt(r.get("csv_mib"), ".1f"),
                    fmt(r.get("mlr_mib"), ".1f"), fmt(r.get("csvjoin_mib"), ".1f"),
                    r["check"], agreement(r, "mlr", tools), agreement(r, "csvjoin", tools)]))

    def verdict(ok):
        return "met" if ok else "not met"

    print("targets (figures, not checks):")
    if has_csv:
        print("  natjoin --csv s <= %.1f x natjoin text s:" % RATIO_TARGET)
        for r in results:
            x = ratio(r)
            name = "%s %s" % (r["w"], r["kind"])
            print("    %-12s  %s" % (name, "no figures" if x is None
                                     else "%5.2f  %s" % (x, verdict(x <= RATIO_TARGET))))
    for tool in tools:
        print("  natjoin at least %g x as fast as %s (%s s / natjoin s):"
              % (SPEEDUP_TARGET, tool, tool))
        for r in results:
            text, x = speedup(r, tool)
            name = "%s %s" % (r["w"], r["kind"])
            why = r.get(tool + "_why")
            if x is None:
                print("    %-12s  no figures (%s)" % (name, why or r["check"]))
                continue
            # A bound below the target says nothing of the whole run.
            met = verdict(x >= SPEEDUP_TARGET) if x >= SPEEDUP_TARGET or not why else "unknown"
            print("    %-12s  %7s  %s%s" % (name, text, met, " (%s)" % why if why else ""))
    for n in notes:
        print("note: " + n)
