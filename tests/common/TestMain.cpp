#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/common/TestEnvironment.h"

// The test programs may start discovery, which scans subnets and sends
// multicast: they run only inside the private network of scripts/private-net.
int main(int argc, char** argv) {
  std::string whyNot;
  if (!kvtest::InsidePrivateNetwork(whyNot)) {
    std::fprintf(stderr,
                 "refusing to run outside the private network: %s.\n"
                 "Run it through scripts/private-net (ctest and scripts/test do that).\n",
                 whyNot.c_str());
    std::fflush(stderr);
    return 3;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
