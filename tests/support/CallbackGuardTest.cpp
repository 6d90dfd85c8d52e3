#include "support/CallbackGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/support/TestSignal.h"

namespace support {
namespace {

using namespace std::chrono_literals;
using test::Signal;

TEST(CallbackGuardTest, AWrappedCallbackDoesNothingAfterInvalidate) {
  int calls = 0;
  std::function<int(int)> callback;
  {
    CallbackGuard guard;
    callback = guard.wrap([&calls](int x) {
      ++calls;
      return x * 2;
    });
    EXPECT_EQ(callback(4), 8);
  }
  EXPECT_EQ(callback(4), 0) << "an invalidated callback returns a value-initialised result";
  EXPECT_EQ(calls, 1);
}

TEST(CallbackGuardTest, InvalidateWaitsForARunningCallback) {
  auto guard = std::make_unique<CallbackGuard>();
  Signal entered;
  std::atomic<bool> finished{false};
  auto callback = guard->wrap([&] {
    entered.set();
    std::this_thread::sleep_for(100ms);
    finished = true;
  });
  std::thread caller(callback);
  ASSERT_TRUE(entered.wait());
  guard->invalidate();
  EXPECT_TRUE(finished) << "invalidate returned while the callback still ran";
  caller.join();
}

TEST(CallbackGuardTest, InvalidateFromInsideTheCallbackDoesNotWaitForItself) {
  auto guard = std::make_unique<CallbackGuard>();
  Signal done;
  auto callback = guard->wrap([&] {
    guard.reset();  // the owner is destroyed inside its own callback
    done.set();
  });
  std::thread caller(callback);
  EXPECT_TRUE(done.wait());
  caller.join();
}

TEST(CallbackGuardTest, BindWeakRunsOnlyWhileTheObjectLives) {
  auto object = std::make_shared<int>(5);
  int seen = 0;
  auto callback = bind_weak(object, [&seen](int& value, int add) { seen = value + add; });
  callback(1);
  EXPECT_EQ(seen, 6);
  object.reset();
  callback(100);
  EXPECT_EQ(seen, 6);
}

}  // namespace
}  // namespace support
