#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "client/model/Json.h"
#include "client/model/StoredBounds.h"
#include "client/storage/BridgeFileStorageAccessor.h"
#include "client/storage/HueStreamData.h"
#include "platform/Clock.h"
#include "platform/File.h"

namespace huestream {
namespace {

class BridgeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("kvhue-file-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder_);
    settings_ = std::make_shared<BridgeSettings>();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  BridgeFileStorageAccessor Accessor(const std::string& name = "bridge.json") {
    return BridgeFileStorageAccessor((folder_ / name).string(), std::make_shared<AppSettings>(), settings_);
  }
  std::string ReadBytes(const std::string& name = "bridge.json") {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void WriteBytes(const std::string& bytes, const std::string& name = "bridge.json") {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  std::shared_ptr<HueStreamData> Load(BridgeFileStorageAccessor& accessor, OperationResult* result = nullptr) {
    std::shared_ptr<HueStreamData> loaded;
    accessor.Load([&](OperationResult r, std::shared_ptr<HueStreamData> data) {
      if (result) *result = r;
      loaded = data;
    });
    return loaded;
  }
  OperationResult Save(BridgeFileStorageAccessor& accessor, std::shared_ptr<HueStreamData> data) {
    OperationResult result = OPERATION_FAILED;
    accessor.Save(std::move(data), [&](OperationResult r) { result = r; });
    return result;
  }

  std::shared_ptr<Bridge> Paired(const std::string& id, const std::string& address) {
    auto bridge = std::make_shared<Bridge>(id, address, true, settings_);
    bridge->SetModelId("BSB002");
    bridge->SetApiversion("1.24.0");
    bridge->SetUser("user-" + id);
    bridge->SetClientKey("0123456789ABCDEF0123456789ABCDEF");
    bridge->SetIsAuthorized(true);
    auto groups = std::make_shared<GroupList>();
    groups->push_back(std::make_shared<Group>());
    groups->back()->SetId("7");
    groups->back()->AddLight("3", 0.25, -0.5, 0.0, "Lamp");
    bridge->SetGroups(groups);
    bridge->SelectGroup("7");
    return bridge;
  }

  std::filesystem::path folder_;
  std::shared_ptr<BridgeSettings> settings_;
};

TEST_F(BridgeFileTest, SavedBridgesComeBackInOrderWithTheirGroups) {
  auto data = std::make_shared<HueStreamData>(settings_);
  data->SetActiveBridge(Paired("AAAA", "10.0.0.2"));
  auto active = Paired("BBBB", "10.0.0.3");
  active->SetIsBusy(true);
  data->SetActiveBridge(active);
  auto accessor = Accessor();
  ASSERT_EQ(Save(accessor, data), OPERATION_SUCCESS);

  // Scrambled on disk, as many bytes as the JSON text, and scrambling again gives the text.
  const std::string bytes = ReadBytes();
  EXPECT_EQ(bytes.find("ClientKey"), std::string::npos);
  EXPECT_EQ(BridgeFileStorageAccessor::Scramble(bytes), data->Serialize());

  OperationResult result = OPERATION_FAILED;
  auto loaded = Load(accessor, &result);
  ASSERT_EQ(result, OPERATION_SUCCESS);
  ASSERT_EQ(loaded->GetBridges()->size(), 2u);
  EXPECT_EQ((*loaded->GetBridges())[0]->GetId(), "AAAA");
  auto back = loaded->GetActiveBridge();
  EXPECT_EQ(back->GetId(), "BBBB");
  EXPECT_FALSE(back->GetIsBusy());
  EXPECT_EQ(back->GetSelectedGroupId(), "7");
  ASSERT_NE(back->GetSelectedGroup(), nullptr);
  EXPECT_EQ((*back->GetSelectedGroup()->GetLights())[0]->GetName(), "Lamp");
  EXPECT_EQ(loaded->Serialize(), data->Serialize());
}

TEST_F(BridgeFileTest, ReadsPlainScrambledOlderAndDamagedFiles) {
  const std::string older = R"({"Id":"CCCC","IpAddress":"10.0.0.4","ClientKey":"0123456789ABCDEF0123456789ABCDEF",)"
                            R"("User":"someone","IsAuthorized":true,"ModelId":"BSB002","Apiversion":"1.24.0",)"
                            R"("Groups":[{"type":"huestream.Group","Id":"1"}]})";
  struct Case {
    const char* name;
    std::string bytes;
    size_t bridges;
    const char* activeId;
  };
  const Case cases[] = {
      {"plain current",
       R"({"type":"huestream.HueStreamData","Version":3,"Bridges":[{"type":"huestream.Bridge",)"
       R"("Id":"AAAA","IpAddress":"10.0.0.2","ClientKey":""}]})",
       1, "AAAA"},
      {"plain with no bridges", R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[]})", 1, ""},
      {"older plain", older, 1, "CCCC"},
      {"older scrambled", BridgeFileStorageAccessor::Scramble(older), 1, "CCCC"},
      {"empty file", "", 1, ""},
      {"damaged", "\x01\x02garbage\xff\xfe", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(c.bytes);
    auto accessor = Accessor();
    OperationResult result = OPERATION_FAILED;
    auto loaded = Load(accessor, &result);
    EXPECT_EQ(result, OPERATION_SUCCESS);
    EXPECT_EQ(loaded->GetBridges()->size(), c.bridges);
    EXPECT_EQ(loaded->GetActiveBridge()->GetId(), c.activeId);
  }
  // The older document's groups are not read.
  WriteBytes(older);
  auto accessor = Accessor();
  EXPECT_TRUE(Load(accessor)->GetActiveBridge()->GetGroups()->empty());
}

// A bridge's record in the file is larger than what was read of it (a light of a reply is about a dozen
// values, in the file sixteen), so the file is held to no budget of values: a pairing beside more values
// than a reply may hold still loads.
TEST_F(BridgeFileTest, AFileOfMoreValuesThanAReplyMayHoldStillLoads) {
  auto data = std::make_shared<HueStreamData>(settings_);
  data->SetActiveBridge(Paired("AAAA", "10.0.0.2"));
  std::string padded = R"({"Padding":[0)";
  for (size_t i = 1; i < json::kMaxValues; ++i) padded += ",0";
  WriteBytes(padded + "]," + data->Serialize().substr(1));
  auto accessor = Accessor();
  auto loaded = Load(accessor);
  ASSERT_EQ(loaded->GetBridges()->size(), 1u);
  EXPECT_EQ(loaded->GetActiveBridge()->GetUser(), "user-AAAA");
  EXPECT_EQ(loaded->GetActiveBridge()->GetClientKey(), "0123456789ABCDEF0123456789ABCDEF");
}

// An earlier build wrote whatever a bridge said: a name of any length, and every group, light and scene (the
// record of the benchmark's configuration was 77 MB). A file whose tree costs more than the budget of a
// reply, in a bridge's groups or in its own texts, still gives every pairing, with texts cut; the groups
// come from the bridge again at the next connection. What is read is written back within the bounds.
TEST_F(BridgeFileTest, AFileOfAnEarlierBuildBeyondTheBudgetKeepsEveryPairing) {
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // 1.7 million distinct keys in a group: fewer values than a reply may hold, more bytes.
  std::string keys = R"({"type":"huestream.Group","Id":"1","Lights":[],"Padding":{)";
  for (size_t n = 0; n < 1'700'000; ++n) {
    keys += n > 0 ? ",\"" : "\"";
    for (size_t digit = 0, rest = n; digit < 4; ++digit, rest /= kLetters.size())
      keys += kLetters[rest % kLetters.size()];
    keys += "\":0";
  }
  keys += "}}";
  auto data = std::make_shared<HueStreamData>(settings_);
  data->SetActiveBridge(Paired("AAAA", "10.0.0.2"));
  data->SetActiveBridge(Paired("BBBB", "10.0.0.3"));
  std::string text = data->Serialize();
  // The first bridge's groups, and a name of 1 MiB.
  const std::string groups = "\"Groups\": [";
  const size_t at = text.find(groups);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + groups.size(), keys + ",");
  const std::string name = "\"Name\": \"";
  text.insert(text.find(name) + name.size(), std::string(1024 * 1024, 'x'));
  ASSERT_FALSE(json::ParseDocument(text).has_value()) << "within the budget of a reply";
  WriteBytes(text);

  auto accessor = Accessor();
  OperationResult result = OPERATION_FAILED;
  auto loaded = Load(accessor, &result);
  EXPECT_EQ(result, OPERATION_SUCCESS);
  ASSERT_EQ(loaded->GetBridges()->size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const Bridge& bridge = *loaded->GetBridges()->at(i);
    const std::string id = i == 0 ? "AAAA" : "BBBB";
    EXPECT_EQ(bridge.GetId(), id);
    EXPECT_EQ(bridge.GetUser(), "user-" + id);
    EXPECT_EQ(bridge.GetClientKey(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_TRUE(bridge.IsValidAndAuthorized());
    EXPECT_TRUE(bridge.GetGroups()->empty());
  }
  EXPECT_EQ(loaded->GetBridges()->front()->GetName(), std::string(kMaxStoredTextBytes, 'x'));
  EXPECT_EQ(Save(accessor, loaded), OPERATION_SUCCESS);
  EXPECT_LT(ReadBytes().size(), 4096u);
  EXPECT_EQ(Load(accessor)->GetActiveBridge()->GetUser(), "user-BBBB");
}

TEST_F(BridgeFileTest, AMissingFileLoadsAsOneEmptyBridgeAndFails) {
  auto accessor = Accessor("absent.json");
  OperationResult result = OPERATION_SUCCESS;
  auto loaded = Load(accessor, &result);
  EXPECT_EQ(result, OPERATION_FAILED);
  EXPECT_TRUE(loaded->GetActiveBridge()->IsEmpty());
}

TEST_F(BridgeFileTest, AFailedSaveReportsFailureAndCreatesNoFolder) {
  auto accessor = BridgeFileStorageAccessor((folder_ / "missing" / "bridge.json").string(),
                                            std::make_shared<AppSettings>(), settings_);
  auto data = std::make_shared<HueStreamData>(settings_);
  EXPECT_EQ(Save(accessor, data), OPERATION_FAILED);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));

  // A path that is a folder: the save fails and the folder is left as it was.
  std::filesystem::create_directories(folder_ / "taken.json");
  auto blocked = Accessor("taken.json");
  EXPECT_EQ(Save(blocked, data), OPERATION_FAILED);
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "taken.json"));
}

// A save killed in the middle leaves its temporary file behind, named after the process id and a count
// that starts at 0 in every process. Process ids are reused, so a later process meets the names of an
// earlier one; it must save all the same, and leave those files alone.
TEST_F(BridgeFileTest, TemporaryNamesLeftByAnEarlierProcessWithThisIdDoNotStopASave) {
  constexpr int kLeftovers = 256;  // more than this process saves before
  const std::string prefix = "bridge.json.tmp" + std::to_string(platform::CurrentProcessId()) + "-";
  for (int i = 0; i < kLeftovers; ++i) WriteBytes("left over", prefix + std::to_string(i));

  auto accessor = Accessor();
  for (const char* address : {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"}) {
    SCOPED_TRACE(address);
    auto data = std::make_shared<HueStreamData>(settings_);
    data->SetActiveBridge(Paired("AAAA", address));
    EXPECT_EQ(Save(accessor, data), OPERATION_SUCCESS);
    EXPECT_EQ(Load(accessor)->GetActiveBridge()->GetIpAddress(), address);
  }
  for (int i = 0; i < kLeftovers; ++i) EXPECT_EQ(ReadBytes(prefix + std::to_string(i)), "left over");
}

// Every user name and client key that a load reads is registered, so that no log line shows it. That
// costs little beside reading the bridges themselves, also for a file of many bridges.
TEST_F(BridgeFileTest, ManyBridgesLoadAboutAsFastWithTheirCredentialsAsWithout) {
  constexpr int kBridges = 16000;
  auto file = [](bool credentials) {
    std::string text = R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[)";
    for (int i = 0; i < kBridges; ++i) {
      char id[17];
      std::snprintf(id, sizeof id, "001788FFFE%06X", i);
      text += i == 0 ? "" : ",";
      text += R"({"type":"huestream.Bridge","Id":")" + std::string(id) + R"(","IpAddress":"10.0.)" +
              std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + R"(","User":")" +
              (credentials ? "user-" + std::string(id) + "-abcdefghijklmnopq" : "") + R"(","ClientKey":")" +
              (credentials ? std::string(id) + "0123456789ABCDEF" : "") + R"("})";
    }
    return text + "]}";
  };
  auto timedLoad = [this](const std::string& text) {
    WriteBytes(text);
    auto accessor = Accessor();
    const auto start = std::chrono::steady_clock::now();
    auto loaded = Load(accessor);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(loaded->GetBridges()->size(), static_cast<size_t>(kBridges));
    return std::chrono::duration_cast<std::chrono::milliseconds>(took);
  };
  // The fastest of three loads each, taken in turn: whatever else the machine runs can only add to a
  // load's time, so the fastest shows what the load itself costs.
  const std::string plain = file(false);
  const std::string credentialed = file(true);
  auto without = std::chrono::milliseconds::max();
  auto with = std::chrono::milliseconds::max();
  for (int round = 0; round < 3; ++round) {
    without = std::min(without, timedLoad(plain));
    with = std::min(with, timedLoad(credentialed));
  }
  std::printf("%d bridges: loaded in %lld ms without credentials, %lld ms with them\n", kBridges,
              static_cast<long long>(without.count()), static_cast<long long>(with.count()));
  // Measured: 1.1 to 1.8 times; when each registration searched and sorted the whole list, 110 times in
  // the Windows build (13.8 s) and minutes under the address sanitizer.
  EXPECT_LT(with, 3.5 * without);
}

TEST_F(BridgeFileTest, TwoClientsSavingAtOnceNeverMixTheirBytes) {
  auto first = std::make_shared<HueStreamData>(settings_);
  first->SetActiveBridge(Paired("AAAA", "10.0.0.2"));
  auto second = std::make_shared<HueStreamData>(settings_);
  second->SetActiveBridge(Paired("BBBB", "10.0.0.3"));
  second->SetActiveBridge(Paired("CCCC", "10.0.0.4"));
  const std::string texts[] = {first->Serialize(), second->Serialize()};

  std::atomic<bool> failed{false};
  auto saver = [&](std::shared_ptr<HueStreamData> data) {
    auto accessor = Accessor();
    for (int i = 0; i < 200; ++i) {
      if (Save(accessor, data) != OPERATION_SUCCESS) failed = true;
    }
  };
  std::thread a(saver, first);
  std::thread b(saver, second);
  for (int i = 0; i < 200; ++i) {
    // Read the way the client reads, so that a reader never blocks a writer's replacement.
    const std::string bytes = platform::ReadFileContent(folder_ / "bridge.json").value_or("");
    if (!bytes.empty()) {
      const std::string text = BridgeFileStorageAccessor::Scramble(bytes);
      EXPECT_TRUE(text == texts[0] || text == texts[1]) << "a mixed or partial file was seen";
    }
  }
  a.join();
  b.join();
  EXPECT_FALSE(failed);
}

#ifndef _WIN32
TEST_F(BridgeFileTest, OnlyTheOwnerCanReadTheFile) {
  auto accessor = Accessor();
  ASSERT_EQ(Save(accessor, std::make_shared<HueStreamData>(settings_)), OPERATION_SUCCESS);
  const auto permissions = std::filesystem::status(folder_ / "bridge.json").permissions();
  EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}
#endif

TEST(HueStreamDataTest, KeepsOneEntryPerBridgeAndRecognisesAMovedOne) {
  auto settings = std::make_shared<BridgeSettings>();
  HueStreamData data(settings);
  auto paired = std::make_shared<Bridge>("AAAA", "10.0.0.2", true, settings);
  paired->SetModelId("BSB002");
  paired->SetApiversion("1.24.0");
  paired->SetUser("someone");
  paired->SetClientKey("0123456789ABCDEF0123456789ABCDEF");
  paired->SetIsAuthorized(true);
  data.SetActiveBridge(paired);  // replaces the empty bridge
  ASSERT_EQ(data.GetBridges()->size(), 1u);

  auto unpaired = std::make_shared<Bridge>("BBBB", "10.0.0.3", true, settings);
  data.SetActiveBridge(unpaired);
  data.SetActiveBridge(paired);  // moves AAAA to the end; BBBB (not valid) was active and is replaced
  ASSERT_EQ(data.GetBridges()->size(), 1u);
  EXPECT_EQ(data.GetActiveBridge()->GetId(), "AAAA");

  auto found = std::make_shared<Bridge>("AAAA", "10.0.0.9", true, settings);
  found->EnableSsl();
  auto stranger = std::make_shared<Bridge>("ZZZZ", "10.0.0.8", true, settings);
  EXPECT_FALSE(data.ActivateKnownBridge({stranger}));
  EXPECT_TRUE(data.ActivateKnownBridge({stranger, found}));
  EXPECT_EQ(data.GetActiveBridge()->GetIpAddress(), "10.0.0.9");
  EXPECT_TRUE(data.GetActiveBridge()->GetIsUsingSsl());

  paired->SetIsAuthorized(false);  // no longer valid and authorised: not recognised
  EXPECT_FALSE(data.ActivateKnownBridge({found}));
}

TEST(HueStreamDataTest, ValidBridgesComeActiveFirstAndResetsLeaveOneEmptyBridge) {
  auto settings = std::make_shared<BridgeSettings>();
  auto paired = [&settings](const std::string& id) {
    auto bridge = std::make_shared<Bridge>(id, "10.0.0.2", true, settings);
    bridge->SetModelId("BSB002");
    bridge->SetUser("someone");
    bridge->SetClientKey("0123456789ABCDEF0123456789ABCDEF");
    return bridge;
  };
  HueStreamData data(settings);
  data.SetActiveBridge(paired("AAAA"));
  data.SetActiveBridge(paired("BBBB"));
  auto ids = [](const BridgeListPtr& list) {
    std::vector<std::string> result;
    for (const auto& bridge : *list) result.push_back(bridge->GetId());
    return result;
  };
  EXPECT_EQ(ids(data.GetValidBridges()), (std::vector<std::string>{"BBBB", "AAAA"}));

  data.ResetActiveBridge();
  EXPECT_EQ(ids(data.GetBridges()), (std::vector<std::string>{"AAAA", ""}));
  EXPECT_EQ(ids(data.GetValidBridges()), std::vector<std::string>{"AAAA"});

  const BridgeListPtr before = data.GetBridges();
  data.Clear();
  EXPECT_EQ(ids(data.GetBridges()), std::vector<std::string>{""});
  EXPECT_EQ(before->size(), 2u);  // whoever shares the old list keeps it

  data.GetBridges()->clear();
  EXPECT_TRUE(data.GetActiveBridge()->IsEmpty());
  EXPECT_EQ(data.GetBridges()->size(), 1u);
}

}  // namespace
}  // namespace huestream
