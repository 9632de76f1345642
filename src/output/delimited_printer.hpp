#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "join/join_step.hpp"
#include "query/query.hpp"
#include "query/result_rows.hpp"

namespace natjoin {

// How ResultRows writes a result row (see TextRow) in a delimited form
// (CsvRow, TsvRow): each of its values as the form writes it.
template <typename Form>
struct DelimitedRow {
  // The group's text in the form, once for all its rows.
  static std::string_view leftOf(std::string_view left, std::string& buffer) {
    buffer.clear();
    Form::appendText(buffer, left);
    return buffer;
  }

  template <typename Sink>
  static void write(Sink& out, std::string_view left, std::string_view kept, std::string_view lineEnd) {
    if (left.empty() && kept.empty()) {
      out.append(Form::kEmptyRow);
    } else {
      out.append(left);
      // A row of the first table alone has no kept text (a view of no
      // bytes at all, not even an empty string's).
      if (!kept.empty()) Form::appendText(out, kept);
    }
    out.append(lineEnd);
  }
};

// Whether a delimited form begins with a row of the attribute names.
enum class HeaderRow { Written, Omitted };

// The result alone, in a form of rows of delimited values (Row: CsvRow,
// TsvRow): a row of the attribute names unless left out, then the result's
// rows. Nothing of the input is copied, and no types are written.
template <typename Row>
class DelimitedPrinter {
 public:
  DelimitedPrinter(const Query& query, HeaderRow header)
      : query_(query),
        header_(header),
        lineEnd_(Row::lineEnd(query.lineEnd())),
        kept_(lastStepOf(query, query.lastSegment())),
        steps_(query.heldSteps(query.lastSegment())) {}

  template <typename Sink>
  void head(Sink& out) const {
    if (header_ == HeaderRow::Omitted) return;
    const std::vector<std::string>& names = query_.resultAttributes().names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out.append(Row::kSeparator);
      Row::appendName(out, names[i]);
    }
    if (names.size() == 1 && names[0].empty()) out.append(Row::kEmptyRow);
    out.append(lineEnd_);
  }

  template <typename Sink>
  ResultRows<Sink, DelimitedRow<Row>> rowsTo(Sink& out) const {
    return ResultRows<Sink, DelimitedRow<Row>>(out, steps_, kept_, lineEnd_);
  }

 private:
  const Query& query_;
  HeaderRow header_;
  std::string_view lineEnd_;
  KeptText kept_;
  std::span<const JoinStep* const> steps_;
};

}  // namespace natjoin
