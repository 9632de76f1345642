#include "findings/near_miss.hpp"

#include <gtest/gtest.h>

namespace natjoin {
namespace {

// Each way two names nearly match, in both orders, and the pairs that are
// not near misses: equal names, names of separators alone, short names,
// two edits.
TEST(NearMiss, OfAttributeAndTableNames) {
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
      {"DEPT_NO", "dept-no", NearMiss::CaseAndSeparators},
      {"Dept_No", "deptno", NearMiss::CaseAndSeparators},
      {"_", "-", NearMiss::None},
      {"__", "-", NearMiss::None},
      {"depts", "dept", NearMiss::OneEdit},
      {"sdept", "dept", NearMiss::OneEdit},
      {"dxept", "dept", NearMiss::OneEdit},
      {"dapt", "dept", NearMiss::OneEdit},
      {"dep", "dept", NearMiss::OneEdit},
      {"dep", "deps", NearMiss::OneEdit},
      {"ept", "dept", NearMiss::OneEdit},
      {"naïve", "naive", NearMiss::OneEdit},
      {"naïve", "naïv", NearMiss::OneEdit},
      {"größe", "grösse", NearMiss::None},
      {"dept", "dpet", NearMiss::Swap},
      {"dept", "detp", NearMiss::Swap},
      {"dept", "edpt", NearMiss::Swap},
      {"abc", "bac", NearMiss::Swap},
      {"dep", "dop", NearMiss::None},
      {"de", "dep", NearMiss::None},
      {"id", "di", NearMiss::None},
      {"dept", "tpde", NearMiss::None},
      {"dept", "department", NearMiss::None},
      {"dept_id", "dept", NearMiss::None},
      {"name", "title", NearMiss::None},
      // A character of 4 bytes more is one edit: the longest that the
      // lengths alone do not rule out.
      {"ab😀cd", "abcd", NearMiss::OneEdit},
      // Not valid UTF-8: counted in bytes, where the two bytes of 'ï' are two edits.
      {"na\xefve", "naive", NearMiss::OneEdit},
      {"na\xc3\xafve\xff", "naive\xff", NearMiss::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nearMiss(c.a, c.b), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(nearMiss(c.b, c.a), c.expected) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace natjoin
