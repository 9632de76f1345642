/*
 * Builds a query in order of dependency and then plans its pipeline. The catalog is made from the
 * input, the plan from the catalog, the store from both, and each segment's stages from the steps
 * that the store holds. The two constructors run the same chain and differ only in where the input
 * comes from.
 */
#include "query/query.hpp"

#include <algorithm>
#include <utility>

namespace natjoin {

// Members are initialised in the order the class declares them, so reordering the declarations
// could make one read another too early. A thread count of 0 becomes 1.
Query::Query(LineOrigins file, const ByteSource& input, std::uint64_t rowLimit, unsigned threads,
             Slices slices, MemoryBudget memory)
    : file_(std::move(file)),
      input_(input),
      rowLimit_(rowLimit),
      threads_(std::max(threads, 1U)),
      slices_(slices),
      memory_(memory),
      catalog_(file_.file(), input_, slices_.section),
      plan_(file_, catalog_, memory_.bytes, threads_),
      store_(plan_, catalog_,
             StoreInput{file_, input_, rowLimit_, threads_, slices_, memory_.store, memory_.progress}),
      warnings_(store_.warnings()) {
  planSegments();
}

// ownText_ must stay declared before input_, which is bound to the object it owns.
Query::Query(LineOrigins file, std::string_view text, std::uint64_t rowLimit, unsigned threads, Slices slices,
             MemoryBudget memory)
    : file_(std::move(file)),
      ownText_(std::make_unique<HeldText>(text)),
      input_(*ownText_),
      rowLimit_(rowLimit),
      threads_(std::max(threads, 1U)),
      slices_(slices),
      memory_(memory),
      catalog_(file_.file(), input_, slices_.section),
      plan_(file_, catalog_, memory_.bytes, threads_),
      store_(plan_, catalog_,
             StoreInput{file_, input_, rowLimit_, threads_, slices_, memory_.store, memory_.progress}),
      warnings_(store_.warnings()) {
  planSegments();
}

// Reads plan_ and store_, so it runs in the constructor body, after both are built.
void Query::planSegments() {
  for (const SegmentBounds& bounds : plan_.segments()) {
    segments_.push_back(Segment{bounds, planStages(bounds.width, heldSteps(bounds))});
  }
}

}  // namespace natjoin
