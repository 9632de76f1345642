#pragma once

#include <string>
#include <vector>

#include "cli/command_line.hpp"

namespace natjoin {

// The values of the options that take one, read or refused with a usage
// error that ends in `tryHelp`.

// -j: a count of threads from 1 to 1024.
unsigned threadCount(const std::string& value, const std::vector<std::string>& tryHelp);

// -S, as a sort program reads a size: a number of KiB; or a number with a
// suffix b (bytes), K, M, G or T (powers of 1024), in either case; or N%
// of physical memory (N from 1 to 100). Sets options.bufferBytes or
// options.bufferPercent, and options.bufferGiven.
void bufferSize(const std::string& value, Options& options, const std::vector<std::string>& tryHelp);

// --format: text, csv or tsv.
Options::Format formatNamed(const std::string& value, const std::vector<std::string>& tryHelp);

}  // namespace natjoin
