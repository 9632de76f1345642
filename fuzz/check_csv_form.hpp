#pragma once

#include "reference_join.hpp"

namespace natjoin::check {

// (f) The tables of a good input, written as CSV files (each attribute's
// name and type one column name, so that columns pair as attributes do),
// joined as natjoin --csv joins them, give the reference's result rows in
// its order. Inputs whose tables CSV cannot hold as they stand (an
// attribute twice in one table) are passed over.
void checkCsvForm(const Expected& e);

}  // namespace natjoin::check
