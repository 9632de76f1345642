#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace natjoin {

// One whole run for the given arguments (without the program's name): reads
// the input, evaluates the query and writes the output. Returns the exit
// status; every failure is reported on err as "natjoin: ..." lines.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace natjoin
