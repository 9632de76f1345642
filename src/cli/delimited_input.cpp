/*
 * Turns the paths of a run into one QueryInput: a set of open files, the source that the query
 * reads, and the origins by which messages name its lines. The text form takes a single file as it
 * is. CSV and TSV files are opened and named first, then read together into a spool, and last
 * joined into one source of the text form. Ownership of the files moves into the result, while
 * tables refer to them by plain pointers.
 */
#include "cli/delimited_input.hpp"

#include <map>
#include <vector>

#include "delimited/text_form_input.hpp"
#include "errors/diagnostics.hpp"
#include "errors/error.hpp"

namespace natjoin {

std::string tableNameOf(const std::string& path) {
  if (path == "-") return "stdin";
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name. Only the last extension goes: data/orders.2.csv gives "orders.2".
  std::string name = path.substr(path.find_last_of('/') + 1);
  // A name that begins with its only dot (".orders") has no extension.
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

QueryInput readText(const Options& options, Progress* progress) {
  auto input = std::make_unique<const InputFile>(options.input, progress);
  // The display name is taken before the file moves into the vector, since input is null after
  // that.
  LineOrigins origins(input->displayName());
  std::vector<std::unique_ptr<const InputFile>> files;
  files.push_back(std::move(input));
  return QueryInput{std::move(files), nullptr, std::move(origins)};
}

QueryInput readDelimited(const Options& options, unsigned threads, Progress* progress) {
  const bool csv = options.inputForm == Options::Input::Csv;
  // Each file once, by the name its table goes by.
  std::vector<std::unique_ptr<const InputFile>> files;
  // Plain pointers into files: they stay good while the vector grows, because it moves the
  // unique_ptrs and not the InputFile objects.
  std::map<std::string, const InputFile*, std::less<>> byName;
  std::vector<DelimitedTable> tables;
  for (const std::string& path : options.tables) {
    const std::string name = tableNameOf(path);
    // A name met before is either the same file again, which adds a second entry for a self-join
    // but opens nothing more, or another file with a clashing name, which is refused.
    const auto known = byName.find(name);
    if (known == byName.end()) {
      files.push_back(std::make_unique<const InputFile>(path, progress));
      byName.emplace(name, files.back().get());
      tables.push_back(DelimitedTable{name, files.back()->displayName(), files.back().get()});
      continue;
    }
    const InputFile& earlier = *known->second;
    // The same path needs no second look. Another path is opened just to compare file ids, so
    // a.csv and ./a.csv are one table, while x/a.csv and y/a.csv are an error unless they are
    // links to one file.
    if (earlier.displayName() != (path == "-" ? "<stdin>" : path)) {
      const InputFile other(path, progress);
      // Without an id, nothing shows that the two are one file, so that case is refused too.
      if (!other.fileId() || other.fileId() != earlier.fileId()) {
        throw UsageError("files " + quoted(earlier.displayName()) + " and " + quoted(other.displayName()) +
                         " would both be table " + quoted(name) +
                         ", which names a file's table after the file; rename or link one of them");
      }
    }
    tables.push_back(DelimitedTable{name, earlier.displayName(), &earlier});
  }
  // The rows that the text form cannot read as they stand go to a file
  // without a name; the others are read where they are.
  std::vector<TableText> read;
  const std::string input = csv ? "<csv tables>" : "<tsv tables>";
  if (progress != nullptr) progress->setPhase("reading the tables' files");
  // The spool's content comes from this callback, which also fills read by reference. The spool
  // must therefore be built before joinTables takes both.
  auto spool = std::make_unique<const InputFile>(input, [&](const InputFile::Append& append) {
    read = readTables(tables, csv ? Delimited::Csv : Delimited::Tsv, threads, append);
  });
  std::vector<std::string> query;
  // One name for each path given, repeats included: orders.csv given twice makes the query orders,
  // orders, which is the self-join.
  for (const DelimitedTable& table : tables) query.push_back(table.name);
  JoinedTables joined = joinTables(input, query, read, *spool);
  // The spool goes last, as QueryInput lays down. Moving the pointer leaves the object where
  // joinTables saw it.
  files.push_back(std::move(spool));
  return QueryInput{std::move(files), std::move(joined.source), std::move(joined.origins),
                    joined.escapedValues};
}

}  // namespace natjoin
