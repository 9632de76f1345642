// The text of --help, kept apart from the parser that it describes.

#include <string>

#include "cli/command_line.hpp"

namespace natjoin {

// Returns one fixed text, which run() writes to standard output before it opens an input; the
// status is then 0, or 1 where the flush fails. The text restates rules that other code keeps, and
// the compiler does not tie the two together, so a change there needs one here: bufferSize reads
// the sizes of -S, formatNamed the names of --format, tableNameOf names a file's table, and run()
// cuts -j to the CPUs and picks the exit status from the kind of exception it catches.
std::string helpText() {
  return R"(Usage: natjoin [-q] [-r] [--strict] [--explain] [--format=FORMAT] [--no-header]
               [-j N] [-S SIZE] [-T DIR] [--no-progress] [--] IN OUT
       natjoin --csv|--tsv [OPTION]... [-o OUT] [--] FILE...

Joins the tables that the query line of IN names, from left to right, and
writes OUT: a copy of IN, then the result table in the same text form.

With --csv or --tsv, joins the tables of CSV or TSV files instead, each
FILE one table, from left to right, and writes the result alone.

Options:
  --format=FORMAT
                write the result as FORMAT: text (the default: the copy of
                IN, then the result table), csv (RFC 4180: a row of the
                attribute names, then the rows; a value is quoted only where
                it holds '"', ',', CR or LF, and a '"' in it is doubled;
                lines end as IN's do) or tsv (a row of names, then the rows,
                values between tabs, with tab, LF, CR and backslash in them
                written as \t, \n, \r and \\; lines end in LF). csv and tsv
                write the result alone, as -r does
                (natjoin --format=tsv data.txt - | sort -t$'\t' -k2)
  --no-header   leave out the row of names of csv and tsv
  --csv         read each FILE as a table in CSV (RFC 4180): its first row
                names its columns, each of type text, and every other row
                holds a value for each of them, neither more nor fewer.
                Values may be quoted, and then hold commas, '""' for a
                quote, CR and LF; "a" and a are the same value. Lines end
                in LF or CR LF, a byte order mark is skipped, and empty
                lines at the end are no rows. A table is named after its
                file, without directory and extension ('-' is standard
                input, named stdin); a FILE named twice is a self-join. The
                result goes to standard output or -o OUT, as csv unless
                --format says tsv
                (natjoin --csv orders.csv lines.csv -o joined.csv)
  --tsv         the same for TSV files: values between tabs, with \t, \n,
                \r and \\ in them read as tab, LF, CR and backslash; the
                result as tsv unless --format says csv
  -o, --output OUT
                with --csv or --tsv, write the result to OUT (- for
                standard output, the default), put in place when complete
  -r, --result-only
                write only the result table to OUT, without the copy of IN
                (natjoin -r data.txt - | column -s, -t)
  --explain     describe each join step on standard error once the output
                is written: the attribute pairs, attributes that share a
                name but differ in type, natural join or Cartesian
                product, the row counts, and the warnings of each step
  -j, --threads N
                use N threads, at most one for each CPU this process may
                use (the default); the output is the same byte for byte
                whatever N is
  -S, --buffer-size SIZE
                hold right operands in at most SIZE of memory, read as sort
                reads it: a number of KiB, or a number with a suffix b
                (bytes), K, M, G or T (powers of 1024) in either case, or N%
                of physical memory; the default is 3/4 of physical memory,
                or of the control group's limit where that is smaller. A
                step whose right operand does not fit joins it in
                partitions on disk, with the same output, byte for byte. A
                SIZE below the 16 MiB that every run keeps for its buffers
                is warned of
  -T, --temporary-directory DIR
                keep those partitions in DIR (default $TMPDIR, else /tmp),
                in files that no other process can open and that are gone
                when natjoin ends, however it ends
  -q, --quiet   print no warnings, and no progress line
  --no-progress
                show no progress line: on a terminal, a run that takes
                more than a second shows what it does on standard error
  --strict      make every warning about IN an error: list them as errors
                (three of a kind at most, then a count), write nothing and
                exit with status 1
  -h, --help    show this help and exit
  -V, --version show the version and exit
  --            end of options; later arguments are paths
  IN  as -      read standard input
  OUT as -      write standard output
  FILE          a table's CSV or TSV file, with --csv or --tsv

Short options may be bundled (-qr, -qj2), and a long option shortened to
any prefix that is its alone (--expl, --thr=2, --format csv).

Tables are joined on every attribute equal in both name and type (a natural
join); tables that share none are combined into their Cartesian product.
Everything is a string: a type is just a word, and 1 differs from 01.

Input format: a query line, then table blocks separated by blank lines.
Each block is a header line, name(attribute type, ...), then one line of
comma-separated values per row. For example:

  (Emp,Dept)
  Emp(name text, dept int)
  Ann,1
  Bob,2

  Dept(dept int, title text)
  1,Sales
  2,Audit

gives, after the copy of the input:

  result(name text, dept int, title text)
  Ann,1,Sales
  Bob,2,Audit

OUT is written to a new file in its directory and put in place only when
complete: on any error it is neither created nor changed. /dev/stdout and
/dev/fd/N are written through the descriptor, as - is.

Warnings go to standard error and change neither OUT nor the exit status.
natjoin warns of a Cartesian product of tables that share an attribute name
with different types, or whose attribute names nearly match (dept, Dept);
a Cartesian product among steps that join; a query line without '(' or
')'; a named table whose name another table bears too; a table named
'result' that the query does not name; a header of a named table that does
not read cleanly (an attribute with no type, a type that holds a space, a
line that does not end in ')'); a blank line that seems to end a table
early, or to be missing before a header; rows with more values than
attributes; and a line of spaces that is a row of a one-attribute table.
For example:

  natjoin: warning: in.txt:2: header of table 'Emp' does not read cleanly
    2 | Emp(name text dept int)
    type 'text dept int' of attribute 'name' holds a space: is a comma missing?

Exit status: 0 on success (warnings or not), 1 on any error (bad input,
unreadable or unwritable file, a warning with --strict), 2 on a usage error.

Report problems as "Reporting problems" in natjoin's README.md says (in the
source, or installed in share/doc/natjoin/).
)";
}

}  // namespace natjoin
