// The HTTP transport over plain HTTP, against a loopback server that records
// what arrives. The program runs with the environment's proxy variables
// pointing at a dead port (see CMakeLists.txt): every request that succeeds
// here also shows that those variables are ignored.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Job.h"
#include "support/Logger.h"
#include "support/ProcessServices.h"
#include "support/http/HttpRequest.h"
#include "support/http/HttpRequestTask.h"
#include "support/http/HttpTransport.h"
#include "tests/http/HttpTestSupport.h"
#include "tests/http/TestHttpServer.h"

namespace {

using namespace std::chrono_literals;
using kvtest::CompletionProbe;
using kvtest::RecordedRequest;
using kvtest::Reply;
using kvtest::TestHttpServer;
using support::HttpErrorCode;
using support::HttpRequest;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Answers by path: "/status/<n>", "/size/<n>" (n bytes with a length),
// "/unframed/<n>" (n bytes ended by closing), "/stall", "/drip", "/silent",
// "/redirect", "/extensions" (chunks of one byte behind 64 KiB of chunk extension, without end);
// anything else echoes the request body with status 200.
Reply Script(const RecordedRequest& request) {
  const std::string& path = request.target;
  auto number = [&](std::size_t prefix) { return std::stoul(path.substr(prefix)); };
  Reply reply;
  if (path.rfind("/status/", 0) == 0) {
    reply.status = static_cast<int>(number(8));
    reply.body = "status page";
  } else if (path.rfind("/size/", 0) == 0) {
    reply.body.assign(number(6), 'x');
  } else if (path.rfind("/unframed/", 0) == 0) {
    reply.body.assign(number(10), 'y');
    reply.behaviour = Reply::Behaviour::CloseDelimited;
  } else if (path == "/stall") {
    reply.body = "never sent";
    reply.behaviour = Reply::Behaviour::StallAfterHeaders;
  } else if (path == "/drip") {
    reply.body = std::string(40, 'd');
    reply.behaviour = Reply::Behaviour::Drip;
    reply.dripInterval = 250ms;
  } else if (path == "/silent") {
    reply.behaviour = Reply::Behaviour::NeverAnswer;
  } else if (path == "/extensions") {
    reply.behaviour = Reply::Behaviour::ChunkExtensions;
  } else if (path == "/redirect") {
    reply.status = 302;
    reply.extraHeaders.emplace_back("Location: /moved");
  } else {
    reply.body = request.body;
  }
  return reply;
}

class HttpRequestTest : public testing::Test {
 protected:
  void TearDown() override {
    services_.reset();
    EXPECT_TRUE(support::wait_for_process_services_idle(20s));
  }

  support::ServiceHandle services_ = support::acquire_process_services();
  TestHttpServer server_{Script};
};

// Sends and waits for the completion.
struct Sent {
  support::HttpRequestError error;
  support::HttpResponse response;
};
Sent SendAndWait(HttpRequest& request, const std::string& method = "GET", const std::string& body = {}) {
  CompletionProbe probe;
  EXPECT_TRUE(request.send(method, body, probe.completion()));
  EXPECT_TRUE(probe.wait());
  EXPECT_EQ(probe.calls(), 1);
  return {probe.error(), probe.response()};
}

TEST_F(HttpRequestTest, AnyHttpStatusIsAnAnswerNotAnError) {
  for (int status : {200, 404, 500}) {
    HttpRequest request(server_.url("/status/" + std::to_string(status)), 5, 5, 10, true);
    const Sent sent = SendAndWait(request);
    EXPECT_EQ(sent.error.get_code(), 0) << sent.error.get_message();
    EXPECT_EQ(sent.response.get_status_code(), status);
    EXPECT_EQ(sent.response.get_body(), "status page");
    EXPECT_TRUE(sent.response.get_certificate_chain().empty());
  }
}

TEST_F(HttpRequestTest, SendsMethodBodyAndBearerTokenAsGiven) {
  struct Case {
    const char* method;
    const char* body;
    const char* token;
  };
  constexpr Case kCases[] = {
      {"GET", "", ""},
      {"PUT", R"({"on":true})", "secret-token-1"},
      {"POST", R"({"devicetype":"x"})", ""},
      {"POST", "", "t"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.method + std::string(" ") + c.body);
    HttpRequest request(server_.url("/echo"), 5, 5, 10, true);
    request.set_bearer_token(c.token);
    const Sent sent = SendAndWait(request, c.method, c.body);
    ASSERT_EQ(sent.error.get_code(), 0) << sent.error.get_message();
    EXPECT_EQ(sent.response.get_body(), c.body);
    const RecordedRequest seen = server_.requests().back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.target, "/echo");
    EXPECT_EQ(seen.body, c.body);
    const std::string* authorization = seen.header("Authorization");
    if (std::string(c.token).empty()) {
      EXPECT_EQ(authorization, nullptr);
    } else {
      ASSERT_NE(authorization, nullptr);
      EXPECT_EQ(*authorization, std::string("Bearer ") + c.token);
    }
  }
}

TEST_F(HttpRequestTest, RefusesWhatCouldBreakTheRequestBeforeSendingIt) {
  struct Case {
    std::string url;
    const char* method;
    const char* token;
    const char* expectedName;
    const char* proxyHost;
  };
  const std::string good = server_.url("/echo");
  const std::string goodTls = "https://127.0.0.1:" + std::to_string(server_.port()) + "/echo";
  const Case kCases[] = {
      {"ftp://127.0.0.1/file", "GET", "", "", ""},
      {"file:///etc/passwd", "GET", "", "", ""},
      {"not a url", "GET", "", "", ""},
      {good + "\r\nX-Injected: 1", "GET", "", "", ""},
      {"http://user:password@127.0.0.1/", "GET", "", "", ""},
      {good, "GET /x HTTP/1.1\r\nX:", "", "", ""},
      {good, "", "", "", ""},
      {good, "GET", "abc\r\nX-Injected: 1", "", ""},
      {goodTls, "GET", "", "evil.example/x@", ""},
      {good, "GET", "", "", "127.0.0.1/path"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url + " " + c.method + " " + c.expectedName + " " + c.proxyHost);
    HttpRequest request(c.url, 5, 5, 10, true);
    request.set_bearer_token(c.token);
    request.set_expected_common_name(c.expectedName);
    request.set_proxy(c.proxyHost, server_.port());
    const Sent sent = SendAndWait(request, c.method);
    EXPECT_EQ(sent.error.get_kind(), HttpErrorCode::InvalidRequest) << sent.error.get_message();
    EXPECT_EQ(sent.response.get_status_code(), 0);
  }
  EXPECT_EQ(server_.connections(), 0);
}

TEST_F(HttpRequestTest, RefusedConnectionIsATransportError) {
  HttpRequest request("http://127.0.0.1:" + std::to_string(kvtest::UnusedPort()) + "/api/config", 5, 5, 10, true);
  const Sent sent = SendAndWait(request);
  EXPECT_EQ(sent.error.get_kind(), HttpErrorCode::CouldNotConnect) << sent.error.get_message();
  EXPECT_EQ(sent.response.get_status_code(), 0);
  EXPECT_TRUE(sent.response.get_body().empty());
}

TEST_F(HttpRequestTest, DoesNotFollowRedirects) {
  HttpRequest request(server_.url("/redirect"), 5, 5, 10, true);
  const Sent sent = SendAndWait(request);
  EXPECT_EQ(sent.error.get_code(), 0);
  EXPECT_EQ(sent.response.get_status_code(), 302);
  ASSERT_EQ(server_.requests().size(), 1u);
}

TEST_F(HttpRequestTest, GoesThroughAProxyOnlyWhenOneIsSet) {
  TestHttpServer proxy(Script);
  HttpRequest direct(server_.url("/echo"), 5, 5, 10, true);
  EXPECT_EQ(SendAndWait(direct).error.get_code(), 0);
  EXPECT_EQ(proxy.requests().size(), 0u);

  HttpRequest proxied(server_.url("/echo"), 5, 5, 10, true);
  proxied.set_proxy("127.0.0.1", proxy.port());
  EXPECT_EQ(SendAndWait(proxied).error.get_code(), 0);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, server_.url("/echo"));
  EXPECT_EQ(server_.requests().size(), 1u);  // only the direct one
}

// Sixteen MiB unless a request sets a smaller cap; a larger one counts as sixteen MiB.
TEST_F(HttpRequestTest, RepliesBeyondTheRequestsCapAreErrors) {
  constexpr std::size_t kLimit = support::kMaxHttpReplyBytes;
  static_assert(kLimit == 16u * 1024u * 1024u);
  constexpr std::size_t kSmall = 64u * 1024u;
  struct Case {
    const char* path;
    std::size_t cap;  // 0: none set
    std::size_t size;
    bool accepted;
  };
  const Case kCases[] = {
      {"/size/", 0, kLimit, true},
      {"/size/", 0, kLimit + 1, false},  // refused on its announced length
      {"/unframed/", 0, kLimit, true},
      {"/unframed/", 0, kLimit + 1, false},  // refused while it streams in
      {"/size/", kSmall, kSmall, true},
      {"/size/", kSmall, kSmall + 1, false},
      {"/unframed/", kSmall, kSmall, true},
      {"/unframed/", kSmall, kSmall + 1, false},
      {"/unframed/", kLimit * 2, kLimit + 1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path + std::to_string(c.size) + " cap " + std::to_string(c.cap));
    HttpRequest request(server_.url(c.path + std::to_string(c.size)), 5, 5, 30, true);
    if (c.cap != 0) request.set_max_reply_bytes(c.cap);
    const Sent sent = SendAndWait(request);
    if (c.accepted) {
      EXPECT_EQ(sent.error.get_code(), 0) << sent.error.get_message();
      EXPECT_EQ(sent.response.get_body().size(), c.size);
    } else {
      EXPECT_EQ(sent.error.get_kind(), HttpErrorCode::ReplyTooLarge) << sent.error.get_message();
      EXPECT_TRUE(sent.response.get_body().empty());
    }
  }
}

// Chunk extensions carry no body, yet the peer sends them: every byte of the reply counts, at about twice
// the cap, so such a peer is cut off at once instead of streaming gigabytes until the time-out.
TEST_F(HttpRequestTest, ChunkExtensionsCountAgainstTheReplysCap) {
  constexpr std::size_t kMiB = 1024u * 1024u;
  // What the loopback's socket buffers may hold beyond what the client read.
  constexpr std::uint64_t kInFlight = 16 * kMiB;
  for (const std::size_t cap : {std::size_t{64} * 1024, support::kMaxHttpReplyBytes}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    TestHttpServer peer{Script};
    HttpRequest request(peer.url("/extensions"), 5, 5, 30, true);
    request.set_max_reply_bytes(cap);
    const auto start = Clock::now();
    const Sent sent = SendAndWait(request);
    const double took = SecondsSince(start);
    EXPECT_EQ(sent.error.get_kind(), HttpErrorCode::ReplyTooLarge) << sent.error.get_message();
    EXPECT_LT(took, 10.0);
    EXPECT_LT(peer.bytes_sent(), 2 * cap + kInFlight);
  }
}

TEST_F(HttpRequestTest, EnforcesEachOfTheThreeTimeOuts) {
  kvtest::SilentListener silent;
  struct Case {
    const char* what;
    std::string url;
    int connect, receive, whole;
    double atLeast, atMost;  // seconds
  };
  const Case kCases[] = {
      // No answer to the connection attempt at all.
      {"connect", "http://127.0.0.1:" + std::to_string(silent.port()) + "/", 1, 30, 60, 0.9, 4.0},
      // Connected, headers came, then nothing more.
      {"receive", server_.url("/stall"), 5, 1, 60, 0.9, 4.0},
      // Bytes keep trickling in, but the whole request takes too long.
      {"whole request", server_.url("/drip"), 5, 5, 2, 1.9, 5.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    HttpRequest request(c.url, c.connect, c.receive, c.whole, true);
    const auto start = Clock::now();
    const Sent sent = SendAndWait(request);
    const double took = SecondsSince(start);
    EXPECT_EQ(sent.error.get_kind(), HttpErrorCode::TimedOut) << sent.error.get_message();
    EXPECT_GE(took, c.atLeast);
    EXPECT_LE(took, c.atMost);
  }
}

TEST_F(HttpRequestTest, CancelCompletesOnceWithCancelledFromAnyThread) {
  // From another thread, while the request waits for an answer.
  {
    HttpRequest request(server_.url("/silent"), 5, 30, 60, true);
    CompletionProbe probe;
    ASSERT_TRUE(request.send("GET", "", probe.completion()));
    EXPECT_TRUE(request.is_running());
    EXPECT_FALSE(request.send("GET", "", probe.completion()));  // one run at a time
    std::this_thread::sleep_for(200ms);
    std::thread([&] { request.cancel(); }).join();
    ASSERT_TRUE(probe.wait(5s));
    EXPECT_EQ(probe.error().get_kind(), HttpErrorCode::Cancelled);
    request.cancel();  // nothing left to cancel
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_FALSE(request.is_running());
  }
  // Cancelled and destroyed at once, before the transport has taken it up.
  for (int i = 0; i < 20; ++i) {
    CompletionProbe probe;
    auto request = std::make_unique<HttpRequest>(server_.url("/silent"), 5, 30, 60, true);
    ASSERT_TRUE(request->send("GET", "", probe.completion()));
    request->cancel();
    request.reset();
    ASSERT_TRUE(probe.wait(5s));
    EXPECT_EQ(probe.error().get_kind(), HttpErrorCode::Cancelled);
    EXPECT_EQ(probe.calls(), 1);
  }
  // A completion that ends, so that a cancel after it finds nothing.
  {
    HttpRequest request(server_.url("/status/200"), 5, 5, 10, true);
    const Sent sent = SendAndWait(request);
    EXPECT_EQ(sent.error.get_code(), 0);
  }
}

TEST_F(HttpRequestTest, CompletionMayStartRequestsAndDestroyRequestObjects) {
  // The first completion destroys a second, running request and itself, and
  // starts a third one; every completion arrives exactly once.
  auto first = std::make_shared<std::unique_ptr<HttpRequest>>(
      std::make_unique<HttpRequest>(server_.url("/status/200"), 5, 5, 10, true));
  auto second = std::make_shared<std::unique_ptr<HttpRequest>>(
      std::make_unique<HttpRequest>(server_.url("/silent"), 5, 30, 60, true));
  auto third = std::make_shared<std::unique_ptr<HttpRequest>>();
  CompletionProbe secondProbe;
  CompletionProbe thirdProbe;
  CompletionProbe firstProbe;
  auto recordFirst = firstProbe.completion();
  ASSERT_TRUE((*second)->send("GET", "", secondProbe.completion()));
  std::this_thread::sleep_for(100ms);
  const std::string thirdUrl = server_.url("/status/404");
  ASSERT_TRUE((*first)->send("GET", "",
                             [=, thirdCompletion = thirdProbe.completion()](const support::HttpRequestError& e,
                                                                            const support::IHttpResponse& r) {
                               second->reset();
                               first->reset();
                               *third = std::make_unique<HttpRequest>(thirdUrl, 5, 5, 10, true);
                               EXPECT_TRUE((*third)->send("GET", "", thirdCompletion));
                               recordFirst(e, r);
                             }));
  ASSERT_TRUE(firstProbe.wait());
  ASSERT_TRUE(secondProbe.wait());
  ASSERT_TRUE(thirdProbe.wait());
  EXPECT_EQ(firstProbe.error().get_code(), 0);
  EXPECT_EQ(secondProbe.error().get_kind(), HttpErrorCode::Cancelled);
  EXPECT_EQ(thirdProbe.response().get_status_code(), 404);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(firstProbe.calls() + secondProbe.calls() + thirdProbe.calls(), 3);
  third->reset();
}

TEST_F(HttpRequestTest, RunsTwoHundredFiftyFourSilentAddressesSideBySide) {
  // Every 127.0.1.x address reaches the one silent port: 254 hosts that never
  // answer, as in a scan of a subnet, and nothing leaves this machine.
  kvtest::SilentListener silent;
  constexpr int kCount = 254;
  constexpr int kConnectTimeout = 2;
  std::vector<std::unique_ptr<HttpRequest>> requests;
  std::vector<CompletionProbe> probes(kCount);
  const auto start = Clock::now();
  for (int i = 0; i < kCount; ++i) {
    requests.push_back(std::make_unique<HttpRequest>(
        "http://127.0.1." + std::to_string(i + 1) + ":" + std::to_string(silent.port()) + "/api/nouser/config",
        kConnectTimeout, 2, 15, false));
    ASSERT_TRUE(requests.back()->send("GET", "", probes[i].completion()));
  }
  int timedOut = 0;
  for (auto& probe : probes) {
    ASSERT_TRUE(probe.wait(30s));
    if (probe.error().get_kind() == HttpErrorCode::TimedOut) ++timedOut;
  }
  const double took = SecondsSince(start);
  std::printf("254 silent addresses: %.2f s (connect time-out %d s)\n", took, kConnectTimeout);
  EXPECT_EQ(timedOut, kCount);
  // Side by side: about one time-out, far from 254 of them one after another.
  EXPECT_GE(took, kConnectTimeout - 0.1);
  EXPECT_LE(took, 3.0 * kConnectTimeout);
}

TEST_F(HttpRequestTest, IdleTransportDoesNotWakeUp) {
  HttpRequest request(server_.url("/status/200"), 5, 5, 10, true);
  EXPECT_EQ(SendAndWait(request).error.get_code(), 0);
  ASSERT_TRUE(support::HttpTransport::instance().is_running());
  std::this_thread::sleep_for(200ms);  // let the thread go back to sleep
  const auto before = support::HttpTransport::instance().wake_count();
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(support::HttpTransport::instance().wake_count(), before);
  EXPECT_EQ(support::HttpTransport::instance().active_count(), 0);
}

TEST_F(HttpRequestTest, ThreadEndsWithTheLastServiceUseAndStartsAgain) {
  auto& transport = support::HttpTransport::instance();
  HttpRequest running(server_.url("/silent"), 5, 30, 60, true);
  CompletionProbe probe;
  ASSERT_TRUE(running.send("GET", "", probe.completion()));
  ASSERT_TRUE(transport.is_running());

  // The last use goes: the running request ends, the thread is joined.
  services_.reset();
  ASSERT_TRUE(support::wait_for_process_services_idle(20s));
  EXPECT_FALSE(transport.is_running());
  ASSERT_TRUE(probe.wait(1s));
  EXPECT_EQ(probe.error().get_kind(), HttpErrorCode::Cancelled);

  // And the next use starts it again.
  services_ = support::acquire_process_services();
  HttpRequest again(server_.url("/status/200"), 5, 5, 10, true);
  EXPECT_EQ(SendAndWait(again).error.get_code(), 0);
  EXPECT_TRUE(transport.is_running());
}

TEST_F(HttpRequestTest, LogsNoPathBeyondTheFirstSegmentOfAUrl) {
  constexpr const char* kUser = "QkPfG7aSecretUserName0123";
  std::mutex mutex;
  std::vector<std::string> lines;
  support::set_log_sink([&](support::LogComponent, support::LogLevel, std::string_view text) {
    std::lock_guard lock(mutex);
    lines.emplace_back(text);
  });
  const std::string paths[] = {std::string("/api/") + kUser + "/lights", std::string("/stall?user=") + kUser};
  for (const std::string& path : paths) {
    HttpRequest ok(server_.url(path), 5, 1, 10, true);
    SendAndWait(ok, "PUT", "{}");
    HttpRequest failing("http://127.0.0.1:" + std::to_string(kvtest::UnusedPort()) + path, 5, 1, 10, true);
    SendAndWait(failing);
  }
  HttpRequest refused(std::string("http://") + kUser + ":key@127.0.0.1/api/config", 5, 1, 10, true);
  SendAndWait(refused);
  support::set_log_sink({});
  std::lock_guard lock(mutex);
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line.find(kUser), std::string::npos) << line;
}

TEST_F(HttpRequestTest, RequestTaskDeliversItsOutcomeThroughTheJob) {
  // The proxy settings count only with use_proxy.
  TestHttpServer proxy(Script);
  for (bool useProxy : {false, true}) {
    SCOPED_TRACE(useProxy ? "through the proxy" : "direct");
    support::HttpRequestOptions options;
    options.connect_timeout_seconds = 2;
    options.use_proxy = useProxy;
    options.proxy_host = "127.0.0.1";
    options.proxy_port = proxy.port();
    auto task = std::make_shared<support::HttpRequestTask>("GET", server_.url("/status/404"), "", options);
    support::Job<support::HttpRequestTask> job(task);
    CompletionProbe done;
    auto record = done.completion();
    ASSERT_TRUE(job.run([&](support::HttpRequestTask& t) { record(t.get_error(), t.get_response()); }));
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(done.error().get_code(), 0) << done.error().get_message();
    if (useProxy) {
      ASSERT_EQ(proxy.requests().size(), 1u);
      EXPECT_EQ(proxy.requests()[0].target, server_.url("/status/404"));
    } else {
      EXPECT_EQ(done.response().get_status_code(), 404);
      EXPECT_EQ(proxy.requests().size(), 0u);
    }
  }
  {
    // A cancelled job stops its request at once.
    auto task = std::make_shared<support::HttpRequestTask>("GET", server_.url("/silent"));
    support::Job<support::HttpRequestTask> job(task);
    ASSERT_TRUE(job.run());
    std::this_thread::sleep_for(300ms);
    const auto start = Clock::now();
    EXPECT_TRUE(job.cancel());
    job.wait();
    for (int i = 0; i < 100 && support::HttpTransport::instance().active_count() > 0; ++i) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(support::HttpTransport::instance().active_count(), 0);
    EXPECT_LT(SecondsSince(start), 3.0);
  }
}

}  // namespace
