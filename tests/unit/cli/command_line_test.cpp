/*
 * Checks the command line parser through one table: each row gives the arguments and the single
 * line of text they should come to. The helper runs the parser and flattens the resulting options
 * into words, or turns a usage error into text, so that successes, help, version and failures are
 * all compared as plain strings. An option left at its default adds no word, apart from the thread
 * count, which is printed in every options line. A change in the order or spelling of those words
 * therefore touches the expected text of many rows.
 */
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include "errors/error.hpp"

namespace natjoin {
namespace {

// What the arguments parse to, in a line, or the usage error they give.
std::string parsed(const std::vector<std::string>& args) {
  try {
    // The arguments start after the program's name: the first element is already an option or an
    // operand.
    const Options o = parseCommandLine(args);
    // Help and version return before any operand is printed, and both are accepted without a full
    // set: '-qh' has none and '-qV in' has only one, yet neither is a usage error.
    if (o.action == Options::Action::Help) return "help";
    if (o.action == Options::Action::Version) return "version";
    // Indexed by the numeric value of the format, so the entries must stay in the order of its
    // enumerators. The text form has an empty word, which is why '--form=text' and no format at
    // all both give 'j0 in out'.
    const char* const formats[] = {"", "csv ", "tsv "};
    // The words come in this fixed order, not in that of the arguments: '--no-progress -q' gives
    // 'quiet no-progress'. Header and progress are on by default, so they show only when turned
    // off. Bytes and percentage are printed separately, so '-S 50% -S 1b' gives 'S1' alone only if
    // the later size clears the earlier percentage.
    return std::string(o.explain ? "explain " : "") + (o.quiet ? "quiet " : "") +
           (o.resultOnly ? "result " : "") + (o.strict ? "strict " : "") +
           formats[static_cast<int>(o.format)] + (o.header ? "" : "no-header ") +
           (o.progress ? "" : "no-progress ") +
           (o.bufferBytes != 0 ? "S" + std::to_string(o.bufferBytes) + " " : "") +
           (o.bufferPercent != 0 ? "S" + std::to_string(o.bufferPercent) + "% " : "") +
           (o.tempDirectory.empty() ? "" : "T" + o.tempDirectory + " ") + "j" + std::to_string(o.threads) +
           " " + o.input + " " + o.output;
  } catch (const UsageError& e) {
    // Only usage errors become text; an exception of another type leaves the helper and fails the
    // test.
    return std::string("error: ") + e.what();
  }
}

// Options as GNU tools take them: short ones bundled, -j's count attached
// or apart, long ones by any prefix that is theirs alone, "=" for a value.
TEST(CommandLine, BundlesShortOptionsAndTakesPrefixesOfLongOnes) {
  // The message quotes the size as it was typed, suffix included, so one builder serves every
  // refused size.
  auto badSize = [](const std::string& size) {
    return "error: size '" + size +
           "' is not a number of KiB, a number with a suffix b, K, M, G or T, or a percentage such as 50%";
  };
  // A bare 1000 is 1000 * 1024 = 1024000 bytes, while 18014398509481984 is 2^54, and times 1024
  // that is 2^64, one more than 64 bits hold, so it is refused. An option that needs a value takes
  // the next argument whatever it is: in '--thr in' the count is 'in'. The need of '--no-header'
  // for a format is judged after all arguments, as '--no-h in out --format=tsv' passes.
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
      // The memory budget and the spill directory, as a sort program takes them:
      // a bare number is KiB; b, K, M, G, T in either case; or a percentage.
      {{"-S", "64K", "in", "out"}, "S65536 j0 in out"},
      {{"-qS2M", "in", "out"}, "quiet S2097152 j0 in out"},
      {{"--buffer-size=3G", "in", "out"}, "S3221225472 j0 in out"},
      {{"--buf", "1T", "in", "out"}, "S1099511627776 j0 in out"},
      {{"-S", "1000", "in", "out"}, "S1024000 j0 in out"},
      {{"-S", "500000", "in", "out"}, "S512000000 j0 in out"},
      {{"-S", "2g", "in", "out"}, "S2147483648 j0 in out"},
      {{"-S", "3m", "in", "out"}, "S3145728 j0 in out"},
      {{"-S", "10k", "in", "out"}, "S10240 j0 in out"},
      {{"-S", "1t", "in", "out"}, "S1099511627776 j0 in out"},
      {{"-S", "1b", "in", "out"}, "S1 j0 in out"},
      {{"-S", "700B", "in", "out"}, "S700 j0 in out"},
      {{"-S", "50%", "in", "out"}, "S50% j0 in out"},
      {{"-S", "50%", "-S", "1b", "in", "out"}, "S1 j0 in out"},
      {{"-T", "/var/tmp", "--temp=/x", "in", "out"}, "T/x j0 in out"},
      {{"-T/tmp", "in", "out"}, "T/tmp j0 in out"},
      {{"-S", "0", "in", "out"}, badSize("0")},
      {{"-S", "0b", "in", "out"}, badSize("0b")},
      {{"-S", "12X", "in", "out"}, badSize("12X")},
      {{"-S", "2KB", "in", "out"}, badSize("2KB")},
      {{"-S", "K", "in", "out"}, badSize("K")},
      {{"-S", "-1", "in", "out"}, badSize("-1")},
      {{"-S", "101%", "in", "out"}, badSize("101%")},
      {{"-S", "99999999999T", "in", "out"}, badSize("99999999999T")},
      {{"-S", "18014398509481984", "in", "out"}, badSize("18014398509481984")},
      {{"in", "out", "-S"}, "error: option '-S' needs a size"},
      {{"in", "out", "--temporary-directory"}, "error: option '--temporary-directory' needs a directory"},
      {{"-T", "", "in", "out"}, "error: option '-T' needs a directory"},
      // The form of the result, and its row of names.
      {{"--format=csv", "in", "out"}, "csv j0 in out"},
      {{"--format", "tsv", "in", "out"}, "tsv j0 in out"},
      {{"--form=text", "in", "out"}, "j0 in out"},
      {{"--format=csv", "--no-header", "in", "out"}, "csv no-header j0 in out"},
      {{"--no-h", "in", "out", "--format=tsv"}, "tsv no-header j0 in out"},
      {{"--format=CSV", "in", "out"}, "error: format 'CSV' is not one of 'text', 'csv' or 'tsv'"},
      {{"in", "out", "--format"}, "error: option '--format' needs a format"},
      {{"--no-header", "in", "out"}, "error: option '--no-header' needs '--format=csv' or '--format=tsv'"},
      {{"--format=text", "--no-header", "in", "out"},
       "error: option '--no-header' needs '--format=csv' or '--format=tsv'"},
      {{"--no-header=1", "in", "out"}, "error: option '--no-header' takes no value"},
      {{"-V"}, "version"},
      {{"-qV", "in"}, "version"},
  };
  for (const auto& [args, expected] : cases) {
    // The rows have no names, so a failure prints the arguments themselves to tell which one
    // broke.
    EXPECT_EQ(parsed(args), expected) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace natjoin
