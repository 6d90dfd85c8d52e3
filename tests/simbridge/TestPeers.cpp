/*
 * Plays the client's side against a bridge: single HTTP or HTTPS requests, a DTLS session with a
 * pre-shared key, plain datagrams, and the frame bytes that both stream transports carry.
 * HttpRequest connects, shakes hands if TLS is wanted, lets Exchange collect the raw reply and
 * ParseReply split it, and reports failures in the result's error text. A DtlsPeer is set up by
 * its constructor, but Handshake has to succeed before Send can carry data.
 */
#include "tests/simbridge/TestPeers.h"

#include <cstring>
#include <functional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace simbridge::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;

namespace {

std::string Pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The memory belongs to the BIO and has no terminating zero, so it is copied by length before
  // BIO_free.
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

// Leaves "answered" false unless the bytes start with the status line and contain a complete head.
// In "HTTP/1.1 200 OK" the number starts at offset 9, and atoi stops at the space after it.
void ParseReply(HttpResult& result) {
  const size_t headEnd = result.raw.find("\r\n\r\n");
  if (result.raw.compare(0, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos) return;
  result.status = std::atoi(result.raw.c_str() + 9);
  result.body = result.raw.substr(headEnd + 4);
  result.answered = true;
}

// Works for a plain socket and a TLS stream alike. The caller passes in how to close, because
// under TLS it is the socket below the stream that has to be closed.
template <typename Stream>
void Exchange(asio::io_context& io, Stream& stream, const std::string& request, HttpResult& result,
              std::chrono::milliseconds timeout, std::function<void()> close) {
  bool done = false;
  asio::async_write(stream, asio::buffer(request), [&](const boost::system::error_code& ec, size_t) {
    if (ec) {
      result.error = ec.message();
      done = true;
      return;
    }
    asio::async_read(stream, asio::dynamic_buffer(result.raw), [&](const boost::system::error_code&, size_t) {
      done = true;  // the reply ends when the server closes ("Connection: close")
    });
  });
  // A context that has run out of work, as after the TLS handshake, returns from run_for at once
  // until it is restarted.
  io.restart();
  io.run_for(timeout);
  if (!done) {
    result.error = "time-out";
    // Closing makes the pending operation finish with an error, and the second run lets its
    // handler do so while the locals it refers to still exist.
    close();
    io.restart();
    io.run_for(std::chrono::milliseconds(500));
  }
}

}  // namespace

// The time limit does not cover the connect, which blocks, and it applies separately to the
// handshake and the exchange, so an HTTPS request can take about twice as long.
HttpResult HttpRequest(const std::string& address, uint16_t port, bool tls, const std::string& method,
                       const std::string& path, const std::string& body, std::chrono::milliseconds timeout) {
  HttpResult result;
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address(address), port), ec);
  if (ec) {
    result.error = "connect: " + ec.message();
    return result;
  }
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + address + "\r\nConnection: close\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  if (!tls) {
    Exchange(io, socket, request, result, timeout, [&] { socket.close(); });
  } else {
    asio::ssl::context context(asio::ssl::context::tls_client);
    // Lets self-signed and changed certificates through, so that tests can look at the chain
    // themselves.
    context.set_verify_mode(asio::ssl::verify_none);
    asio::ssl::stream<tcp::socket&> stream(socket, context);
    bool shaken = false;
    stream.async_handshake(asio::ssl::stream_base::client, [&](const boost::system::error_code& e) {
      if (e) result.error = "handshake: " + e.message();
      shaken = true;
    });
    io.run_for(timeout);
    if (!shaken || !result.error.empty()) {
      if (!shaken) {
        socket.close();  // let the pending handshake end before the stream goes away
        io.restart();
        io.run_for(std::chrono::milliseconds(500));
        // Set after the second run because closing the socket makes the handshake handler write an
        // error of its own, which this replaces.
        result.error = "handshake time-out";
      }
      return result;
    }
    // On the client's side the chain starts with the server's own certificate. It is borrowed from
    // the connection, so it is not freed here.
    if (STACK_OF(X509)* chain = SSL_get_peer_cert_chain(stream.native_handle())) {
      for (int i = 0; i < sk_X509_num(chain); ++i) result.chain.push_back(Pem(sk_X509_value(chain, i)));
    }
    Exchange(io, stream, request, result, timeout, [&] { socket.close(); });
  }
  ParseReply(result);
  return result;
}

// Reads the first certificate in the text. Text that is not a certificate and a subject without a
// common name both give an empty string.
std::string CommonName(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (cert == nullptr) return {};
  char name[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name);
  X509_free(cert);
  return name;
}

// Lives on the heap so that the pointer stored in the SSL object stays valid. The io member has to
// come before socket, which is built from it.
struct DtlsPeer::State {
  asio::io_context io;
  udp::socket socket{io};
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  std::string identity;
  std::vector<uint8_t> key;

  static unsigned int Callback(SSL* ssl, const char*, char* identity, unsigned int maxIdentity, unsigned char* psk,
                               unsigned int maxPsk) {
    auto* self = static_cast<State*>(SSL_get_app_data(ssl));
    // Returning 0 means no key and makes the handshake fail. The identity needs one more byte for
    // its terminating zero, while the key is counted by length.
    if (self->identity.size() + 1 > maxIdentity || self->key.size() > maxPsk) return 0;
    std::memcpy(identity, self->identity.c_str(), self->identity.size() + 1);
    std::memcpy(psk, self->key.data(), self->key.size());
    return static_cast<unsigned int>(self->key.size());
  }
};

DtlsPeer::DtlsPeer(const std::string& address, uint16_t port, std::string identity, std::string hexKey)
    : state_(std::make_unique<State>()) {
  state_->identity = std::move(identity);
  // "0a1f" becomes the bytes 0x0a and 0x1f. An odd last digit is left out, and std::stoul throws
  // if a pair does not start with a hex digit.
  for (size_t i = 0; i + 1 < hexKey.size(); i += 2) {
    state_->key.push_back(static_cast<uint8_t>(std::stoul(hexKey.substr(i, 2), nullptr, 16)));
  }
  state_->socket.connect(udp::endpoint(asio::ip::make_address(address), port));
  state_->ctx = SSL_CTX_new(DTLS_client_method());
  SSL_CTX_set_min_proto_version(state_->ctx, DTLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(state_->ctx, DTLS1_2_VERSION);
  SSL_CTX_set_cipher_list(state_->ctx, "PSK-AES128-GCM-SHA256");
  SSL_CTX_set_psk_client_callback(state_->ctx, State::Callback);
  state_->ssl = SSL_new(state_->ctx);
  SSL_set_app_data(state_->ssl, state_.get());
  // BIO_NOCLOSE leaves the socket to State, which would otherwise close it a second time.
  BIO* bio = BIO_new_dgram(state_->socket.native_handle(), BIO_NOCLOSE);
  udp::endpoint remote = state_->socket.remote_endpoint();
  BIO_ctrl(bio, BIO_CTRL_DGRAM_SET_CONNECTED, 0, remote.data());
  // Each read gives up after 100 ms, so SSL_connect returns often enough for Handshake to look at
  // its deadline.
  timeval tv{0, 100 * 1000};
  BIO_ctrl(bio, BIO_CTRL_DGRAM_SET_RECV_TIMEOUT, 0, &tv);
  // The SSL object takes over the BIO, used for both directions, and SSL_free releases it.
  SSL_set_bio(state_->ssl, bio, bio);
}

DtlsPeer::~DtlsPeer() {
  SSL_free(state_->ssl);
  SSL_CTX_free(state_->ctx);
}

bool DtlsPeer::Handshake(std::chrono::milliseconds timeout, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // SSL_get_error also looks at the thread's error queue, where a leftover from an earlier call
    // would pass for a failure of this one.
    ERR_clear_error();
    const int result = SSL_connect(state_->ssl);
    if (result == 1) return true;
    const int code = SSL_get_error(state_->ssl, result);
    if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE) {
      char text[256] = "handshake failed";
      if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, text, sizeof text);
      error = text;
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error = "handshake time-out";
      return false;
    }
    // Repeats the last flight if the DTLS timer has run out, and does nothing before that. Without
    // it a lost datagram would never be sent again.
    DTLSv1_handle_timeout(state_->ssl);
  }
}

bool DtlsPeer::Send(const std::vector<uint8_t>& bytes) {
  return SSL_write(state_->ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

std::string DtlsPeer::Cipher() const {
  const char* name = SSL_get_cipher_name(state_->ssl);
  return name != nullptr ? name : "";
}

// Sends the closing alert without waiting for the peer's; the destructor sends none.
void DtlsPeer::Close() { SSL_shutdown(state_->ssl); }

void SendDatagram(const std::string& address, uint16_t port, const std::vector<uint8_t>& bytes) {
  asio::io_context io;
  udp::socket socket(io, udp::v4());
  socket.send_to(asio::buffer(bytes), udp::endpoint(asio::ip::make_address(address), port));
}

// A light is given as its id and three channels, each written high byte first after a zero byte.
// {7, 100, 200, 300} becomes 00 00 07 00 64 00 C8 01 2C. The number of values is not checked.
std::vector<uint8_t> MakeFrame(uint8_t sequence, const std::vector<std::vector<uint16_t>>& lights,
                               uint8_t colourSpace) {
  std::vector<uint8_t> bytes = {'H', 'u', 'e', 'S', 't', 'r', 'e', 'a', 'm', 1, 0, sequence, 0, 0, colourSpace, 0};
  for (const std::vector<uint16_t>& light : lights) {
    bytes.push_back(0);
    for (uint16_t value : light) {
      bytes.push_back(static_cast<uint8_t>(value >> 8));
      bytes.push_back(static_cast<uint8_t>(value & 0xff));
    }
  }
  return bytes;
}

}  // namespace simbridge::testing
