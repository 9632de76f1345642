#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "errors/line_origins.hpp"
#include "format/block.hpp"

namespace natjoin {

// The slips in a hand-written table file that the format accepts but that
// most likely make the result other than meant. A warning changes neither
// the output nor the exit status (unless --strict makes it an error).
enum class WarningKind {
  TypeMismatch,    // a Cartesian step whose operands share a name with other types
  Header,          // a named table's header that does not read as it stands
  EarlyEnd,        // a blank line that may have ended a named table early
  ExtraValues,     // rows of a named table with more values than attributes
  MissingBlank,    // a row of a named table shaped like a named table's header
  NearMissName,    // a Cartesian step whose operands have attribute names that nearly match
  ProductInJoins,  // a Cartesian step in a query whose other steps join
  QueryLine,       // a query line without "(" or ")"
  RepeatedName,    // a table named in the query whose name another table bears too
  EarlierResult,   // a table named "result" that the query does not name
  SpacesRow,       // a line of only spaces or tabs that is a row of a one-attribute table
  SpacedKey,       // a step that gives no rows, whose key values match once spaces are stripped
};
inline constexpr std::size_t kWarningKinds = 12;

// One warning: printed as "natjoin: warning: FILE:LINE: what", the line as
// errors show it, then the notes (what looks wrong, the likely fix), each a
// line of its own beginning with two spaces.
struct Warning {
  WarningKind kind = WarningKind::Header;
  std::size_t line = 0;
  std::string what;
  std::string text;  // the line, as it stands in the input
  std::vector<std::string> notes;
  // What --explain lists it under: the named table it is about, and for a
  // warning about a join step, that step (counted from 1; 0 for none).
  const TableBlock* table = nullptr;
  std::size_t step = 0;
};

// The warnings of one run, as the query is built and checked. Each kind is
// kept at most kShownPerKind times; further ones of that kind are only
// counted, and never built, so that an input that repeats one slip a
// million times costs a counter, not a million messages.
class Warnings {
 public:
  static constexpr std::size_t kShownPerKind = 3;

  explicit Warnings(LineOrigins file) : file_(std::move(file)) {}

  // Counts a warning of this kind and, while fewer than kShownPerKind of it
  // are kept, keeps the one that make() returns.
  template <typename Make>
  void add(WarningKind kind, Make&& make) {
    const auto k = static_cast<std::size_t>(kind);
    if (counts_[k]++ < kShownPerKind) kept_.push_back(make());
  }

  // Adds the warnings of `later`, which were found after every one of these
  // (in a later stretch of the input, with its lines numbered from
  // `lineOffset` less than in the file), as if each had been added here.
  void absorb(const Warnings& later, std::size_t lineOffset = 0);

  // A line of the input as a warning's note shows it (see lineShown),
  // numbered as its own file numbers it.
  std::string lineShown(std::size_t line, std::string_view text) const;

  // Every warning counted, kept or not.
  std::size_t count() const;
  bool empty() const { return count() == 0; }
  // The warnings kept, in the order they were added.
  const std::vector<Warning>& kept() const { return kept_; }

  // The text for standard error: the kept warnings in line order, then a
  // line for each kind with more than were kept; each line begins
  // "natjoin: " and the label ("warning", or "error" where --strict makes
  // them errors).
  std::string text(std::string_view label = "warning") const;

  // The parts of text(), for a report that puts errors among them: each
  // kept warning with its line, in line order, and the lines for the kinds
  // with more than were kept.
  struct Shown {
    std::size_t line = 0;
    std::string text;
  };
  std::vector<Shown> shown(std::string_view label) const;
  std::string moreText(std::string_view label) const;

 private:
  LineOrigins file_;
  std::vector<Warning> kept_;
  std::array<std::size_t, kWarningKinds> counts_{};
};

}  // namespace natjoin
