// The registry value that switches call tracing on.

#include <gtest/gtest.h>

#include <cstdint>

#include "device_module/control/CKvDeviceControlLogger.h"
#include "device_module/control/CRegistry.h"
#include "device_module/control/ControlFactory.h"
#include "platform/Registry.h"

namespace {

constexpr std::wstring_view kKey = L"SOFTWARE\\KOVAN\\Meridel3";

class RegistrySwitch : public testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    platform::RegistryDeleteKey(platform::RegistryRoot::LocalMachine, kKey);
    platform::RegistryDeleteKey(platform::RegistryRoot::CurrentUser, kKey);
  }
  static bool Traces() {
    DestroyPtr<CKvDeviceControl> control = CreateDeviceControl();
    EXPECT_NE(control, nullptr);
    return dynamic_cast<CKvDeviceControlLogger*>(control.get()) != nullptr;
  }
};

TEST_F(RegistrySwitch, AnyNonZeroWordSwitchesTracingOn) {
  EXPECT_FALSE(Traces());  // no key: it is created, and tracing is off
  uint32_t probe = 0;
  uint32_t size = sizeof(probe);
  EXPECT_FALSE(platform::RegistryReadValue(CRegistry(kSettingsKey).root(), kKey, L"EnableDebug", &probe, size));

  const CRegistry registry(kSettingsKey);
  for (uint32_t value : {1u, 0x80000000u, 0xFFFFFFFFu}) {
    ASSERT_TRUE(platform::RegistryWriteDword(registry.root(), kKey, L"EnableDebug", value));
    EXPECT_TRUE(Traces()) << value;
  }
  ASSERT_TRUE(platform::RegistryWriteDword(registry.root(), kKey, L"EnableDebug", 0));
  EXPECT_FALSE(Traces());
}

TEST_F(RegistrySwitch, AValueOfEightBytesCountsAsOff) {
  const CRegistry registry(kSettingsKey);
  const uint64_t wide = 1;
  ASSERT_TRUE(platform::RegistryWriteBinary(registry.root(), kKey, L"EnableDebug", &wide, sizeof(wide)));
  EXPECT_FALSE(Traces());
}

TEST_F(RegistrySwitch, TheRootThatOpensIsTheOneRead) {
  const CRegistry registry(kSettingsKey);
  if (registry.root() != platform::RegistryRoot::LocalMachine) GTEST_SKIP() << "no write access to the local machine";
  // The current user's value does not count while the local machine's key opens.
  ASSERT_TRUE(platform::RegistryWriteDword(platform::RegistryRoot::CurrentUser, kKey, L"EnableDebug", 1));
  EXPECT_FALSE(Traces());
}

}  // namespace
