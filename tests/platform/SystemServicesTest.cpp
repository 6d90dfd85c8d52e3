#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/DynamicLibrary.h"
#include "platform/Mutex.h"
#include "platform/NetworkAdapters.h"
#include "platform/Paths.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "platform/SystemRandom.h"
#include "platform/ThreadPoolWork.h"
#include "platform/TimerResolution.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(RegistryTest, CreatesReadsAndDeletesAValue) {
  const std::wstring key = L"SOFTWARE\\KvHueTest\\Switch";
  ASSERT_TRUE(RegistryDeleteKey(RegistryRoot::CurrentUser, key));
  uint32_t value = 0;
  uint32_t size = sizeof value;
  EXPECT_FALSE(RegistryReadValue(RegistryRoot::CurrentUser, key, L"EnableDebug", &value, size));

  ASSERT_TRUE(RegistryCreateKey(RegistryRoot::CurrentUser, key));
  size = sizeof value;
  EXPECT_FALSE(RegistryReadValue(RegistryRoot::CurrentUser, key, L"EnableDebug", &value, size)) << "key without value";

  ASSERT_TRUE(RegistryWriteDword(RegistryRoot::CurrentUser, key, L"EnableDebug", 7));
  size = sizeof value;
  ASSERT_TRUE(RegistryReadValue(RegistryRoot::CurrentUser, key, L"EnableDebug", &value, size));
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(size, 4u);

  // A value larger than the buffer cannot be read.
  const uint64_t wide = 1;
  ASSERT_TRUE(RegistryWriteBinary(RegistryRoot::CurrentUser, key, L"Wide", &wide, sizeof wide));
  size = sizeof value;
  EXPECT_FALSE(RegistryReadValue(RegistryRoot::CurrentUser, key, L"Wide", &value, size));

  EXPECT_TRUE(RegistryDeleteKey(RegistryRoot::CurrentUser, key));
  size = sizeof value;
  EXPECT_FALSE(RegistryReadValue(RegistryRoot::CurrentUser, key, L"EnableDebug", &value, size));
}

TEST(SystemRandomTest, FillsTheWholeBufferWithFreshBytes) {
  std::array<unsigned char, 64> first{};
  std::array<unsigned char, 64> second{};
  ASSERT_TRUE(SystemRandomBytes(first.data(), first.size()));
  ASSERT_TRUE(SystemRandomBytes(second.data(), second.size()));
  EXPECT_NE(first, second);
  // 64 zero bytes from a working source: practically impossible.
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](unsigned char b) { return b != 0; }));
}

struct WorkProbe {
  std::atomic<int> runs{0};
  std::atomic<bool> slow{false};
  static void Run(void* context) {
    auto* probe = static_cast<WorkProbe*>(context);
    if (probe->slow) std::this_thread::sleep_for(100ms);
    ++probe->runs;
  }
};

TEST(ThreadPoolWorkTest, EachSubmitRunsTheCallbackAndCloseWaitsForTheRunningOne) {
  WorkProbe probe;
  ThreadPoolWork work;
  ASSERT_TRUE(work.Create(&WorkProbe::Run, &probe));
  work.Submit();
  for (int i = 0; i < 500 && probe.runs < 1; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(probe.runs, 1);

  probe.slow = true;
  work.Submit();
  std::this_thread::sleep_for(20ms);  // the slow run has started
  work.Close();
  EXPECT_EQ(probe.runs, 2) << "Close returned while a run was under way";
  EXPECT_FALSE(work.IsCreated());
  work.Submit();  // after Close: nothing
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(probe.runs, 2);
}

// A thread of ours counts in both counts; a worker of the system's pool (Windows) only in the full one.
TEST(ProcessInfoTest, ThreadCountsTellOurThreadsFromTheSystemPoolsWorkers) {
  struct Gate {
    std::atomic<bool> inside{false};
    std::atomic<bool> open{false};
    static void Run(void* context) {
      auto* gate = static_cast<Gate*>(context);
      gate->inside = true;
      while (!gate->open) std::this_thread::sleep_for(1ms);
    }
  };
  Gate gate;
  ThreadPoolWork work;
  ASSERT_TRUE(work.Create(&Gate::Run, &gate));
  const int all = ProcessThreadCount();
  const int outside = ProcessThreadCountOutsideSystemPool();
  ASSERT_GT(all, 0);
  ASSERT_GT(outside, 0);

  std::atomic<bool> leave{false};
  std::thread ours([&] {
    while (!leave) std::this_thread::sleep_for(1ms);
  });
  work.Submit();
  while (!gate.inside) std::this_thread::sleep_for(1ms);
  const int allDuring = ProcessThreadCount();
  const int outsideDuring = ProcessThreadCountOutsideSystemPool();
  gate.open = true;
  leave = true;
  ours.join();
  work.Close();

#ifdef _WIN32
  // The pool may have kept an idle worker from earlier work, or make more than one now; the one running the
  // gate counts only in the full count.
  EXPECT_GE(allDuring - outsideDuring, 1) << allDuring << " threads in all";
  EXPECT_EQ(outsideDuring, outside + 1);
#else
  EXPECT_EQ(allDuring, all + 2) << "our thread and the work object's own";
  EXPECT_EQ(outsideDuring, outside + 2);
#endif
}

TEST(CriticalSectionTest, TheOwnerMayEnterAgainOthersWait) {
  CriticalSection section;
  section.Enter();
  section.Enter();
  std::atomic<bool> otherGotIn{false};
  std::thread other([&] {
    otherGotIn = section.TryEnter();
    if (otherGotIn) section.Leave();
  });
  other.join();
  EXPECT_FALSE(otherGotIn);
  section.Leave();
  section.Leave();
  std::thread again([&] {
    CriticalSectionLock lock(section);
    otherGotIn = true;
  });
  again.join();
  EXPECT_TRUE(otherGotIn);
}

TEST(MutexTest, AHeldMutexKeepsOthersOutUntilReleased) {
  Mutex mutex;
  std::unique_lock lock(mutex);
  bool otherGotIn = true;
  std::thread([&] { otherGotIn = mutex.try_lock(); }).join();
  EXPECT_FALSE(otherGotIn);
  lock.unlock();
  std::thread([&] {
    otherGotIn = mutex.try_lock();
    if (otherGotIn) mutex.unlock();
  }).join();
  EXPECT_TRUE(otherGotIn);
}

TEST(ConditionVariableTest, NotifiedWaitersWakeAndAnUnansweredWaitEndsNoEarlierThanItsDeadline) {
  Mutex mutex;
  ConditionVariable changed;
  bool ready = false;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      std::unique_lock lock(mutex);
      // Beyond what the clock can add: waits until notified.
      if (changed.wait_for(lock, std::chrono::hours::max(), [&] { return ready; })) ++woken;
    });
  }
  {
    std::lock_guard lock(mutex);
    ready = true;
  }
  changed.notify_all();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(woken, 3);

  std::unique_lock lock(mutex);
  for (const auto timeout : {1ms, 15ms, 40ms}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(changed.wait_for(lock, timeout, [] { return false; })) << timeout.count() << " ms";
    EXPECT_GE(std::chrono::steady_clock::now() - start, timeout) << timeout.count() << " ms";
    EXPECT_EQ(changed.wait_until(lock, std::chrono::steady_clock::now() - 1ms), std::cv_status::timeout);
  }
}

TEST(ClockTest, CounterAdvancesAndLocalTimeIsSane) {
  const int64_t first = PerformanceCounter();
  std::this_thread::sleep_for(10ms);
  const int64_t elapsed = PerformanceCounter() - first;
  const int64_t frequency = PerformanceFrequency();
  ASSERT_GT(frequency, 0);
  EXPECT_GE(elapsed * 1000 / frequency, 9);
  const LocalTime now = CurrentLocalTime();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.millisecond >= 0 && now.millisecond < 1000);
  EXPECT_GT(SystemTimeTicks(), int64_t{17'000'000'000'000'000});  // after 2023
  EXPECT_NE(CurrentProcessId(), 0u);
  uint32_t otherThread = 0;
  std::thread([&] { otherThread = CurrentThreadId(); }).join();
  EXPECT_NE(otherThread, CurrentThreadId());
}

TEST(TimerResolutionTest, ABegunPeriodCanBeEnded) {
  ScopedTimerPeriod period(1);
  EXPECT_TRUE(period.IsActive());
}

TEST(NetworkAdaptersTest, LoopbackIsReportedAsLoopback) {
  const auto addresses = ListAdapterAddresses();
  auto loopback = std::find_if(addresses.begin(), addresses.end(),
                               [](const AdapterAddress& a) { return a.address == "127.0.0.1"; });
  ASSERT_NE(loopback, addresses.end());
  EXPECT_EQ(loopback->kind, AdapterKind::Loopback);
  EXPECT_FALSE(loopback->ipv6);
}

TEST(PathsTest, KnowsItsOwnModuleAndTheCommonFolders) {
  const std::wstring self = OwnModulePath();
  ASSERT_FALSE(self.empty());
  EXPECT_NE(self.find(L"platform_test"), std::wstring::npos);
  const auto common = CommonAppDataFolder();
  ASSERT_TRUE(common.has_value());
  const char* underWine = std::getenv("KV_TEST_UNDER_WINE");
  if (underWine == nullptr || std::string(underWine) != "1") {
    // The POSIX stand-in reads the variable that the test's registration sets, as UTF-8.
    EXPECT_EQ(*common, L"/tmp/Gemeinsame Daten \u00e9\u65e5");
  }
  EXPECT_FALSE(CurrentDirectoryNarrow().empty());
}

TEST(DynamicLibraryTest, LoadsLooksUpAndUnloads) {
#ifdef _WIN32
  const wchar_t* name = L"kernel32.dll";
  const char* symbol = "GetTickCount";
#else
  const wchar_t* name = L"libm.so.6";
  const char* symbol = "cos";
#endif
  std::string error;
  DynamicLibrary library = DynamicLibrary::Load(name, &error);
  ASSERT_TRUE(library.IsLoaded()) << error;
  EXPECT_NE(library.Symbol(symbol), nullptr);
  EXPECT_EQ(library.Symbol("no_such_symbol_here"), nullptr);
  EXPECT_TRUE(IsModuleLoaded(name));
  library.Unload();
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_FALSE(DynamicLibrary::Load(L"no-such-library-kv.so", &error).IsLoaded());
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace platform
