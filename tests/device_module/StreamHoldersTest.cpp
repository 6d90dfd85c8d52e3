// The record of who holds each group: connections take turns and claim the group as they start, a failed one
// gives it back to whoever claimed it before, and only the last claimant's going switches the group off.

#include "device_module/device/StreamHolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string kGroup = "bridge file";

TEST(StreamHolders, TheLastClaimHoldsTheGroupAndAFailedOneGivesItBack) {
  StreamHolders holders;
  const int older = 0, newer = 0, failing = 0, elsewhere = 0;
  { StreamHolders::Turn turn = holders.TakeTurn(&older, kGroup); }
  { StreamHolders::Turn turn = holders.TakeTurn(&newer, kGroup); }
  {
    StreamHolders::Turn turn = holders.TakeTurn(&failing, kGroup);
    turn.Failed();
  }
  { StreamHolders::Turn turn = holders.TakeTurn(&elsewhere, "another bridge file"); }
  EXPECT_FALSE(holders.Leave(&failing)) << "a failed connection holds nothing";
  EXPECT_FALSE(holders.Leave(&older)) << "a newer client claimed the group after it";
  EXPECT_TRUE(holders.Leave(&elsewhere));
  EXPECT_TRUE(holders.Leave(&newer));
  EXPECT_FALSE(holders.Leave(&newer)) << "a client is forgotten once it went";
}

TEST(StreamHolders, OnceTheHolderWentTheOthersHoldNothing) {
  StreamHolders holders;
  const int older = 0, newer = 0;
  { StreamHolders::Turn turn = holders.TakeTurn(&older, kGroup); }
  { StreamHolders::Turn turn = holders.TakeTurn(&newer, kGroup); }
  EXPECT_TRUE(holders.Leave(&newer));
  EXPECT_FALSE(holders.Leave(&older)) << "the group is off already";
}

TEST(StreamHolders, AConnectionWaitsForTheTurnOfTheOneUnderWay) {
  StreamHolders holders;
  const int first = 0, second = 0;
  std::atomic<bool> secondStarted{false};
  std::thread waiting;
  {
    StreamHolders::Turn turn = holders.TakeTurn(&first, kGroup);
    waiting = std::thread([&] {
      StreamHolders::Turn next = holders.TakeTurn(&second, kGroup);
      secondStarted = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(secondStarted) << "two connections to the group ran at once";
  }
  waiting.join();
  EXPECT_TRUE(secondStarted);
  EXPECT_TRUE(holders.Leave(&second));
}

}  // namespace
