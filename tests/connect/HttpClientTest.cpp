// The client's HTTP client against a loopback server: what a record holds after its request,
// that a record goes out once, and that no caller is left waiting when the client goes away.

#include "client/connect/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "client/connect/Authenticator.h"
#include "client/connect/BridgeHttpClient.h"
#include "client/connect/ConfigRetriever.h"
#include "client/stream/StreamStarter.h"

#include "support/ProcessServices.h"
#include "tests/http/TestHttpServer.h"

namespace huestream {
namespace {

using namespace std::chrono_literals;
using kvtest::RecordedRequest;
using kvtest::Reply;
using kvtest::TestHttpServer;
using HttpRequest = IHttpClient::HttpRequest;

// "/status/<n>" answers with that status, "/silent" never answers, anything else with 200.
Reply Script(const RecordedRequest& request) {
  Reply reply;
  if (request.target.rfind("/status/", 0) == 0) {
    // The prefix "/status/" is eight characters long, so substr(8) leaves only the number:
    // "/status/404" gives 404. A target without digits there makes std::stoi throw.
    reply.status = std::stoi(request.target.substr(8));
    reply.body = "status page";
  } else if (request.target == "/silent") {
    reply.behaviour = Reply::Behaviour::NeverAnswer;
  } else {
    reply.body = "[{\"success\":{}}]";
  }
  return reply;
}

// Each test gets its own server and client. Members are built in declaration order, services
// first, and the server is not reset in TearDown, so it still runs while the client is taken down.
class HttpClientTest : public testing::Test {
 protected:
  void TearDown() override {
    // The client goes before the handle on the services. Both must be released before the wait,
    // which fails the test if the services are not idle within 20 seconds.
    client_.reset();
    services_.reset();
    EXPECT_TRUE(support::wait_for_process_services_idle(20s));
  }

  // Waits, within a bound, until the server has seen `count` requests.
  bool ServerSaw(size_t count) {
    // At most 2000 rounds of 5 ms, so the wait gives up after roughly ten seconds.
    for (int i = 0; i < 2000 && server_.requests().size() < count; ++i) {
      std::this_thread::sleep_for(5ms);
    }
    // Counts once more, so that a request arriving during the last sleep still passes.
    return server_.requests().size() >= count;
  }

  support::ServiceHandle services_ = support::acquire_process_services();
  TestHttpServer server_{Script};
  std::unique_ptr<HttpClient> client_ = std::make_unique<HttpClient>();
};

TEST_F(HttpClientTest, AnAnswerOfAnyStatusIsASuccessAndNoAnswerLeavesTheRecordEmpty) {
  struct Case {
    std::string url;
    bool success;
    int32_t status;
    std::string response;
  };
  // Success means that a reply arrived, whatever its status. The last case uses a port nobody
  // listens on, so no status or body exists and the record keeps 0 and an empty response.
  const Case cases[] = {
      {server_.url("/status/404"), true, 404, "status page"},
      {server_.url("/status/500"), true, 500, "status page"},
      {server_.url("/ok"), true, 200, "[{\"success\":{}}]"},
      {"http://127.0.0.1:" + std::to_string(kvtest::UnusedPort()) + "/", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto record = std::make_shared<HttpRequestInfo>("GET", c.url);
    client_->Execute(record);
    EXPECT_TRUE(record->IsFinished());
    EXPECT_EQ(record->GetSuccess(), c.success);
    EXPECT_EQ(record->GetStatusCode(), c.status);
    EXPECT_EQ(record->GetResponse(), c.response);
  }
}

TEST_F(HttpClientTest, ARecordGoesOutOnceAndAFinishedOneIsNotSentAgain) {
  auto record = std::make_shared<HttpRequestInfo>("PUT", server_.url("/once"), "{}");
  record->SetToken("secret-token");
  // Atomic because the callbacks may run on another thread than the one that checks the counts.
  std::atomic<int> firstCalls{0};
  std::atomic<int> secondCalls{0};
  std::atomic<int> recordCallbacks{0};
  record->SetCallback([&] { ++recordCallbacks; });
  client_->ExecuteAsync(record, [&](const support::HttpRequestError&, const support::IHttpResponse&) { ++firstCalls; });
  // The record is already started by the call above, so this call sends nothing and its callback
  // is dropped. That is why secondCalls stays 0 below.
  client_->ExecuteAsync(record,
                        [&](const support::HttpRequestError&, const support::IHttpResponse&) { ++secondCalls; });
  record->WaitUntilFinished();

  client_->Execute(record);  // already finished: returns at once
  // A request sent afterwards and answered: a repeat of the first would have gone out before it.
  client_->Execute(std::make_shared<HttpRequestInfo>("GET", server_.url("/after")));
  const auto requests = server_.requests();
  // One request for "/once" and one for "/after". The check is an ASSERT because the lines below
  // index into the list.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/once");
  ASSERT_NE(requests[0].header("Authorization"), nullptr);
  EXPECT_EQ(*requests[0].header("Authorization"), "Bearer secret-token");
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
  EXPECT_EQ(recordCallbacks, 1);
  EXPECT_TRUE(record->GetSuccess());
}

TEST_F(HttpClientTest, DestroyingTheClientReleasesACallerWaitingForABridgeThatNeverAnswers) {
  auto record = std::make_shared<HttpRequestInfo>("GET", server_.url("/silent"));
  std::atomic<bool> returned{false};
  // The thread works with a plain pointer taken here, because client_ itself is reset on the
  // test's thread while Execute is still running.
  HttpClient* client = client_.get();
  std::thread caller([&] {
    client->Execute(record);
    returned = true;
  });
  // Once the server has seen the request, the caller is known to be inside Execute, so the reset
  // below hits a request under way and not one about to start.
  ASSERT_TRUE(ServerSaw(1));
  EXPECT_FALSE(returned);
  // The server never answers this target, so only the destruction of the client can end Execute.
  // If it did not, the join below would hang.
  client_.reset();
  caller.join();
  EXPECT_TRUE(record->IsFinished());
  EXPECT_FALSE(record->GetSuccess());
}

// A JSON text of exactly `bytes`: `json` followed by blanks.
std::string PaddedTo(const std::string& json, size_t bytes) { return json + std::string(bytes - json.size(), ' '); }

// Of a bridge's replies only its whole configuration may be long: a small configuration, a pairing or a
// switch of streaming of more than kMaxSmallReplyBytes fails as an unanswered request does.
TEST_F(HttpClientTest, OnlyTheWholeConfigurationMayBeALongReply) {
  constexpr size_t kCap = BridgeHttpClient::kMaxSmallReplyBytes;
  const std::string wholeConfiguration =
      PaddedTo(R"({"config":{"bridgeid":"001788FFFE100491"},"groups":{},"lights":{}})", 4 * 1024 * 1024);
  // PaddedTo subtracts the text's length from this size, so it must be set to at least that length
  // before any request other than the one for the whole configuration. It is atomic because the
  // handler may read it on another thread.
  std::atomic<size_t> smallReplyBytes{0};
  TestHttpServer bridgeServer([&](const RecordedRequest& request) {
    Reply reply;
    // Method and target together pick the long reply. Every other request gets the pairing reply,
    // so in the checks of small replies only the length changes.
    reply.body = request.method == "GET" && request.target == "/api/user1/"
                     ? wholeConfiguration
                     : PaddedTo(R"([{"success":{"username":"user1","clientkey":"key"}}])", smallReplyBytes);
    return reply;
  });
  // The deleter does nothing because client_ stays the owner. The wrapper must not be used after
  // client_ is reset.
  auto http = std::make_shared<BridgeHttpClient>(std::shared_ptr<IHttpClient>(client_.get(), [](IHttpClient*) {}));
  auto makeBridge = [&] {
    // Each step builds a new bridge, so a validity flag cleared by one failed request cannot
    // influence the next check.
    auto bridge = std::make_shared<Bridge>("001788FFFE100491", "127.0.0.1", true, std::make_shared<BridgeSettings>());
    bridge->DeserializeFields(R"({"Id": "001788FFFE100491", "IpAddress": "127.0.0.1", "TcpPort": ")" +
                              std::to_string(bridgeServer.port()) + "\"}");
    bridge->SetUser("user1");
    bridge->SetIsValidIp(true);
    return bridge;
  };
  auto retrieve = [&](ConfigType type) {
    auto bridge = makeBridge();
    std::promise<OperationResult> result;
    ConfigRetriever retriever(http, true, type);
    retriever.Execute(bridge, [&](OperationResult r, std::shared_ptr<Bridge>) { result.set_value(r); });
    // Blocks until the callback has set the result. The promise and the retriever are locals of
    // this lambda, so returning earlier would leave the callback with dangling references.
    return result.get_future().get();
  };

  // Tests both sides of the limit, which is inclusive: a reply of kCap bytes is read, one of kCap
  // + 1 is not.
  for (const size_t bytes : {kCap, kCap + 1}) {
    SCOPED_TRACE(bytes);
    smallReplyBytes = bytes;
    const bool read = bytes <= kCap;
    EXPECT_EQ(retrieve(ConfigType::Small), read ? OPERATION_SUCCESS : OPERATION_FAILED);

    auto pairing = makeBridge();
    // Without a user the bridge starts unpaired, so being authorized afterwards can only come from
    // the reply.
    pairing->SetUser("");
    Authenticator(http).Authenticate(pairing, std::make_shared<AppSettings>(), nullptr);
    EXPECT_EQ(pairing->GetIsAuthorized(), read);
    EXPECT_EQ(pairing->GetIsValidIp(), read);

    auto streaming = makeBridge();
    EXPECT_EQ(StreamStarter(streaming, http).Start(0), read);
    EXPECT_EQ(streaming->GetIsValidIp(), read);
  }
  // Runs with smallReplyBytes still above the cap, and the 4 MiB reply is read all the same.
  EXPECT_EQ(retrieve(ConfigType::Full), OPERATION_SUCCESS);
}

// Hands out request objects that are busy with a request of their own, so that the transport
// refuses to send them again.
class ClientWithBusyRequests : public HttpClient {
 public:
  explicit ClientWithBusyRequests(std::string busyUrl) : busyUrl_(std::move(busyUrl)) {}
  std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string&, int connectTimeout, int receiveTimeout,
                                                 int requestTimeout, bool enableLogging, int type) override {
    // The requested URL is ignored in favour of the busy one. The qualified call reaches the base
    // version; an unqualified one would call this override again without end.
    auto busy =
        HttpClient::CreateHttpRequest(busyUrl_, connectTimeout, receiveTimeout, requestTimeout, enableLogging, type);
    // This send occupies the object, so the client's own send on it is refused. It works only with
    // a URL that is never answered, since an answer would free the object again.
    EXPECT_TRUE(busy->send("GET", "", [](const support::HttpRequestError&, const support::IHttpResponse&) {}));
    return busy;
  }

 private:
  std::string busyUrl_;
};

TEST_F(HttpClientTest, ARequestTheTransportRefusesFailsAtOnceForEveryoneWaiting) {
  ClientWithBusyRequests client(server_.url("/silent"));
  auto record = std::make_shared<HttpRequestInfo>("GET", server_.url("/ok"));
  // Plain integers are enough and no wait is needed, because the refusal must be reported before
  // ExecuteAsync returns.
  int calls = 0;
  int code = 0;
  client.ExecuteAsync(record, [&](const support::HttpRequestError& error, const support::IHttpResponse&) {
    ++calls;
    code = error.get_code();
  });
  EXPECT_EQ(calls, 1);
  // Not the code of a cancelled request, which the procedure's workers ignore.
  EXPECT_NE(code, 0);
  EXPECT_NE(code, static_cast<int>(support::HttpErrorCode::Cancelled));
  EXPECT_TRUE(record->IsFinished());
  EXPECT_FALSE(record->GetSuccess());

  // The same refusal through the blocking call: Execute has to return although no answer will ever
  // come.
  auto waited = std::make_shared<HttpRequestInfo>("GET", server_.url("/ok"));
  client.Execute(waited);
  EXPECT_TRUE(waited->IsFinished());
  EXPECT_FALSE(waited->GetSuccess());
}

}  // namespace
}  // namespace huestream
