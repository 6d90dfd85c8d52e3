/*
 * Runs the server side of a DTLS handshake and decrypts application data, entirely over in-memory
 * queues. Feed puts a datagram in the inbox and Drive lets OpenSSL consume it through a custom
 * BIO, whose writes collect in the outbox. The state moves from Handshaking to Established and
 * ends in Closed or Failed, after which input is ignored. Feed, OnTimer and Shutdown can all
 * produce output, so the caller has to collect the outbox after each of them.
 */
#include "tools/bridge_sim/DtlsSession.h"

#include <algorithm>
#include <cstring>

#include <openssl/bio.h>
#include <openssl/err.h>

namespace bridgesim {

// A BIO that hands OpenSSL one queued datagram per read and keeps every write as one datagram, so
// that DTLS records keep their boundaries without a socket.
struct DatagramBio {
  // Built on first use and shared by all sessions; what belongs to one session hangs on the BIO's
  // data pointer.
  static BIO_METHOD* Method() {
    static BIO_METHOD* method = [] {
      BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "bridge-sim datagram");
      BIO_meth_set_write(m, Write);
      BIO_meth_set_read(m, Read);
      BIO_meth_set_ctrl(m, Control);
      BIO_meth_set_create(m, [](BIO* bio) {
        // OpenSSL refuses to read or write a BIO that is not marked as initialised.
        BIO_set_init(bio, 1);
        return 1;
      });
      BIO_meth_set_destroy(m, [](BIO*) { return 1; });
      return m;
    }();
    return method;
  }

  static DtlsSession* SessionOf(BIO* bio) { return static_cast<DtlsSession*>(BIO_get_data(bio)); }

  static int Write(BIO* bio, const char* data, int length) {
    DtlsSession* session = SessionOf(bio);
    BIO_clear_retry_flags(bio);
    if (session == nullptr || length < 0) return -1;
    session->outbox_.emplace_back(reinterpret_cast<const uint8_t*>(data),
                                  reinterpret_cast<const uint8_t*>(data) + length);
    return length;
  }

  static int Read(BIO* bio, char* data, int length) {
    DtlsSession* session = SessionOf(bio);
    BIO_clear_retry_flags(bio);
    if (session == nullptr || session->inbox_.empty()) {
      // The retry flag turns an empty inbox into SSL_ERROR_WANT_READ; without it Drive would take
      // the -1 for a fatal error.
      BIO_set_retry_read(bio);
      return -1;
    }
    Datagram& next = session->inbox_.front();
    // As with a UDP socket, whatever does not fit the caller's buffer is lost, because the whole
    // datagram is popped.
    const int n = std::min<int>(length, static_cast<int>(next.size()));
    if (n > 0) std::memcpy(data, next.data(), static_cast<size_t>(n));
    session->inbox_.pop_front();
    return n;
  }

  static long Control(BIO* bio, int command, long, void*) {
    DtlsSession* session = SessionOf(bio);
    switch (command) {
      case BIO_CTRL_FLUSH:
        return 1;
      case BIO_CTRL_PENDING:
        return session == nullptr || session->inbox_.empty() ? 0 : static_cast<long>(session->inbox_.front().size());
      case BIO_CTRL_WPENDING:
        return 0;
      case BIO_CTRL_DGRAM_QUERY_MTU:
        return 1400;
      case BIO_CTRL_DGRAM_GET_FALLBACK_MTU:
        return 1400;
      case BIO_CTRL_DGRAM_GET_MTU_OVERHEAD:
        return 28;
      // Accepted but not stored: the retransmission deadline is asked for through NextTimeout
      // instead.
      case BIO_CTRL_DGRAM_SET_NEXT_TIMEOUT:
        return 1;
      case BIO_CTRL_DGRAM_MTU_EXCEEDED:
        return 0;
      case BIO_CTRL_DGRAM_SET_CONNECTED:
        return 1;
      case BIO_CTRL_DGRAM_SET_PEER:
        return 1;
      case BIO_CTRL_DGRAM_GET_PEER:
        return 0;
      default:
        return 0;
    }
  }
};

namespace {

// Empties the thread's error queue, oldest entry first, and joins the texts with "; ". An empty
// queue gives an empty string, for which the callers use a plain message.
std::string TakeOpenSslErrors() {
  std::string text;
  while (unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

}  // namespace

DtlsServerContext::DtlsServerContext() {
  ctx_.reset(SSL_CTX_new(DTLS_server_method()));
  if (!ctx_) return;
  SSL_CTX_set_min_proto_version(ctx_.get(), DTLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx_.get(), DTLS1_2_VERSION);
  // Without this suite the context is dropped, so that valid() reports false.
  if (SSL_CTX_set_cipher_list(ctx_.get(), "PSK-AES128-GCM-SHA256") != 1) {
    ctx_.reset();
    return;
  }
  // The MTU is set by hand on each session, so OpenSSL must not ask the BIO for one.
  SSL_CTX_set_options(ctx_.get(), SSL_OP_NO_QUERY_MTU | SSL_OP_NO_TICKET);
  SSL_CTX_set_psk_server_callback(ctx_.get(), DtlsSession::ServerPskCallback);
  SSL_CTX_set_read_ahead(ctx_.get(), 1);
}

DtlsSession::DtlsSession(const DtlsServerContext& context, PskLookup lookup) : lookup_(std::move(lookup)) {
  ssl_.reset(SSL_new(context.get()));
  if (!ssl_) {
    Fail("SSL_new failed");
    return;
  }
  // ServerPskCallback gets only the SSL pointer and finds its session through this.
  SSL_set_app_data(ssl_.get(), this);
  BIO* bio = BIO_new(DatagramBio::Method());
  BIO_set_data(bio, this);
  SSL_set_bio(ssl_.get(), bio, bio);  // the SSL object owns the BIO from here
  SSL_set_mtu(ssl_.get(), 1400);
  DTLS_set_link_mtu(ssl_.get(), 1400);
  SSL_set_accept_state(ssl_.get());
}

DtlsSession::~DtlsSession() {
  if (ssl_) {
    // The queues are declared after ssl_ and so are destroyed before it. Detaching the BIO first
    // makes a late write return -1 instead of touching a dead outbox.
    BIO_set_data(SSL_get_rbio(ssl_.get()), nullptr);
  }
}

// Called by OpenSSL during the handshake with the identity the client offers. Returns the key
// length after copying the key into psk, or 0 to refuse. The refusal is noted in failure_ here,
// before the handshake fails, because Fail keeps an earlier reason.
unsigned int DtlsSession::ServerPskCallback(SSL* ssl, const char* identity, unsigned char* psk,
                                            unsigned int maxLength) {
  auto* session = static_cast<DtlsSession*>(SSL_get_app_data(ssl));
  if (session == nullptr || identity == nullptr) return 0;
  session->identity_ = identity;
  std::optional<std::vector<uint8_t>> key = session->lookup_ ? session->lookup_(session->identity_) : std::nullopt;
  if (!key || key->empty() || key->size() > maxLength) {
    session->failure_ = "identity '" + session->identity_ + "' may not stream now";
    return 0;
  }
  std::memcpy(psk, key->data(), key->size());
  return static_cast<unsigned int>(key->size());
}

void DtlsSession::Fail(const std::string& why) {
  state_ = State::Failed;
  // The first reason wins: a refused identity is not overwritten by the general handshake error
  // that follows from it.
  if (failure_.empty()) failure_ = why;
}

void DtlsSession::Feed(const Datagram& datagram, std::vector<Datagram>& records) {
  if (state_ == State::Closed || state_ == State::Failed) return;
  inbox_.push_back(datagram);
  Drive(records);
}

void DtlsSession::Drive(std::vector<Datagram>& records) {
  // SSL_get_error also looks at the thread's error queue, so leftovers from another session would
  // be taken for a failure of this one.
  ERR_clear_error();
  if (state_ == State::Handshaking) {
    // On success control falls through to the read loop, as the same datagram may already carry
    // application data.
    const int result = SSL_do_handshake(ssl_.get());
    if (result == 1) {
      state_ = State::Established;
    } else {
      const int error = SSL_get_error(ssl_.get(), result);
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        std::string detail = TakeOpenSslErrors();
        Fail(detail.empty() ? "handshake failed" : "handshake failed: " + detail);
      }
      inbox_.clear();
      return;
    }
  }
  // A datagram can hold several records and each SSL_read returns data from one at most, so
  // reading goes on until OpenSSL wants more input.
  while (state_ == State::Established) {
    uint8_t buffer[4096];
    const int n = SSL_read(ssl_.get(), buffer, sizeof buffer);
    if (n > 0) {
      records.emplace_back(buffer, buffer + n);
      continue;
    }
    const int error = SSL_get_error(ssl_.get(), n);
    if (error == SSL_ERROR_ZERO_RETURN) {
      state_ = State::Closed;
      failure_ = "peer closed the session";
      // Answers the peer's close_notify; the reply waits in the outbox.
      SSL_shutdown(ssl_.get());
    } else if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      // A record that fails to decrypt is dropped by DTLS itself; anything else ends the session.
      std::string detail = TakeOpenSslErrors();
      Fail(detail.empty() ? "read failed" : "read failed: " + detail);
    }
    break;
  }
  inbox_.clear();
}

void DtlsSession::OnTimer() {
  if (state_ != State::Handshaking) return;
  // Resends the last flight into the outbox if its timer has run out and does nothing if it has
  // not. A negative result, such as after too many resends, ends the session.
  if (DTLSv1_handle_timeout(ssl_.get()) < 0) {
    std::string detail = TakeOpenSslErrors();
    Fail(detail.empty() ? "handshake timed out" : "handshake timed out: " + detail);
  }
}

std::optional<std::chrono::milliseconds> DtlsSession::NextTimeout() const {
  if (state_ != State::Handshaking || !ssl_) return std::nullopt;
  timeval tv{};
  if (DTLSv1_get_timeout(ssl_.get(), &tv) != 1) return std::nullopt;
  // Fractions of a millisecond are cut off: 1 s and 250900 µs give 1250 ms.
  return std::chrono::milliseconds(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}

std::deque<Datagram> DtlsSession::TakeOutgoing() {
  std::deque<Datagram> out;
  // Swapping leaves the outbox empty, so each datagram is handed out once.
  out.swap(outbox_);
  return out;
}

// Only an established session sends close_notify; one still in its handshake just becomes Closed.
// A Closed or Failed session stays as it is, so a second call does nothing.
void DtlsSession::Shutdown() {
  if (state_ == State::Established) {
    SSL_shutdown(ssl_.get());
  }
  if (state_ == State::Handshaking || state_ == State::Established) {
    state_ = State::Closed;
  }
}

std::string DtlsSession::cipher() const {
  if (!ssl_ || state_ == State::Handshaking) return {};
  const char* name = SSL_get_cipher_name(ssl_.get());
  return name != nullptr ? name : "";
}

}  // namespace bridgesim
