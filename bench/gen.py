#!/usr/bin/env python3
"""Seeded workload generator for the natjoin benchmarks.

Usage:
    bench/gen.py --out DIR [--scale 1] [--seed 42] [--only W1,W3] [--wide] [--tables]
                 [--compact]

Without --only it writes W1..W11; the wide workloads W12..W14 are written
when --only names them or --wide adds them.

For each selected workload W it writes:
    DIR/W.in          natjoin input: the query line, a blank line, then the
                      table blocks separated by one blank line; ends with "\\n"
    DIR/W.json        the query and the table schemas (used by bench/run.py)
    DIR/W.<T>.csv     (with --tables) one file per distinct table the query
                      names, holding just that table's value lines, for
                      loading into sqlite3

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
    W6 deep        F(id int, a int, v text) 1,000,000 rows, a uniform over
                   the A keys; A(a int, b int, x text), B(b int, c int,
                   y text), C(c int, z text) 200,000 rows each, every key
                   once, b and c uniform over the next table's keys.
                   Query (F,A,B,C): a chain of four whose right operands are
                   all large; 1,000,000 result rows.
    W7 skew        Hits(k int, h text) 100,000 rows; Tags(k int, g text)
                   1,000 rows; on both sides k is Zipf-like (weight of the
                   r-th most frequent key 1/r^1.2) over 2,000 keys, with the
                   same keys heavy on both sides: the top key holds ~22% of
                   the rows, the top ten ~55%. Query (Hits,Tags): ~7,000,000
                   result rows (this grows with the square of the scale).
    W8 wide        Wide(k int, a01 text, ..., a19 text) 200,000 rows of 20
                   attributes, k uniform over the Dim keys;
                   Dim(k int, d1 text, d2 text, d3 text) 10,000 rows, each k
                   once. Text values here are 32 to 48 characters (~40).
                   Query (Wide,Dim).
    W9 unnamed     P(p int, pname text) 1,000 rows, each p once;
                   Log(ts int, p int, msg text) 1,000,000 rows (~50 MB, msg
                   24 to 48 characters); Q(q int, p int, qname text) 5,000
                   rows, p uniform over the P keys; in that order in the
                   file. Query (P,Q): Log is read but not named.
    W10 chain20    F(id int, k0 int, v text) 200,000 rows, k0 uniform over the
                   T1 keys; T1..T20, Ti(k<i-1> int, k<i> int, x<i> text)
                   10,000 rows each, every k<i-1> once, k<i> uniform over the
                   next table's keys. Query (F,T1,...,T20): a chain of 20
                   steps, each matching every row once; 200,000 result rows
                   of 43 values.
    W11 chain50    The same with 50 steps and 100,000 rows in F: 100,000
                   result rows of 103 values.

Wide workloads: order data at gigabyte scale (~1 GB of input at scale 1),
generated only when named with --only or added with --wide. They share
their tables, which are the same bytes in each workload that holds them:
    Lineitem  order lines, 6,000,000 rows of 16 attributes (~125 bytes a
              line, ~760 MB): orderkey, partkey, suppkey, linenumber int,
              quantity, extendedprice, discount, tax dec, returnflag,
              linestatus text, shipdate, commitdate, receiptdate date,
              shipinstruct, shipmode, lcomment text; ordered by orderkey,
              1 to 7 lines an order (4 on average); (partkey, suppkey) is
              a row of Partsupp.
    Orders    1,500,000 rows, orderkey 1..N in order, custkey uniform over
              the customers; 9 attributes.
    Customer  150,000 rows, 8 attributes, nationkey uniform over Nation.
    Part      200,000 rows, 9 attributes.
    Supplier  10,000 rows (at least 4), 7 attributes.
    Partsupp  4 rows a part (800,000): the part's 4 distinct suppliers
              (4p + i) mod S, i = 0..3; 5 attributes.
    Nation    25 rows, Region 5 rows, at every scale.
Customer, Part, Supplier and Partsupp (by part) list their keys in shuffled
order. Attribute names are unique across these tables except for the keys
that join.
    W12 lines      Query (Lineitem,Orders,Customer,Nation,Region): four steps,
                   each matching every row once; 6,000,000 result rows of
                   36 values.
    W13 partsupp   Query (Lineitem,Partsupp,Part,Supplier,Nation): the first
                   step joins on (partkey, suppkey), then on partkey, suppkey
                   and nationkey; 6,000,000 result rows of 36 values.
    W14 bigright   Query (Orders,Lineitem): the order lines are the right
                   operand; 6,000,000 result rows of 24 values.

Text values are random lowercase alphanumerics of 4 to 12 characters unless
said otherwise; ints are plain decimals. The same --seed and --scale always
give the same bytes. Dimension tables (Dept, Customers, Regions, A, B, C, Dim,
P) list their keys in shuffled order.
"""

import argparse
import json
import os
import random
import sys
import time
from datetime import date, timedelta
from itertools import accumulate, islice

ALPHABET = b"abcdefghijklmnopqrstuvwxyz0123456789"
# Maps a random byte to an alphabet character; bytes 252..255 are dropped so
# that every character is equally likely (252 = 7 * 36).
_BYTE_TABLE = bytes(ALPHABET[i % len(ALPHABET)] for i in range(256))
_DROP = bytes(range(252, 256))

# The workloads run by default; the wide ones write about a gigabyte each at
# scale 1, so they run only when asked for.
DEFAULT_WORKLOADS = ["W1", "W2", "W3", "W4", "W5", "W6", "W7", "W8", "W9", "W10", "W11"]
WIDE_WORKLOADS = ["W12", "W13", "W14"]
WORKLOADS = DEFAULT_WORKLOADS + WIDE_WORKLOADS
DESCRIPTIONS = {
    "W1": "fk",
    "W2": "chain",
    "W3": "cartesian",
    "W4": "m2m",
    "W5": "self",
    "W6": "deep",
    "W7": "skew",
    "W8": "wide",
    "W9": "unnamed",
    "W10": "chain20",
    "W11": "chain50",
    "W12": "lines",
    "W13": "partsupp",
    "W14": "bigright",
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


def zipf_ints(rng, n, keys, alpha):
    """n ints from keys (a list of decimal strings), the r-th of them drawn
    with weight 1/r^alpha."""
    weights = [1.0 / (r + 1) ** alpha for r in range(len(keys))]
    return rng.choices(keys, cum_weights=list(accumulate(weights)), k=n)


def rows(*cols):
    return "\n".join(map(",".join, zip(*cols))) + "\n"


def streamed_rows(n, make, chunk=10_000):
    """Yields the value lines of n rows, chunk rows at a time, made by
    make(count), which returns the columns."""
    done = 0
    while done < n:
        count = min(chunk, n - done)
        yield rows(*make(count))
        done += count


def chunked_rows(n, make, chunk=10_000):
    """streamed_rows as one string: keeps wide tables from holding every value
    at once while they are made."""
    return "".join(streamed_rows(n, make, chunk))


# ---------------------------------------------------------------- order data
# The tables of the wide workloads. Each has a random stream of its own, so
# that a table is the same bytes in every workload that holds it, and its
# body is a generator of chunks of value lines, so that a gigabyte of input
# never sits in memory. The values are drawn from precomputed pieces, a list
# at a time, to make 6,000,000 lines in reasonable time.

DATES = [(date(1992, 1, 1) + timedelta(days=i)).isoformat() for i in range(2_557)]
CENTS = [".%02d" % c for c in range(100)]
QUANTITIES = ["%d.00" % q for q in range(1, 51)]
DISCOUNT_TAX = ["0.%02d,0.%02d" % (d, t) for d in range(11) for t in range(9)]
FLAGS = ["%s,%s" % (r, s) for r in "RAN" for s in "OF"]
SHIPPING = ["%s,%s" % (i, m)
            for i in ("in person", "cash on delivery", "leave at door", "none")
            for m in ("air", "rail", "road", "sea", "mail", "courier", "freight")]
LINE_NUMBERS = [[str(i) for i in range(1, c + 1)] for c in range(8)]
N_NATIONS = 25
N_REGIONS = 5

LINEITEM = [("orderkey", "int"), ("partkey", "int"), ("suppkey", "int"),
            ("linenumber", "int"), ("quantity", "dec"), ("extendedprice", "dec"),
            ("discount", "dec"), ("tax", "dec"), ("returnflag", "text"),
            ("linestatus", "text"), ("shipdate", "date"), ("commitdate", "date"),
            ("receiptdate", "date"), ("shipinstruct", "text"), ("shipmode", "text"),
            ("lcomment", "text")]
ORDERS = [("orderkey", "int"), ("custkey", "int"), ("orderstatus", "text"),
          ("totalprice", "dec"), ("orderdate", "date"), ("orderpriority", "text"),
          ("clerk", "text"), ("shippriority", "int"), ("ocomment", "text")]
CUSTOMER = [("custkey", "int"), ("cname", "text"), ("address", "text"),
            ("nationkey", "int"), ("phone", "text"), ("acctbal", "dec"),
            ("mktsegment", "text"), ("ccomment", "text")]
NATION = [("nationkey", "int"), ("nname", "text"), ("regionkey", "int"), ("ncomment", "text")]
REGION = [("regionkey", "int"), ("rname", "text"), ("rcomment", "text")]
PARTSUPP = [("partkey", "int"), ("suppkey", "int"), ("availqty", "int"),
            ("supplycost", "dec"), ("pscomment", "text")]
PART = [("partkey", "int"), ("pname", "text"), ("mfgr", "text"), ("brand", "text"),
        ("ptype", "text"), ("psize", "int"), ("container", "text"),
        ("retailprice", "dec"), ("pcomment", "text")]
SUPPLIER = [("suppkey", "int"), ("sname", "text"), ("saddress", "text"),
            ("nationkey", "int"), ("sphone", "text"), ("sacctbal", "dec"),
            ("scomment", "text")]

ORDER_QUERIES = {
    "W12": ["Lineitem", "Orders", "Customer", "Nation", "Region"],
    "W13": ["Lineitem", "Partsupp", "Part", "Supplier", "Nation"],
    "W14": ["Orders", "Lineitem"],
}


def decimals(rng, n, lo, hi):
    """n decimals with two places, lo <= value < hi (ints lo and hi)."""
    return list(map(str.__add__, map(str, rng.choices(range(lo, hi), k=n)),
                    rng.choices(CENTS, k=n)))


def phones(rng, nations):
    return ["%d-%03d-%03d-%04d" % (10 + int(k), rng.randrange(1000), rng.randrange(1000),
                                   rng.randrange(10000)) for k in nations]


def taken(keys):
    """make(count) for streamed_rows' key column: the next count of keys."""
    it = iter(keys)
    return lambda n: list(islice(it, n))


def part_suppliers(p, n_supp):
    """The four distinct suppliers of part p (n_supp >= 4)."""
    return [(p * 4 + i) % n_supp for i in range(4)]


def lineitem_rows(rng, n_ord, n_part, n_supp, chunk=25_000):
    # 1 to 7 lines an order, drawn in pairs c and 8 - c: 4 * n_ord lines.
    half = rng.choices(range(1, 8), k=n_ord // 2)
    counts = half + [8 - c for c in half] + [4] * (n_ord % 2)
    rng.shuffle(counts)
    pairs = ["%d,%d" % (p, s) for p in range(n_part) for s in part_suppliers(p, n_supp)]
    for first in range(0, n_ord, chunk):
        keys, numbers = [], []
        for k, c in enumerate(counts[first:first + chunk], first + 1):
            keys += [str(k)] * c
            numbers += LINE_NUMBERS[c]
        n = len(keys)
        yield rows(keys, rng.choices(pairs, k=n), numbers, rng.choices(QUANTITIES, k=n),
                   decimals(rng, n, 900, 105_000), rng.choices(DISCOUNT_TAX, k=n),
                   rng.choices(FLAGS, k=n), rng.choices(DATES, k=n), rng.choices(DATES, k=n),
                   rng.choices(DATES, k=n), rng.choices(SHIPPING, k=n),
                   rand_texts(rng, n, 10, 40))


def orders_rows(rng, n_ord, n_cust):
    keys = taken(map(str, range(1, n_ord + 1)))
    clerks = ["clerk%05d" % i for i in range(1, max(1, n_ord // 1500) + 1)]
    priorities = ["urgent", "high", "medium", "normal", "low"]
    return streamed_rows(n_ord, lambda n: [
        keys(n), rand_ints(rng, n, n_cust), rng.choices("OFP", k=n),
        decimals(rng, n, 800, 500_000), rng.choices(DATES, k=n),
        rng.choices(priorities, k=n), rng.choices(clerks, k=n), rand_ints(rng, n, 2),
        rand_texts(rng, n, 10, 60)], chunk=50_000)


def customer_rows(rng, n_cust):
    keys = taken(shuffled_range(rng, n_cust))
    segments = ["retail", "wholesale", "industry", "public", "private"]

    def make(n):
        k = keys(n)
        nations = rand_ints(rng, n, N_NATIONS)
        return [k, ["customer" + c.zfill(9) for c in k], rand_texts(rng, n, 10, 40),
                nations, phones(rng, nations), decimals(rng, n, -999, 10_000),
                rng.choices(segments, k=n), rand_texts(rng, n, 30, 110)]
    return streamed_rows(n_cust, make)


def part_rows(rng, n_part):
    keys = taken(shuffled_range(rng, n_part))
    words = rand_texts(rng, 60, 3, 9)
    types = ["%s %s %s" % (a, b, c) for a in ("small", "medium", "large", "huge")
             for b in ("plain", "coated", "polished") for c in ("steel", "copper", "brass", "tin")]
    containers = ["%s %s" % (a, b) for a in ("small", "medium", "large", "bulk")
                  for b in ("box", "bag", "case", "drum", "crate")]
    makers = ["maker%d" % m for m in range(1, 6)]

    def make(n):
        m = rng.choices(range(1, 6), k=n)
        return [keys(n), [" ".join(rng.choices(words, k=3)) for _ in range(n)],
                [makers[x - 1] for x in m],
                ["brand%d%d" % (x, b) for x, b in zip(m, rng.choices(range(1, 6), k=n))],
                rng.choices(types, k=n), rand_ints(rng, n, 50), rng.choices(containers, k=n),
                decimals(rng, n, 900, 2_100), rand_texts(rng, n, 5, 22)]
    return streamed_rows(n_part, make)


def supplier_rows(rng, n_supp):
    keys = taken(shuffled_range(rng, n_supp))

    def make(n):
        k = keys(n)
        nations = rand_ints(rng, n, N_NATIONS)
        return [k, ["supplier" + s.zfill(9) for s in k], rand_texts(rng, n, 10, 40),
                nations, phones(rng, nations), decimals(rng, n, -999, 10_000),
                rand_texts(rng, n, 25, 100)]
    return streamed_rows(n_supp, make)


def partsupp_rows(rng, n_part, n_supp):
    order = list(range(n_part))
    rng.shuffle(order)
    parts = taken(order)

    def make(n):
        # n is a multiple of 4: the rows of n / 4 parts, four each.
        ps = parts(n // 4)
        return [[str(p) for p in ps for _ in range(4)],
                [str(s) for p in ps for s in part_suppliers(p, n_supp)],
                list(map(str, rng.choices(range(1, 10_000), k=n))),
                decimals(rng, n, 1, 1_000), rand_texts(rng, n, 20, 100)]
    return streamed_rows(4 * n_part, make, chunk=40_000)


def order_tables(scale, seed):
    """{table: (attrs, body)} for the wide workloads; each body is a generator
    that makes its rows only when read."""
    def rng(table):
        return random.Random("natjoin-bench-%s-order-data-%s" % (seed, table))
    n_ord = scaled(1_500_000, scale)
    n_cust = scaled(150_000, scale)
    n_part = scaled(200_000, scale)
    # At least four, so that the four suppliers of a part are distinct.
    n_supp = max(4, scaled(10_000, scale))
    r = rng("Nation")
    nation = rows(list(map(str, range(N_NATIONS))), rand_texts(r, N_NATIONS),
                  rand_ints(r, N_NATIONS, N_REGIONS), rand_texts(r, N_NATIONS, 30, 110))
    r = rng("Region")
    region = rows(list(map(str, range(N_REGIONS))), rand_texts(r, N_REGIONS),
                  rand_texts(r, N_REGIONS, 30, 110))
    return {
        "Lineitem": (LINEITEM, lineitem_rows(rng("Lineitem"), n_ord, n_part, n_supp)),
        "Orders": (ORDERS, orders_rows(rng("Orders"), n_ord, n_cust)),
        "Customer": (CUSTOMER, customer_rows(rng("Customer"), n_cust)),
        "Nation": (NATION, nation),
        "Region": (REGION, region),
        "Partsupp": (PARTSUPP, partsupp_rows(rng("Partsupp"), n_part, n_supp)),
        "Part": (PART, part_rows(rng("Part"), n_part)),
        "Supplier": (SUPPLIER, supplier_rows(rng("Supplier"), n_supp)),
    }


def build(name, scale, seed):
    """Returns (query, [(table, [(attr, type), ...], body), ...]); a body is
    the value lines as one string or as a generator of chunks of them."""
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
    if name == "W6":
        n_f = scaled(1_000_000, scale)
        n_a = scaled(200_000, scale)
        n_b = scaled(200_000, scale)
        n_c = scaled(200_000, scale)
        f = rows(list(map(str, range(1, n_f + 1))), rand_ints(rng, n_f, n_a),
                 rand_texts(rng, n_f))
        a = rows(shuffled_range(rng, n_a), rand_ints(rng, n_a, n_b), rand_texts(rng, n_a))
        b = rows(shuffled_range(rng, n_b), rand_ints(rng, n_b, n_c), rand_texts(rng, n_b))
        c = rows(shuffled_range(rng, n_c), rand_texts(rng, n_c))
        return ["F", "A", "B", "C"], [
            ("F", [("id", "int"), ("a", "int"), ("v", "text")], f),
            ("A", [("a", "int"), ("b", "int"), ("x", "text")], a),
            ("B", [("b", "int"), ("c", "int"), ("y", "text")], b),
            ("C", [("c", "int"), ("z", "text")], c),
        ]
    if name == "W7":
        n_hits = scaled(100_000, scale)
        n_tags = scaled(1_000, scale)
        # The same shuffled key list on both sides: the heavy keys coincide.
        keys = shuffled_range(rng, scaled(2_000, scale))
        hits = rows(zipf_ints(rng, n_hits, keys, 1.2), rand_texts(rng, n_hits))
        tags = rows(zipf_ints(rng, n_tags, keys, 1.2), rand_texts(rng, n_tags))
        return ["Hits", "Tags"], [
            ("Hits", [("k", "int"), ("h", "text")], hits),
            ("Tags", [("k", "int"), ("g", "text")], tags),
        ]
    if name == "W8":
        n_wide = scaled(200_000, scale)
        n_dim = scaled(10_000, scale)
        wide = chunked_rows(n_wide, lambda count: [rand_ints(rng, count, n_dim)] + [
            rand_texts(rng, count, 32, 48) for _ in range(19)])
        dim = rows(shuffled_range(rng, n_dim),
                   *[rand_texts(rng, n_dim, 32, 48) for _ in range(3)])
        return ["Wide", "Dim"], [
            ("Wide", [("k", "int")] + [("a%02d" % i, "text") for i in range(1, 20)], wide),
            ("Dim", [("k", "int"), ("d1", "text"), ("d2", "text"), ("d3", "text")], dim),
        ]
    if name == "W9":
        n_p = scaled(1_000, scale)
        n_log = scaled(1_000_000, scale)
        n_q = scaled(5_000, scale)
        p = rows(shuffled_range(rng, n_p), rand_texts(rng, n_p))
        log = chunked_rows(n_log, lambda count: [
            list(map(str, rng.choices(range(1, 10_000_000), k=count))),
            rand_ints(rng, count, n_p), rand_texts(rng, count, 24, 48)], chunk=100_000)
        q = rows(list(map(str, range(1, n_q + 1))), rand_ints(rng, n_q, n_p),
                 rand_texts(rng, n_q))
        return ["P", "Q"], [
            ("P", [("p", "int"), ("pname", "text")], p),
            ("Log", [("ts", "int"), ("p", "int"), ("msg", "text")], log),
            ("Q", [("q", "int"), ("p", "int"), ("qname", "text")], q),
        ]
    if name in ("W10", "W11"):
        steps, n_first = (20, 200_000) if name == "W10" else (50, 100_000)
        n_dim = scaled(10_000, scale)
        n_first = scaled(n_first, scale)
        first = rows(list(map(str, range(1, n_first + 1))), rand_ints(rng, n_first, n_dim),
                     rand_texts(rng, n_first))
        blocks = [("F", [("id", "int"), ("k0", "int"), ("v", "text")], first)]
        for i in range(1, steps + 1):
            # Each key of the step before once, and a key into the next.
            body = rows(shuffled_range(rng, n_dim), rand_ints(rng, n_dim, n_dim), rand_texts(rng, n_dim))
            blocks.append(("T%d" % i, [("k%d" % (i - 1), "int"), ("k%d" % i, "int"), ("x%d" % i, "text")],
                           body))
        return [b[0] for b in blocks], blocks
    if name in ORDER_QUERIES:
        query = ORDER_QUERIES[name]
        tables = order_tables(scale, seed)
        return query, [(t,) + tables[t] for t in query]
    raise ValueError("unknown workload %r" % name)


def header(table, attrs):
    return "%s(%s)" % (table, ", ".join("%s %s" % a for a in attrs))


def write_workload(name, scale, seed, out_dir, tables=False, compact=False):
    """Generates one workload into out_dir; returns its metadata dict."""
    query, blocks = build(name, scale, seed)
    in_path = os.path.join(out_dir, name + ".in")
    # Where each body lies in the file (the text is ASCII: one byte a
    # character), for the CSV files, which copy it from there: a body may be
    # a generator, read only once.
    spans = {}
    row_counts = {}
    with open(in_path, "w", encoding="ascii", newline="\n") as f:
        pos = 0

        def put(text):
            nonlocal pos
            f.write(text)
            pos += len(text)
        put("(%s)\n" % ",".join(query))
        if not compact:
            put("\n")
        for i, (table, attrs, body) in enumerate(blocks):
            if i:
                put("\n")
            put(header(table, attrs) + "\n")
            start, lines = pos, 0
            for chunk in [body] if isinstance(body, str) else body:
                put(chunk)
                lines += chunk.count("\n")
            spans[table] = (start, pos)
            row_counts[table] = lines
    meta = {
        "workload": name,
        "kind": DESCRIPTIONS[name],
        "scale": scale,
        "seed": seed,
        "query": query,
        "tables": {t: [list(a) for a in attrs] for t, attrs, _ in blocks},
        "rows": row_counts,
        "input": in_path,
        "csv": {},
    }
    if tables:
        with open(in_path, "rb") as src:
            for table, _, _ in blocks:
                if table not in query:
                    continue
                csv_path = os.path.join(out_dir, "%s.%s.csv" % (name, table))
                start, end = spans[table]
                src.seek(start)
                with open(csv_path, "wb") as f:
                    while start < end:
                        data = src.read(min(1 << 20, end - start))
                        if not data:
                            raise OSError("%s: shorter than it was written" % in_path)
                        f.write(data)
                        start += len(data)
                meta["csv"][table] = csv_path
    with open(os.path.join(out_dir, name + ".json"), "w") as f:
        json.dump(meta, f, indent=1)
    return meta


def parse_only(text, wide=False):
    """The workloads --only names (W1..W11 when it names none), and W12..W14
    after them if wide."""
    if not text:
        names = list(DEFAULT_WORKLOADS)
    else:
        names = [w.strip().upper() for w in text.split(",") if w.strip()]
    bad = [w for w in names if w not in WORKLOADS]
    if bad:
        raise ValueError("unknown workload(s): %s (known: %s)"
                         % (", ".join(bad), ",".join(WORKLOADS)))
    if wide:
        names += [w for w in WIDE_WORKLOADS if w not in names]
    return names


def main(argv=None):
    ap = argparse.ArgumentParser(description="Generate natjoin benchmark inputs.")
    ap.add_argument("--out", required=True, help="output directory (created if missing)")
    ap.add_argument("--scale", type=float, default=1.0, help="row count factor (default 1)")
    ap.add_argument("--seed", type=int, default=42, help="random seed (default 42)")
    ap.add_argument("--only", default="",
                    help="comma-separated subset, e.g. W1,W3 (default W1..W11)")
    ap.add_argument("--wide", action="store_true",
                    help="add the wide workloads W12..W14 (~1 GB each at scale 1)")
    ap.add_argument("--tables", action="store_true",
                    help="also write one CSV file per table (value lines only)")
    ap.add_argument("--compact", action="store_true",
                    help="no blank line between the query line and the first table")
    args = ap.parse_args(argv)
    if args.scale <= 0:
        raise SystemExit("--scale must be positive")
    os.makedirs(args.out, exist_ok=True)
    try:
        names = parse_only(args.only, args.wide)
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
