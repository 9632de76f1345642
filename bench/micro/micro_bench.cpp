// Micro-benchmarks of the join core and the reader, beside the end-to-end
// runner (bench/run.sh). Build with the `bench` preset:
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/micro_bench
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "format/line_reader.hpp"
#include "format/split.hpp"
#include "format/stream_lines.hpp"
#include "io/output_writer.hpp"
#include "natjoin/table.hpp"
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
    const natjoin::Query query("bench", input);
    natjoin::CheckedQuery checked(query);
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

}  // namespace

BENCHMARK_MAIN();
