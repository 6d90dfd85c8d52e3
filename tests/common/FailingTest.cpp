#include <gtest/gtest.h>

// Registered as expected to fail: shows that a failed assertion reaches CTest
// through the private network (and Wine) as a failure.
TEST(Harness, ReportsAFailedAssertionAsAFailure) { EXPECT_EQ(1 + 1, 3); }
