#include "checks/step_check.hpp"

#include <gtest/gtest.h>

namespace natjoin {
namespace {

// Each way two names nearly match, in both orders, and the pairs that are
// not near misses: equal names, short names, two edits, a swap.
TEST(StepCheck, NearMissesOfAttributeNames) {
  const struct {
    const char* a;
    const char* b;
    NearMiss expected;
  } cases[] = {
      {"dept", "dept", NearMiss::None},
      {"dept", "Dept", NearMiss::Case},
      {"DEPT_ID", "dept_id", NearMiss::Case},
      {"dept_no", "deptno", NearMiss::Separators},
      {"dept-no", "dept_no", NearMiss::Separators},
      {"_", "-", NearMiss::Separators},
      {"depts", "dept", NearMiss::OneEdit},
      {"sdept", "dept", NearMiss::OneEdit},
      {"dxept", "dept", NearMiss::OneEdit},
      {"dapt", "dept", NearMiss::OneEdit},
      {"dep", "dop", NearMiss::None},
      {"dep", "deps", NearMiss::None},
      {"dept", "dpet", NearMiss::None},
      {"dept", "department", NearMiss::None},
      {"dept_id", "dept", NearMiss::None},
      {"name", "title", NearMiss::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nearMiss(c.a, c.b), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(nearMiss(c.b, c.a), c.expected) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace natjoin
