/*
 * Drives the record reader over small CSV and TSV texts and compares the records, with the line
 * each starts on, or the error raised. The same texts are served in reads of several sizes, so
 * that a result may not depend on where a read ends. The later tests put the header reader and the
 * row width check on top of the same record reader, which they share in sequence: the header takes
 * the first record and each width check takes the next one.
 */
#include "delimited/record_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "delimited/delimited_header.hpp"
#include "errors/error.hpp"
#include "trickle.hpp"

namespace natjoin {
namespace {

using testing::Trickle;

struct Line {
  std::size_t line;
  std::vector<std::string> values;
  bool operator==(const Line&) const = default;
};

// Reads to the null that ends the records. An error from the reader passes through to the caller,
// which the test of bad CSV relies on.
std::vector<Line> readAll(std::string_view text, Delimited form, std::size_t most) {
  const Trickle source(text, most);
  RecordReader reader("t.csv", source, form);
  std::vector<Line> lines;
  while (const DelimitedRecord* r = reader.next()) {
    // The values are copied into strings of their own, as the source and the reader end with this
    // function.
    lines.push_back({r->line, std::vector<std::string>(r->values.begin(), r->values.end())});
  }
  return lines;
}

// Every case is read whole and a few bytes at a time.
constexpr std::size_t kReadSizes[] = {1, 2, 3, 7, 1 << 20};

struct Good {
  const char* name;
  Delimited form;
  std::string text;
  std::vector<Line> records;
};

// An empty line is a record of one empty value when a row follows, and nothing when only empty
// lines do. The byte order mark is a literal of its own because a hex escape would otherwise take
// the 'a' after it as another digit.
TEST(RecordReader, ReadsEachFormAtEveryBufferBoundary) {
  const auto csv = Delimited::Csv;
  const auto tsv = Delimited::Tsv;
  const Good cases[] = {
      {"plain CSV", csv, "a,b\n1,2\n", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"CR LF", csv, "a,b\r\n1,2\r\n", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"byte order mark",
       csv,
       "\xEF\xBB\xBF"
       "a,b\n1,2\n",
       {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"quoted commas, quotes and line ends",
       csv,
       "a,b\n\"x,y\",\"say \"\"hi\"\"\"\n\"one\ntwo\",\"cr\r\nlf\"\nlast,\"\"\n",
       {{1, {"a", "b"}}, {2, {"x,y", "say \"hi\""}}, {3, {"one\ntwo", "cr\r\nlf"}}, {6, {"last", ""}}}},
      {"a quoted value is its bytes", csv, "\"a\",b\n", {{1, {"a", "b"}}}},
      {"no line end at the end", csv, "a\n1", {{1, {"a"}}, {2, {"1"}}}},
      {"empty lines at the end", csv, "a\n1\n\n\r\n\n", {{1, {"a"}}, {2, {"1"}}}},
      {"an empty line before a row", csv, "a\n\n1\n", {{1, {"a"}}, {2, {""}}, {3, {"1"}}}},
      {"empty values", csv, "a,b,c\n,,\n", {{1, {"a", "b", "c"}}, {2, {"", "", ""}}}},
      {"a CR that ends no line", csv, "a\rb,c\n", {{1, {"a\rb", "c"}}}},
      {"spaces are values", csv, " a , b\n", {{1, {" a ", " b"}}}},
      {"plain TSV", tsv, "a\tb\n1\t2\n", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"TSV escapes",
       tsv,
       "a\tb\nx\\ty\tp\\\\q\\nr\\rs\\z\\\n",
       {{1, {"a", "b"}}, {2, {"x\ty", "p\\q\nr\rs\\z\\"}}}},
      {"TSV with CR LF, a mark and empty lines at the end",
       tsv,
       "\xEF\xBB\xBF"
       "a\tb\r\n1\t2\r\n\r\n",
       {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"commas and quotes are TSV values", tsv, "a,b\t\"c\"\n", {{1, {"a,b", "\"c\""}}}},
  };
  for (const Good& c : cases) {
    // Reads of one byte part a CR from its LF, a doubled quote and the three bytes of the mark.
    for (const std::size_t most : kReadSizes) {
      EXPECT_EQ(readAll(c.text, c.form, most), c.records) << c.name << ", reads of " << most;
    }
  }
}

struct Bad {
  const char* name;
  std::string text;
  std::string message;  // its first line, from the file name on
};

TEST(RecordReader, BadCsvFailsAtTheLineOfTheFault) {
  const Bad cases[] = {
      {"unterminated quote", "a,b\n1,\"open\n2,3\n",
       "t.csv:2: a quoted value opens here and is never closed"},
      {"quote inside a value", "a,b\n1,x\"y\n",
       "t.csv:2: a quote inside a value that does not begin with one"},
      {"text after a closing quote", "a\n\"x\"y\n", "t.csv:2: a quoted value is followed by 'y'"},
      {"a fault past a value of two lines", "a\n\"1\n2\"\nx\"y\n", "t.csv:4: a quote inside a value"},
  };
  for (const Bad& c : cases) {
    for (const std::size_t most : kReadSizes) {
      try {
        // The records are dropped; reaching the next line means that nothing was thrown.
        readAll(c.text, Delimited::Csv, most);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const Error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(c.message))
            << c.name << ", reads of " << most << ": " << e.what();
      }
    }
  }
}

// Gives an empty string when the header is accepted, so an expected message also proves that an
// error was thrown.
std::string headerError(std::string_view text) {
  const HeldText source(text);
  RecordReader reader("t.csv", source, Delimited::Csv);
  try {
    readHeader(reader, "t.csv");
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(RecordReader, AHeaderNamesEachColumnOnce) {
  EXPECT_EQ(headerError(""), "t.csv: the file is empty; its first line must name its columns");
  // A mark and empty lines alone hold no record, so this counts as an empty file.
  EXPECT_EQ(headerError("\xEF\xBB\xBF\n\n"),
            "t.csv: the file is empty; its first line must name its columns");
  EXPECT_EQ(headerError("a,,b\n"), "t.csv:1: column 2 of the header has no name");
  EXPECT_EQ(headerError("a,b,a\n1,2,3\n"), "t.csv:1: the header names column 'a' twice (columns 1 and 3)");

  const HeldText source("a,b\n1\n1,2,3\n1,2\n");
  RecordReader reader("t.csv", source, Delimited::Csv);
  const DelimitedHeader header = readHeader(reader, "t.csv");
  EXPECT_EQ(header.names, (std::vector<std::string>{"a", "b"}));
  // The messages must be in the order of the rows, as each pass takes the next record. A row of
  // the wrong width is refused by the check and not by the reader, which can therefore go on to
  // the following row.
  for (const char* message : {"t.csv:2: a row of 1 value under a header of 2 names: values are missing",
                              "t.csv:3: a row of 3 values under a header of 2 names: values are left over"}) {
    try {
      checkRowWidth(*reader.next(), header.names.size(), "t.csv");
      ADD_FAILURE() << "no error: " << message;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  EXPECT_NO_THROW(checkRowWidth(*reader.next(), header.names.size(), "t.csv"));
}

}  // namespace
}  // namespace natjoin
