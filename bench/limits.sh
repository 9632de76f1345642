#!/usr/bin/env bash
# Runs natjoin on inputs at the limits, on many small inputs and on inputs
# that cost far more than their size, and reports for each run the exit
# status, wall time and peak memory.
#
# Usage:
#   bench/limits.sh [--natjoin build/release/natjoin] [--seed 1] [--inputs 300]
#                   [--slack-mb 4] [--timeout 300]
#                   [--only limits|memory|costs|bounds|spill] [--keep]
#
#   cmake --workflow --preset release && bench/limits.sh
#
# Limits: generated inputs of 100 MB in one line (a value, a header with one
# long name, a header with millions of attributes, a line of 50 million
# values), and the cases of tests/e2e/limits_test.cpp at larger sizes. Each
# runs once; a status other than the one expected, or of 128 or more (killed
# by a signal: a crash), is flagged.
#
# Memory: --inputs random inputs of about 1 KB from a seeded generator, plus
# crafted ones (many tiny tables, long names, many query names, repeated
# attribute names). The peak RSS of each run must stay within --slack-mb of
# the peak RSS of a trivial run, except for runs whose output passes 1 MB
# (a big Cartesian product: its rows stream through a fixed buffer, but it
# is not a small run). Prints the worst case and every run over the slack.
#
# Costs: inputs of at most a few MB whose cost grows much faster than their
# size. Each runs once and prints its wall time, peak RSS and the bytes it
# wrote to standard error: --explain on a self join of a header that repeats
# one attribute 1,000 and 4,000 times (the 4,000 run only if the 1,000 one
# took under 30 s, and stopped at 60 s: "timeout"), queries naming 10,000
# and 20,000 distinct one-row tables, a join whose second table has 2^22 - 1
# and 2^22 + 1 rows of one byte, a query of 1 MB naming one one-row table
# 500,000 times, one naming three one-row tables of 1,000 attributes in turn
# 100,000 times, and a natural join of 50,000 by 50,000 equal keys that stops
# at the row limit. A crash or a status other than the one expected is
# flagged; a run stopped at its own cap is not.
#
# Bounds: runs whose peak RSS must stay within the bound the README states,
# each printed with its bound and flagged past it. A semi-join whose first
# table holds 500,000 keys of 98 bytes (50 MB) and whose right operand
# 4,000,000 short rows (16 MB) that match none of them: within twice the
# right operand plus 32 MiB; a query of 20,000 distinct one-row tables:
# within 32 MiB plus 3 KB for each name. A Cartesian product of a 560 KB input (320 MB
# of output) at -j 1, 2, 8, 64, 256 and 1024, and one row that matches
# 4,000,000 (80 MB of output) written to a reader that reads nothing for
# its first 2 s: within the peak at -j 1 plus 17 MiB of output in flight
# plus 1 MiB for each thread that runs, and natjoin runs no more threads
# than `nproc` counts.
#
# Spill: joins beyond memory, each printed with its peak against the bound
# the README states for a budget (the budget, or 32 MiB where that is more,
# plus 24 MiB, plus four times the longest row), and the bytes read from
# spill files against those written: a right table of 100, 200 and 400
# rows of 1 MB against 50 first rows at -S 20M and -S 1b (-j 1); tiny rows
# (A of L rows `k`, B of R rows `k,v`, k = i mod 0.3R) at L = 100k, 200k
# and 400k with R = 25 L, at -S 1b and -S 20M (-j 2), where the bytes read
# must grow as the input does; and at -S 64M (-j 2) a 3 x 2M Cartesian
# product, a chain of 4 steps of 1M rows and 300 rows of 1 MB. It writes
# up to 1 GB of inputs and takes several minutes; only --only spill runs
# it.
#
# Needs python3 and /usr/bin/time (package `time`); installs nothing. Files
# go under ${TMPDIR:-/tmp} (about 500 MB at the peak) and are removed unless
# --keep is given. On two cores the whole run takes about a minute, and the
# largest case about 1.2 GB of memory; the costs take up to a few minutes
# more. Exit status: 0 nothing flagged,
# 1 something flagged, 2 usage or a missing tool.
set -euo pipefail

natjoin=build/release/natjoin
seed=1
inputs=300
slack_mb=4
timeout_s=300
only=""
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --natjoin) natjoin="$2"; shift 2 ;;
        --seed) seed="$2"; shift 2 ;;
        --inputs) inputs="$2"; shift 2 ;;
        --slack-mb) slack_mb="$2"; shift 2 ;;
        --timeout) timeout_s="$2"; shift 2 ;;
        --only) only="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "limits: unknown argument $1 (try --help)" >&2; exit 2 ;;
    esac
done
case "$only" in
    ""|limits|memory|costs|bounds|spill) ;;
    *) echo "limits: --only takes limits, memory, costs, bounds or spill, not $only" >&2; exit 2 ;;
esac
for tool in python3 /usr/bin/time timeout; do
    command -v "$tool" >/dev/null 2>&1 || { echo "limits: missing: $tool" >&2; exit 2; }
done
[ -x "$natjoin" ] || { echo "limits: no natjoin at $natjoin (cmake --workflow --preset release)" >&2; exit 2; }
natjoin="$(cd "$(dirname "$natjoin")" && pwd)/$(basename "$natjoin")"

work="$(mktemp -d "${TMPDIR:-/tmp}/natjoin-limits-XXXXXX")"
cleanup() { if [ "$keep" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT
flagged=0

# run IN [OPTION...]: runs natjoin with the OPTIONs on IN from IN's directory,
# writing $work/out (or $out if set), and sets status, secs, kb (peak RSS)
# and outbytes. A run
# is stopped after $cap seconds if set, else --timeout (status 124); time
# waits for timeout, which waits for natjoin, so a stopped run still gets its
# time and peak. Forks little: the memory part makes hundreds of runs.
run() {
    local in="$1"
    shift
    rm -f "$work/out" "$work/time"
    set +e
    (cd "${in%/*}" && exec /usr/bin/time -f '%e %M' -o "$work/time" timeout -k 5 "${cap:-$timeout_s}" \
        "$natjoin" "$@" "${in##*/}" "${out:-$work/out}" </dev/null >"$work/stdout" 2>"$work/stderr")
    status=$?
    set -e
    local line="" last=""
    if [ -f "$work/time" ]; then
        while read -r line; do last=$line; done <"$work/time"
    fi
    read -r secs kb <<<"$last" || true
    case "$secs $kb" in *[!0-9.\ ]*|" ") secs=- kb=0 ;; esac
    outbytes=0
    if [ -f "$work/out" ]; then outbytes=$(stat -c %s "$work/out"); fi
}

# The first line of the last run's standard error, printable and short.
message() { head -c 300 "$work/stderr" | head -n 1 | tr -d '\n' | tr -c '[:print:]' '?' | cut -c1-90; }

# judge EXPECT: sets note to a flag for a crash, a timeout or a status other
# than EXPECT after the last run, and flagged=1 with it.
judge() {
    note=""
    if [ "$status" -ge 124 ]; then
        note="  <-- CRASH (status $status)"
        [ "$status" = 124 ] && note="  <-- TIMEOUT after ${timeout_s}s"
        flagged=1
    elif [ "$status" != "$1" ]; then
        note="  <-- UNEXPECTED STATUS"
        flagged=1
    fi
}

# ---------------------------------------------------------------- limits
if [ -z "$only" ] || [ "$only" = limits ]; then
    mkdir "$work/limits"
    # Writes NAME.in and a line "NAME EXPECTED-STATUS" to the manifest.
    python3 - "$work/limits" <<'PY'
import os, sys

out = sys.argv[1]
MB = 1 << 20
manifest = open(os.path.join(out, "manifest"), "w")

def case(name, status, parts):
    with open(os.path.join(out, name + ".in"), "wb") as f:
        for p in parts:
            f.write(p if isinstance(p, bytes) else p.encode())
    manifest.write(f"{name} {status}\n")

def attributes(n, sep=", "):
    return sep.join(f"a{i} t" for i in range(n))

def counted(n, sep="\n"):
    return sep.join(str(i) for i in range(n))

# One line of 100 MB, four ways.
case("value-line-100mb", 0, ["(A)\nA(k t)\n", b"x" * (100 * MB), "\n"])
case("values-50m-in-one-line", 0, ["(A)\nA(k t)\n", b"1," * (50 * MB), "\n"])
case("header-100mb-one-name", 0, ["(A)\nA(", b"a" * (100 * MB), " t)\n1\n"])
n, size = 0, -2  # the most attributes that fit in 100 MB: "a0 t, a1 t, ..."
while size + len(f", a{n} t") <= 100 * MB:
    size += len(f", a{n} t")
    n += 1
lo = n
case("header-100mb-%d-attributes" % lo, 0, ["(A)\nA(", attributes(lo), ")\n", "1," * lo, "\n"])

# The cases of limits_test.cpp, larger.
wide = attributes(100_000)
case("attributes-100k-self-join", 0, ["(W,W)\nW(", wide, ")\n", counted(100_000, ","), "\n"])
case("tables-1m-query-names-last", 0,
     ["(T999999)\n", "".join(f"T{i}(a t)\n{i}\n\n" for i in range(1_000_000))])
case("query-names-one-table-5000-times", 0, ["(", ",".join(["S"] * 5000), ")\nS(k int, v text)\n1,a\n2,b\n"])
case("values-10m-in-a-wide-table", 0,
     ["(A,B)\nA(", attributes(10_000), ")\n", counted(10_000_000, ","), "\n\nB(a0 t)\n0\n"])
rows = counted(50_000) + "\n"
case("cartesian-50k-by-50k-past-the-limit", 1, ["(A,B)\nA(a int)\n", rows, "\nB(b int)\n", rows])
ones = "1\n" * 50_000
case("natural-join-50k-by-50k-past-the-limit", 1, ["(A,B)\nA(k int)\n", ones, "\nB(k int)\n", ones])
rep = 3000
case("repeated-attribute-%d-self-join" % rep, 0,
     ["(T,T)\nT(", ", ".join(["a t"] * rep), ")\n", ",".join(["1"] * rep), "\n"])
PY
    printf '%-44s %6s %6s %8s %9s  %s\n' case expect status seconds "peak MB" message
    while read -r name expect; do
        run "$work/limits/$name.in"
        judge "$expect"
        printf '%-44s %6s %6s %8s %9.1f  %s%s\n' "$name" "$expect" "$status" "$secs" \
            "$(echo "$kb" | awk '{print $1/1024}')" "$(message)" "$note"
        rm -f "$work/limits/$name.in"
    done <"$work/limits/manifest"
    echo
fi

# ---------------------------------------------------------------- memory
if [ -z "$only" ] || [ "$only" = memory ]; then
    mkdir "$work/small"
    python3 - "$work/small" "$seed" "$inputs" <<'PY'
import os, random, sys

out, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)

def write(name, text):
    with open(os.path.join(out, name + ".in"), "wb") as f:
        f.write(text.encode("latin-1"))

write("trivial", "(A,B)\nA(k int, v text)\n1,x\n\nB(k int, w text)\n1,y\n")

# Random inputs of about 1 KB: a few tables over a few attribute names and
# values, so that joins find matches; sometimes a missing table, a short
# row, extra values or CR LF line ends.
names, attrs, types, values = ["A", "B", "C", "D", "T"], ["a", "b", "c", "k"], ["int", "text"], ["0", "1", "2", "x", ""]
for i in range(count):
    eol = "\r\n" if rng.random() < 0.1 else "\n"
    tables = [rng.choice(names) for _ in range(rng.randint(1, 5))]
    query = [rng.choice(tables + (["Z"] if rng.random() < 0.05 else [])) for _ in range(rng.randint(1, 5))]
    text = "(" + ",".join(query) + ")" + eol
    budget = 1024
    for t in tables:
        width = rng.randint(1, 4)
        head = ", ".join(rng.choice(attrs) + " " + rng.choice(types) for _ in range(width))
        block = eol + t + "(" + head + ")" + eol
        for _ in range(rng.randint(0, 12)):
            n = width + (rng.randint(1, 3) if rng.random() < 0.1 else 0) - (1 if rng.random() < 0.02 else 0)
            block += ",".join(rng.choice(values) or "v" for _ in range(max(n, 1))) + eol
        if len(text) + len(block) > budget:
            break
        text += block
    write("random-%03d" % i, text)

# Crafted inputs of about 1 KB.
write("many-tiny-tables", "(" + ",".join(f"T{i}" for i in range(40)) + ")\n" +
      "".join(f"T{i}(a{i} t)\n{i}\n\n" for i in range(40)))
write("many-tiny-tables-query-names-last", "(T99)\n" + "".join(f"T{i}(a t)\n\n" for i in range(100)))
write("long-table-name", "(" + "N" * 500 + ")\n" + "N" * 500 + "(a t)\n1\n")
write("long-attribute-name", "(A,A)\nA(" + "a" * 500 + " " + "t" * 400 + ")\n1\n")
write("long-value", "(A,A)\nA(a t)\n" + "v" * 1000 + "\n")
write("many-query-names", "(" + ",".join(["A"] * 500) + ")\nA(k t)\n1\n2\n")
write("many-query-names-two-tables", "(" + ",".join(["A", "B"] * 240) + ")\nA(k t)\n1\n\nB(k t, w t)\n1,x\n")
write("many-distinct-attributes-self-join", "(A,A)\nA(" + ", ".join(f"a{i} t" for i in range(150)) + ")\n" +
      ",".join(["1"] * 150) + "\n")
write("many-values-in-a-line", "(A,A)\nA(k t)\n" + ",".join(["1"] * 500) + "\n")
write("many-rows", "(A,A)\nA(k t)\n" + "1\n" * 500)
write("many-blank-lines", "(A)\n" + "\n" * 900 + "A(k t)\n1\n")
write("repeated-attribute-self-join", "(T,T)\nT(" + ", ".join(["a t"] * 250) + ")\n" + ",".join(["1"] * 250) + "\n")
write("repeated-attribute-chain", "(" + ",".join(["T"] * 60) + ")\nT(" + ", ".join(["a t"] * 150) + ")\n" +
      ",".join(["1"] * 150) + "\n")
write("big-cartesian-product", "(A,B,C)\n" + "".join(f"{t}({t.lower()} t)\n" + "1\n" * 100 + "\n" for t in "ABC"))
PY
    baseline=0
    for _ in 1 2 3; do
        run "$work/small/trivial.in"
        [ "$kb" -gt "$baseline" ] && baseline=$kb
    done
    limit=$((baseline + slack_mb * 1024))
    peaks="" ran=0 failed=0 excluded=0 worst_kb=0 worst="" over="" slowest=0.00 slow=""
    for f in "$work"/small/*.in; do
        name="${f##*/}" name="${name%.in}"
        [ "$name" = trivial ] && continue
        run "$f"
        ran=$((ran + 1))
        if [ "$status" = 1 ]; then failed=$((failed + 1)); fi
        if [ "$secs" != - ] && [ "${secs/./}" -gt "${slowest/./}" ]; then slowest=$secs slow="$name"; fi
        if [ "$status" -ge 124 ]; then
            over+="  $name: status $status (crash or timeout)"$'\n'
            continue
        fi
        if [ "$outbytes" -gt $((1 << 20)) ]; then
            excluded=$((excluded + 1))
            continue
        fi
        peaks+="$kb $name"$'\n'
        if [ "$kb" -gt "$worst_kb" ]; then worst_kb=$kb worst="$name (status $status, ${secs}s)"; fi
        if [ "$kb" -gt "$limit" ]; then
            over+="$(printf '  %-40s %8.1f MB  %6ss  status %s' "$name" "$(echo "$kb" | awk '{print $1/1024}')" \
                "$secs" "$status")"$'\n'
        fi
    done
    mb() { echo "$1" | awk '{printf "%.1f", $1/1024}'; }
    echo "memory: baseline $(mb "$baseline") MB (peak RSS of a trivial run); allowed up to $(mb "$limit") MB"
    echo "  $ran inputs of about 1 KB ($inputs random, seed $seed, and crafted ones);" \
        "$failed of them failed with a message," \
        "$excluded excluded as big products (output over 1 MB)"
    echo "  worst: $(mb "$worst_kb") MB (+$(mb $((worst_kb - baseline))) MB): $worst"
    echo "  next largest: $(printf '%s' "$peaks" | sort -rn | sed -n 2,4p |
        awk '{printf "%s%s %.1f MB", (NR > 1 ? ", " : ""), $2, $1/1024}')"
    echo "  slowest: ${slowest}s: $slow"
    if [ -n "$over" ]; then
        echo "  over the allowance:"
        printf '%s' "$over"
        flagged=1
    else
        echo "  all within the allowance"
    fi
fi
# ---------------------------------------------------------------- costs
if [ -z "$only" ] || [ "$only" = costs ]; then
    [ -z "$only" ] && echo
    mkdir "$work/costs"
    # Writes NAME.in and a line "NAME EXPECTED-STATUS CAP GATE [OPTION...]" to
    # the manifest: CAP the seconds the run may take (- for --timeout), GATE
    # the seconds the case before must have taken less than for this one to
    # run (- always runs).
    python3 - "$work/costs" <<'PY'
import os, string, sys

out = sys.argv[1]
manifest = open(os.path.join(out, "manifest"), "w")

def case(name, status, parts, cap="-", gate="-", options=()):
    with open(os.path.join(out, name + ".in"), "wb") as f:
        for p in parts:
            f.write(p if isinstance(p, bytes) else p.encode())
    manifest.write(" ".join([name, str(status), str(cap), str(gate), *options]) + "\n")

# --explain on a self join of one attribute name repeated: every position
# pairs with every other, so the pairs grow with the square of the header.
for rep, cap, gate in ((1000, "-", "-"), (4000, 60, 30)):
    case("explain-repeated-attribute-%d-self-join" % rep, 0,
         ["(A,A)\nA(", ", ".join(["a int"] * rep), ")\n", ",".join(["1"] * rep), "\n"],
         cap=cap, gate=gate, options=["--explain"])

# Many distinct tables, each named once: lookups by name that scan the
# tables make this quadratic in their number.
for n in (10_000, 20_000):
    case("query-names-%d-distinct-tables" % n, 0,
         ["(", ",".join(f"T{i}" for i in range(n)), ")\n",
          "".join(f"\nT{i}(a{i} int)\n1\n" for i in range(n))])

# The second table, the one the join indexes, just under and just over 2^22
# rows of one byte: storage that doubles at a power of two shows as a step
# between the two. Its keys are 62 letters and digits, three of them in A.
cycle = b"".join(bytes((c, 10)) for c in (string.digits + string.ascii_letters).encode())
for n in ((1 << 22) - 1, (1 << 22) + 1):
    case("index-%d-one-byte-rows" % n, 0,
         ["(A,B)\nA(k t)\n0\n1\n2\n\nB(k t)\n", (cycle * (2 * n // len(cycle) + 1))[:2 * n]])

# A query of 1 MB naming one table of one row and one attribute: 499,999
# join steps, each giving that one row again.
case("query-names-one-table-500000-times", 0, ["(", ",".join(["S"] * 500_000), ")\nS(k int)\n1\n"])

# Three tables of one row and 1,000 attributes, named in turn 100,000 times:
# every step after the third repeats an earlier one, so pairing it again
# costs 1,000 attributes a name where a repeat costs a lookup.
wide = ["%s(%s)\n%s\n\n" % (t, ", ".join(f"{t}{i} int" for i in range(1000)), ",".join(["1"] * 1000))
        for t in "ABC"]
case("query-names-3-wide-tables-100000-times", 0,
     ["(", ",".join("ABC"[i % 3] for i in range(100_000)), ")\n", *wide])

# Every pair of rows matches: the count passes the row limit before any row
# is built.
ones = "1\n" * 50_000
case("natural-join-50k-by-50k-past-the-limit", 1, ["(A,B)\nA(k int)\n", ones, "\nB(k int)\n", ones])
PY
    printf '%-44s %6s %7s %8s %9s %12s  %s\n' case expect status seconds "peak MB" "stderr bytes" message
    prev=-
    while read -r name expect cap gate options; do
        if [ "$gate" != - ] && ! awk -v s="$prev" -v g="$gate" 'BEGIN { exit !(s != "-" && s + 0 < g + 0) }'; then
            why="the case before took ${prev}s, not under ${gate}s"
            [ "$prev" = - ] && why="the case before did not finish"
            printf '%-44s %6s %7s %8s %9s %12s  %s\n' "$name" "$expect" skipped - - - "$why"
            rm -f "$work/costs/$name.in"
            prev=-
            continue
        fi
        if [ "$cap" = - ]; then cap=""; elif [ "$cap" -gt "$timeout_s" ]; then cap=$timeout_s; fi
        # shellcheck disable=SC2086 # options are words without spaces
        run "$work/costs/$name.in" $options
        errbytes=$(stat -c %s "$work/stderr")
        shown=$status note="" text=""
        [ "$status" != 0 ] && text="$(message)"
        if [ "$status" = 124 ] && [ -n "$cap" ]; then
            shown=timeout text="stopped at ${cap}s"
        else
            judge "$expect"
        fi
        printf '%-44s %6s %7s %8s %9.1f %12s  %s%s\n' "$name" "$expect" "$shown" "$secs" \
            "$(echo "$kb" | awk '{print $1/1024}')" "$errbytes" "$text" "$note"
        prev=$secs
        [ "$status" -ge 124 ] && prev=-
        rm -f "$work/costs/$name.in" "$work/stderr"
    done <"$work/costs/manifest"
    cap=""
fi
# ---------------------------------------------------------------- bounds
if [ -z "$only" ] || [ "$only" = bounds ]; then
    [ -z "$only" ] && echo
    mkdir "$work/bounds"
    # Writes the inputs, and the bytes of the semi-join's right operand
    # (header and rows) to right-bytes.
    python3 - "$work/bounds" <<'PY'
import os, sys

out = sys.argv[1]
right = b"B(k text)\n" + b"abc\n" * 4_000_000
with open(os.path.join(out, "semi-join.in"), "wb") as f:
    f.write(b"(A,B)\nA(k text)\n")
    f.write(b"".join(b"%098d\n" % i for i in range(500_000)))
    f.write(b"\n" + right)
with open(os.path.join(out, "right-bytes"), "w") as f:
    f.write(str(len(right)))
with open(os.path.join(out, "product.in"), "w") as f:
    f.write("(A,B)\nA(a int, x text)\n" + "".join(f"{i},left{i}\n" for i in range(300)))
    f.write("\nB(b int, y text)\n" + "".join(f"{i},r{i}\n" for i in range(45_000)))
with open(os.path.join(out, "many-names.in"), "w") as f:
    f.write("(" + ",".join(f"T{i}" for i in range(20_000)) + ")\n")
    f.write("".join(f"T{i}(a{i} int)\n{i % 2}\n\n" for i in range(20_000)))
with open(os.path.join(out, "long-name.in"), "w") as f:
    f.write("(A," + "N" * 10_000_000 + ")\nA(k int)\n")
with open(os.path.join(out, "one-row.in"), "w") as f:
    f.write("(A,B)\nA(k int)\n1\n\nB(k int, y text)\n" + "".join(f"1,r{i}\n" for i in range(4_000_000)))
PY
    cpus=$(nproc)
    # bound NAME KB-BOUND [OPTION...]: runs a case and prints it against
    # its bound, flagging a breach, a crash or a failure (a status other
    # than $expect, 0 unless set).
    bound() {
        local name="$1" limit_kb="$2"
        shift 2
        run "$work/bounds/${name%% *}.in" "$@"
        judge "${expect:-0}"
        if [ "$status" = "${expect:-0}" ] && [ "$kb" -gt "$limit_kb" ]; then
            note="  <-- OVER THE BOUND"
            flagged=1
        fi
        printf '%-44s %7s %8s %9.1f %9.1f%s\n' "$name" "$status" "$secs" \
            "$(echo "$kb" | awk '{print $1/1024}')" "$(echo "$limit_kb" | awk '{print $1/1024}')" "$note"
    }
    printf '%-44s %7s %8s %9s %9s\n' case status seconds "peak MB" "bound MB"
    bound semi-join $(($(cat "$work/bounds/right-bytes") * 2 / 1024 + 32 * 1024))
    # A query of 20,000 distinct one-row tables: 3 KB a name besides.
    bound "many-names (20,000 one-row tables)" $((32 * 1024 + 3 * 20000)) -q
    # A query line of 10 MB whose name is in no block: the error compares it
    # with every table's name, and holds the line once.
    expect=1 bound "long-name (a 10 MB name in no block)" $((32 * 1024 + 10 * 1024))
    rm -f "$work/bounds/semi-join.in"
    run "$work/bounds/product.in" -j 1
    judge 0
    one_kb=$kb
    printf '%-44s %7s %8s %9.1f %9s%s\n' "product -j 1" "$status" "$secs" \
        "$(echo "$kb" | awk '{print $1/1024}')" - "$note"
    for j in 2 8 64 256 1024; do
        workers=$((j < cpus ? j : cpus))
        bound "product -j $j" $((one_kb + 17 * 1024 + workers * 1024)) -j "$j"
    done
    run "$work/bounds/one-row.in" -j 1
    judge 0
    one_kb=$kb
    printf '%-44s %7s %8s %9.1f %9s%s\n' "one-row -j 1" "$status" "$secs" \
        "$(echo "$kb" | awk '{print $1/1024}')" - "$note"
    # The reader opens the FIFO at once and reads after 2 s; it is stopped
    # if natjoin never opens it.
    mkfifo "$work/fifo"
    { sleep 2; cat >/dev/null; } <"$work/fifo" &
    reader=$!
    out="$work/fifo" bound "one-row -j 1024 to a slow reader" $((one_kb + 17 * 1024 + cpus * 1024)) -j 1024
    kill "$reader" 2>/dev/null || true
    wait "$reader" 2>/dev/null || true
    echo "  (the bound of -j N counts min(N, $cpus) threads: $cpus CPUs)"
    rm -f "$work/out" "$work/fifo"
fi
# ---------------------------------------------------------------- spill
if [ "$only" = spill ]; then
    mkdir "$work/spill"
    # spill_case NAME FILE LONGEST-ROW BUDGET-KB OPTION...: runs with
    # --explain and prints the peak against the bound and the spill bytes.
    spill_case() {
        local name="$1" file="$2" longest="$3" budget_kb="$4"
        shift 4
        out=/dev/null run "$work/spill/$file" --explain "$@"
        judge 0
        local base_kb=$((budget_kb > 32768 ? budget_kb : 32768))
        local limit_kb=$((base_kb + 24 * 1024 + 4 * longest / 1024))
        if [ "$status" = 0 ] && [ "$kb" -gt "$limit_kb" ]; then
            note="  <-- OVER THE BOUND"
            flagged=1
        fi
        local bytes
        bytes=$(grep -o 'spill files: .*' "$work/stderr" | tr -d ',' |
            awk '{printf "%.1f %.1f", $3 / 1e6, $6 / 1e6}')
        printf '%-34s %-14s %7s %8s %9.1f %9.1f %10s %10s%s\n' "$name" "$*" "$status" "$secs" \
            "$(echo "$kb" | awk '{print $1/1024}')" "$(echo "$limit_kb" | awk '{print $1/1024}')" \
            ${bytes:-- -} "$note"
        rm -f "$work/spill/$file.out"
    }
    printf '%-34s %-14s %7s %8s %9s %9s %10s %10s\n' case options status seconds "peak MB" "bound MB" \
        "written MB" "read MB"
    mb1=1000000
    for n in 100 200 400; do
        python3 - "$work/spill/wide-$n.in" "$n" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as f:
    f.write(b"(A,B)\nA(k int, a text)\n" + b"".join(b"%d,a\n" % i for i in range(50)) + b"\nB(k int, b text)\n")
    for i in range(n):
        f.write(b"%d,%s\n" % (i % 50, bytes([97 + i % 26]) * 1_000_000))
PY
        spill_case "$n rows of 1 MB" "wide-$n.in" "$mb1" $((20 * 1024)) -j 1 -S 20M
        spill_case "$n rows of 1 MB" "wide-$n.in" "$mb1" 0 -j 1 -S 1b
        rm -f "$work/spill/wide-$n.in"
    done
    for l in 100000 200000 400000; do
        python3 - "$work/spill/tiny-$l.in" "$l" <<'PY'
import sys
path, l = sys.argv[1], int(sys.argv[2])
r = 25 * l
m = int(0.3 * r)
with open(path, "w") as f:
    f.write("(A,B)\nA(k int)\n" + "".join(f"{i}\n" for i in range(l)) + "\nB(k int, v int)\n")
    for start in range(0, r, 1_000_000):
        f.write("".join(f"{i % m},{i}\n" for i in range(start, min(r, start + 1_000_000))))
PY
        spill_case "tiny rows, L=$l" "tiny-$l.in" 32 0 -j 2 -S 1b
        spill_case "tiny rows, L=$l" "tiny-$l.in" 32 $((20 * 1024)) -j 2 -S 20M
        rm -f "$work/spill/tiny-$l.in"
    done
    python3 - "$work/spill" <<'PY'
import os, sys
d = sys.argv[1]
with open(os.path.join(d, "product.in"), "w") as f:
    f.write("(A,B)\nA(a int)\n1\n2\n3\n\nB(b int, c text)\n")
    f.write("".join(f"{i},v{i}\n" for i in range(2_000_000)))
n = 1_000_000
with open(os.path.join(d, "chain.in"), "w") as f:
    f.write("(A,B,C,D,E)\nA(k1 int, a text)\n" + "".join(f"{i},a{i}\n" for i in range(n)))
    for t, (x, y) in zip("BCDE", [("k1", "k2"), ("k2", "k3"), ("k3", "k4"), ("k4", "z")]):
        f.write(f"\n{t}({x} int, {y} int)\n" + "".join(f"{(i * 7919) % n},{i}\n" for i in range(n)))
with open(os.path.join(d, "wide-300.in"), "wb") as f:
    f.write(b"(A,B)\nA(k int, a text)\n" + b"".join(b"%d,a\n" % i for i in range(50)) + b"\nB(k int, b text)\n")
    for i in range(300):
        f.write(b"%d,%s\n" % (i % 50, bytes([97 + i % 26]) * 1_000_000))
PY
    spill_case "3 x 2M product" product.in 32 $((64 * 1024)) -j 2 -S 64M
    spill_case "chain of 4 steps of 1M rows" chain.in 32 $((64 * 1024)) -j 2 -S 64M
    spill_case "300 rows of 1 MB" wide-300.in "$mb1" $((64 * 1024)) -j 2 -S 64M
fi
exit "$flagged"
