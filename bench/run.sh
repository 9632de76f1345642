#!/usr/bin/env bash
# Benchmarks natjoin on generated workloads (bench/gen.py), with its
# default thread count and with -j 1, against the sqlite3 shell and a dd copy
# of the same number of output bytes; checks natjoin's output and prints a
# table, then the targets (speed-up, time over the copy floor).
#
# Usage:
#   bench/run.sh [--scale 1] [--runs 3] [--natjoin build/release/natjoin]
#                [--threads N] [--only W1,W3] [--wide] [--keep] [--no-sqlite]
#                [--seed 42] [--sqlite-runs N] [--timeout 900] [--ref-limit-mb 20]
#                [--compact]
#
#   bench/run.sh --scale 0.01                          # quick check, seconds
#   bench/run.sh --scale 1 --runs 3 --natjoin build/release/natjoin  # full run, minutes
#   TMPDIR=/dev/shm bench/run.sh --scale 1 --only W12,W13,W14  # wide rows, on tmpfs
#
# It runs W1..W11 unless --only says otherwise; the wide workloads W12..W14
# (about a gigabyte of input each at scale 1) run when --only names them or
# --wide adds them.
#
# Needs python3, /usr/bin/time (package `time`), dd, cmp and, unless
# --no-sqlite, sqlite3 (package `sqlite3`); it installs nothing. Temporary
# files go under ${TMPDIR:-/tmp} (TMPDIR=/dev/shm puts them on tmpfs) and are
# removed unless --keep is given.
# Exit status: 0 all good, 1 a mismatch or a failed run, 2 usage/missing tools.
# All the work is done by bench/run.py; see its header for the columns.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if ! command -v python3 >/dev/null 2>&1; then
    echo "bench: missing: python3 (apt-get install python3)" >&2
    exit 2
fi
exec python3 "$here/run.py" "$@"
