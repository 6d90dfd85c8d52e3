// What a configuration retriever holds of a large reply once it has read it: nothing. A retriever lives as
// long as its connection procedure or its monitor, so whatever it keeps of a 16 MiB reply stays in the
// host's process until its next read.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "client/connect/ConfigRetriever.h"
#include "support/Json.h"
#include "support/http/IHttpResponse.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/CraftedConfiguration.h"

namespace huestream {
namespace {

// Answers every request at once, on the calling thread, with the one text it keeps.
class OneReply : public IBridgeHttpClient {
 public:
  explicit OneReply(std::string body) : body_(std::move(body)) {}

  void ExecuteHttpRequest(std::shared_ptr<Bridge> bridge, const std::string&, const std::string&, const std::string&,
                          HttpResponseFunction callback) override {
    if (bridge && callback) callback(support::HttpRequestError(), support::HttpResponse(200, body_, {}));
  }
  std::shared_ptr<HttpRequestInfo> ExecuteHttpRequest(std::shared_ptr<Bridge>, const std::string&, const std::string&,
                                                      const std::string&) override {
    return nullptr;
  }

 private:
  const std::string body_;
};

std::shared_ptr<Bridge> PairedBridge() {
  auto bridge = std::make_shared<Bridge>("001788FFFE100491", "10.0.0.2", true, std::make_shared<BridgeSettings>());
  bridge->SetModelId("BSB002");
  bridge->SetApiversion("1.24.0");
  bridge->SetUser("user1");
  bridge->SetIsAuthorized(true);
  return bridge;
}

constexpr const char* kSmallState =
    R"({"config":{"name":"Bridge","modelid":"BSB002","apiversion":"1.24.0","bridgeid":"001788FFFE100491"},)"
    R"("lights":{"1":{"name":"Lamp","state":{"on":true,"bri":254,"reachable":true}}},)"
    R"("groups":{"1":{"name":"Area","type":"Entertainment","locations":{"1":[0,0,0]}}},)";

// The bridge's whole state, made just as long as a reply may be by one more member that `filler` fills.
std::string PaddedState(const std::string& open, const std::string& filler, const std::string& close) {
  std::string text = std::string(kSmallState) + "\"padding\":" + open;
  text.reserve(support::kMaxHttpReplyBytes);
  while (text.size() + filler.size() + close.size() + 1 <= support::kMaxHttpReplyBytes) {
    text += filler;
  }
  return text + close + "}";
}

struct Padding {
  const char* name;
  const char* open;
  const char* filler;
  const char* close;
  OperationResult result;
};

TEST(ConfigRetrieverMemoryTest, HoldsNothingOfALargeReplyOnceItsCallbackHasRun) {
  const Padding paddings[] = {
      // One long text: the document reads, and its tree holds a second copy of the reply.
      {"one text", "\"", "xxxxxxxxxxxxxxxx", "\"", OPERATION_SUCCESS},
      // Millions of empty texts: more values than a document may hold.
      {"empty texts", "[", "\"\",", "\"\"]", OPERATION_FAILED},
  };
  for (const Padding& padding : paddings) {
    SCOPED_TRACE(padding.name);
    auto http = std::make_shared<OneReply>(PaddedState(padding.open, padding.filler, padding.close));
    ConfigRetriever retriever(http, true, ConfigType::Full);
    auto bridge = PairedBridge();
    int calls = 0;
    OperationResult result = OPERATION_FAILED;
    const int64_t before = allocation_counter::HeldBytes();
    retriever.Execute(bridge, [&](OperationResult r, std::shared_ptr<Bridge>) {
      result = r;
      ++calls;
    });
    const int64_t held = allocation_counter::HeldBytes() - before;
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(result, padding.result);
    EXPECT_EQ(bridge->GetIsValidIp(), padding.result == OPERATION_SUCCESS);
    EXPECT_LT(held, 1'000'000) << "bytes held after the callback";
    std::printf("[ figures  ] %s: %lld bytes held after the callback\n", padding.name, static_cast<long long>(held));
  }
}

TEST(ConfigRetrieverMemoryTest, TheLargestConfigurationABridgeMayHaveStillReads) {
  const std::string text = crafted::CraftedConfiguration();
  ASSERT_EQ(text.size(), support::kMaxHttpReplyBytes);
  auto http = std::make_shared<OneReply>(text);
  ConfigRetriever retriever(http, true, ConfigType::Full);
  auto bridge = PairedBridge();
  OperationResult result = OPERATION_FAILED;
  retriever.Execute(bridge, [&](OperationResult r, std::shared_ptr<Bridge>) { result = r; });
  EXPECT_EQ(result, OPERATION_SUCCESS);
  EXPECT_TRUE(bridge->GetIsValidIp());
  // What is kept of it is what a real bridge could have: the first groups, the first lights of each, the
  // start of the bridge's name; and so is what the bridge file would hold of it.
  ASSERT_EQ(bridge->GetGroups()->size(), kMaxStoredGroups);
  size_t scenes = 0;
  for (const auto& group : *bridge->GetGroups()) {
    EXPECT_EQ(group->GetLights()->size(), kMaxStoredGroupLights);
    scenes += group->GetScenes()->size();
  }
  EXPECT_GT(scenes, 0u);
  EXPECT_LE(scenes, kMaxStoredScenes);
  EXPECT_EQ(bridge->GetName(), "Bridge " + std::string(kMaxStoredTextBytes - 7, 'x'));
  const size_t record = bridge->Serialize().size();
  std::printf("[ figures  ] the bridge's record in the bridge file: %zu bytes, %zu scenes\n", record, scenes);
  // Measured: 1.9 MB, every group and light at its bound (77 MB when the whole configuration was kept).
  EXPECT_LT(record, 3u * 1024u * 1024u);
}

}  // namespace
}  // namespace huestream
