#include "run.hpp"

#include <new>
#include <ostream>

#include "command_line.hpp"
#include "diagnostics.hpp"
#include "error.hpp"
#include "explain.hpp"
#include "input_file.hpp"
#include "output_file.hpp"
#include "query.hpp"
#include "result_writer.hpp"

namespace natjoin {

namespace {

void write(const Options& options, const InputText& input, const Query& query) {
  OutputFile file(options.output);
  BufferedOutput out(file);
  writeOutput(out, input.bytes(), query, options.resultOnly ? InputCopy::Omitted : InputCopy::Included);
  out.flush();
  file.commit();
}

void print(std::ostream& err, const std::string& text) {
  err.write(text.data(), static_cast<std::streamsize>(text.size()));
  err.flush();
}

// Prints the warnings unless -q; with --strict, any warning ends the run
// (and is printed whatever -q says, since it is the reason).
void decideWarnings(std::ostream& err, const Options& options, const Warnings& warnings) {
  if (warnings.empty()) return;
  if (options.strict || !options.quiet) print(err, warnings.text());
  if (options.strict) {
    throw Error(plural(warnings.count(), "warning") + ", which --strict makes " +
                (warnings.count() == 1 ? "an error" : "errors") + "; nothing was written");
  }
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
  try {
    const Options options = parseCommandLine(args);
    if (options.action == Options::Action::Help) {
      out << helpText();
      return out.flush() ? 0 : 1;
    }
    if (options.action == Options::Action::Version) {
      out << versionText();
      return out.flush() ? 0 : 1;
    }
    const InputText input = readInput(options.input);
    const Query query(input.displayName(), input.bytes());
    // Every check that can fail, and every warning, comes before the first
    // byte of output.
    query.check();
    decideWarnings(err, options, query.warnings());
    if (options.explain) print(err, explain(query, query.count()));
    write(options, input, query);
    return 0;
  } catch (const UsageError& e) {
    report(err, e);
    return 2;
  } catch (const Error& e) {
    report(err, e);
    return 1;
  } catch (const OutputClosed&) {
    return 1;
  } catch (const std::bad_alloc&) {
    err << "natjoin: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    err << "natjoin: internal error: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace natjoin
