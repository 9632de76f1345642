/*
 * Runs the parser over a table of argument lists and compares one line of text for each. The
 * helper reduces the parsed options, or the usage error thrown instead, to that line, so good and
 * bad arguments share one comparison.
 */
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include "errors/error.hpp"

namespace natjoin {
namespace {

// What the arguments parse to, in a line, or the usage error they give.
std::string parsed(const std::vector<std::string>& args) {
  try {
    const Options o = parseCommandLine(args);
    // An action that replaces the join returns here, before the operands, so '--vers' passes with
    // no input or output named.
    if (o.action == Options::Action::Help) return "help";
    if (o.action == Options::Action::Version) return "version";
    // Flags print in a fixed order, so '-qr' and '-rq' give the same text. The thread count is
    // always printed: 'j0' is what stands when none was given, since '-j0' itself is refused.
    return std::string(o.explain ? "explain " : "") + (o.quiet ? "quiet " : "") +
           (o.resultOnly ? "result " : "") + (o.strict ? "strict " : "") + "j" + std::to_string(o.threads) +
           " " + o.input + " " + o.output;
  } catch (const UsageError& e) {
    return std::string("error: ") + e.what();
  }
}

// Options as GNU tools take them: short ones bundled, -j's count attached
// or apart, long ones by any prefix that is theirs alone, "=" for a value.
TEST(CommandLine, BundlesShortOptionsAndTakesPrefixesOfLongOnes) {
  // After '--' everything is an operand: '-qr' becomes the input and '-j2' the output, with the
  // count still 0. In '-qj 2' the last letter of the bundle takes the next argument as its value.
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
      {{"--thr", "in"}, "error: thread count 'in' is not a number from 1 to 1024"},
      {{"in", "out", "-qj"}, "error: option '-j' needs a thread count"},
      {{"in", "out", "--thr"}, "error: option '--threads' needs a thread count"},
      {{"-j0", "in", "out"}, "error: thread count '0' is not a number from 1 to 1024"},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(parsed(args), expected) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace natjoin
