#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include "errors/error.hpp"

namespace natjoin {
namespace {

// What the arguments parse to, in a line, or the usage error they give.
std::string parsed(const std::vector<std::string>& args) {
  try {
    const Options o = parseCommandLine(args);
    if (o.action == Options::Action::Help) return "help";
    if (o.action == Options::Action::Version) return "version";
    return std::string(o.explain ? "explain " : "") + (o.quiet ? "quiet " : "") +
           (o.resultOnly ? "result " : "") + (o.strict ? "strict " : "") +
           (o.progress ? "" : "no-progress ") +
           (o.bufferBytes != 0 ? "S" + std::to_string(o.bufferBytes) + " " : "") +
           (o.bufferPercent != 0 ? "S" + std::to_string(o.bufferPercent) + "% " : "") +
           (o.tempDirectory.empty() ? "" : "T" + o.tempDirectory + " ") + "j" + std::to_string(o.threads) +
           " " + o.input + " " + o.output;
  } catch (const UsageError& e) {
    return std::string("error: ") + e.what();
  }
}

// Options as GNU tools take them: short ones bundled, -j's count attached
// or apart, long ones by any prefix that is theirs alone, "=" for a value.
TEST(CommandLine, BundlesShortOptionsAndTakesPrefixesOfLongOnes) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-q", "-r", "in", "out"}, "quiet result j0 in out"},
      {{"-qr", "in", "out"}, "quiet result j0 in out"},
      {{"in", "-rq", "out"}, "quiet result j0 in out"},
      {{"-j2", "in", "out"}, "j2 in out"},
      {{"-j", "2", "in", "out"}, "j2 in out"},
      {{"-qj", "2", "in", "out"}, "quiet j2 in out"},
      {{"-qj2", "in", "out"}, "quiet j2 in out"},
      {{"-qh"}, "help"},
      {{"--expl", "--str", "in", "out"}, "explain strict j0 in out"},
      {{"--thr=3", "--res", "in", "out"}, "result j3 in out"},
      {{"--threads", "4", "--quiet", "in", "out"}, "quiet j4 in out"},
      {{"--vers"}, "version"},
      {{"--h"}, "help"},
      {{"--", "-qr", "-j2"}, "j0 -qr -j2"},
      {{"-qx", "in", "out"}, "error: unknown option '-x' in '-qx'"},
      {{"-x", "in", "out"}, "error: unknown option '-x'"},
      {{"--frobnicate", "in", "out"}, "error: unknown option '--frobnicate'"},
      {{"--explain=yes", "in", "out"}, "error: option '--explain' takes no value"},
      {{"--no-progress", "-q", "in", "out"}, "quiet no-progress j0 in out"},
      {{"in", "--no-p", "out"}, "no-progress j0 in out"},
      {{"--no-progress=yes", "in", "out"}, "error: option '--no-progress' takes no value"},
      {{"--thr", "in"}, "error: thread count 'in' is not a number from 1 to 1024"},
      {{"in", "out", "-qj"}, "error: option '-j' needs a thread count"},
      {{"in", "out", "--thr"}, "error: option '--threads' needs a thread count"},
      {{"-j0", "in", "out"}, "error: thread count '0' is not a number from 1 to 1024"},
      // The memory budget and the spill directory, as a sort program takes them.
      {{"-S", "64K", "in", "out"}, "S65536 j0 in out"},
      {{"-qS2M", "in", "out"}, "quiet S2097152 j0 in out"},
      {{"--buffer-size=3G", "in", "out"}, "S3221225472 j0 in out"},
      {{"--buf", "1T", "in", "out"}, "S1099511627776 j0 in out"},
      {{"-S", "1000", "in", "out"}, "S1000 j0 in out"},
      {{"-S", "50%", "in", "out"}, "S50% j0 in out"},
      {{"-T", "/var/tmp", "--temp=/x", "in", "out"}, "T/x j0 in out"},
      {{"-T/tmp", "in", "out"}, "T/tmp j0 in out"},
      {{"-S", "0", "in", "out"},
       "error: size '0' is not a number of bytes with an optional K, M, G or T, or a percentage such as 50%"},
      {{"-S", "12X", "in", "out"},
       "error: size '12X' is not a number of bytes with an optional K, M, G or T, or a percentage such as "
       "50%"},
      {{"-S", "101%", "in", "out"},
       "error: size '101%' is not a number of bytes with an optional K, M, G or T, or a percentage such as "
       "50%"},
      {{"-S", "99999999999T", "in", "out"},
       "error: size '99999999999T' is not a number of bytes with an optional K, M, G or T, or a percentage "
       "such as 50%"},
      {{"in", "out", "-S"}, "error: option '-S' needs a size"},
      {{"in", "out", "--temporary-directory"}, "error: option '--temporary-directory' needs a directory"},
      {{"-T", "", "in", "out"}, "error: option '-T' needs a directory"},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(parsed(args), expected) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace natjoin
