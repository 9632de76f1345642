// The plan of a query, made from the catalog's scan alone: no row is read,
// no thread started, no file written.
#include "plan/plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "format/byte_source.hpp"
#include "memory/memory_plan.hpp"
#include "plan/catalog.hpp"

namespace natjoin {
namespace {

// A chain whose right operands differ in size: B is small, C large, and C
// is named twice.
std::string chain() {
  std::string text = "(A,B,C,C)\nA(k int, a text)\n1,x\n\nB(k int, b text)\n1,y\n\nC(b text, c text)\n";
  for (int i = 0; i < 2000; ++i) text += "y,c" + std::to_string(i) + "\n";
  return text;
}

TEST(Plan, PairsEachStepWithTheRowsThatReachIt) {
  const std::string text = chain();
  const HeldText input(text);
  const Catalog catalog("in.txt", input);
  const Plan plan(LineOrigins("in.txt"), catalog);
  ASSERT_EQ(plan.stepCount(), 3U);
  EXPECT_EQ(plan.step(0).leftWidth, 2U);
  EXPECT_EQ(plan.step(0).pairing.leftKeys, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(plan.step(0).pairing.kept, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(plan.step(1).pairing.leftKeys, (std::vector<std::uint32_t>{2}));
  // Named again at a wider left side, C pairs on both its attributes and
  // keeps nothing.
  EXPECT_EQ(plan.step(2).leftWidth, 4U);
  EXPECT_EQ(plan.step(2).pairing.leftKeys, (std::vector<std::uint32_t>{2, 3}));
  EXPECT_TRUE(plan.step(2).pairing.kept.empty());
  EXPECT_EQ(plan.resultAttributes().names, (std::vector<std::string>{"k", "a", "b", "c"}));
  // Without a budget everything is held, each table once, and one
  // segment runs every step.
  ASSERT_EQ(plan.held().size(), 2U);
  ASSERT_EQ(plan.segments().size(), 1U);
  EXPECT_EQ(plan.segments()[0].to, 3U);
  EXPECT_TRUE(plan.warnings().empty());
}

// A budget holds the smaller operands while they fit; every step of one
// that does not spills, and each spilling step ends a segment whose rows
// the next one starts from.
TEST(Plan, ABudgetHoldsTheSmallerAndSpillsTheRest) {
  const std::string text = chain();
  const HeldText input(text);
  const Catalog catalog("in.txt", input);
  const std::uint64_t budget = 2000;  // half of it for the run, half for right operands
  const Plan plan(LineOrigins("in.txt"), catalog, budget, 2);
  EXPECT_EQ(plan.step(0).placement, Placement::Held);
  for (const std::size_t s : {1U, 2U}) {
    const StepPlan& step = plan.step(s);
    EXPECT_EQ(step.placement, Placement::Spilled) << s;
    EXPECT_EQ(step.share, memory_plan::spillShare(budget, heldCostOf(*plan.step(0).right->block, 2), 2));
    EXPECT_GE(step.partitions, 1U);
    EXPECT_LE(step.partitions, memory_plan::kMostPartitions);
  }
  const std::vector<SegmentBounds>& segments = plan.segments();
  ASSERT_EQ(segments.size(), 3U);
  const std::vector<std::vector<std::size_t>> bounds = {{0, 1, 2}, {2, 2, 4}, {3, 3, 4}};
  for (std::size_t i = 0; i < segments.size(); ++i) {
    EXPECT_EQ((std::vector<std::size_t>{segments[i].from, segments[i].to, segments[i].width}), bounds[i])
        << i;
  }
  // A budget of a byte holds nothing: every step spills.
  const Plan none(LineOrigins("in.txt"), catalog, 1, 1);
  EXPECT_TRUE(none.held().empty());
  EXPECT_EQ(none.segments().size(), 4U);
}

}  // namespace
}  // namespace natjoin
