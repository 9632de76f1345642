#!/usr/bin/env python3
"""Seeded workload generator for the natjoin benchmarks.

Usage:
    bench/gen.py --out DIR [--scale 1] [--seed 42] [--only W1,W3] [--tables] [--compact]

For each selected workload W it writes:
    DIR/W.in          natjoin input: the query line, a blank line, then the
                      table blocks separated by one blank line; ends with "\\n"
    DIR/W.json        the query and the table schemas (used by bench/run.py)
    DIR/W.<T>.csv     (with --tables) one file per distinct table holding just
                      that table's value lines, for loading into sqlite3

Workloads (row counts at --scale 1; every count is multiplied by the scale,
with a minimum of 1 row, and the key domains shrink with them so that each
workload keeps its shape at small scales):
    W1 fk          Emp(name text, dept int, salary int) 1,000,000 rows,
                   dept uniform over the Dept keys;
                   Dept(dept int, title text) 1,000 rows, each dept once.
                   Query (Emp,Dept).
    W2 chain       Orders(oid int, cid int, amount int) 1,000,000 rows,
                   cid uniform over the Customers keys;
                   Customers(cid int, cname text, rid int) 100,000 rows, each
                   cid once, rid uniform over the Regions keys;
                   Regions(rid int, region text) 100 rows.
                   Query (Orders,Customers,Regions).
    W3 cartesian   A(a int, x text) 3,000 rows; B(b int, y text) 3,000 rows.
                   Query (A,B): |A| * |B| result rows (9,000,000 at scale 1;
                   note that this grows with the square of the scale).
    W4 m2m         L(k int, v text), R(k int, w text) 200,000 rows each,
                   k uniform in 0..19,999 (scaled). Query (L,R).
    W5 self        T(id int, name text) 1,000,000 distinct rows (id is a
                   shuffled permutation). Query (T,T).

Text values are random lowercase alphanumerics of 4 to 12 characters; ints are
plain decimals. The same --seed and --scale always give the same bytes.
Dimension tables (Dept, Customers, Regions) list their keys in shuffled order.
"""

import argparse
import json
import os
import random
import sys
import time
from itertools import accumulate

ALPHABET = b"abcdefghijklmnopqrstuvwxyz0123456789"
# Maps a random byte to an alphabet character; bytes 252..255 are dropped so
# that every character is equally likely (252 = 7 * 36).
_BYTE_TABLE = bytes(ALPHABET[i % len(ALPHABET)] for i in range(256))
_DROP = bytes(range(252, 256))

WORKLOADS = ["W1", "W2", "W3", "W4", "W5"]
DESCRIPTIONS = {
    "W1": "fk",
    "W2": "chain",
    "W3": "cartesian",
    "W4": "m2m",
    "W5": "self",
}


def scaled(n, scale):
    return max(1, int(round(n * scale)))


def rand_texts(rng, n, lo=4, hi=12):
    """n random lowercase alphanumeric strings with lengths in lo..hi."""
    lengths = rng.choices(range(lo, hi + 1), k=n)
    total = sum(lengths)
    chunks = []
    have = 0
    while have < total:
        raw = rng.randbytes(total - have + 64).translate(_BYTE_TABLE, _DROP)
        chunks.append(raw)
        have += len(raw)
    blob = b"".join(chunks)[:total].decode("ascii")
    ends = list(accumulate(lengths))
    starts = [0] + ends[:-1]
    return list(map(blob.__getitem__, map(slice, starts, ends)))


def rand_ints(rng, n, domain):
    """n ints uniform in 0..domain-1, as decimal strings."""
    return list(map(str, rng.choices(range(domain), k=n)))


def shuffled_range(rng, n):
    ids = list(range(n))
    rng.shuffle(ids)
    return list(map(str, ids))


def rows(*cols):
    return "\n".join(map(",".join, zip(*cols))) + "\n"


def build(name, scale, seed):
    """Returns (query, [(table, [(attr, type), ...], body_text), ...])."""
    rng = random.Random("natjoin-bench-%s-%s" % (seed, name))
    if name == "W1":
        n_emp = scaled(1_000_000, scale)
        n_dept = scaled(1_000, scale)
        emp = rows(rand_texts(rng, n_emp), rand_ints(rng, n_emp, n_dept),
                   list(map(str, rng.choices(range(1000, 100000), k=n_emp))))
        dept = rows(shuffled_range(rng, n_dept), rand_texts(rng, n_dept))
        return ["Emp", "Dept"], [
            ("Emp", [("name", "text"), ("dept", "int"), ("salary", "int")], emp),
            ("Dept", [("dept", "int"), ("title", "text")], dept),
        ]
    if name == "W2":
        n_ord = scaled(1_000_000, scale)
        n_cust = scaled(100_000, scale)
        n_reg = scaled(100, scale)
        orders = rows(list(map(str, range(1, n_ord + 1))),
                      rand_ints(rng, n_ord, n_cust),
                      list(map(str, rng.choices(range(1, 100000), k=n_ord))))
        cust = rows(shuffled_range(rng, n_cust), rand_texts(rng, n_cust),
                    rand_ints(rng, n_cust, n_reg))
        reg = rows(shuffled_range(rng, n_reg), rand_texts(rng, n_reg))
        return ["Orders", "Customers", "Regions"], [
            ("Orders", [("oid", "int"), ("cid", "int"), ("amount", "int")], orders),
            ("Customers", [("cid", "int"), ("cname", "text"), ("rid", "int")], cust),
            ("Regions", [("rid", "int"), ("region", "text")], reg),
        ]
    if name == "W3":
        n_a = scaled(3_000, scale)
        n_b = scaled(3_000, scale)
        a = rows(list(map(str, range(n_a))), rand_texts(rng, n_a))
        b = rows(list(map(str, range(n_b))), rand_texts(rng, n_b))
        return ["A", "B"], [
            ("A", [("a", "int"), ("x", "text")], a),
            ("B", [("b", "int"), ("y", "text")], b),
        ]
    if name == "W4":
        n = scaled(200_000, scale)
        keys = scaled(20_000, scale)
        left = rows(rand_ints(rng, n, keys), rand_texts(rng, n))
        right = rows(rand_ints(rng, n, keys), rand_texts(rng, n))
        return ["L", "R"], [
            ("L", [("k", "int"), ("v", "text")], left),
            ("R", [("k", "int"), ("w", "text")], right),
        ]
    if name == "W5":
        n = scaled(1_000_000, scale)
        t = rows(shuffled_range(rng, n), rand_texts(rng, n))
        return ["T", "T"], [
            ("T", [("id", "int"), ("name", "text")], t),
        ]
    raise ValueError("unknown workload %r" % name)


def header(table, attrs):
    return "%s(%s)" % (table, ", ".join("%s %s" % a for a in attrs))


def write_workload(name, scale, seed, out_dir, tables=False, compact=False):
    """Generates one workload into out_dir; returns its metadata dict."""
    query, blocks = build(name, scale, seed)
    in_path = os.path.join(out_dir, name + ".in")
    with open(in_path, "w", encoding="ascii", newline="\n") as f:
        f.write("(%s)\n" % ",".join(query))
        if not compact:
            f.write("\n")
        for i, (table, attrs, body) in enumerate(blocks):
            if i:
                f.write("\n")
            f.write(header(table, attrs) + "\n")
            f.write(body)
    meta = {
        "workload": name,
        "kind": DESCRIPTIONS[name],
        "scale": scale,
        "seed": seed,
        "query": query,
        "tables": {t: [list(a) for a in attrs] for t, attrs, _ in blocks},
        "rows": {t: body.count("\n") for t, _, body in blocks},
        "input": in_path,
        "csv": {},
    }
    if tables:
        for table, _, body in blocks:
            csv_path = os.path.join(out_dir, "%s.%s.csv" % (name, table))
            with open(csv_path, "w", encoding="ascii", newline="\n") as f:
                f.write(body)
            meta["csv"][table] = csv_path
    with open(os.path.join(out_dir, name + ".json"), "w") as f:
        json.dump(meta, f, indent=1)
    return meta


def parse_only(text):
    if not text:
        return list(WORKLOADS)
    names = [w.strip().upper() for w in text.split(",") if w.strip()]
    bad = [w for w in names if w not in WORKLOADS]
    if bad:
        raise ValueError("unknown workload(s): %s (known: %s)"
                         % (", ".join(bad), ",".join(WORKLOADS)))
    return names


def main(argv=None):
    ap = argparse.ArgumentParser(description="Generate natjoin benchmark inputs.")
    ap.add_argument("--out", required=True, help="output directory (created if missing)")
    ap.add_argument("--scale", type=float, default=1.0, help="row count factor (default 1)")
    ap.add_argument("--seed", type=int, default=42, help="random seed (default 42)")
    ap.add_argument("--only", default="", help="comma-separated subset, e.g. W1,W3")
    ap.add_argument("--tables", action="store_true",
                    help="also write one CSV file per table (value lines only)")
    ap.add_argument("--compact", action="store_true",
                    help="no blank line between the query line and the first table")
    args = ap.parse_args(argv)
    if args.scale <= 0:
        raise SystemExit("--scale must be positive")
    os.makedirs(args.out, exist_ok=True)
    try:
        names = parse_only(args.only)
    except ValueError as e:
        ap.error(str(e))
    for name in names:
        t0 = time.perf_counter()
        meta = write_workload(name, args.scale, args.seed, args.out,
                              tables=args.tables, compact=args.compact)
        dt = time.perf_counter() - t0
        size = os.path.getsize(meta["input"])
        print("%s %-9s %8.2f MiB  %6.2f s  %s" % (
            name, meta["kind"], size / 2**20, dt, meta["input"]), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
