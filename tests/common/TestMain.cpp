#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/ProcessInfo.h"
#include "tests/common/TestEnvironment.h"

namespace {

// Wine kills the remaining threads when a process ends; one that the system's thread pool is still
// starting at that moment crashes the whole process inside Wine, after every test has passed. The
// pool's workers end by themselves some seconds after their last work, so a program that used the
// pool waits for them before it ends (no test of ours checks anything here).
void LetTheSystemPoolWindDown() {
  using namespace std::chrono_literals;
  constexpr auto kBound = 30s;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < kBound) {
    const int all = platform::ProcessThreadCount();
    const int outside = platform::ProcessThreadCountOutsideSystemPool();
    if (all < 0 || outside < 0 || all == outside) return;
    std::this_thread::sleep_for(20ms);
  }
  std::fprintf(stderr, "the system thread pool still had workers %lld s after the tests\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kBound).count()));
}

}  // namespace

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
  const int status = RUN_ALL_TESTS();
  if (kvtest::UnderWine()) LetTheSystemPoolWindDown();
  return status;
}
