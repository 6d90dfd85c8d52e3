/*
 * Runs one DTLS connection at a time on mbedTLS, with the socket, timer and entropy taken from the
 * platform object. The calls build on each other: Setup seeds the generator and builds the
 * configuration, Connect adds the key, the socket and the callbacks, and Handshake then makes the
 * connection ready for Send. Close needs the structures that Deinit frees, so it comes first.
 * Handshake shares its deadline with the receive callback, which shortens its waits to fit.
 */
#include "client/stream/dtls/MbedtlsClientWrapper.h"

#include <mbedtls/error.h>
#include <psa/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/NoDestructor.h"
#include "support/ProcessServices.h"

namespace huestream {

namespace {

constexpr int kPskAes128GcmSha256 = MBEDTLS_TLS_PSK_WITH_AES_128_GCM_SHA256;
static_assert(kPskAes128GcmSha256 == 0xA8);
// mbedTLS gathers at least this many bytes from the source before it releases any entropy.
constexpr size_t kEntropyThreshold = 32;

// A failure here makes the seeding in Init fail, and with it Setup, so no handshake runs on an
// unseeded generator.
int GatherEntropy(void* context, unsigned char* output, size_t length, size_t* produced) {
  auto* provider = static_cast<EntropyProviderBase*>(context);
  return provider->GetEntropy(output, length, produced) ? 0 : MBEDTLS_ERR_ENTROPY_SOURCE_FAILED;
}

// mbedTLS's own debug lines, passed on without a tag; the level is not used.
void ForwardDebugLine(void* context, int /*level*/, const char* file, int line, const char* message) {
  // Setup registers this callback only when the logger has a function, so the pointer is not null
  // here.
  const LogFunction function = static_cast<const DtlsLogger*>(context)->GetFunction();
  const std::string text = std::string(file) + ":" + std::to_string(line) + ": " + message;
  function(text.c_str());
}

// The cryptography layer's process-wide state (its key slots and random generator) is freed with the other
// process-wide services at their last release, after the HTTP transport has let go of its TLS sessions, so
// that unloading the library leaves none of it behind. The next handshake starts it again.
class CryptographyService final : public support::ProcessService {
 public:
  void stop_and_join() override { mbedtls_psa_crypto_free(); }
};
constexpr int kCryptographyStopPriority = 40;

// The TLS library's cryptography layer must be up before a handshake. Starting it again costs nothing, and
// asking each time also covers another user of the library having shut it down meanwhile.
bool StartCryptography() {
  static support::NoDestructor<CryptographyService> service;
  support::register_process_service(*service, kCryptographyStopPriority);
  return psa_crypto_init() == PSA_SUCCESS;
}

}  // namespace

// For 100 and 6000 ms the waits are 100, 200, 400, 800, 1600, 3200 and 6000, in total 12300 ms. A
// minimum of 0 counts as 1, since doubling 0 would never reach the maximum. A minimum at or above
// the maximum gives a single wait of the minimum.
int64_t MbedtlsClientWrapper::HandshakeDeadlineMs(uint32_t minMs, uint32_t maxMs) {
  // As the TLS library backs off: each wait doubles, and the wait at the maximum is the last.
  int64_t wait = std::max<uint32_t>(minMs, 1);
  int64_t total = wait;
  while (wait < maxMs) {
    wait = std::min<int64_t>(wait * 2, maxMs);
    total += wait;
  }
  return total;
}

// logger_ is declared before platform_, so it reads the log function before the pointer is moved
// from. The 0 after the cipher suite ends the list for mbedTLS.
MbedtlsClientWrapper::MbedtlsClientWrapper(std::shared_ptr<MbedtlsClientPlatform> platform)
    : logger_(platform->GetLogFunction(), "MBEDTLS_CLNT_W"),
      platform_(std::move(platform)),
      cipherSuites_{kPskAes128GcmSha256, 0},
      personalisation_("dtls_client") {
  std::memset(&entropy_, 0, sizeof(entropy_));
  std::memset(&ssl_, 0, sizeof(ssl_));
  std::memset(&config_, 0, sizeof(config_));
  std::memset(&ctrDrbg_, 0, sizeof(ctrDrbg_));
}

// Frees the structures only; the closing alert and the socket are left to Close.
MbedtlsClientWrapper::~MbedtlsClientWrapper() { FreeStructures(); }

bool MbedtlsClientWrapper::Setup(DTLSClient* client, uint32_t maxMs, uint32_t minMs) {
  client_ = client;
  handshakeMinMs_ = minMs;
  handshakeMaxMs_ = maxMs;
  platform_->GetUdpClient()->Open();

  // What an earlier attempt still holds must be freed first, because the init calls below
  // overwrite the pointers to it.
  FreeStructures();
  mbedtls_ssl_init(&ssl_);
  mbedtls_ssl_config_init(&config_);
  mbedtls_ctr_drbg_init(&ctrDrbg_);
  // Set before any step that can fail, so that Deinit also frees a half-finished setup.
  structuresInitialised_ = true;

  if (!Init()) {
    return false;
  }

  logger_.Log("Setting up the structure...");
  int result = mbedtls_ssl_config_defaults(&config_, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_DATAGRAM,
                                           MBEDTLS_SSL_PRESET_DEFAULT);
  if (result != 0) {
    logger_.Log("Setting up the structure failed! mbedtls_ssl_config_defaults returned %d", result);
    return false;
  }

  // The pre-shared key authenticates the peer; this cipher suite has no certificate to verify.
  mbedtls_ssl_conf_authmode(&config_, MBEDTLS_SSL_VERIFY_NONE);
  // mbedTLS keeps the pointer instead of copying the list, which is why the list is a member.
  mbedtls_ssl_conf_ciphersuites(&config_, cipherSuites_.data());
  mbedtls_ssl_conf_rng(&config_, mbedtls_ctr_drbg_random, &ctrDrbg_);
  if (logger_.GetFunction() != nullptr) {
    mbedtls_ssl_conf_dbg(&config_, &ForwardDebugLine, &logger_);
  }
  // mbedTLS takes the minimum first, the reverse of this method's own parameter order.
  mbedtls_ssl_conf_handshake_timeout(&config_, minMs, maxMs);

  if (!StartCryptography()) {
    logger_.Log("Setting up the structure failed! psa_crypto_init failed");
    return false;
  }
  // ssl_ keeps a pointer to config_, so the key that SetPsk puts there later still reaches the
  // handshake.
  result = mbedtls_ssl_setup(&ssl_, &config_);
  if (result != 0) {
    logger_.Log("Setting up the structure failed! mbedtls_ssl_setup returned %d", result);
    return false;
  }
  logger_.Log("Setting up the structure ok");
  return true;
}

bool MbedtlsClientWrapper::Init() {
  logger_.Log("Seeding the Client random number generator...");
  // Setup has already freed the entropy state by now; this covers Init being called again on its
  // own.
  if (entropyInitialised_) {
    mbedtls_entropy_free(&entropy_);
  }
  mbedtls_entropy_init(&entropy_);
  entropyInitialised_ = true;
  int result = mbedtls_entropy_add_source(&entropy_, &GatherEntropy, platform_->GetEntropyProvider().get(),
                                          kEntropyThreshold, MBEDTLS_ENTROPY_SOURCE_STRONG);
  if (result != 0) {
    logger_.Log("mbedtls_entropy_add_source returned -0x%04x", static_cast<unsigned>(-result));
    return false;
  }
  // The generator keeps using entropy_ to reseed itself, so entropy_ must live as long as
  // ctrDrbg_.
  result =
      mbedtls_ctr_drbg_seed(&ctrDrbg_, mbedtls_entropy_func, &entropy_,
                            reinterpret_cast<const unsigned char*>(personalisation_.data()), personalisation_.size());
  if (result != 0) {
    logger_.Log("Seeding failed! mbedtls_ctr_drbg_seed returned %d", result);
    return false;
  }
  logger_.Log("Seeding ok");
  return true;
}

bool MbedtlsClientWrapper::SetPsk(const PskInfo& psk) {
  const char* identity = psk.identity.c_str();
  // The identity is measured as C text and so ends at its first zero byte.
  const int result = mbedtls_ssl_conf_psk(&config_, psk.key.data(), psk.key.size(),
                                          reinterpret_cast<const unsigned char*>(identity), std::strlen(identity));
  if (result != 0) {
    logger_.Log("Setting the pre-shared key failed! mbedtls_ssl_conf_psk returned %d", result);
    return false;
  }
  return true;
}

bool MbedtlsClientWrapper::Connect(const std::string& host, const std::string& port, const PskInfo& psk) {
  const auto udpClient = platform_->GetUdpClient();
  udpClient->Open();
  // Returns ssl_ to its state after setup, so the handshake starts from the beginning; the
  // configuration stays.
  mbedtls_ssl_session_reset(&ssl_);
  if (!SetPsk(psk)) {
    return false;
  }

  logger_.Log("Connecting to udp %s/%s...", host.c_str(), port.c_str());
  const int result = udpClient->Connect(host, std::atoi(port.c_str()));
  if (result != 0) {
    logger_.Log("Connecting failed! mbedtls_net_connect returned %d", result);
    return false;
  }

  // The transport's own functions do the I/O; the engine only bounds how long a handshake waits in them.
  transport_ = udpClient.get();
  // The context is this object, not the transport, because the receive callback also needs the
  // deadline and the timer. The plain receive function stays null, as mbedTLS uses the one with a
  // time-out.
  mbedtls_ssl_set_bio(&ssl_, this, &SendThroughTransport, nullptr, &ReceiveBeforeDeadline);

  timer_ = platform_->GetTimerProvider();
  if (!timer_) {
    return false;
  }
  // DTLS handshakes need these timer callbacks. timer_ holds a TimerProvider pointer, the very
  // type to which the callbacks cast their context back.
  mbedtls_ssl_set_timer_cb(&ssl_, timer_.get(), &TimerProvider::SetDelayCallback, &TimerProvider::GetDelayCallback);
  logger_.Log("Connecting ok");
  return true;
}

int MbedtlsClientWrapper::SendThroughTransport(void* context, const unsigned char* buffer, size_t length) {
  UDPBase* transport = static_cast<MbedtlsClientWrapper*>(context)->transport_;
  return transport->GetSendFunction()(transport, buffer, length);
}

int MbedtlsClientWrapper::ReceiveBeforeDeadline(void* context, unsigned char* buffer, size_t length,
                                                uint32_t timeoutMs) {
  auto* self = static_cast<MbedtlsClientWrapper*>(context);
  // With the deadline at 12300 and the clock at 12000, a wait of 6000 ms is cut to 300. Outside a
  // handshake there is no deadline and the wait passes unchanged.
  if (self->handshakeDeadlineMs_) {
    const int64_t left = *self->handshakeDeadlineMs_ - self->timer_->NowMs();
    if (left <= 0) {
      // mbedTLS may answer this time-out with a retransmission and want-read, so the loop in
      // Handshake checks the deadline as well.
      return MBEDTLS_ERR_SSL_TIMEOUT;
    }
    timeoutMs = static_cast<uint32_t>(std::min<int64_t>(timeoutMs, left));
  }
  UDPBase* transport = self->transport_;
  return transport->GetReceiveTimeoutFunction()(transport, buffer, length, timeoutMs);
}

bool MbedtlsClientWrapper::Handshake() {
  logger_.Log("Performing the SSL/TLS handshake...");
  const int64_t allowedMs = HandshakeDeadlineMs(handshakeMinMs_, handshakeMaxMs_);
  // Needs the timer that Connect stores. NowMs leaves the start of the running delays alone, so
  // reading it does not disturb retransmission.
  handshakeDeadlineMs_ = timer_->NowMs() + allowedMs;
  int result;
  for (;;) {
    result = mbedtls_ssl_handshake(&ssl_);
    if (result != MBEDTLS_ERR_SSL_WANT_READ && result != MBEDTLS_ERR_SSL_WANT_WRITE) {
      break;
    }
    // The TLS library comes back after each retransmission; a peer that keeps restarting its timer ends here.
    if (timer_->NowMs() >= *handshakeDeadlineMs_) {
      logger_.Log("Handshake not done within %lld ms", static_cast<long long>(allowedMs));
      result = MBEDTLS_ERR_SSL_TIMEOUT;
      break;
    }
  }
  // Cleared on success and failure alike, or a later receive would be measured against an old
  // deadline.
  handshakeDeadlineMs_.reset();

  if (result == 0) {
    logger_.Log("Handshake ok");
    return true;
  }
  // Error codes are negative and documented in hexadecimal: a time-out appears here as -0x6800 and
  // below as -26624 with its text.
  logger_.Log("Handshake failed! mbedtls_ssl_handshake returned -0x%x", static_cast<unsigned>(-result));
  char errorText[100];
  mbedtls_strerror(result, errorText, sizeof(errorText));
  logger_.Log("Handshake failed! Last error was: %d - %s", result, errorText);
  return false;
}

int32_t MbedtlsClientWrapper::Send(const unsigned char* buffer, size_t length) {
  int result;
  do {
    // After want-read or want-write mbedTLS expects the same call again with the same arguments,
    // so the loop changes neither buffer nor length.
    result = mbedtls_ssl_write(&ssl_, buffer, length);
  } while (result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE);
  if (result >= 0) {
    return result;
  }
  logger_.Log("Send failed! mbedtls_ssl_write returned %d", result);
  return 0;
}

void MbedtlsClientWrapper::Close() {
  logger_.Log("Closing the client connection...");
  int result;
  do {
    logger_.Log("mbedtls_ssl_close_notify...");
    // The alert travels through the socket and must go out before the socket is closed. Any result
    // but want-write ends the loop, including the error for an ssl_ whose setup never finished, so
    // Close also works after a failed Setup.
    result = mbedtls_ssl_close_notify(&ssl_);
    logger_.Log("mbedtls_ssl_close_notify done");
  } while (result == MBEDTLS_ERR_SSL_WANT_WRITE);
  platform_->GetUdpClient()->Close();
  logger_.Log("Closing done\n");
}

void MbedtlsClientWrapper::Deinit() {
  logger_.Log("Deinit...");
  FreeStructures();
  logger_.Log("Deinit ok");
}

// The flags make repeated calls harmless, as when the destructor follows Deinit. ssl_ goes first
// because it refers to config_, which in turn refers to ctrDrbg_.
void MbedtlsClientWrapper::FreeStructures() {
  if (structuresInitialised_) {
    mbedtls_ssl_free(&ssl_);
    mbedtls_ssl_config_free(&config_);
    mbedtls_ctr_drbg_free(&ctrDrbg_);
    structuresInitialised_ = false;
  }
  // Tracked apart from the other structures because Init, not Setup, creates the entropy state; an
  // early failure can leave only the others to free.
  if (entropyInitialised_) {
    mbedtls_entropy_free(&entropy_);
    entropyInitialised_ = false;
  }
}

}  // namespace huestream
