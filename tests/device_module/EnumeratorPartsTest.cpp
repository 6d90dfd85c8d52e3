// The pieces of the enumerator and the device that need no bridge: the serial number made of a bridge id,
// and the bridge file's place.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "device_module/device/BridgeFilePath.h"
#include "device_module/enumerator/DeviceIdentity.h"

namespace {

TEST(BridgeIdToSerial, ReadsTheIdAsTwoHexadecimalHalves) {
  struct Case {
    const char* id;
    uint64_t serial;
  };
  constexpr Case kCases[] = {
      {"0123456789ABCDEF", 0x0123456789ABCDEFull},
      {"001788fffe123456", 0x001788FFFE123456ull},
      {"12345678", 0},  // 8 characters
      {"", 0},
      {"A12345678", 0x0000000A12345678ull},           // 9 characters
      {"1FFFFFFFFF00000000", 0xFFFFFFFF00000000ull},  // the high part does not fit: cut
      {"xyz0000zzzz", 0},
  };
  for (const Case& c : kCases) EXPECT_EQ(BridgeIdToSerial(c.id), c.serial) << c.id;
}

TEST(ValidateDeviceId, AcceptsOnlyThisVendorAndProduct) {
  KvU32 out = 0xAAAA;
  DeviceId id{KvFeature::VendorId, 0x0302, {}};
  EXPECT_EQ(ValidateKvDeviceId(&id, &out), E_FAIL);
  EXPECT_EQ(out, 0xAAAAu);
  id.productId = KvFeature::ProductId;
  EXPECT_EQ(ValidateKvDeviceId(&id, &out), S_OK);
  EXPECT_EQ(out, 0x03014718u);
  EXPECT_EQ(ValidateKvDeviceId(nullptr, &out), E_FAIL);
  EXPECT_EQ(ValidateKvDeviceId(&id, nullptr), E_FAIL);
}

// The test program runs with the POSIX stand-in of the folder set to a name beyond ASCII.
TEST(BridgeFilePath, LiesUnderTheCommonApplicationDataFolderAndKeepsItsCharacters) {
  const char* underWine = std::getenv("KV_TEST_UNDER_WINE");
  if (underWine != nullptr && std::string(underWine) == "1") {
    EXPECT_EQ(GetBridgeFilePath(), "C:\\ProgramData\\Kovan\\Hue\\KvBridge.json");
  } else {
    EXPECT_EQ(GetBridgeFilePath(), "/tmp/Gemeinsame Daten \xc3\xa9\xe6\x97\xa5/Kovan/Hue/KvBridge.json");
  }
}

}  // namespace
