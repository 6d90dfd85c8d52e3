/*
 * Adds a trace to the control: set, get and notify run in the base class first, then a line is
 * built from the feature's record and the raw bytes of the value, and goes to the debugger and the
 * global file logger. The tracing has its own guard, whose result is dropped, so a failure while
 * formatting cannot change what the caller gets. Init prepares the library name, the log file and
 * the tick rate that the lines use. The trace lock keeps the lines of one control in sequence.
 */
#include "device_module/control/CKvDeviceControlLogger.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "device_module/Boundary.h"
#include "device_module/Utf16.h"
#include "device_module/control/CFileLogger.h"
#include "device_module/features/CFeature.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace {

// Includes the terminating zero, so a formatted text holds at most 511 bytes and the rest is cut.
constexpr size_t kLineBytes = 512;

struct NamedCode {
  uint32_t code;
  const char* name;
};

// Searched by code, not indexed, since the codes start at 1.
constexpr std::array<NamedCode, 25> kLedIdNames{{
    {1, "LEDID_SCROLLWHEEL"},   {2, "LEDID_DPI"},          {3, "LEDID_BATTERY"},
    {4, "LEDID_LOGO"},          {5, "LEDID_BACKLIGHT"},    {6, "LEDID_APM"},
    {7, "LEDID_MACRO"},         {8, "LEDID_GAMEMODE"},     {9, "LEDID_WIRELESSCONNECTED"},
    {10, "LEDID_UNDERGLOW"},    {11, "LEDID_SIDESTRIPE"},  {12, "LEDID_KEYMAP_RED"},
    {13, "LEDID_KEYMAP_GREEN"}, {14, "LEDID_KEYMAP_BLUE"}, {15, "LEDID_DONGLE"},
    {16, "LEDID_RIGHTIO"},      {17, "LEDID_LEFTIO"},      {18, "LEDID_ALTLOGO"},
    {19, "LEDID_POWER"},        {20, "LEDID_SUSPEND"},     {21, "LEDID_FAN"},
    {22, "LEDID_DONGLEPOWER"},  {23, "LEDID_MOUPOWER"},    {24, "LEDID_VOLUME"},
    {25, "LEDID_MULTIMEDIA"},
}};

// Indexed by the effect code, so the order carries the meaning: code 6 is LEDEFFECT_STATICEFFECT.
// A name inserted in the middle would shift all those after it.
constexpr std::array<const char*, 17> kLedEffectNames{"LEDEFFECT_OFF",
                                                      "LEDEFFECT_WAVE",
                                                      "LEDEFFECT_REACTIVE",
                                                      "LEDEFFECT_BREATHING",
                                                      "LEDEFFECT_SPECTRUMCYCLING",
                                                      "LEDEFFECT_CUSTOMEFFECT",
                                                      "LEDEFFECT_STATICEFFECT",
                                                      "LEDEFFECT_FRAMEEFFECT",
                                                      "LEDEFFECT_MUSICSYNCEFFECT",
                                                      "LEDEFFECT_RUNLIGHTEFFECT",
                                                      "LEDEFFECT_LIFE",
                                                      "LEDEFFECT_FIRE",
                                                      "LEDEFFECT_RIPPLE",
                                                      "LEDEFFECT_RING",
                                                      "LEDEFFECT_STARLIGHT",
                                                      "LEDEFFECT_BLINKING",
                                                      "LEDEFFECT_PULSATING"};

constexpr std::array<const char*, 5> kPerformanceModeNames{"mode_balanced", "mode_gaming", "mode_productivity",
                                                           "mode_ultrabook", "mode_custom"};
constexpr std::array<const char*, 3> kFanControlNames{"FANCONTROL_AUTO", "FANCONTROL_MANUAL", "FANCONTROL_FORCE_AUTO"};
constexpr std::array<const char*, 3> kFanWattageNames{"Low", "Med", "High"};

// A text followed by a number in decimal.
std::string WithNumber(const char* text, int64_t number) {
  char buffer[96] = {};
  std::snprintf(buffer, sizeof(buffer), "%s%lld", text, static_cast<long long>(number));
  return buffer;
}

// A name from a table indexed by code, else the fallback followed by the code in decimal.
template <size_t N>
std::string NameOf(const std::array<const char*, N>& names, uint32_t code, const char* fallback) {
  if (code < N) return names[code];
  // Shown as signed, so code 0xFFFFFFFF appears as -1 after the fallback text.
  return WithNumber(fallback, static_cast<int32_t>(code));
}

std::string LedIdName(uint32_t ledId) {
  if (ledId == 0) return "LEDID_NONE";
  if (ledId == 0x80000000u) return "LEDID_WASD";
  // The low part numbers the strip from 1 to 64: 0x80000003 becomes LEDID_LEDSTRIP3.
  if (ledId > 0x80000000u && ledId <= 0x80000040u) return WithNumber("LEDID_LEDSTRIP", ledId - 0x80000000u);
  for (const NamedCode& entry : kLedIdNames) {
    if (entry.code == ledId) return entry.name;
  }
  return WithNumber("Unknown LED ID: ", static_cast<int32_t>(ledId));
}

std::string PerformanceModeName(uint32_t mode) {
  // Unlike NameOf, an unknown mode gives an empty name and no number.
  return mode < kPerformanceModeNames.size() ? kPerformanceModeNames[mode] : "";
}

// Little-endian reads at byte offsets of a host buffer.
uint32_t WordAt(const void* value, size_t offset) {
  // Copied byte by byte because the address need not be aligned for a word. The caller must make
  // sure that four bytes exist at the offset.
  uint32_t word = 0;
  std::memcpy(&word, static_cast<const unsigned char*>(value) + offset, sizeof(word));
  return word;
}
uint8_t ByteAt(const void* value, size_t offset) { return static_cast<const unsigned char*>(value)[offset]; }
int32_t SignedAt(const void* value, size_t offset) { return static_cast<int32_t>(WordAt(value, offset)); }

// The arguments pass through a C variadic call, so a std::string has to be given as c_str(); a
// temporary string lives long enough, until the caller's full expression ends.
template <class... Arguments>
std::string Format(const char* format, Arguments... arguments) {
  char text[kLineBytes] = {};
  std::snprintf(text, sizeof(text), format, arguments...);
  return text;
}

}  // namespace

const char* CKvDeviceControlLogger::OutcomeText(KvResult result) {
  if (result == S_OK) return "OK  ";
  if (result == E_ABORT) return "ABORT ";
  return "FAIL ";
}

KvResult CKvDeviceControlLogger::Init() {
  return GuardHostCall([&] {
    const std::filesystem::path library(platform::OwnModulePath());
    libraryName_ = NativeToUtf8(library.stem().native());
    if (!library.empty()) {
      const std::filesystem::path logFolder = library.parent_path() / "Log";
      platform::CreateFolder(logFolder);  // a failure shows when the file cannot be created
      std::filesystem::path logPath = logFolder / library.stem();
      // Appended rather than set as an extension, so a stem that contains a dot stays whole: "A.B"
      // gives "A.B.log", not "A.log".
      logPath += ".log";
      // With threshold 0 the file logger accepts only level 0, the level that WriteLogLine uses.
      GlobalFileLogger().Open(0, logPath);
    }
    const int64_t frequency = platform::PerformanceFrequency();
    // A frequency of 10,000,000 gives 10,000 ticks per millisecond. The fallback of 1.0 keeps the
    // later division away from zero.
    ticksPerMillisecond_ = frequency > 0 ? static_cast<double>(frequency) / 1000.0 : 1.0;
    // Comes last, so the log is open and the tick rate set before the base class starts its
    // workers.
    return CKvDeviceControl::Init();
  });
}

KvResult CKvDeviceControlLogger::SetFeatureValue(KvU32 featureId, FeatureValueHeader* value) {
  return TimeAndLog("Set", featureId, value, true);
}

KvResult CKvDeviceControlLogger::GetFeatureValue(KvU32 featureId, FeatureValueHeader* value) {
  return TimeAndLog("Get", featureId, value, false);
}

KvResult CKvDeviceControlLogger::TimeAndLog(const char* verb, KvU32 featureId, FeatureValueHeader* value, bool set) {
  const int64_t start = platform::PerformanceCounter();
  const KvResult result =
      set ? CKvDeviceControl::SetFeatureValue(featureId, value) : CKvDeviceControl::GetFeatureValue(featureId, value);
  GuardHostCall([&] {
    // Taken only after the base call, so host threads can set and get at the same time and wait
    // for each other only to log.
    std::lock_guard lock(traceLock_);
    const int64_t end = platform::PerformanceCounter();
    // Cut to whole milliseconds: 25,000 ticks at 10,000 per millisecond are logged as 2, and a
    // call under one millisecond as 0.
    const auto elapsed = static_cast<int64_t>(static_cast<double>(end - start) / ticksPerMillisecond_);
    LogCall(result, verb, featureId, value, elapsed);
    return S_OK;
  });
  return result;
}

KvResult CKvDeviceControlLogger::NotifyEvent(uint32_t featureId, uint32_t eventType, const void* data, uint32_t size,
                                             uint32_t queued) {
  const KvResult result = CKvDeviceControl::NotifyEvent(featureId, eventType, data, size, queued);
  GuardHostCall([&] {
    const FeatureRecord* record = FindRecord(featureId);
    // An id without a record, which has no name to show, is delivered but leaves no line.
    if (record == nullptr) return S_OK;
    std::lock_guard lock(traceLock_);
    KvResult outcome = result;
    // For event type 2 the line shows the result carried in the event's data at offset 12 instead
    // of that of the delivery; the caller still receives the latter.
    if (eventType == 2 && data != nullptr) outcome = static_cast<KvResult>(WordAt(data, 12));
    // Here a value that FormatValue keeps out of the log only empties the text, and the event
    // still gets its line; LogCall drops the line altogether.
    const std::string valueText = FormatValue(*record, data).value_or("");
    WriteLogLine(outcome, Format("%s:\t %s\t %s", "EventNotify", record->info.name, valueText.c_str()));
    return S_OK;
  });
  return result;
}

const FeatureRecord* CKvDeviceControlLogger::FindRecord(uint32_t featureId) const {
  const CFeature* group = FindFeatureGroup(featureId >> 16);
  return group != nullptr ? group->FindFeatureInfo(featureId) : nullptr;
}

void CKvDeviceControlLogger::LogCall(KvResult result, const char* verb, uint32_t featureId, const void* value,
                                     int64_t elapsedMs) {
  const FeatureRecord* record = FindRecord(featureId);
  if (record == nullptr) return;
  // A buffer too small for the feature was refused unread, and is not read here either: it shows no value.
  const bool whole = value != nullptr && HoldsWholeValue(*record, *static_cast<const FeatureValueHeader*>(value));
  const std::optional<std::string> valueText = FormatValue(*record, whole ? value : nullptr);
  // No text at all means that the feature is not logged; an empty text still gives a line, just
  // without a value.
  if (!valueText) return;
  WriteLogLine(result,
               Format("%s\t %s\t %s (%dms)", verb, record->info.name, valueText->c_str(), static_cast<int>(elapsedMs)));
}

void CKvDeviceControlLogger::WriteLogLine(KvResult result, std::string_view message) {
  // The copy supplies the terminating zero that "%s" needs and a string_view does not promise.
  const std::string messageText(message.substr(0, kLineBytes - 1));
  const DeviceDescriptor* descriptor = this->descriptor();
  // The prefix shares the same 511 bytes, so a long message loses its tail and the "\n" with it;
  // the file logger then adds a line end itself.
  const std::string line = Format("(%s) %s:\t %s\t %s\n", libraryName_.c_str(),
                                  descriptor != nullptr && descriptor->name != nullptr ? descriptor->name : "",
                                  OutcomeText(result), messageText.c_str());
  platform::DebugOutputNarrow(line);
  LogPrintf(0, line);
}

std::optional<std::string> CKvDeviceControlLogger::FormatValue(const FeatureRecord& record, const void* value) {
  const uint32_t id = record.info.featureId;
  // Tested before the null check, so these two features stay out of the call log even when their
  // buffer was refused.
  if (id == KvFeature::Lighting_CustomFrame || id == KvFeature::Lighting_MapInputToFrame) return std::nullopt;
  // Also comes before the switch: a call of type 0xA whose buffer was refused is logged without a
  // value, while one with a whole buffer is not logged.
  if (value == nullptr) return std::string();

  // The offsets below count from the start of the value, header included, and must match the
  // layout of each value type. The buffer has to reach the last offset read, which LogCall checks
  // beforehand.
  switch (record.info.valueType) {
    case 0:
      return Format("0x%X", WordAt(value, 24));
    case 6:
      return Format("DeviceMode:0x%X (%s)", WordAt(value, 28), WordAt(value, 28) == 1 ? "Meridel" : "Default");
    case 7:
      // With 5 at offset 28, 1 at 32 and 1 at 36 this reads "led id : LEDID_BACKLIGHT, led class :
      // 1, effect : LEDEFFECT_WAVE".
      return Format("led id : %s, led class : %d, effect : %s", LedIdName(WordAt(value, 28)).c_str(), ByteAt(value, 32),
                    NameOf(kLedEffectNames, WordAt(value, 36), "Unknown LED Effect: ").c_str());
    case 8:
      return Format("ledid:%d state:%s", SignedAt(value, 28), ByteAt(value, 33) != 0 ? "ON" : "OFF");
    case 9:
      return Format("ledid:%d brightness:%d", SignedAt(value, 28), SignedAt(value, 36));
    case 0xA:
    case 0xB:
    case 0x10:
      return std::nullopt;
    case 0x31:
      // The index lies far behind the other fields, so this case needs a value of at least 2552
      // bytes.
      return Format("enumIndex : %d, region id : %x (%d), connected : %s, numIndex : %d", SignedAt(value, 2548),
                    WordAt(value, 28), SignedAt(value, 28), WordAt(value, 36) != 0 ? "TRUE" : "FALSE",
                    SignedAt(value, 44));
    case 0x32:
      // The region is one word shown twice, in hexadecimal and in signed decimal: 0x10 reads "10
      // (16)".
      return Format("region id : %x (%d), connected : %s, numIndex : %d", WordAt(value, 28), SignedAt(value, 28),
                    WordAt(value, 36) != 0 ? "TRUE" : "FALSE", SignedAt(value, 44));
    case 0x33:
      // The mode is a single byte and the bytes up to offset 32 are not read. Mode 1 reads
      // "mode_gaming"; 5 and above leave the name empty.
      return Format("fanMode : %s, fanSpeedMin : %d, fanSpeedMax : %d, fanSpeedDefault : %d",
                    PerformanceModeName(ByteAt(value, 28)).c_str(), SignedAt(value, 32), SignedAt(value, 36),
                    SignedAt(value, 40));
    case 0x34:
    case 0x35:
      return Format("fanMode : %s", PerformanceModeName(ByteAt(value, 28)).c_str());
    case 0x36:
      return Format("fanMode : %s, fanSpeed : %d", PerformanceModeName(ByteAt(value, 28)).c_str(), SignedAt(value, 32));
    case 0x37:
      // Uses the fan control names and the whole word, unlike the neighbouring cases, which read a
      // performance mode from one byte.
      return Format("fanMode : %s", NameOf(kFanControlNames, WordAt(value, 28), "Unknown FANCONTROL: ").c_str());
    case 0x39:
      // The direction is a word of its own, where zero is up and anything else down; the sign of
      // the delta plays no part in it.
      return Format("brightness delta : %d, %s", SignedAt(value, 32), WordAt(value, 28) == 0 ? "Up" : "Down");
    case 0x3C:
      // Wattage 1 reads "Med"; 3 is past the table and reads "Unknown Advance Fan Mode Wattage:
      // 3".
      return Format("ID: %d, Advance Fan Mode Wattage : %s", ByteAt(value, 28),
                    NameOf(kFanWattageNames, ByteAt(value, 32), "Unknown Advance Fan Mode Wattage: ").c_str());
    case kValueTypeSizedWord:
      // Read from the same offset as type 0, but shown in signed decimal.
      return Format("SZ:%d", SignedAt(value, 24));
    default:
      // A type without a case of its own still gets its line, with this text in place of the
      // value.
      return std::string("Unknown Param Type");
  }
}
