#include "run.hpp"

#include <new>
#include <ostream>

#include "command_line.hpp"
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
  writeOutput(out, input.bytes(), query);
  out.flush();
  file.commit();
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
    // Every check that can fail comes before the first byte of output.
    query.check();
    if (options.explain) {
      const std::string explanation = explain(query, query.count());
      err.write(explanation.data(), static_cast<std::streamsize>(explanation.size()));
      err.flush();
    }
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
