#include "client/config/Config.h"

#include <gtest/gtest.h>

namespace huestream {
namespace {

TEST(ConfigTest, NewConfigHoldsTheDefaults) {
  const Config config("", "", "", "en", "US");
  const auto& app = *config.GetAppSettings();
  const auto& stream = *config.GetStreamSettings();
  const auto& bridge = *config.GetBridgeSettings();

  EXPECT_EQ(config.GetStreamingMode(), 0);
  EXPECT_EQ(stream.GetUpdateFrequency(), 50);
  EXPECT_EQ(stream.GetStreamingPort(), 2100);
  EXPECT_EQ(stream.GetStreamingColorSpace(), 0);
  EXPECT_EQ(app.GetBridgeFileName(), "bridge.json");
  EXPECT_EQ(app.GetMonitorIntervalStreamingMs(), 5000);
  EXPECT_EQ(app.GetMonitorIntervalNotStreamingMs(), 15000);
  EXPECT_EQ(app.GetActivationOverride(), 1);
  EXPECT_TRUE(app.GetAutoStartAtConnection());
  EXPECT_TRUE(app.GetUseRenderThread());
  EXPECT_FALSE(app.GetLightsRetainColor());
  EXPECT_EQ(app.GetLanguage(), "en");
  EXPECT_EQ(app.GetRegion(), "US");
  EXPECT_EQ(bridge.GetSupportedApiVersionMajor(), 1);
  EXPECT_EQ(bridge.GetSupportedApiVersionMinor(), 22);
  EXPECT_EQ(bridge.GetSupportedApiVersionBuild(), 0);
  EXPECT_EQ(bridge.GetSupportedModel(), 2);
  EXPECT_EQ(bridge.GetSupportedHttpsApiVersionMajor(), 1);
  EXPECT_EQ(bridge.GetSupportedHttpsApiVersionMinor(), 24);
  EXPECT_EQ(bridge.GetSupportedHttpsApiVersionBuild(), 0);
}

TEST(ConfigTest, ConstructorTextsReplaceTheDefaults) {
  const Config config("App", "PC", "key", "", "NL");
  const auto& app = *config.GetAppSettings();
  EXPECT_EQ(app.GetAppName(), "App");
  EXPECT_EQ(app.GetDeviceName(), "PC");
  EXPECT_EQ(app.GetStorageEncryptionKey(), "key");
  EXPECT_EQ(app.GetLanguage(), "");
  EXPECT_EQ(app.GetRegion(), "NL");
}

TEST(ConfigTest, EveryHolderOfTheSettingsSeesAChange) {
  const Config config("", "", "", "en", "US");
  const std::shared_ptr<AppSettings> holder = config.GetAppSettings();
  config.GetAppSettings()->SetBridgeFileName("C:\\data\\KvBridge.json");
  EXPECT_EQ(holder->GetBridgeFileName(), "C:\\data\\KvBridge.json");

  holder->SetAppName(holder->GetAppName());  // assigning a field to itself keeps it
  EXPECT_EQ(holder->GetAppName(), "");
}

TEST(ConfigTest, StoresTheStreamingMode) {
  Config config("", "", "", "en", "US");
  config.SetStreamingMode(STREAMING_MODE_UDP);
  EXPECT_EQ(config.GetStreamingMode(), 1);
}

}  // namespace
}  // namespace huestream
