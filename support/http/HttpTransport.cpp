#include "support/http/HttpTransport.h"

#include <curl/curl.h>
#include <mbedtls/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Mutex.h"
#include "platform/SystemCertificates.h"
#include "support/Logger.h"
#include "support/ProcessServices.h"
#include "support/Secrets.h"
#include "support/http/CertificatePins.h"
#include "support/http/HttpExchange.h"

namespace support {
namespace {

constexpr int kStopPriority = 10;
// curl shortens the wait to its own next timer; this only bounds it otherwise.
constexpr int kMaxPollMilliseconds = 60'000;
constexpr std::string_view kLogPrefix = "HttpTransport: ";
// Beyond twice its reply cap, what a peer may send for one request: the head of the reply and a few
// repeated informational heads.
constexpr std::uint64_t kRawAllowanceBytes = 64u * 1024u;

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextFree {
  void operator()(char* text) const { curl_free(text); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;
using CurlText = std::unique_ptr<char, CurlTextFree>;

// Appends to a curl list; false when curl could not allocate.
bool Append(HeaderList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  (void)list.release();  // `grown` is the same list, now longer
  list.reset(grown);
  return true;
}

bool HasControlOrSpace(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

// An HTTP method is a token: letters, digits and a few marks, nothing that
// could break the request line.
bool IsToken(std::string_view text) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kMarks.find(c) != std::string_view::npos;
  });
}

// A host name that can stand in a URL as it is: a certificate's name, such as a
// bridge id.
bool IsHostName(std::string_view text) {
  return !text.empty() && text.size() <= 253 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

// The URL as it may be logged: the path cut after its first segment (a
// bridge's user name follows "/api/") and any user information hidden.
std::string LogUrl(std::string_view url) {
  std::string text = redact_url_path(url);
  const std::size_t scheme = text.find("://");
  const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t authorityEnd = std::min(text.find_first_of("/?#", authority), text.size());
  const std::size_t at = text.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
  if (at != std::string::npos && at >= authority && at < authorityEnd) {
    text.replace(authority, at - authority, "***");
  }
  return text;
}

std::string WithTrailingNewline(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// Seconds as curl's milliseconds, bounded so that the product fits a 32-bit
// long (about 24 days is more than any request may take).
long Milliseconds(int seconds) {
  constexpr int kMaxSeconds = 2'000'000;
  return 1000L * static_cast<long>(std::min(seconds, kMaxSeconds));
}

HttpErrorCode Classify(CURLcode code, bool tooLarge) {
  switch (code) {
    case CURLE_OK:
      return HttpErrorCode::None;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpErrorCode::CouldNotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorCode::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return HttpErrorCode::CertificateRejected;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return HttpErrorCode::TlsFailed;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpErrorCode::ReplyTooLarge;
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
      return tooLarge ? HttpErrorCode::ReplyTooLarge : HttpErrorCode::TransferFailed;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpErrorCode::InvalidRequest;
    default:
      return HttpErrorCode::TransferFailed;
  }
}

// One exchange in curl's hands, owned by the transport's thread.
struct Transfer {
  std::shared_ptr<HttpExchange> exchange;
  std::string logUrl;  // the URL with its credential-bearing path cut
  EasyHandle easy;
  HeaderList headers;
  HeaderList connectTo;
  std::unique_ptr<CertificatePins> pins;
  std::string received;
  // Every byte of the reply as it came (head, chunk sizes and extensions, trailers), which the
  // body's cap alone does not see, and its own bound.
  // Over TLS, every byte of every record counts instead: also of records that carry no data.
  std::uint64_t rawReceived = 0;
  std::uint64_t rawLimit = 0;
  bool tls = false;
  bool tooLarge = false;
  HttpErrorCode refusalKind = HttpErrorCode::InvalidRequest;  // when it cannot be sent at all
  char errorText[CURL_ERROR_SIZE] = {};
};

// What the TLS layer has read from the connection so far, while the connection is the transfer's.
void CountTlsBytes(Transfer& transfer) {
  curl_tlssessioninfo* info = nullptr;
  if (!transfer.tls || curl_easy_getinfo(transfer.easy.get(), CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK ||
      info == nullptr || info->backend != CURLSSLBACKEND_MBEDTLS || info->internals == nullptr) {
    return;
  }
  const auto read = mbedtls_ssl_get_bytes_read(static_cast<const mbedtls_ssl_context*>(info->internals));
  transfer.rawReceived = std::max<std::uint64_t>(transfer.rawReceived, read);
}

bool OverRawLimit(Transfer& transfer) {
  CountTlsBytes(transfer);
  if (transfer.rawReceived > transfer.rawLimit) transfer.tooLarge = true;
  return transfer.tooLarge;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::size_t bytes = size * count;
  if (OverRawLimit(transfer) || bytes > transfer.exchange->maxReplyBytes - transfer.received.size()) {
    transfer.tooLarge = true;
    return 0;  // makes curl end the transfer with CURLE_WRITE_ERROR
  }
  transfer.received.append(data, bytes);
  return bytes;
}

// curl's trace hands over the reply's bytes before it decodes them; nothing is logged.
int OnTrace(CURL* /*easy*/, curl_infotype type, char* /*data*/, std::size_t size, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  if (!transfer.tls && (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN)) transfer.rawReceived += size;
  return 0;
}

// Called after every read, also when no body byte came of it; non-zero ends the transfer.
int OnProgress(void* context, curl_off_t /*downTotal*/, curl_off_t /*downNow*/, curl_off_t /*upTotal*/,
               curl_off_t /*upNow*/) {
  return OverRawLimit(*static_cast<Transfer*>(context)) ? 1 : 0;
}

CURLcode OnTlsSetup(CURL* /*easy*/, void* sslConfig, void* context) {
  static_cast<CertificatePins*>(context)->install(sslConfig);
  return CURLE_OK;
}

std::vector<std::string> CertificateChain(CURL* easy) {
  std::vector<std::string> chain;
  curl_certinfo* info = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &info) != CURLE_OK || info == nullptr) {
    return chain;
  }
  constexpr std::string_view kCertKey = "Cert:";
  for (int i = 0; i < info->num_of_certs; ++i) {
    for (const curl_slist* entry = info->certinfo[i]; entry != nullptr; entry = entry->next) {
      const std::string_view line = entry->data;
      if (line.substr(0, kCertKey.size()) == kCertKey) {
        chain.emplace_back(line.substr(kCertKey.size()));
        break;
      }
    }
  }
  return chain;
}

}  // namespace

struct HttpTransport::Impl final : ProcessService {
  platform::Mutex mutex;
  platform::ConditionVariable wake;
  std::vector<std::shared_ptr<HttpExchange>> submitted;
  std::vector<std::shared_ptr<HttpExchange>> cancelled;
  bool stopping = false;      // tells the thread to end
  bool shuttingDown = false;  // refuses new requests while the services stop
  std::thread thread;
  CURLM* multi = nullptr;  // exists while the thread does; guarded by `mutex`
  std::atomic<bool> running{false};
  std::atomic<std::uint64_t> wakes{0};
  std::atomic<int> active{0};

  // Used by the thread only.
  std::unordered_map<HttpExchange*, std::unique_ptr<Transfer>> transfers;
  std::optional<std::string> systemRoots;

  // Starts the thread when it is not running. Called with `mutex` held.
  bool start_locked() {
    if (multi != nullptr) return true;
    // Again at every start: the last release of the services forgets them.
    register_process_service(*this, kStopPriority);
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    multi = curl_multi_init();
    if (multi == nullptr) {
      curl_global_cleanup();
      return false;
    }
    stopping = false;
    try {
      thread = std::thread([this] { run(); });
    } catch (const std::exception&) {
      curl_multi_cleanup(multi);
      multi = nullptr;
      curl_global_cleanup();
      return false;
    }
    running = true;
    return true;
  }

  void stop_and_join() override {
    std::thread ending;
    {
      std::lock_guard lock(mutex);
      if (multi == nullptr) return;
      stopping = true;
      shuttingDown = true;
      curl_multi_wakeup(multi);
      ending = std::move(thread);
    }
    wake.notify_all();
    if (ending.joinable()) ending.join();
    std::vector<std::shared_ptr<HttpExchange>> late;
    {
      std::lock_guard lock(mutex);
      curl_multi_cleanup(multi);
      multi = nullptr;
      running = false;
      late.swap(submitted);
      decltype(cancelled)().swap(cancelled);
    }
    curl_global_cleanup();
    // Handed over after the thread's last look: they complete here.
    for (auto& exchange : late) {
      deliver(*exchange, HttpRequestError(HttpErrorCode::Cancelled, "the HTTP transport stopped"), HttpResponse());
    }
    std::lock_guard lock(mutex);
    shuttingDown = false;
  }

  bool submit(std::shared_ptr<HttpExchange> exchange) {
    {
      std::lock_guard lock(mutex);
      if (shuttingDown || !start_locked()) return false;
      submitted.push_back(std::move(exchange));
      curl_multi_wakeup(multi);
    }
    wake.notify_all();
    return true;
  }

  void cancel(const std::shared_ptr<HttpExchange>& exchange) {
    if (exchange->completed || exchange->cancelRequested.exchange(true)) return;
    {
      std::lock_guard lock(mutex);
      if (multi == nullptr) return;  // nothing runs; a queued exchange sees the flag
      cancelled.push_back(exchange);
      curl_multi_wakeup(multi);
    }
    wake.notify_all();
  }

  // Calls the completion once.
  static void deliver(HttpExchange& exchange, const HttpRequestError& error, const IHttpResponse& response) {
    HttpCompletion completion = std::move(exchange.completion);
    exchange.completion = nullptr;
    exchange.completed = true;
    if (!completion) return;
    try {
      completion(error, response);
    } catch (const std::exception& e) {
      log_error(LogComponent::Http, std::string(kLogPrefix) + "a request's completion threw: " + e.what());
    } catch (...) {
      log_error(LogComponent::Http, std::string(kLogPrefix) + "a request's completion threw");
    }
  }

  void run() {
    ServiceThreadScope scope;
    for (;;) {
      std::vector<std::shared_ptr<HttpExchange>> starts;
      std::vector<std::shared_ptr<HttpExchange>> cancels;
      bool stop = false;
      {
        std::unique_lock lock(mutex);
        if (transfers.empty()) {
          // Idle: sleep until there is something to do, without a time-out.
          wake.wait(lock, [&] { return stopping || !submitted.empty() || !cancelled.empty(); });
        }
        starts.swap(submitted);
        cancels.swap(cancelled);
        stop = stopping;
      }
      wakes.fetch_add(1, std::memory_order_relaxed);

      if (stop) {
        const HttpRequestError shutDown(HttpErrorCode::Cancelled, "the HTTP transport stopped");
        for (auto& exchange : starts) deliver(*exchange, shutDown, HttpResponse());
        while (!transfers.empty()) abandon(transfers.begin()->first, shutDown);
        break;
      }
      for (const auto& exchange : starts) begin(exchange);
      for (auto& exchange : cancels) {
        if (transfers.count(exchange.get()) != 0) {
          abandon(exchange.get(), HttpRequestError(HttpErrorCode::Cancelled, "cancelled"));
        }
      }

      int stillRunning = 0;
      curl_multi_perform(multi, &stillRunning);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        void* context = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &context);
        finish(static_cast<Transfer*>(context), message->data.result);
      }
      if (!transfers.empty() && curl_multi_poll(multi, nullptr, 0, kMaxPollMilliseconds, nullptr) != CURLM_OK) {
        // Should never happen; a short pause keeps a broken poll from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    systemRoots.reset();
    decltype(transfers)().swap(transfers);  // its buckets too: nothing stays allocated while stopped
  }

  // Removes a transfer from curl without an answer and completes it.
  void abandon(HttpExchange* key, const HttpRequestError& error) {
    auto found = transfers.find(key);
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    transfers.erase(found);
    active = static_cast<int>(transfers.size());
    curl_multi_remove_handle(multi, transfer->easy.get());
    std::shared_ptr<HttpExchange> exchange = std::move(transfer->exchange);
    if (exchange->loggingEnabled) {
      log_debug(LogComponent::Http,
                std::string(kLogPrefix) + exchange->method + " " + transfer->logUrl + " ended: " + error.get_message());
    }
    transfer.reset();
    deliver(*exchange, error, HttpResponse());
  }

  void finish(Transfer* done, CURLcode code) {
    auto found = transfers.find(done->exchange.get());
    if (found == transfers.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    transfers.erase(found);
    active = static_cast<int>(transfers.size());
    curl_multi_remove_handle(multi, transfer->easy.get());

    std::shared_ptr<HttpExchange> exchange = std::move(transfer->exchange);
    const HttpErrorCode kind = Classify(code, transfer->tooLarge);
    HttpRequestError error;
    HttpResponse response;
    if (kind == HttpErrorCode::None) {
      long status = 0;
      curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &status);
      response =
          HttpResponse(static_cast<int>(status), std::move(transfer->received), CertificateChain(transfer->easy.get()));
      if (exchange->loggingEnabled) {
        log_debug(LogComponent::Http, std::string(kLogPrefix) + exchange->method + " " + transfer->logUrl + " -> " +
                                          std::to_string(status));
      }
    } else {
      std::string message;
      if (kind != HttpErrorCode::ReplyTooLarge) {
        message = curl_easy_strerror(code);
      } else if (transfer->rawReceived > transfer->rawLimit) {
        message = "the reply took more than " + std::to_string(transfer->rawLimit) + " bytes on the wire";
      } else {
        message = "the reply is larger than " + std::to_string(exchange->maxReplyBytes) + " bytes";
      }
      if (kind != HttpErrorCode::ReplyTooLarge && transfer->errorText[0] != '\0') {
        message += ": ";
        message += transfer->errorText;
      }
      if (exchange->loggingEnabled) {
        // Unanswered requests are routine (a scan meets mostly silent
        // addresses; callers report what matters to them); a refused
        // certificate is worth a warning.
        const bool tls = kind == HttpErrorCode::CertificateRejected || kind == HttpErrorCode::TlsFailed;
        log(LogComponent::Http, tls ? LogLevel::Warning : LogLevel::Debug,
            std::string(kLogPrefix) + exchange->method + " " + transfer->logUrl + " failed: " + message);
      }
      error = HttpRequestError(kind, std::move(message));
    }
    transfer.reset();
    deliver(*exchange, error, response);
  }

  // Hands an exchange to curl, or completes it at once when it cannot go.
  void begin(const std::shared_ptr<HttpExchange>& exchange) {
    if (exchange->cancelRequested) {
      deliver(*exchange, HttpRequestError(HttpErrorCode::Cancelled, "cancelled"), HttpResponse());
      return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->exchange = exchange;
    transfer->logUrl = LogUrl(exchange->url);
    if (exchange->loggingEnabled) {
      log_debug(LogComponent::Http, std::string(kLogPrefix) + exchange->method + " " + transfer->logUrl);
    }
    std::string refusal = configure(*transfer);
    if (refusal.empty() && curl_multi_add_handle(multi, transfer->easy.get()) != CURLM_OK) {
      refusal = "curl refused the request";
    }
    if (!refusal.empty()) {
      if (exchange->loggingEnabled) {
        log_warning(LogComponent::Http,
                    std::string(kLogPrefix) + exchange->method + " " + transfer->logUrl + " refused: " + refusal);
      }
      const HttpErrorCode kind = transfer->refusalKind;
      transfer.reset();
      deliver(*exchange, HttpRequestError(kind, refusal), HttpResponse());
      return;
    }
    HttpExchange* key = exchange.get();
    transfers.emplace(key, std::move(transfer));
    active = static_cast<int>(transfers.size());
  }

  const std::string& system_roots() {
    if (!systemRoots) systemRoots = platform::SystemRootCertificatesPem();
    return *systemRoots;
  }

  // Sets every option of the transfer's easy handle; a non-empty text says why
  // the request cannot be sent.
  std::string configure(Transfer& transfer) {
    const HttpExchange& x = *transfer.exchange;
    if (!IsToken(x.method)) return "the method is not a valid HTTP method";
    if (HasControlOrSpace(x.bearerToken)) return "the bearer token holds invalid characters";

    transfer.easy.reset(curl_easy_init());
    CURL* easy = transfer.easy.get();
    if (easy == nullptr) return "curl could not make a handle";

    // Take the URL apart: the scheme decides about TLS, and the host may give
    // way to the expected name.
    UrlHandle url{curl_url()};
    if (!url || curl_url_set(url.get(), CURLUPART_URL, x.url.c_str(), 0) != CURLUE_OK) {
      return "the URL is not valid";
    }
    char* rawScheme = nullptr;
    char* rawHost = nullptr;
    char* rawPort = nullptr;
    curl_url_get(url.get(), CURLUPART_SCHEME, &rawScheme, 0);
    curl_url_get(url.get(), CURLUPART_HOST, &rawHost, 0);
    curl_url_get(url.get(), CURLUPART_PORT, &rawPort, 0);
    const CurlText scheme{rawScheme}, host{rawHost}, port{rawPort};
    if (!scheme || !host) return "the URL is not valid";
    char* rawUser = nullptr;
    if (curl_url_get(url.get(), CURLUPART_USER, &rawUser, 0) == CURLUE_OK) {
      curl_free(rawUser);
      return "credentials in the URL are not sent";
    }
    const std::string_view schemeText = scheme.get();
    const bool https = schemeText == "https";
    if (!https && schemeText != "http") return "only http and https are allowed";

    std::string effectiveUrl = x.url;
    const bool nameCheck = https && x.verifySsl && !x.expectedCommonName.empty();
    if (nameCheck) {
      if (!IsHostName(x.expectedCommonName)) return "the expected common name is not a host name";
      // The certificate must carry the expected name: put it where curl checks
      // the name, and connect to the real address under it.
      char* rewritten = nullptr;
      if (curl_url_set(url.get(), CURLUPART_HOST, x.expectedCommonName.c_str(), 0) != CURLUE_OK ||
          curl_url_get(url.get(), CURLUPART_URL, &rewritten, 0) != CURLUE_OK) {
        return "the URL is not valid";
      }
      effectiveUrl = CurlText{rewritten}.get();
      if (!Append(transfer.connectTo, x.expectedCommonName + "::" + host.get() + ":")) {
        return "out of memory";
      }
      std::string hostHeader = std::string("Host: ") + host.get();
      if (port) hostHeader += std::string(":") + port.get();
      if (!Append(transfer.headers, hostHeader)) return "out of memory";
    }
    if (!x.bearerToken.empty() && !Append(transfer.headers, "Authorization: Bearer " + x.bearerToken)) {
      return "out of memory";
    }
    // No "Expect: 100-continue" round trip before a body.
    if (!Append(transfer.headers, "Expect:")) return "out of memory";

    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
    set(CURLOPT_ERRORBUFFER, transfer.errorText);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_URL, effectiveUrl.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTPHEADER, transfer.headers.get());
    if (transfer.connectTo) set(CURLOPT_CONNECT_TO, transfer.connectTo.get());

    // Time-outs; 0 leaves each one off.
    if (x.connectTimeout > 0) set(CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(x.connectTimeout));
    if (x.requestTimeout > 0) set(CURLOPT_TIMEOUT_MS, Milliseconds(x.requestTimeout));
    if (x.receiveTimeout > 0) {
      // Less than one byte per second over the whole receive time-out: stalled.
      set(CURLOPT_LOW_SPEED_LIMIT, 1L);
      set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(x.receiveTimeout));
    }

    // Only an explicit proxy; an empty proxy text also overrides the
    // environment's proxy variables.
    if (!x.proxyHost.empty()) {
      if (HasControlOrSpace(x.proxyHost) || x.proxyHost.find_first_of("/@") != std::string::npos || x.proxyPort <= 0 ||
          x.proxyPort > 65535) {
        return "the proxy is not valid";
      }
      set(CURLOPT_PROXY, x.proxyHost.c_str());
      set(CURLOPT_PROXYPORT, static_cast<long>(x.proxyPort));
      set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
      set(CURLOPT_NOPROXY, "");
    } else {
      set(CURLOPT_PROXY, "");
      set(CURLOPT_NOPROXY, "*");
    }

    // The method and the body; the body stays in the exchange, which outlives
    // the transfer.
    if (x.method == "GET" && x.body.empty()) {
      set(CURLOPT_HTTPGET, 1L);
    } else if (x.method == "HEAD" && x.body.empty()) {
      set(CURLOPT_NOBODY, 1L);
    } else {
      if (x.method != "GET" || !x.body.empty()) {
        set(CURLOPT_POSTFIELDS, x.body.c_str());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(x.body.size()));
      }
      if (x.method != "POST") set(CURLOPT_CUSTOMREQUEST, x.method.c_str());
    }

    set(CURLOPT_WRITEFUNCTION, &OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(x.maxReplyBytes));
    // The body's cap counts decoded bytes only: a peer could send endless chunk extensions or
    // trailers behind a trickle of body. The raw bytes are bounded too.
    // Over TLS every record counts, whatever it carries: a peer could as well send records without data or
    // pad each byte of body to a whole record.
    transfer.rawLimit = 2 * static_cast<std::uint64_t>(x.maxReplyBytes) + kRawAllowanceBytes;
    set(CURLOPT_DEBUGFUNCTION, &OnTrace);
    set(CURLOPT_DEBUGDATA, static_cast<void*>(&transfer));
    set(CURLOPT_VERBOSE, 1L);
    set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
    set(CURLOPT_NOPROGRESS, 0L);

    if (https) {
      transfer.tls = true;
      set(CURLOPT_CERTINFO, 1L);
      // Every HTTPS request shakes hands anew, so that its own certificate
      // rules are applied and its chain is seen.
      set(CURLOPT_FRESH_CONNECT, 1L);
      set(CURLOPT_FORBID_REUSE, 1L);
      set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
      set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
      set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
      if (x.verifySsl) {
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        std::string roots;
        if (x.trustedCertificates.empty()) {
          roots = system_roots();
        } else {
          for (const std::string& pem : x.trustedCertificates) roots += WithTrailingNewline(pem);
          transfer.pins = std::make_unique<CertificatePins>(x.trustedCertificates);
        }
        if (roots.empty()) {
          transfer.refusalKind = HttpErrorCode::CertificateRejected;  // nothing to trust: trust nobody
          return "no trusted certificates are available";
        }
        curl_blob blob{roots.data(), roots.size(), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
        if (transfer.pins && !transfer.pins->empty()) {
          set(CURLOPT_SSL_CTX_FUNCTION, &OnTlsSetup);
          set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(transfer.pins.get()));
        }
      } else {
        set(CURLOPT_SSL_VERIFYPEER, 0L);
        set(CURLOPT_SSL_VERIFYHOST, 0L);
      }
    }
    if (!ok) return "curl refused an option";
    return {};
  }
};

HttpTransport::HttpTransport(Impl& impl) : impl_(impl) {}
HttpTransport::~HttpTransport() = default;

HttpTransport& HttpTransport::instance() {
  static NoDestructor<Impl> state;
  static NoDestructor<HttpTransport> transport(state.get());
  return *transport;
}

bool HttpTransport::submit(std::shared_ptr<HttpExchange> exchange) { return impl_.submit(std::move(exchange)); }

void HttpTransport::cancel(const std::shared_ptr<HttpExchange>& exchange) { impl_.cancel(exchange); }

std::uint64_t HttpTransport::wake_count() const { return impl_.wakes.load(); }
bool HttpTransport::is_running() const { return impl_.running.load(); }
int HttpTransport::active_count() const { return impl_.active.load(); }

}  // namespace support
