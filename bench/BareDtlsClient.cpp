/*
 * Streams ready-made frames to a bridge with nothing but mbedTLS. ActivateGroup first switches the
 * group on over HTTP, Connect then sets up the session and drives the handshake, and Write sends
 * one message per call over it. MakeFrameMessage builds the bytes that are written. The session
 * keeps pointers to the configuration, random generator, socket and timer, so these live in the
 * object as long as the session does.
 */
#include "bench/BareDtlsClient.h"

#include <psa/crypto.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace bench {

namespace asio = boost::asio;

// Connect can stop half-way or never run; the destructor may free the contexts in either case
// because they are initialised here.
BareDtlsClient::BareDtlsClient() {
  psa_crypto_init();
  mbedtls_net_init(&net_);
  mbedtls_ssl_init(&ssl_);
  mbedtls_ssl_config_init(&config_);
  mbedtls_ctr_drbg_init(&drbg_);
  mbedtls_entropy_init(&entropy_);
}

BareDtlsClient::~BareDtlsClient() {
  // The closing alert travels over the socket, so it goes out before the socket is freed, and only
  // when a handshake has succeeded.
  if (connected_) mbedtls_ssl_close_notify(&ssl_);
  mbedtls_net_free(&net_);
  mbedtls_ssl_free(&ssl_);
  mbedtls_ssl_config_free(&config_);
  mbedtls_ctr_drbg_free(&drbg_);
  mbedtls_entropy_free(&entropy_);
}

int BareDtlsClient::Connect(const std::string& address, uint16_t port, const std::string& identity,
                            const std::string& hexKey) {
  // mbedTLS keeps the pointer to this list instead of copying it, hence static; the zero ends the
  // list.
  static constexpr int kSuites[] = {MBEDTLS_TLS_PSK_WITH_AES_128_GCM_SHA256, 0};
  unsigned char key[16] = {};
  // Two hex digits make one byte: "0aff" gives 0x0a, 0xff and leaves the other 14 bytes zero.
  // Digits beyond 32 are ignored, and stoul throws where it finds no hex digit.
  for (size_t i = 0; i < sizeof key && 2 * i + 1 < hexKey.size(); ++i) {
    key[i] = static_cast<unsigned char>(std::stoul(hexKey.substr(2 * i, 2), nullptr, 16));
  }
  int result = mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_,
                                     reinterpret_cast<const unsigned char*>("bench"), 5);
  if (result == 0) {
    result = mbedtls_ssl_config_defaults(&config_, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_DATAGRAM,
                                         MBEDTLS_SSL_PRESET_DEFAULT);
  }
  if (result != 0) return result;
  mbedtls_ssl_conf_authmode(&config_, MBEDTLS_SSL_VERIFY_NONE);
  mbedtls_ssl_conf_ciphersuites(&config_, kSuites);
  mbedtls_ssl_conf_rng(&config_, mbedtls_ctr_drbg_random, &drbg_);
  // A lost flight is resent after 400 ms, then 800, then 1000, before the handshake gives up.
  mbedtls_ssl_conf_handshake_timeout(&config_, 400, 1000);
  result = mbedtls_ssl_conf_psk(&config_, key, sizeof key, reinterpret_cast<const unsigned char*>(identity.data()),
                                identity.size());
  if (result == 0) result = mbedtls_ssl_setup(&ssl_, &config_);
  if (result == 0) {
    result = mbedtls_net_connect(&net_, address.c_str(), std::to_string(port).c_str(), MBEDTLS_NET_PROTO_UDP);
  }
  if (result != 0) return result;
  mbedtls_ssl_set_bio(&ssl_, &net_, mbedtls_net_send, nullptr, mbedtls_net_recv_timeout);
  mbedtls_ssl_set_timer_cb(&ssl_, &timer_, mbedtls_timing_set_delay, mbedtls_timing_get_delay);
  do {
    result = mbedtls_ssl_handshake(&ssl_);
  } while (result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE);
  connected_ = result == 0;
  return result;
}

int BareDtlsClient::Write(const std::vector<uint8_t>& bytes) {
  int result;
  // A retry must pass the same buffer and length, as this loop does.
  do {
    result = mbedtls_ssl_write(&ssl_, bytes.data(), bytes.size());
  } while (result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE);
  return result;
}

bool ActivateGroup(const std::string& address, const std::string& user, const std::string& group) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({asio::ip::make_address(address, error), 80}, error);
  if (error) return false;
  const std::string body = R"({"stream":{"active":true}})";
  const std::string request =
      "PUT /api/" + user + "/groups/" + group + " HTTP/1.1\r\nHost: " + address +
      "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  asio::write(socket, asio::buffer(request), error);
  if (error) return false;
  std::string reply;
  // The reply is complete when the bridge closes, so the end-of-file error is expected and not
  // checked.
  asio::read(socket, asio::dynamic_buffer(reply), error);  // ends with the connection
  return reply.find("success") != std::string::npos;
}

std::vector<uint8_t> MakeFrameMessage(int lights, uint8_t sequence) {
  std::vector<uint8_t> bytes = {'H', 'u', 'e', 'S', 't', 'r', 'e', 'a', 'm', 1, 0, sequence, 0, 0, 0, 0};
  for (int i = 0; i < lights; ++i) {
    const int id = i + 1;
    // Multiplying by 257 spreads 8 bits over 16: 255 becomes 65535. Light index 100 gets 25700,
    // 11308 and 39835.
    const uint16_t channels[3] = {static_cast<uint16_t>(i * 257), static_cast<uint16_t>((i * 3 % 256) * 257),
                                  static_cast<uint16_t>((255 - i % 256) * 257)};
    bytes.push_back(0);
    bytes.push_back(static_cast<uint8_t>(id >> 8));
    bytes.push_back(static_cast<uint8_t>(id & 0xFF));
    for (const uint16_t channel : channels) {
      bytes.push_back(static_cast<uint8_t>(channel >> 8));
      bytes.push_back(static_cast<uint8_t>(channel & 0xFF));
    }
  }
  return bytes;
}

}  // namespace bench
