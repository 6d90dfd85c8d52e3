// The HTTP transport over TLS against servers of another TLS stack, started by
// with-tls-peers.sh with certificates made for this run.

#include <gtest/gtest.h>

#include <mbedtls/x509_crt.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/SystemCertificates.h"
#include "support/Job.h"
#include "support/ProcessServices.h"
#include "support/http/HttpRequest.h"
#include "support/http/HttpRequestTask.h"
#include "tests/http/HttpTestSupport.h"

namespace {

using namespace std::chrono_literals;
using kvtest::Env;
using kvtest::PemBody;
using kvtest::ReadFile;
using support::HttpErrorCode;
using support::HttpRequest;

// These tests send requests to loopback TLS servers and compare the error, status and certificate
// chain with what the certificates on disk allow. SetUp reads the PEM files and the expected name,
// and a test then builds its URL with Url and, in the plain case, passes a configured request to
// Send, which blocks until the completion. The services handle is taken when the fixture is
// constructed, so it is held throughout the test body, and TearDown gives it up before waiting for
// idle.
class HttpsRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = Env("KV_TLS_DIR");
    ASSERT_FALSE(dir_.empty()) << "run through tests/http/with-tls-peers.sh";
    rootA_ = ReadFile(dir_ + "/root-a.pem");
    rootB_ = ReadFile(dir_ + "/root-b.pem");
    leaf_ = ReadFile(dir_ + "/leaf.pem");
    otherLeaf_ = ReadFile(dir_ + "/other-leaf.pem");
    // ReadFile gives empty text for a file it cannot open, so a missing certificate stops here
    // instead of showing up later as a puzzling rejection. A fatal failure in SetUp skips the test
    // body, but TearDown still runs.
    ASSERT_FALSE(rootA_.empty() || rootB_.empty() || leaf_.empty() || otherLeaf_.empty());
    name_ = Env("KV_TLS_NAME");
    // Only the exact value "1" counts; an unset variable means the system store is expected not to
    // hold root A.
    systemTrustsRootA_ = Env("KV_TLS_SYSTEM_TRUSTS_ROOT_A") == "1";
  }
  void TearDown() override {
    // As a member, the handle would otherwise live until the fixture is destroyed, which is after
    // the wait below.
    services_.reset();
    EXPECT_TRUE(support::wait_for_process_services_idle(20s));
  }

  // The host is an address, so a test that wants the certificate's name accepted has to set it as
  // the expected common name.
  static std::string Url(const char* portVariable, const std::string& path) {
    return "https://127.0.0.1:" + Env(portVariable) + path;
  }

  struct Sent {
    support::HttpRequestError error;
    support::HttpResponse response;
  };
  // Uses EXPECT because a function that returns a value cannot use ASSERT. When no completion
  // comes within the probe's 20 s, the failure is recorded and the default error and response are
  // returned.
  static Sent Send(HttpRequest& request) {
    kvtest::CompletionProbe probe;
    EXPECT_TRUE(request.send("GET", "", probe.completion()));
    EXPECT_TRUE(probe.wait());
    return {probe.error(), probe.response()};
  }

  support::ServiceHandle services_ = support::acquire_process_services();
  std::string dir_, rootA_, rootB_, leaf_, otherLeaf_, name_;
  // The wrapper added root A to the system's own store for this run.
  bool systemTrustsRootA_ = false;
};

TEST_F(HttpsRequestTest, TrustsOnlyTheRightNameUnderTheRightCertificates) {
  const std::string wrongName = "001788fffe000000";
  struct Case {
    const char* what;
    const char* port;
    std::vector<std::string> trusted;
    std::string expectedName;
    bool verify;
    bool passes;
  };
  // Built inside the test because the rows use values that SetUp has read. The row without a
  // trusted list depends on the run: it expects status 200 if the system store holds root A, and
  // CertificateRejected otherwise.
  const Case kCases[] = {
      {"right name under its root", "KV_TLS_WWW_PORT", {rootB_, rootA_}, name_, true, true},
      {"pinned leaf that is not self-signed", "KV_TLS_WWW_PORT", {leaf_}, name_, true, true},
      {"pinned leaf, server sends only the leaf", "KV_TLS_OTHER_PORT", {otherLeaf_}, name_, true, true},
      {"wrong name", "KV_TLS_WWW_PORT", {rootA_}, wrongName, true, false},
      {"pinned leaf under a wrong name", "KV_TLS_WWW_PORT", {leaf_}, wrongName, true, false},
      {"unknown issuer", "KV_TLS_WWW_PORT", {rootB_}, name_, true, false},
      {"a different leaf of the same name and issuer is not the pinned one",
       "KV_TLS_OTHER_PORT",
       {leaf_},
       name_,
       true,
       false},
      {"the same leaf under its root", "KV_TLS_OTHER_PORT", {rootA_}, name_, true, true},
      {"no expected name: the address must match, and does not", "KV_TLS_WWW_PORT", {rootA_}, "", true, false},
      {"no trusted list: the system's roots", "KV_TLS_WWW_PORT", {}, name_, true, systemTrustsRootA_},
      {"the system's roots under a wrong name", "KV_TLS_WWW_PORT", {}, wrongName, true, false},
      {"verification off", "KV_TLS_WWW_PORT", {}, "", false, true},
      {"verification off ignores a wrong name", "KV_TLS_WWW_PORT", {rootB_}, wrongName, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The request's own time-out of 10 s is shorter than the 20 s Send waits, so a stalled request
    // reports its own error first.
    HttpRequest request(Url(c.port, "/"), 5, 2, 10, true);
    request.set_ssl_verification(c.verify);
    request.set_trusted_certificates(c.trusted);
    request.set_expected_common_name(c.expectedName);
    const Sent sent = Send(request);
    if (c.passes) {
      EXPECT_EQ(sent.error.get_code(), 0) << sent.error.get_message();
      EXPECT_EQ(sent.response.get_status_code(), 200);
      EXPECT_FALSE(sent.response.get_certificate_chain().empty());
    } else {
      // The kind is compared, not just a non-zero code, so that a time-out or a failed connection
      // cannot pass for a rejection.
      EXPECT_EQ(sent.error.get_kind(), HttpErrorCode::CertificateRejected) << sent.error.get_message();
      EXPECT_TRUE(sent.response.get_certificate_chain().empty());
    }
  }
}

TEST_F(HttpsRequestTest, ReturnsTheChainAsTheServerPresentedIt) {
  for (bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    HttpRequest request(Url("KV_TLS_WWW_PORT", "/"), 5, 5, 10, true);
    request.set_ssl_verification(verify);
    request.set_trusted_certificates({rootA_});
    request.set_expected_common_name(name_);
    const Sent sent = Send(request);
    ASSERT_EQ(sent.error.get_code(), 0) << sent.error.get_message();
    const auto& chain = sent.response.get_certificate_chain();
    // Fatal, because the two elements are indexed below: the leaf comes first, then its root.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(PemBody(chain[0]), PemBody(leaf_));
    EXPECT_EQ(PemBody(chain[1]), PemBody(rootA_));
  }
}

// The refused request goes first and the log is judged only after the accepted one has appeared in
// it. The missing marker then means something, since the log is known to record requests.
TEST_F(HttpsRequestTest, ChecksTheNameBeforeAnyByteOfTheRequestIsSent) {
  const std::string log = Env("KV_TLS_ECHO_LOG");
  ASSERT_FALSE(log.empty());
  // Refused: the request, marked by its path, must never reach the server.
  {
    HttpRequest request(Url("KV_TLS_ECHO_PORT", "/marker-of-the-wrong-name"), 5, 2, 10, true);
    request.set_trusted_certificates({rootA_});
    request.set_expected_common_name("001788fffe000000");
    const Sent sent = Send(request);
    EXPECT_EQ(sent.error.get_kind(), HttpErrorCode::CertificateRejected);
  }
  // Accepted: the server sees the request, addressed to the URL's own host.
  HttpRequest request(Url("KV_TLS_ECHO_PORT", "/marker-of-the-right-name"), 5, 30, 60, true);
  request.set_trusted_certificates({rootA_});
  request.set_expected_common_name(name_);
  kvtest::CompletionProbe probe;
  ASSERT_TRUE(request.send("GET", "", probe.completion()));
  std::string seen;
  // Another process writes the log, so it is read afresh up to 200 times, 25 ms apart, about 5 s
  // in all.
  for (int i = 0; i < 200 && seen.find("marker-of-the-right-name") == std::string::npos; ++i) {
    std::this_thread::sleep_for(25ms);
    seen = ReadFile(log);
  }
  // Ends the request long before its 60 s time-out. The completion must still arrive, with
  // Cancelled as its kind.
  request.cancel();
  ASSERT_TRUE(probe.wait());
  EXPECT_EQ(probe.error().get_kind(), HttpErrorCode::Cancelled);
  EXPECT_NE(seen.find("GET /marker-of-the-right-name"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Host: 127.0.0.1:" + Env("KV_TLS_ECHO_PORT")), std::string::npos) << seen;
  EXPECT_EQ(seen.find("marker-of-the-wrong-name"), std::string::npos) << seen;
}

TEST_F(HttpsRequestTest, RequestTaskVerifiesAgainstTheSystemsRootsUnlessTurnedOff) {
  // The URL names the address, not the certificate's name: only an unverified
  // request gets through.
  for (bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    support::HttpRequestOptions options;
    options.verify_ssl = verify;
    auto task = std::make_shared<support::HttpRequestTask>("GET", Url("KV_TLS_WWW_PORT", "/"), "", options);
    support::Job<support::HttpRequestTask> job(task);
    // A fresh probe for each pass, so the first pass's completion cannot satisfy the second wait.
    kvtest::CompletionProbe done;
    auto record = done.completion();
    // The job's callback receives the task, so this passes its error and response on to the
    // probe's completion.
    ASSERT_TRUE(job.run([&](support::HttpRequestTask& t) { record(t.get_error(), t.get_response()); }));
    ASSERT_TRUE(done.wait());
    if (verify) {
      EXPECT_EQ(done.error().get_kind(), HttpErrorCode::CertificateRejected) << done.error().get_message();
    } else {
      EXPECT_EQ(done.error().get_code(), 0) << done.error().get_message();
      EXPECT_EQ(done.response().get_status_code(), 200);
    }
  }
}

TEST_F(HttpsRequestTest, SystemRootsAreReadAsCertificates) {
  const std::string pem = platform::SystemRootCertificatesPem();
  ASSERT_FALSE(pem.empty());
  mbedtls_x509_crt rootA;
  mbedtls_x509_crt_init(&rootA);
  // For PEM text the library wants the terminating zero counted in the length, hence the + 1.
  ASSERT_EQ(mbedtls_x509_crt_parse(&rootA, reinterpret_cast<const unsigned char*>(rootA_.c_str()), rootA_.size() + 1),
            0);
  mbedtls_x509_crt chain;
  mbedtls_x509_crt_init(&chain);
  // Negative means that nothing could be parsed; a positive result is the number of certificates
  // that were skipped.
  const int failed =
      mbedtls_x509_crt_parse(&chain, reinterpret_cast<const unsigned char*>(pem.c_str()), pem.size() + 1);
  int parsed = 0;
  bool holdsRootA = false;
  // The first node is part of the chain variable itself, so without the check of raw.p an empty
  // chain would count as one certificate.
  for (const mbedtls_x509_crt* c = &chain; c != nullptr && c->raw.p != nullptr; c = c->next) {
    ++parsed;
    holdsRootA =
        holdsRootA || (c->raw.len == rootA.raw.len && std::equal(c->raw.p, c->raw.p + c->raw.len, rootA.raw.p));
  }
  // Freed before the assertions, since a fatal one returns at once; only plain counts and a flag
  // are needed from here on.
  mbedtls_x509_crt_free(&chain);
  mbedtls_x509_crt_free(&rootA);
  // Every certificate of the text is read, none is lost to a malformed one
  // before it (a certificate that the library cannot use counts as failed).
  std::size_t blocks = 0;
  // Searching from at + 1 moves past the marker just found; from at it would be found again
  // forever.
  for (std::size_t at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
       at = pem.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    ++blocks;
  }
  ASSERT_GE(failed, 0);
  // With no certificates at all, the equality below would hold as 0 = 0.
  EXPECT_GT(parsed, 10);
  // For example, 140 blocks with 2 unusable ones must give 138 parsed and 2 failed.
  EXPECT_EQ(static_cast<std::size_t>(parsed + failed), blocks);
  EXPECT_EQ(holdsRootA, systemTrustsRootA_);
}

}  // namespace
