#include "update/uAppInfo.h"

#include <gtest/gtest.h>

TEST(VersionNumberOf, ConcatenatesTheFourComponents) {
  struct Case { const char* fileVersion; std::int32_t expected; };
  const Case cases[] = {
      {"1.4.0.1", 1401},
      {"2.10.0.3", 21003},          // concatenated, not weighted
      {"0.0.0.0", 0},
      {"1.4.0.1.7", 1401},          // only the first four components count
      {"2147.483.64.7", 2147483647},
      {"2147.483.64.8", 0},         // does not fit in 32 bits
      {"-1.4.0.1", -1401},
      {"1.4.x.1", 0},               // malformed component
      {"1.4.0", 0},                 // fewer than four components
      {"", 0},
      {"1. 4.0.1", 0},
      {"1..0.1", 101},              // an empty component adds nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VersionNumberOf(c.fileVersion), c.expected) << '"' << c.fileVersion << '"';
  }
}
