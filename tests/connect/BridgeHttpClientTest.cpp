// The bridge HTTP client's pinning over real TLS, against servers of another TLS stack started by
// tests/http/with-tls-peers.sh with certificates made for this run: what the first answer pins,
// and which later servers the pin lets through.

#include "client/connect/BridgeHttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "client/connect/BridgeRootCertificates.h"
#include "client/connect/HttpClient.h"
#include "support/ProcessServices.h"
#include "tests/http/HttpTestSupport.h"

namespace huestream {
namespace {

using namespace std::chrono_literals;
using kvtest::Env;
using kvtest::PemBody;
using kvtest::ReadFile;

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Url(const char* portVariable, const std::string& path = "/api/config") {
  return "https://127.0.0.1:" + Env(portVariable) + path;
}

// A bridge named by its id in upper case, as bridges announce it; the servers' certificates carry
// it in lower case.
std::shared_ptr<Bridge> TestBridge(const std::string& certificate = "", bool https = true) {
  auto bridge =
      std::make_shared<Bridge>(Upper(Env("KV_TLS_NAME")), "127.0.0.1", true, std::make_shared<BridgeSettings>());
  if (https) bridge->EnableSsl();
  bridge->SetCertificate(certificate);
  return bridge;
}

// What an asynchronous request handed its callback, and the bridge's pin at that moment.
class Outcome {
 public:
  HttpResponseFunction Callback(std::shared_ptr<Bridge> bridge) {
    return [this, bridge](const support::HttpRequestError& error, const support::IHttpResponse& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++calls_;
      code_ = error.get_code();
      status_ = response.get_status_code();
      pinSeen_ = bridge->GetCertificate();
      done_.notify_all();
    };
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, 60s, [this] { return calls_ > 0; });
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  int code() {
    std::lock_guard<std::mutex> lock(mutex_);
    return code_;
  }
  int status() {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
  }
  std::string pinSeen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pinSeen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int calls_ = 0;
  int code_ = -1;
  int status_ = 0;
  std::string pinSeen_;
};

class BridgeHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = Env("KV_TLS_DIR");
    ASSERT_FALSE(dir_.empty()) << "run through tests/http/with-tls-peers.sh";
    ASSERT_FALSE(Env("KV_TLS_CHAIN_PORT").empty());
  }
  void TearDown() override {
    client_.reset();
    http_.reset();
    services_.reset();
    EXPECT_TRUE(support::wait_for_process_services_idle(20s));
  }

  std::string Pem(const std::string& stem) const {
    const std::string pem = ReadFile(dir_ + "/" + stem + ".pem");
    EXPECT_FALSE(pem.empty()) << stem;
    return pem;
  }

  support::ServiceHandle services_ = support::acquire_process_services();
  std::string dir_;
  std::shared_ptr<IHttpClient> http_ = std::make_shared<HttpClient>();
  std::unique_ptr<BridgeHttpClient> client_ = std::make_unique<BridgeHttpClient>(http_);
};

TEST_F(BridgeHttpClientTest, TheFirstAnswerPinsTheLastCertificateSentAndOnlyWhatLeadsToItPassesLater) {
  struct Case {
    const char* what;
    const char* firstServer;
    const char* pinned;  // file stem of the certificate that must be pinned
    const char* laterServer;
    bool laterPasses;
  };
  const Case kCases[] = {
      {"leaf and intermediate: the same server again", "KV_TLS_CHAIN_PORT", "intermediate", "KV_TLS_CHAIN_PORT", true},
      // Passes only because the intermediate, not the first server's leaf, is the pin.
      {"leaf and intermediate: another leaf under that intermediate", "KV_TLS_CHAIN_PORT", "intermediate",
       "KV_TLS_SIBLING_PORT", true},
      {"leaf and intermediate: another leaf of the same name from elsewhere", "KV_TLS_CHAIN_PORT", "intermediate",
       "KV_TLS_ECHO_PORT", false},
      // Passes, and presents a chain that ends in root A: the pin stays the intermediate.
      {"leaf and intermediate: a server that sends the root above them too", "KV_TLS_CHAIN_PORT", "intermediate",
       "KV_TLS_LONG_CHAIN_PORT", true},
      {"leaf, intermediate and root: the root", "KV_TLS_LONG_CHAIN_PORT", "root-a", "KV_TLS_WWW_PORT", true},
      {"a leaf alone is pinned as it stands", "KV_TLS_OTHER_PORT", "other-leaf", "KV_TLS_OTHER_PORT", true},
      {"a leaf alone: another leaf of the same name and issuer", "KV_TLS_OTHER_PORT", "other-leaf", "KV_TLS_ECHO_PORT",
       false},
  };
  const std::string echoLog = Env("KV_TLS_ECHO_LOG");
  ASSERT_FALSE(echoLog.empty());
  int round = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string expectedPin = PemBody(Pem(c.pinned));
    auto bridge = TestBridge();

    // First contact: trusted once; the pin is in place before the caller hears of the answer.
    Outcome first;
    client_->ExecuteHttpRequest(bridge, "GET", Url(c.firstServer), "", first.Callback(bridge));
    ASSERT_TRUE(first.Wait());
    ASSERT_EQ(first.code(), 0);
    EXPECT_EQ(first.status(), 200);
    EXPECT_EQ(PemBody(first.pinSeen()), expectedPin);
    const std::string pin = bridge->GetCertificate();
    ASSERT_EQ(PemBody(pin), expectedPin);

    // A later request to the same bridge object is verified against the pin. The path marks it,
    // so that the echo server shows whether any byte of it arrived.
    const std::string marker = "/api/marker-" + std::to_string(++round);
    auto later = client_->ExecuteHttpRequest(bridge, "GET", Url(c.laterServer, marker), "");
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->GetSslVerificationEnabled());
    EXPECT_EQ(later->GetSuccess(), c.laterPasses);
    EXPECT_EQ(later->GetStatusCode(), c.laterPasses ? 200 : 0);
    EXPECT_EQ(bridge->GetCertificate(), pin) << "a pin is never replaced";
    if (!c.laterPasses) {
      EXPECT_EQ(ReadFile(echoLog).find(marker), std::string::npos) << "a byte of the request reached the server";
    }
  }
}

TEST_F(BridgeHttpClientTest, OnlyAPinnedBridgeOverHttpsIsVerifiedAndOnlyHttpsFirstContactPins) {
  const std::string intermediate = Pem("intermediate");
  const std::string unrelated = Pem("root-b");
  const std::size_t roots = BridgeRootCertificates().size();
  ASSERT_GT(roots, 0u);
  struct Case {
    const char* what;
    bool https;
    std::string certificate;
    const char* server;
    bool verified;
    bool passes;
    std::string pinAfter;
  };
  const Case kCases[] = {
      // A bridge not marked for HTTPS is neither verified nor pinned, even when TLS took place.
      {"not using HTTPS, a certificate held", false, unrelated, "KV_TLS_CHAIN_PORT", false, true, unrelated},
      {"not using HTTPS, none held", false, "", "KV_TLS_CHAIN_PORT", false, true, ""},
      {"HTTPS, nothing pinned yet", true, "", "KV_TLS_CHAIN_PORT", false, true, intermediate},
      {"HTTPS, pinned", true, intermediate, "KV_TLS_CHAIN_PORT", true, true, intermediate},
      {"HTTPS, pinned, a server that does not lead to the pin", true, unrelated, "KV_TLS_CHAIN_PORT", true, false,
       unrelated},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto bridge = TestBridge(c.certificate, c.https);
    auto record = client_->ExecuteHttpRequest(bridge, "GET", Url(c.server), "");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetSslVerificationEnabled(), c.verified);
    if (c.verified) {
      ASSERT_EQ(record->GetTrustedCertificates().size(), roots + 1);
      EXPECT_EQ(record->GetTrustedCertificates().back(), c.certificate);
      EXPECT_EQ(record->GetExpectedCommonName(), Env("KV_TLS_NAME"));
    } else {
      EXPECT_TRUE(record->GetTrustedCertificates().empty());
      EXPECT_TRUE(record->GetExpectedCommonName().empty());
    }
    EXPECT_EQ(record->GetSuccess(), c.passes);
    EXPECT_EQ(PemBody(bridge->GetCertificate()), PemBody(c.pinAfter));
  }

  // No bridge: nothing is sent, nobody is called (a request sent after it has had its answer).
  Outcome none;
  client_->ExecuteHttpRequest(nullptr, "GET", Url("KV_TLS_CHAIN_PORT"), "", none.Callback(TestBridge()));
  EXPECT_EQ(client_->ExecuteHttpRequest(nullptr, "GET", Url("KV_TLS_CHAIN_PORT"), ""), nullptr);
  EXPECT_TRUE(client_->ExecuteHttpRequest(TestBridge(), "GET", Url("KV_TLS_CHAIN_PORT"), "")->GetSuccess());
  EXPECT_EQ(none.calls(), 0);
}

}  // namespace
}  // namespace huestream
