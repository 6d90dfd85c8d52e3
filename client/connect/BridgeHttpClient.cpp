#include "client/connect/BridgeHttpClient.h"

#include "client/connect/BridgeRootCertificates.h"
#include "support/Logger.h"

namespace huestream {

namespace {

std::string ToLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

}  // namespace

BridgeHttpClient::BridgeHttpClient(std::shared_ptr<IHttpClient> httpClient) : httpClient_(std::move(httpClient)) {}

std::shared_ptr<HttpRequestInfo> BridgeHttpClient::BuildRecord(const Bridge& bridge, const std::string& method,
                                                               const std::string& url, const std::string& body) const {
  auto record = std::make_shared<HttpRequestInfo>(method, url, body);
  const bool wholeConfiguration = method == "GET" && url == bridge.GetUserUrl();
  record->SetMaxReplyBytes(wholeConfiguration ? support::kMaxHttpReplyBytes : kMaxSmallReplyBytes);
  const std::string certificate = bridge.GetCertificate();
  if (bridge.GetIsUsingSsl() && !certificate.empty()) {
    std::vector<std::string> trusted = BridgeRootCertificates();
    trusted.push_back(certificate);
    record->SetTrustedCertificates(std::move(trusted));
    record->SetExpectedCommonName(ToLower(bridge.GetId()));
    record->SetSslVerificationEnabled(true);
  } else {
    record->SetSslVerificationEnabled(false);
  }
  return record;
}

void BridgeHttpClient::Start(const std::shared_ptr<Bridge>& bridge, const std::shared_ptr<HttpRequestInfo>& record,
                             HttpResponseFunction callback) {
  if (!record->GetSslVerificationEnabled()) {
    support::log_debug(support::LogComponent::Core,
                       "BridgeHttpClient: Pinning: Connecting to a bridge without a pinned certificate: SSL "
                       "verification is disabled.");
  } else {
    support::log_debug(support::LogComponent::Core,
                       "BridgeHttpClient: Pinning: Using common name for pinning: " + record->GetExpectedCommonName());
    support::log_debug(support::LogComponent::Core,
                       "BridgeHttpClient: Pinning: Using persisted certificate for bridge " + bridge->GetId() +
                           ", certificate: " + bridge->GetCertificate());
  }

  // The pinning handler holds the bridge itself, so the pin lands even when the caller let go.
  auto pinning = [bridge, callback = std::move(callback)](const support::HttpRequestError& error,
                                                          const support::IHttpResponse& response) {
    const auto& chain = response.get_certificate_chain();
    if (bridge->GetIsUsingSsl() && bridge->GetCertificate().empty() && !chain.empty()) {
      bridge->SetCertificate(chain.back());
    }
    if (callback) {
      callback(error, response);
    }
  };
  httpClient_->ExecuteAsync(record, std::move(pinning));
}

void BridgeHttpClient::ExecuteHttpRequest(std::shared_ptr<Bridge> bridge, const std::string& method,
                                          const std::string& url, const std::string& body,
                                          HttpResponseFunction callback) {
  if (!bridge) {
    return;
  }
  Start(bridge, BuildRecord(*bridge, method, url, body), std::move(callback));
}

std::shared_ptr<HttpRequestInfo> BridgeHttpClient::ExecuteHttpRequest(std::shared_ptr<Bridge> bridge,
                                                                      const std::string& method, const std::string& url,
                                                                      const std::string& body) {
  if (!bridge) {
    return nullptr;
  }
  auto record = BuildRecord(*bridge, method, url, body);
  Start(bridge, record, HttpResponseFunction());
  record->WaitUntilFinished();
  return record;
}

std::shared_ptr<HttpRequestInfo> BridgeHttpClient::ExecuteHttpRequestWithin(std::chrono::milliseconds limit,
                                                                            std::shared_ptr<Bridge> bridge,
                                                                            const std::string& method,
                                                                            const std::string& url,
                                                                            const std::string& body) {
  if (!bridge) {
    return nullptr;
  }
  auto record = BuildRecord(*bridge, method, url, body);
  Start(bridge, record, HttpResponseFunction());
  if (!record->WaitFor(limit)) {
    // The cancelled request completes soon and finishes the record.
    record->Cancel();
    record->WaitUntilFinished();
  }
  return record;
}

}  // namespace huestream
