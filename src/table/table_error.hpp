#pragma once

#include <stdexcept>

namespace natjoin {

// Thrown by the table model when a table does not meet what an operation
// requires of it (a short row, a negative attribute count, a row count past
// the signed 32-bit range). The model never reads past the end of a list.
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace natjoin
