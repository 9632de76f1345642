#!/usr/bin/env python3
"""The CSV form of a natjoin input, and the canonical rows of a CSV result.

write_csv_forms(IN, DIR) writes one RFC 4180 file per table that IN's query
names, DIR/<table>.csv: a row of the attribute names, then the table's value
lines. A value is quoted only where it holds '"', ',', CR or LF, and a '"' in
it is doubled; every other value keeps its bytes. The files come back in the
query's order, which is the order natjoin --csv joins them in.

row_digest(CSV, names) reads a CSV result in any column and row order and
returns (rows, digest): the row count and a sum of the rows' hashes taken
with the columns put into the order `names` gives. Two results with the same
multiset of rows have the same digest whatever order their rows and columns
come in; the sum keeps one word however many rows a result has. Python's
string hash is seeded anew in each process: digests compare only within one.
"""

import csv
import operator
import os
import sys

csv.field_size_limit(sys.maxsize)  # a wide row is one field of many MB


def quoted(value):
    """value as one RFC 4180 field: quoted only where it must be."""
    if any(c in value for c in '",\r\n'):
        return '"' + value.replace('"', '""') + '"'
    return value


def csv_line(text_line):
    """A value line of the text form (values between commas, no newline) as
    a CSV record with its LF: the same bytes unless a value needs quotes."""
    if '"' not in text_line and "\r" not in text_line:
        return text_line + "\n"
    return ",".join(map(quoted, text_line.split(","))) + "\n"


def header_names(line):
    """The table name and attribute names of a header line such as
    `Emp(name text, dept int)`."""
    name, rest = line.split("(", 1)
    attrs = rest.rstrip().rstrip(")").split(",")
    return name.strip(), [a.split()[0] for a in attrs]


def write_csv_forms(in_path, out_dir):
    """Writes out_dir/<table>.csv for each table the query line of in_path
    names (the first block of a name, as natjoin reads it). Returns
    (files, names): the files in query order, and each table's attribute
    names."""
    os.makedirs(out_dir, exist_ok=True)
    names = {}
    with open(in_path, encoding="utf-8", newline="\n") as src:
        query = [t.strip() for t in src.readline().strip().strip("()").split(",")]
        out = None
        in_block = False  # past a block's header, up to the blank line after it
        for line in src:
            line = line[:-1] if line.endswith("\n") else line
            if line == "":
                if out:
                    out.close()
                out, in_block = None, False
            elif in_block:
                if out:
                    out.write(csv_line(line))
            else:
                in_block = True
                table, attrs = header_names(line)
                if table in query and table not in names:
                    names[table] = attrs
                    out = open(os.path.join(out_dir, table + ".csv"), "w",
                               encoding="utf-8", newline="")
                    out.write(",".join(map(quoted, attrs)) + "\n")
        if out:
            out.close()
    missing = [t for t in query if t not in names]
    if missing:
        raise ValueError("%s: no block for %s" % (in_path, ", ".join(missing)))
    return [os.path.join(out_dir, t + ".csv") for t in query], {t: names[t] for t in query}


def row_digest(path, names):
    """(rows, digest) of the CSV result at path, its columns taken in the
    order of names; raises ValueError when its header names other columns."""
    with open(path, encoding="utf-8", newline="") as f:
        reader = csv.reader(f)
        header = next(reader, [])
        if sorted(header) != sorted(names):
            raise ValueError("columns %s, not %s" % (",".join(header), ",".join(names)))
        pick = operator.itemgetter(*[header.index(n) for n in names])
        count, total = 0, 0
        for row in reader:
            total += hash(pick(row))
            count += 1
    return count, total & (2**64 - 1)
