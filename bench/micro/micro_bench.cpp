// Micro-benchmarks of the join core and the reader, beside the end-to-end
// runner (bench/run.sh). Build with the `bench` preset:
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/micro_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

#include "delimited/plain_rows.hpp"
#include "format/line_reader.hpp"
#include "format/split.hpp"
#include "format/stream_lines.hpp"
#include "join/key_index.hpp"
#include "natjoin/table.hpp"
#include "output/output_writer.hpp"
#include "query/query.hpp"
#include "table/read.hpp"

namespace {

// A two-table input: L(k int, v text) with `rows` rows and R(k int, w text)
// with `rows` / 10 rows, keys drawn from `rows` / 10 values.
std::string makeInput(std::size_t rows) {
  std::mt19937 rng(1);
  const std::size_t keys = rows / 10 + 1;
  std::uniform_int_distribution<std::size_t> key(0, keys - 1);
  std::string text = "(L,R)\nL(k int, v text)\n";
  for (std::size_t i = 0; i < rows; ++i)
    text += std::to_string(key(rng)) + ",value" + std::to_string(i) + "\n";
  text += "\nR(k int, w text)\n";
  for (std::size_t i = 0; i < keys; ++i) text += std::to_string(i) + ",w" + std::to_string(i) + "\n";
  return text;
}

void splitValues(benchmark::State& state) {
  const std::string line = "alpha,12345,beta,678,gamma,delta9,epsilon,42";
  std::vector<std::string_view> pieces;
  for (auto _ : state) {
    pieces.clear();
    natjoin::splitAtCommas(line, pieces);
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(splitValues);

// A wide row of order data: 16 values of 1 to 40 bytes.
void splitWideRow(benchmark::State& state) {
  const std::string line =
      "1,65920,3680,1,46.00,38898.68,0.01,0.06,R,F,1997-05-18,1998-08-14,1998-03-29,in person,mail,"
      "zet4q3dmj14c4lf53dorbril1tbkjgnyz7ip6";
  std::vector<std::string_view> pieces;
  for (auto _ : state) {
    pieces.clear();
    natjoin::splitFirstPieces(line, 16, pieces);
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(splitWideRow);

void readTables(benchmark::State& state) {
  const std::string text = makeInput(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    natjoin::StreamLines lines(text);
    lines.next();
    while (auto t = natjoin::readTable(lines)) benchmark::DoNotOptimize(t->getRowNum());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(readTables)->Arg(100000);

void joinTables(benchmark::State& state) {
  const std::string text = makeInput(static_cast<std::size_t>(state.range(0)));
  natjoin::StreamLines lines(text);
  lines.next();
  const natjoin::Table left = *natjoin::readTable(lines);
  const natjoin::Table right = *natjoin::readTable(lines);
  for (auto _ : state) benchmark::DoNotOptimize((left + right).getRowNum());
  state.SetItemsProcessed(state.iterations() * left.getRowNum());
}
BENCHMARK(joinTables)->Arg(100000);

void streamQuery(benchmark::State& state) {
  const std::string input = makeInput(static_cast<std::size_t>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    natjoin::Query query(natjoin::LineOrigins("bench"), input);
    natjoin::Run checked(query);
    out.clear();
    natjoin::writeOutput(out, checked);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(streamQuery)->Arg(100000);

// What a second thread adds to the busiest loop, splitting lines into
// values, each thread over a text of its own: the most that the stages run
// on every thread can gain on this machine. (Where two CPUs share one
// core's load units, two threads split well under twice the bytes.)
void splitOnThreads(benchmark::State& state) {
  const std::string text = makeInput(20000);
  std::vector<std::string_view> values;
  for (auto _ : state) {
    natjoin::LineReader lines(text);
    while (const auto line = lines.next()) {
      values.clear();
      natjoin::splitAtCommas(*line, values);
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(splitOnThreads)->Threads(1)->Threads(2)->UseRealTime();

// Probes of an index far larger than the caches, as a step of a long
// chain meets them: `rows` lines of a distinct key and 50 bytes of text,
// probed in the order of random keys that all match, 512 probes a batch.
void probeLargeIndex(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  std::vector<std::size_t> order(rows);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::mt19937 rng(1);
  std::shuffle(order.begin(), order.end(), rng);
  std::string text;
  std::vector<std::size_t> starts;
  for (const std::size_t k : order) {
    starts.push_back(text.size());
    text += std::to_string(k * 7919) + ",lorem ipsum dolor sit amet consectetur adipiscing e\n";
  }
  natjoin::RowMatrix matrix = natjoin::RowMatrix::ofLines(2, text, 128);
  std::vector<std::string_view> values;
  for (const std::size_t start : starts) {
    values.clear();
    std::string_view line(text.data() + start, text.find('\n', start) - start);
    values.push_back(line.substr(0, line.find(',')));
    values.push_back(line.substr(line.find(',') + 1));
    matrix.addRow(values);
  }
  const natjoin::KeyIndex index(matrix, {0});
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < std::size_t{1} << 20; ++i) keys.push_back(std::to_string(rng() % rows * 7919));
  std::vector<std::string_view> probes(keys.begin(), keys.end());
  const std::uint32_t column = 0;
  std::vector<std::uint32_t> first(512);
  std::size_t at = 0;
  for (auto _ : state) {
    if (at + first.size() > probes.size()) at = 0;
    index.firstMatches(std::span(probes).subspan(at, first.size()), 1, std::span(&column, 1), first);
    benchmark::DoNotOptimize(first.data());
    at += first.size();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(first.size()));
}
BENCHMARK(probeLargeIndex)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);

}  // namespace

// The scan that finds whether a CSV file's rows can be read where they lie:
// 16 MiB of rows of `columns` short values, on one thread.
void scanPlainCsvRows(benchmark::State& state) {
  const auto columns = static_cast<std::size_t>(state.range(0));
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> length(1, 12);
  std::string text;
  while (text.size() < (std::size_t{16} << 20)) {
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) text += ',';
      text.append(static_cast<std::size_t>(length(rng)), static_cast<char>('a' + c % 26));
    }
    text += '\n';
  }
  const natjoin::HeldText source(text);
  for (auto _ : state) {
    const auto rows = natjoin::plainCsvRows(source, 0, columns);
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(scanPlainCsvRows)->Arg(3)->Arg(20);

BENCHMARK_MAIN();
