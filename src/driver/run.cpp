/*
 * Runs the command: parses the arguments, reads the input, builds and checks the query, then
 * writes the document. Trouble arrives in run() as an exception, which it turns into an exit
 * status, 2 for usage errors and 1 for the others, in most cases with a message on err.
 */
#include "driver/run.hpp"

#include <new>
#include <ostream>

#include "driver/command_line.hpp"
#include "driver/error.hpp"
#include "driver/input_file.hpp"
#include "driver/output_document.hpp"
#include "driver/output_file.hpp"
#include "driver/query.hpp"
#include "table/table_error.hpp"

namespace natjoin {

namespace {

void writeOutput(const Options& options, const InputText& input, const Query& query) {
  OutputFile file(options.output);
  BufferedOutput out(file);
  writeOutputDocument(out, input, query);
  // commit() closes the descriptor, so the buffered bytes must be out before it.
  out.flush();
  file.commit();
}

void report(std::ostream& err, const Error& e) {
  err << "natjoin: " << e.what() << "\n";
  for (const std::string& note : e.notes()) err << note << "\n";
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
      out << "natjoin " << NATJOIN_VERSION << "\n";
      return out.flush() ? 0 : 1;
    }
    const InputText input = readInput(options.input);
    const Query query(input);
    // Done before writeOutput() opens anything, so a query that fails here leaves the output path
    // untouched.
    query.check();
    if (options.explain) {
      // Counted before anything is written, so the explanation comes first.
      const std::string explanation = query.explain(query.count());
      err.write(explanation.data(), static_cast<std::streamsize>(explanation.size()));
      err.flush();
    }
    writeOutput(options, input, query);
    return 0;
  } catch (const UsageError& e) {
    report(err, e);
    return 2;
  } catch (const Error& e) {
    report(err, e);
    return 1;
  } catch (const OutputClosed&) {
    // The receiving end of the output was closed; this gets no message, only the status.
    return 1;
  } catch (const TableError& e) {
    err << "natjoin: " << e.what() << "\n";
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
