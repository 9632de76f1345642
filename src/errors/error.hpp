#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace natjoin {

// Every failure of a run travels to the entry point as an Error and is
// printed there as "natjoin: <message>", followed by each note on a line of
// its own (the offending input line, what was expected).
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::vector<std::string> notes = {})
      : std::runtime_error(message), notes_(std::move(notes)) {}
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  std::vector<std::string> notes_;
};

// A command line that cannot be run; exit status 2.
class UsageError : public Error {
 public:
  using Error::Error;
};

// The reader of standard output went away; the run ends without a message.
class OutputClosed : public std::exception {
 public:
  const char* what() const noexcept override { return "output closed"; }
};

}  // namespace natjoin
