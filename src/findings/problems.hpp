#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "findings/warnings.hpp"
#include "errors/error.hpp"
#include "errors/error_list.hpp"

namespace natjoin {

// What ends a run that fails: its errors, each at its line, and every
// warning found before them, reported together, so that one run shows
// every problem that it met: a warning may well be the cause of an error
// after it. As an Error, it reads as its errors alone.
class Problems : public Error {
 public:
  Problems(ErrorList errors, Warnings warnings)
      : Error(errors.error()), errors_(std::move(errors)), warnings_(std::move(warnings)) {}

  const ErrorList& errors() const { return errors_; }
  const Warnings& warnings() const { return warnings_; }

  // The text for standard error: errors and warnings in the order of
  // their lines (an error first where both are about one line), then the
  // lines that count those not shown. Warnings are left out with `quiet`;
  // with `strict` they are errors, shown whatever `quiet` says, and a last
  // line counts them (see strictEnd).
  std::string text(bool strict, bool quiet) const;

 private:
  ErrorList errors_;
  Warnings warnings_;
};

// The last line of a run that --strict ends for `warnings` warnings.
std::string strictEnd(std::size_t warnings);

// Runs f and returns what it returns; an Error that it throws is thrown
// again as Problems beside `warnings`: every warning found before it,
// which takes the place of those that a Problems thrown carried.
template <typename F>
decltype(auto) reportingWith(const Warnings& warnings, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const Problems& p) {
    throw Problems(p.errors(), warnings);
  } catch (const Error& e) {
    throw Problems(ErrorList::of(e), warnings);
  }
}

}  // namespace natjoin
