// The tracing control's lines and the trace log file.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "device_module/Utf16.h"
#include "device_module/control/CFileLogger.h"
#include "device_module/control/CKvDeviceControlLogger.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "tests/device_module/TestDevice.h"

namespace {

namespace fs = std::filesystem;

// The log as text: UTF-16 code units, here all ASCII, as narrow text.
std::string ReadLog(const fs::path& path) {
  const std::optional<std::string> bytes = platform::ReadFileContent(path);
  if (!bytes) return {};
  std::u16string units(bytes->size() / 2, u'\0');
  std::memcpy(units.data(), bytes->data(), units.size() * 2);
  std::string text;
  for (char16_t unit : units) text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return text;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

fs::path ModulePath() { return fs::path(platform::OwnModulePath()); }
fs::path TraceLogPath() {
  fs::path log = ModulePath().parent_path() / "Log" / ModulePath().stem();
  log += ".log";
  return log;
}
std::string LibraryName() { return NativeToUtf8(ModulePath().stem().native()); }

// A scratch folder beside the test program, emptied for each test.
fs::path ScratchFolder(const std::string& name) {
  const fs::path folder = ModulePath().parent_path() / "device_module_scratch" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(Tracing, ASetWritesOneLineWithTheValueAndTheTimeItTook) {
  auto opened = OpenTestControl<CKvDeviceControlLogger>();
  BrightnessValue value = MakeValue<BrightnessValue>();
  value.percent = 40;
  ASSERT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_Brightness, Header(value)), S_OK);

  const std::string log = ReadLog(TraceLogPath());
  EXPECT_EQ(log.rfind("===== Starting Log: ", 0), 0u) << log.substr(0, 80);
  const std::regex line("\\[\\d{8} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\]\\[ProcID\\d+:TID\\d+\\]\\(" + LibraryName() +
                        "\\) 0301:\\t OK  \\t Set\\t Lighting_Brightness\\t ledid:0 brightness:40 \\(\\d+ms\\)\\r\\n");
  EXPECT_TRUE(std::regex_search(log, line)) << log.substr(log.size() > 600 ? log.size() - 600 : 0);
}

TEST(Tracing, FramesAndInputMappingsLeaveNoLine) {
  auto opened = OpenTestControl<CKvDeviceControlLogger>();
  const size_t before = CountOf(ReadLog(TraceLogPath()), "\r\n");
  auto frame = std::make_unique<CustomFrameValue>(MakeValue<CustomFrameValue>());
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_CustomFrame, Header(*frame)), E_FAIL);
  MapInputToFrameValue mapping = MakeValue<MapInputToFrameValue>();
  mapping.inputKind = 1;
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_MapInputToFrame, Header(mapping)), S_OK);
  EXPECT_EQ(CountOf(ReadLog(TraceLogPath()), "\r\n"), before);

  SerialNoValue serial = MakeValue<SerialNoValue>();
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::SerialNo, Header(serial)), S_OK);
  EXPECT_NE(ReadLog(TraceLogPath()).find("Get\t SerialNo\t Unknown Param Type ("), std::string::npos);
}

TEST(Tracing, TracingNeverChangesAResult) {
  auto plain = OpenTestControl<CKvDeviceControl>();
  auto traced = OpenTestControl<CKvDeviceControlLogger>();
  plain.device->firmwareResult = traced.device->firmwareResult = E_ABORT;
  FeatureWordValue value = MakeValue<FeatureWordValue>();
  EXPECT_EQ(traced.control->GetFeatureValue(KvFeature::FirmwareVersion, Header(value)),
            plain.control->GetFeatureValue(KvFeature::FirmwareVersion, Header(value)));
  EXPECT_NE(ReadLog(TraceLogPath()).find("0301:\t ABORT \t Get\t FirmwareVersion\t 0x0 ("), std::string::npos);
  EXPECT_EQ(traced.control->SetFeatureValue(0x7770001, Header(value)), E_FAIL);
}

TEST(Tracing, OutcomesAreOkAbortOrFail) {
  EXPECT_STREQ(CKvDeviceControlLogger::OutcomeText(S_OK), "OK  ");
  EXPECT_STREQ(CKvDeviceControlLogger::OutcomeText(E_ABORT), "ABORT ");
  EXPECT_STREQ(CKvDeviceControlLogger::OutcomeText(E_FAIL), "FAIL ");
  EXPECT_STREQ(CKvDeviceControlLogger::OutcomeText(1), "FAIL ");
}

// A completed queued set shows the status that its handler left in the event data; any other event the
// delivery's own result. Events for an id without a record leave no line.
TEST(Tracing, AnEventLineShowsTheOutcomeOfWhatItReports) {
  struct Listener final : IKvDeviceEventListener {
    KvResult OnEvent(KvU32, KvU32, const void*, KvU32) override { return S_OK; }
  } listener;
  auto opened = OpenTestControl<CKvDeviceControlLogger>();
  void* handle = nullptr;
  ASSERT_EQ(opened.control->RegisterEventListener(KvFeature::Lighting_Brightness, &listener, &handle), S_OK);
  ASSERT_EQ(opened.control->RegisterEventListener(0x7770001, &listener, &handle), E_FAIL);  // kept, no group

  BrightnessValue value = MakeValue<BrightnessValue>();
  value.percent = 40;
  value.header.status = static_cast<KvU32>(E_ABORT);
  EXPECT_EQ(opened.control->NotifyEvent(KvFeature::Lighting_Brightness, 2, &value, 4, 0), S_OK);
  value.header.status = 0;
  EXPECT_EQ(opened.control->NotifyEvent(KvFeature::Lighting_Brightness, 1, &value, 4, 0), S_OK);
  const size_t lines = CountOf(ReadLog(TraceLogPath()), "\r\n");
  EXPECT_EQ(opened.control->NotifyEvent(0x7770001, 2, &value, 4, 0), S_OK);
  EXPECT_EQ(CountOf(ReadLog(TraceLogPath()), "\r\n"), lines);

  const std::string log = ReadLog(TraceLogPath());
  // Appended apart: GCC 12 reports a false overlap (-Wrestrict) for a literal + a temporary string.
  std::string prefix = "(";
  prefix += LibraryName() + ") 0301:\t ";
  EXPECT_NE(log.find(prefix + "ABORT \t EventNotify:\t Lighting_Brightness\t ledid:0 brightness:40\r\n"),
            std::string::npos);
  EXPECT_NE(log.find(prefix + "OK  \t EventNotify:\t Lighting_Brightness\t ledid:0 brightness:40\r\n"),
            std::string::npos);
}

TEST(Tracing, ValuesAreRenderedByTheirType) {
  struct Word {
    size_t offset;
    uint32_t value;
  };
  struct Case {
    uint32_t featureId;
    std::vector<Word> words;
    const char* text;
  };
  const Case kCases[] = {
      {KvFeature::FirmwareVersion, {{24, 0x01000000}}, "0x1000000"},
      {KvFeature::DeviceConfig_DeviceMode, {{28, 1}}, "DeviceMode:0x1 (Meridel)"},
      {KvFeature::DeviceConfig_DeviceMode, {{28, 2}}, "DeviceMode:0x2 (Default)"},
      {KvFeature::Lighting_Effect,
       {{28, 0x80000001}, {32, 1}, {36, 6}},
       "led id : LEDID_LEDSTRIP1, led class : 1, effect : LEDEFFECT_STATICEFFECT"},
      {KvFeature::Lighting_Effect,
       {{28, 0x80000000}, {36, 16}},
       "led id : LEDID_WASD, led class : 0, effect : LEDEFFECT_PULSATING"},
      {KvFeature::Lighting_Effect,
       {{28, 99}, {36, 40}},
       "led id : Unknown LED ID: 99, led class : 0, effect : Unknown LED Effect: 40"},
      {KvFeature::Lighting_Effect,
       {{28, 9}},
       "led id : LEDID_WIRELESSCONNECTED, led class : 0, effect : LEDEFFECT_OFF"},
      {KvFeature::Lighting_State, {{28, 0x80000001}, {32, 0x100}}, "ledid:-2147483647 state:ON"},
      {KvFeature::Lighting_State, {{28, 0}}, "ledid:0 state:OFF"},
      {KvFeature::Lighting_Brightness, {{28, 0}, {36, 40}}, "ledid:0 brightness:40"},
      {KvFeature::Lighting_EnumRegion,
       {{2548, 3}, {28, 0x80000004}, {36, 1}, {44, 1}},
       "enumIndex : 3, region id : 80000004 (-2147483644), connected : TRUE, numIndex : 1"},
      {KvFeature::Lighting_RegionInfo, {{28, 0}, {44, 64}}, "region id : 0 (0), connected : FALSE, numIndex : 64"},
      {KvFeature::DeviceConfig_ManualFanSpdRange,
       {{28, 1}, {32, 10}, {36, 90}, {40, 50}},
       "fanMode : mode_gaming, fanSpeedMin : 10, fanSpeedMax : 90, fanSpeedDefault : 50"},
      {KvFeature::DeviceConfig_FanMode, {{28, 9}}, "fanMode : "},
      {KvFeature::DeviceConfig_PerformanceMode, {{28, 4}}, "fanMode : mode_custom"},
      {KvFeature::DeviceConfig_ManualFanMode, {{28, 0}, {32, 70}}, "fanMode : mode_balanced, fanSpeed : 70"},
      {KvFeature::DeviceConfig_FanControl, {{28, 2}}, "fanMode : FANCONTROL_FORCE_AUTO"},
      {KvFeature::DeviceConfig_FanControl, {{28, 5}}, "fanMode : Unknown FANCONTROL: 5"},
      {KvFeature::DeviceConfig_KbDeltaBrightness, {{28, 1}, {32, 3}}, "brightness delta : 3, Down"},
      {KvFeature::DeviceConfig_AdvFanModeWattage, {{28, 2}, {32, 1}}, "ID: 2, Advance Fan Mode Wattage : Med"},
      {KvFeature::DeviceConfig_AdvFanModeWattage,
       {{32, 7}},
       "ID: 0, Advance Fan Mode Wattage : Unknown Advance Fan Mode Wattage: 7"},
      {KvFeature::DeviceConfig_Param1 + 2, {{24, 28}}, "SZ:28"},
      {KvFeature::DeviceInfo, {}, "Unknown Param Type"},
      {KvFeature::SerialNo, {}, "Unknown Param Type"},
      {KvFeature::DeviceConfig_ExtGPUModule, {}, "Unknown Param Type"},
  };
  for (const Case& c : kCases) {
    const FeatureRecord* record = nullptr;
    for (const FeatureRecord& r : kFeatureTable) {
      if (r.info.featureId == c.featureId) record = &r;
    }
    ASSERT_NE(record, nullptr);
    std::vector<unsigned char> value(record->info.valueSize, 0);
    for (const Word& word : c.words) std::memcpy(&value[word.offset], &word.value, sizeof(word.value));
    EXPECT_EQ(CKvDeviceControlLogger::FormatValue(*record, value.data()).value_or("<none>"), c.text);
  }
  EXPECT_FALSE(CKvDeviceControlLogger::FormatValue(kFeatureTable[33], nullptr).has_value());  // custom frame
  EXPECT_EQ(CKvDeviceControlLogger::FormatValue(kFeatureTable[0], nullptr).value_or("<none>"), "");
}

TEST(FileLogger, LineEndsBecomeCarriageReturnLineFeed) {
  const std::pair<std::u16string, std::u16string> kCases[] = {
      {u"text", u"text\r\n"}, {u"text\n", u"text\r\n"}, {u"text\r\n", u"text\r\n"},
      {u"te\nx", u"te\nx"},   {u"", u"\r\n"},           {u"\n", u"\r\n"},
  };
  for (const auto& [line, expected] : kCases) {
    std::u16string text = line;
    CFileLogger::EnsureLineEnd(text);
    EXPECT_EQ(text, expected);
  }
}

TEST(FileLogger, BannersFrameTheLog) {
  const fs::path path = ScratchFolder("banners") / "trace.log";
  {
    CFileLogger logger;
    logger.Open(0, path);
    logger.Write(0, u"first line");
    logger.Write(1, u"above the threshold");
  }
  const std::string log = ReadLog(path);
  EXPECT_TRUE(std::regex_match(log, std::regex("===== Starting Log: \\d{2} [A-Z][a-z]{2} \\d{4} @ \\d{2}:\\d{2} "
                                               "======\\r\\n\\r\\n\\[[^\\]]+\\]\\[ProcID\\d+:TID\\d+\\]first line\\r\\n"
                                               "\\r\\n=====  Ending Log: [^\\r]+ ======\\r\\n")))
      << log;
}

TEST(FileLogger, AFullLogIsEmptiedBeforeTheNextLine) {
  const fs::path path = ScratchFolder("rollover") / "trace.log";
  CFileLogger logger(200);
  logger.Open(0, path);
  for (int i = 0; i < 5; ++i) logger.Write(0, u"a line long enough to fill the small log quickly");
  logger.Write(0, u"after the roll-over");
  const std::string log = ReadLog(path);
  EXPECT_EQ(log.find("===== Starting Log"), std::string::npos);
  EXPECT_NE(log.find("after the roll-over"), std::string::npos);
  EXPECT_LT(log.size(), 250u);
  EXPECT_EQ(CFileLogger::kRollOverBytes, 10'000'000);
}

TEST(FileLogger, FallsBackToTheNameWithSuffixTwo) {
  const fs::path folder = ScratchFolder("fallback");
  const fs::path path = folder / "trace.log";
  fs::create_directory(path);  // the requested name cannot be a file now
  CFileLogger logger(200);
  logger.Open(0, path);
  ASSERT_TRUE(logger.IsOpen());
  EXPECT_EQ(logger.path(), path);
  logger.Write(0, u"into the second file");
  EXPECT_NE(ReadLog(folder / "trace.log_2").find("into the second file"), std::string::npos);

  // The roll-over creates the requested name again, which fails here: no file is open afterwards.
  for (int i = 0; i < 6; ++i) logger.Write(0, u"a line long enough to fill the small log quickly");
  EXPECT_FALSE(logger.IsOpen());
}

TEST(FileLogger, LinesFromManyThreadsReachTheFileWhole) {
  const fs::path path = ScratchFolder("threads") / "trace.log";
  constexpr int kThreads = 6;
  constexpr int kLines = 200;
  {
    CFileLogger logger(20'000);  // rolls over several times while the threads write
    logger.Open(0, path);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&logger, t] {
        const std::u16string text = u"thread " + std::u16string(1, static_cast<char16_t>(u'A' + t)) + u" line";
        for (int i = 0; i < kLines; ++i) logger.Write(0, text);
      });
    }
    for (std::thread& thread : threads) thread.join();
    logger.Write(0, u"last");
  }
  const std::string log = ReadLog(path);
  const std::regex whole("\\[[^\\]]+\\]\\[ProcID\\d+:TID\\d+\\](thread [A-F] line|last)\\r\\n");
  size_t lines = 0;
  size_t at = 0;
  for (size_t end = log.find("\r\n", at); end != std::string::npos; end = log.find("\r\n", at)) {
    const std::string line = log.substr(at, end + 2 - at);
    at = end + 2;
    if (line == "\r\n" || line.rfind("=====", 0) == 0) continue;  // the end banner
    EXPECT_TRUE(std::regex_match(line, whole)) << line;
    ++lines;
  }
  EXPECT_GT(lines, 0u);
  EXPECT_NE(log.find("last"), std::string::npos);
}

}  // namespace
