#include "run/spilled_steps.hpp"

#include <atomic>
#include <type_traits>

#include "exec/ordered_stretches.hpp"
#include "memory/memory_plan.hpp"
#include "query/pipeline.hpp"
#include "query/result_rows.hpp"
#include "query/stage_counts.hpp"
#include "run/left_parts.hpp"

namespace natjoin {

SpilledSteps::SpilledSteps(Query& query, unsigned threads)
    : query_(query), store_(query.spillStore()), counts_(query) {
  const std::vector<Segment>& segments = query.segments();
  SpillStore& store = store_;
  bytes_ = query.firstBytes();
  rows_ = query.firstRowCount();
  counts_.set(0, rows_);
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const Segment& segment = segments[i];
    const StepPlan& spilling = query.spillingStep(segment.to);
    std::unique_ptr<SpilledRight> taken = query.takeSpilledRight(segment.to);
    SpilledRight& right = *taken;
    // The segment's rows, parted on the workers that make them; the drain
    // appends each stretch's frames in order and numbers its rows on from
    // the stretches before it.
    const std::size_t partitions = right.parts().size();
    LeftParts left(partitions, store);
    struct Parted {
      std::vector<std::uint64_t> counts;
      std::uint64_t rows = 0;
    };
    struct PartingDrain {
      const Segment& segment;
      LeftParts& left;
      StageCounts& counts;
      void append(std::string_view bytes) { left.append(bytes); }
      void stretchDone(std::size_t, Parted&& parted) {
        left.endStretch(parted.rows);
        counts.add(parted.counts, segment.from + 1, segment.to);
      }
    } drain{segment, left, counts_};
    const KeptText kept(lastStepOf(query, segment));
    const std::span<const JoinStep* const> steps = query.heldSteps(segment);
    const std::span<const std::uint32_t> keys = spilling.pairing.leftKeys;
    auto makeWorker = [&](auto& sink) {
      using Rows = PartedRows<std::remove_reference_t<decltype(sink)>>;
      return [&query, &segment,
              rows = Rows(sink, steps, kept, keys, partitions)](std::string_view stretch) mutable {
        rows.startStretch();
        std::vector<std::uint64_t> counts = query.runRows(rows, stretch, nullptr, segment);
        return Parted{std::move(counts), rows.endStretch()};
      };
    };
    const std::string step = "step " + std::to_string(segment.to + 1);
    query.showPhase("partitioning the rows that reach " + step);
    {
      SegmentRows source = i == 0 ? SegmentRows(query.firstRows()) : lastRows();
      runInOrder([&] { return source.next(); },
                 stretchSizeFor(bytes_, threads, query.slices().largestStretch), threads, makeWorker, drain,
                 [] {});
    }
    left.finish();
    // A product's count is known before any row of it is made.
    const std::size_t stage = segment.to + 1;
    if (spilling.pairing.rightKeys.empty() && right.rows() != 0 &&
        left.rows() > query.rowLimit() / right.rows()) {
      query.tooManyRows(stage);
    }
    // Where the most rows that one left row can match might take the
    // result past the limit, its rows are counted first: a result past it
    // is not written to spill files only to fail.
    SharedStageCount limit(query, stage);
    if (left.rows() != 0 && right.largestGroupBound() > query.rowLimit() / left.rows()) {
      query.showPhase("counting the rows of " + step);
      SharedStageCount counting(query, stage);
      countParts(spilling.leftWidth, spilling.pairing, right, left, spilling.share, threads, store, counting);
    }
    // The step itself, a partition at a time; its result merged for the
    // next segment.
    std::atomic<std::size_t> joining{0};
    JoinedParts joined = joinParts(spilling.leftWidth, spilling.pairing, right, left, spilling.share, threads,
                                   store, limit, [&] {
                                     query.showPhase("joining partition " + std::to_string(++joining) +
                                                     " of " + std::to_string(partitions) + " of " + step);
                                   });
    std::uint64_t written = 0;
    for (std::size_t p = 0; p < left.partitions(); ++p) written += left.bytes(p);
    for (const SpilledRight::Part& part : right.parts()) written += part.bytes;
    for (const SpilledRun& run : joined.runs) written += run.end - run.begin;
    // A merge reads from a bounded number of runs at once: more are merged
    // in passes first, which the budget's merge memory bounds.
    const std::uint64_t mergeMemory = memory_plan::mergeMemory(query.plan().budget());
    mergeInPasses(joined.runs, joined.files, store, memory_plan::mergeFanIn(mergeMemory), mergeMemory,
                  threads);
    reports_.push_back(SpillReport{segment.to, partitions, joined.chunks, written});
    taken.reset();
    counts_.set(stage, joined.rows);
    rows_ = joined.rows;
    bytes_ = joined.bytes;
    last_ = std::move(joined);
  }
  // What follows merges the runs as it writes.
  query.showPhase("");
}

SegmentRows SpilledSteps::lastRows() const {
  return SegmentRows(
      std::make_unique<RunMerge>(last_.runs, store_, memory_plan::mergeMemory(query_.plan().budget())),
      query_.slices().chunk);
}

}  // namespace natjoin
