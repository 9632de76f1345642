#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace natjoin {

// How messages name a line of the input. An input is a file whose lines
// are its own, or is made from other files (tables read from CSV or TSV
// files and written in the text form for the query), and then each of its
// lines stands for a line of one of them. A copy shares what it was made
// with: every part of a run names lines the same way.
class LineOrigins {
 public:
  // An input whose lines are its own; `file` names it.
  explicit LineOrigins(std::string file);

  // An input made from `files`, with the lines given by `stretches`: from
  // each stretch's line on (in increasing order), lines stand for those of
  // its file from its fileLine on, one for one. Lines before the first
  // stretch are the input's own.
  struct Stretch {
    std::size_t line;
    std::size_t fileIndex;
    std::size_t fileLine;
  };
  LineOrigins(std::string input, std::vector<std::string> files, std::vector<Stretch> stretches);

  // The input's own name, for what is about the input as a whole.
  const std::string& file() const { return shared_->input; }

  // The file and line that line `line` of the input stands for.
  struct Origin {
    const std::string& file;
    std::size_t line;
  };
  Origin of(std::size_t line) const;

  // "FILE:LINE" for line `line`, the file's name shown as messages show
  // paths.
  std::string place(std::size_t line) const;

  // Line `line` as a message names it among others of the input: "line
  // N" for a line of the input's own, else "FILE:N".
  std::string lineName(std::size_t line) const;

  // The line that line `line` stands for, as its own file numbers it.
  std::size_t lineIn(std::size_t line) const { return of(line).line; }

 private:
  struct Shared {
    std::string input;
    std::vector<std::string> files;
    std::vector<Stretch> stretches;
  };
  std::shared_ptr<const Shared> shared_;
};

}  // namespace natjoin
