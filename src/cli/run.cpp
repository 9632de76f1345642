#include "cli/run.hpp"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <thread>

#include "cli/budget_warning.hpp"
#include "cli/command_line.hpp"
#include "cli/delimited_input.hpp"
#include "cli/progress_line.hpp"
#include "errors/diagnostics.hpp"
#include "errors/error.hpp"
#include "findings/problems.hpp"
#include "io/buffered_output.hpp"
#include "io/input_file.hpp"
#include "io/output_file.hpp"
#include "io/unnamed_file.hpp"
#include "output/csv_form.hpp"
#include "output/delimited_printer.hpp"
#include "output/explain.hpp"
#include "output/output_writer.hpp"
#include "output/text_printer.hpp"
#include "output/tsv_form.hpp"
#include "output/unescaped_form.hpp"
#include "query/query.hpp"
#include "run/run.hpp"
#include "spill/spill_files.hpp"

namespace natjoin {

namespace {

// The CPUs this process may run on.
unsigned availableCpus() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1U, std::thread::hardware_concurrency());
}

void print(std::ostream& err, const std::string& text) {
  err.write(text.data(), static_cast<std::streamsize>(text.size()));
  err.flush();
}

void decideWarnings(std::ostream& err, const Options& options, const Warnings& warnings);

// The output file, opened before the input is read when it is a new file
// beside OUT, and then already taking the copy of the input on a thread of
// its own: the copy costs no time while the input is scanned on one.
// Nothing when it is not, or cannot be opened: then it is opened later,
// and its error reported after the input's.
std::unique_ptr<OutputFile> openEarly(const Options& options, const InputFile* input, unsigned threads) {
  if (input == nullptr || threads < 2 || options.resultAlone() || !OutputFile::heldBackAt(options.output)) {
    return nullptr;
  }
  std::unique_ptr<OutputFile> file;
  try {
    file = std::make_unique<OutputFile>(options.output, input->fileId());
  } catch (const Error&) {
    return nullptr;
  }
  if (!file->heldBack()) return nullptr;
  file->copyFromApart(*input);
  return file;
}

// The file of IN, which messages about OUT name when they are one file.
std::optional<FileId> inputId(const QueryInput& input) {
  return input.text() != nullptr ? input.text()->fileId() : std::nullopt;
}

// Whether a progress line is wanted on standard error: not over rows that
// go to the same terminal.
bool progressWanted(const Options& options) {
  // Rows go to the terminal through standard output, or a device such as
  // /dev/stdout or /dev/tty; a file under /dev/shm is no device.
  struct stat target {};
  const bool toTerminal =
      ::isatty(STDOUT_FILENO) == 1 &&
      (options.output == "-" || (options.output.starts_with("/dev/") &&
                                 ::stat(options.output.c_str(), &target) == 0 && S_ISCHR(target.st_mode)));
  return options.progress && !options.quiet && !toTerminal;
}

// The pass that writes the output, with a progress line on standard error
// where one is wanted. Returns the counts of the run.
std::vector<std::uint64_t> writePass(const Options& options, Run& checked, BufferedOutput& out,
                                     unsigned threads, InputCopy copy, bool escapedValues,
                                     Progress& progress) {
  const Query& query = checked.query();
  progress.firstBytes = checked.lastBytes();
  // Past the last spilling step, the rows are that step's result, merged.
  const std::size_t from = query.lastSegment().from;
  const ProgressLine line(
      progress,
      from == 0 ? quoted(query.first().block->name) : "the merged result of step " + std::to_string(from),
      progressWanted(options));
  const HeaderRow header = options.header ? HeaderRow::Written : HeaderRow::Omitted;
  // Values and names read from CSV and TSV files are held escaped.
  const bool escaped = options.inputForm != Options::Input::Text;
  switch (options.format) {
    case Options::Format::Csv:
      // The common case, written without a look for escapes in values.
      if (escaped && !escapedValues) {
        return writeOutputOn(threads, out, checked, DelimitedPrinter<Unescaped<CsvRow, false>>(query, header),
                             &progress);
      }
      if (escaped) {
        return writeOutputOn(threads, out, checked, DelimitedPrinter<Unescaped<CsvRow>>(query, header),
                             &progress);
      }
      return writeOutputOn(threads, out, checked, DelimitedPrinter<CsvRow>(query, header), &progress);
    case Options::Format::Tsv:
      if (escaped) {
        return writeOutputOn(threads, out, checked, DelimitedPrinter<Unescaped<TsvRow>>(query, header),
                             &progress);
      }
      return writeOutputOn(threads, out, checked, DelimitedPrinter<TsvRow>(query, header), &progress);
    case Options::Format::Text:
      break;
  }
  return writeOutputOn(threads, out, checked, TextPrinter(query, copy), &progress);
}

// Checks what is left to check of the query, writes the output, and puts
// it in place; then, with --explain, explains the run. Every error, and
// every warning, comes before the first byte of output: before any is
// written, or, when the output stays unseen until it is put in place,
// before that. There the first table's rows are checked by the pass that
// writes, which spares a read of them.
//
// `phases` is the progress line of what comes before the pass: it is
// ended before anything else is shown.
void write(const Options& options, const QueryInput& input, Query& query, unsigned threads, std::ostream& err,
           std::unique_ptr<OutputFile> early, Progress& progress, std::optional<ProgressLine>& phases) {
  const bool copiedApart = early != nullptr;
  // The output: a new file beside OUT is opened before the checks, which it
  // can take back; any other output only after them: opening a FIFO waits
  // for its reader, and an error must not wait for one.
  std::unique_ptr<OutputFile> output = copiedApart ? std::move(early)
                                       : OutputFile::heldBackAt(options.output)
                                           ? std::make_unique<OutputFile>(options.output, inputId(input))
                                           : nullptr;
  const bool heldBack = output != nullptr && output->heldBack();
  // The checks of the first table's rows: a pass of their own before the
  // output is opened, unless the output can be taken back (then the pass
  // that writes makes them) and no count may pass the row limit.
  Run checked(query, heldBack ? Run::FirstRows::AsRun : Run::FirstRows::Before);
  phases.reset();
  if (checked.rowCheck() == nullptr) decideWarnings(err, options, checked.warnings());
  // A step that gives no rows is known once the rows are counted: with
  // --strict, an output that cannot be taken back waits for the count.
  if (options.strict && !heldBack) decideWarnings(err, options, checked.warnOfEmptySteps(checked.count()));
  if (output == nullptr) output = std::make_unique<OutputFile>(options.output, inputId(input));
  // The pass.
  BufferedOutput out(*output);
  const InputCopy copy = copiedApart             ? InputCopy::Apart
                         : options.resultAlone() ? InputCopy::Omitted
                                                 : InputCopy::Included;
  const auto pass = [&] {
    try {
      return writePass(options, checked, out, threads, copy, input.escapedValues, progress);
    } catch (const Error&) {
      // The pass stops at the first table's first short row: the list of
      // them all takes a check of its own.
      if (const RowCheck* rowCheck = checked.rowCheck(); rowCheck != nullptr && rowCheck->foundShortRow()) {
        checked.raiseShortRows();
      }
      throw;
    }
  };
  // Where the warnings are not shown yet, what fails is reported with them.
  const std::vector<std::uint64_t> counts =
      checked.rowCheck() != nullptr ? reportingWith(checked.warnings(), pass) : pass();
  // The checks the pass made, then the output put in place.
  const Warnings late = checked.warnOfEmptySteps(counts);
  if (RowCheck* const rowCheck = checked.rowCheck()) {
    rowCheck->finish(query.firstRowCount());
    decideWarnings(err, options, checked.warnings());
  } else {
    decideWarnings(err, options, late);
  }
  out.flush();
  output->finishCopy();
  // What was written came from the input as it was checked, or the output
  // is not put in place.
  input.checkUnchanged(output->descriptor());
  output->commit();
  // With the counts of the run that wrote: the query is walked once.
  if (options.explain) print(err, explain(checked, counts));
}

// Prints the warnings unless -q; with --strict, any warning ends the run
// (and is printed as an error whatever -q says, since it is the reason).
void decideWarnings(std::ostream& err, const Options& options, const Warnings& warnings) {
  if (warnings.empty()) return;
  if (options.strict || !options.quiet) print(err, warnings.text(options.strict ? "error" : "warning"));
  if (options.strict) throw Error(strictEnd(warnings.count()));
}

void report(std::ostream& err, const Error& e) {
  std::string text = "natjoin: ";
  text += e.what();
  text += '\n';
  for (const std::string& note : e.notes()) {
    text += note;
    text += '\n';
  }
  err.write(text.data(), static_cast<std::streamsize>(text.size()));
  err.flush();
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // For the message of a run that memory ran out on: its budget.
  std::uint64_t budget = 0;
  // For the report of a run that fails: how its warnings are shown.
  bool strict = false;
  bool quiet = false;
  try {
    const Options options = parseCommandLine(args);
    strict = options.strict;
    quiet = options.quiet;
    if (options.action == Options::Action::Help) {
      out << helpText();
      return out.flush() ? 0 : 1;
    }
    if (options.action == Options::Action::Version) {
      out << versionText();
      return out.flush() ? 0 : 1;
    }
    // What the run does before it writes, shown from its first second:
    // reading standard input, scanning the input, holding or partitioning
    // the right operands, and joining.
    Progress progress;
    std::optional<ProgressLine> phases;
    phases.emplace(progress, "", progressWanted(options));
    // No more threads than CPUs: each thread holds buffers of its own, and
    // one that waits for a CPU adds memory but no speed; the output is the
    // same at every count.
    const unsigned threads = std::min(options.threads != 0 ? options.threads : ~0U, availableCpus());
    // The input: IN, or the tables of CSV or TSV files as one input of the
    // text form, whose lines messages name by the files' lines.
    const QueryInput in = options.inputForm == Options::Input::Text
                              ? readText(options, &progress)
                              : readDelimited(options, threads, &progress);
    std::unique_ptr<OutputFile> early = openEarly(options, in.text(), threads);
    // The memory budget, and where what does not fit it goes: a directory
    // named on the command line is tried at once.
    budget = options.bufferBytes != 0     ? options.bufferBytes
             : options.bufferPercent != 0 ? physicalMemory() / 100 * options.bufferPercent
                                          : defaultMemoryBudget();
    if (!options.quiet) print(err, budgetWarning(options.bufferGiven, budget, threads));
    SpillFiles spills(options.tempDirectory.empty() ? spoolDirectory() : options.tempDirectory,
                      !options.tempDirectory.empty());
    progress.setPhase("scanning " + (options.input == "-"    ? std::string("standard input")
                                     : options.input.empty() ? std::string("the tables")
                                                             : quoted(options.input)));
    Query query(in.origins, in.source(), Query::kRowLimit, threads, Slices{},
                MemoryBudget{budget, &spills, &progress});
    write(options, in, query, threads, err, std::move(early), progress, phases);
    return 0;
  } catch (const UsageError& e) {
    report(err, e);
    return 2;
  } catch (const Problems& p) {
    print(err, p.text(strict, quiet));
    return 1;
  } catch (const Error& e) {
    report(err, e);
    return 1;
  } catch (const OutputClosed&) {
    return 1;
  } catch (const std::bad_alloc&) {
    err << "natjoin: out of memory";
    if (budget != 0) {
      err << " within a memory budget of " << grouped((budget + (1 << 20) - 1) >> 20)
          << " MiB\n  with a smaller budget (-S), natjoin joins the tables that do not fit it from disk";
    }
    err << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "natjoin: internal error: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace natjoin
