#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/ProcessInfo.h"
#include "tests/common/TestEnvironment.h"

namespace {

TEST(UnloadTest, TheLibraryLeavesNoThreadAndUnloadsAfterEveryUse) {
  const char* path = std::getenv("KV_UNLOAD_PROBE");
  ASSERT_NE(path, nullptr) << "KV_UNLOAD_PROBE names the probe library";
  const std::filesystem::path library(path);
  // A host keeps the socket library loaded (reloading it breaks sockets on some Windows layers).
  platform::DynamicLibrary winsock;
  if (kvtest::UnderWine()) winsock = platform::DynamicLibrary::Load(L"ws2_32.dll");

  // Counted after a first round: a sanitizer's runtime starts a thread of its own
  // when the process makes its first thread.
  int threadsBefore = -1;
  for (int round = 0; round < 20; ++round) {
    std::string error;
    const int threadsAtLoad = platform::ProcessThreadCount();
    platform::DynamicLibrary probe = platform::DynamicLibrary::Load(library, &error);
    ASSERT_TRUE(probe.IsLoaded()) << error;
    EXPECT_EQ(platform::ProcessThreadCount(), threadsAtLoad) << "loading the library started a thread";
    auto run = probe.SymbolAs<int (*)()>("kv_unload_probe_run");
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run(), 0) << "round " << round;
    // The last release joined everything that the round started.
    if (round == 0) threadsBefore = platform::ProcessThreadCount();
    EXPECT_EQ(platform::ProcessThreadCount(), threadsBefore) << "round " << round;
    probe.Unload();
    // The product is the Windows library; a Linux shared library with C++
    // template statics may stay mapped, which the Linux loader decides.
    if (kvtest::UnderWine()) {
      EXPECT_FALSE(platform::IsModuleLoaded(library.filename().wstring())) << "round " << round;
    }
  }
}

}  // namespace
