// The simulated bridge meets the DTLS stack that the product uses: an mbedTLS client with the
// pre-shared key (identity = user name, key = the 16 bytes of the client key) streams frames that
// arrive decoded, in either build (under Wine in the Windows one).

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/timing.h>
#include <psa/crypto.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "tests/simbridge/SimBridgeClient.h"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// Sends one blocking request to port 80 and returns the raw reply, status line and headers
// included. A failed connection gives an empty string, which the caller notices because "success"
// is not in it.
std::string Put(const std::string& address, const std::string& path, const std::string& body) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::make_address(address), 80}, ec);
  if (ec) return {};
  const std::string request = "PUT " + path + " HTTP/1.1\r\nHost: " + address +
                              "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                              body;
  asio::write(socket, asio::buffer(request), ec);
  std::string reply;
  // Reads until the peer closes, which "Connection: close" asks for. The end of the stream arrives
  // as an error in ec, so ec is not examined and reply keeps what was received.
  asio::read(socket, asio::dynamic_buffer(reply), ec);
  return reply;
}

// One mbedTLS DTLS 1.2 client, set up as the product sets up its own.
class MbedtlsPeer {
 public:
  // The init calls put the contexts into a state that the destructor can free, even when Connect
  // fails halfway or is not called.
  MbedtlsPeer() {
    psa_crypto_init();
    mbedtls_net_init(&net_);
    mbedtls_ssl_init(&ssl_);
    mbedtls_ssl_config_init(&conf_);
    mbedtls_ctr_drbg_init(&drbg_);
    mbedtls_entropy_init(&entropy_);
  }
  ~MbedtlsPeer() {
    // The closing alert is sent through net_, so it has to come before the socket is freed.
    mbedtls_ssl_close_notify(&ssl_);
    mbedtls_net_free(&net_);
    mbedtls_ssl_free(&ssl_);
    mbedtls_ssl_config_free(&conf_);
    mbedtls_ctr_drbg_free(&drbg_);
    mbedtls_entropy_free(&entropy_);
  }

  // 0 on success, else mbedTLS's error code.
  int Connect(const std::string& address, uint16_t port, const std::string& identity, const std::string& hexKey) {
    // mbedTLS keeps a pointer to this zero-terminated list and does not copy it, hence static.
    static constexpr int kSuites[] = {MBEDTLS_TLS_PSK_WITH_AES_128_GCM_SHA256, 0};
    unsigned char key[16] = {};
    // Two hexadecimal digits make one byte: "A10F..." gives key[0] = 0xA1 and key[1] = 0x0F. 32
    // digits fill the 16 bytes; a shorter text leaves the remaining bytes zero, and a pair that
    // does not start with a hexadecimal digit makes std::stoul throw.
    for (size_t i = 0; i < 16 && 2 * i + 1 < hexKey.size(); ++i) {
      key[i] = static_cast<unsigned char>(std::stoul(hexKey.substr(2 * i, 2), nullptr, 16));
    }
    int r = mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_,
                                  reinterpret_cast<const unsigned char*>("dtls_client"), 11);
    if (r == 0) {
      r = mbedtls_ssl_config_defaults(&conf_, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_DATAGRAM,
                                      MBEDTLS_SSL_PRESET_DEFAULT);
    }
    if (r != 0) return r;
    mbedtls_ssl_conf_authmode(&conf_, MBEDTLS_SSL_VERIFY_NONE);
    mbedtls_ssl_conf_ciphersuites(&conf_, kSuites);
    mbedtls_ssl_conf_rng(&conf_, mbedtls_ctr_drbg_random, &drbg_);
    // Retransmission waits start at 100 ms and double up to the cap of 6000 ms: 100, 200, 400,
    // 800, 1600, 3200, 6000. Against a silent peer the handshake therefore gives up after about 12
    // seconds.
    mbedtls_ssl_conf_handshake_timeout(&conf_, 100, 6000);
    mbedtls_ssl_conf_max_tls_version(&conf_, MBEDTLS_SSL_VERSION_TLS1_2);
    // mbedTLS copies the key and the identity, so the local array may go out of scope afterwards.
    r = mbedtls_ssl_conf_psk(&conf_, key, sizeof key, reinterpret_cast<const unsigned char*>(identity.data()),
                             identity.size());
    if (r == 0) r = mbedtls_ssl_setup(&ssl_, &conf_);
    if (r == 0) {
      r = mbedtls_net_connect(&net_, address.c_str(), std::to_string(port).c_str(), MBEDTLS_NET_PROTO_UDP);
    }
    if (r != 0) return r;
    // ssl_ keeps pointers to net_, timer_ and conf_, which is why they are members beside it. A
    // DTLS handshake needs both the receive function with a time-out and the timer callbacks to
    // know when to retransmit.
    mbedtls_ssl_set_bio(&ssl_, &net_, mbedtls_net_send, nullptr, mbedtls_net_recv_timeout);
    mbedtls_ssl_set_timer_cb(&ssl_, &timer_, mbedtls_timing_set_delay, mbedtls_timing_get_delay);
    // WANT_READ and WANT_WRITE mean that the handshake is unfinished, not failed, so it is called
    // again; other results end the loop.
    do {
      r = mbedtls_ssl_handshake(&ssl_);
    } while (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE);
    return r;
  }

  // Returns the number of bytes written or a negative mbedTLS error code. Over DTLS one call makes
  // one record, so a frame arrives whole or not at all.
  int Send(const std::vector<uint8_t>& bytes) { return mbedtls_ssl_write(&ssl_, bytes.data(), bytes.size()); }
  std::string Suite() { return mbedtls_ssl_get_ciphersuite(&ssl_); }

 private:
  mbedtls_net_context net_;
  mbedtls_ssl_context ssl_;
  mbedtls_ssl_config conf_;
  mbedtls_ctr_drbg_context drbg_;
  mbedtls_entropy_context entropy_;
  mbedtls_timing_delay_context timer_{};
};

// 64 lights: light i carries bytes (i, 2i, 255 - i) scaled as n x 257.
std::vector<uint8_t> SixtyFourLightFrame(uint8_t sequence) {
  // 16 header bytes and 64 records of 9 bytes make 592.
  std::vector<uint8_t> bytes = {'H', 'u', 'e', 'S', 't', 'r', 'e', 'a', 'm', 1, 0, sequence, 0, 0, 0, 0};
  for (int i = 0; i < 64; ++i) {
    const int id = i + 1;
    // Multiplying a byte by 257 repeats it in both halves of the 16-bit value. For i = 1 the
    // channels are 0x0101, 0x0202 and 0xFEFE, so a swapped channel or a shifted record shows up in
    // the comparison.
    const uint16_t channels[3] = {uint16_t(i * 257), uint16_t((2 * i) * 257), uint16_t((255 - i) * 257)};
    bytes.push_back(0);
    bytes.push_back(static_cast<uint8_t>(id >> 8));
    bytes.push_back(static_cast<uint8_t>(id & 0xff));
    for (uint16_t c : channels) {
      bytes.push_back(static_cast<uint8_t>(c >> 8));
      bytes.push_back(static_cast<uint8_t>(c & 0xff));
    }
  }
  return bytes;
}

// The user is registered when the bridge is created, so no pairing takes place. The order matters:
// a handshake is refused first, the PUT then activates group 1, and only after that does the same
// key connect.
TEST(MbedtlsStream, SixtyFourLightsArriveExactlyOverDtlsWithThePreSharedKey) {
  ASSERT_TRUE(simbridge::Farm::Available());
  auto farm = simbridge::Farm::FromEnvironment();
  const simbridge::PairedUser user = simbridge::MakePairedUser();
  simbridge::Json lights = simbridge::Json::array();
  for (int i = 1; i <= 64; ++i) lights.push_back({{"id", std::to_string(i)}});
  simbridge::Bridge bridge = farm->CreateBridge(
      {{"lights", lights},
       {"users", simbridge::Json::array({{{"username", user.userName}, {"clientkey", user.clientKey}}})}});

  {
    // The block destroys this peer and its socket before the real client is made.
    MbedtlsPeer refused;
    EXPECT_NE(refused.Connect(bridge.address(), bridge.streamPort(), user.userName, user.clientKey), 0)
        << "no handshake before the group is active";
  }
  const std::string reply =
      Put(bridge.address(), "/api/" + user.userName + "/groups/1", "{\"stream\":{\"active\":true}}");
  ASSERT_NE(reply.find("success"), std::string::npos) << reply;

  MbedtlsPeer peer;
  ASSERT_EQ(peer.Connect(bridge.address(), bridge.streamPort(), user.userName, user.clientKey), 0);
  EXPECT_EQ(peer.Suite(), "TLS-PSK-WITH-AES-128-GCM-SHA256");
  for (int n = 0; n < 3; ++n) {
    const std::vector<uint8_t> frame = SixtyFourLightFrame(static_cast<uint8_t>(n));
    ASSERT_EQ(frame.size(), 592U);
    ASSERT_EQ(peer.Send(frame), 592);
  }
  // Sending does not wait for the bridge to decode, so the frames are fetched only after it has
  // counted three.
  ASSERT_TRUE(bridge.WaitForFrames(3, 10s));
  const auto frames = bridge.Frames();
  ASSERT_EQ(frames.size(), 3U);
  EXPECT_EQ(frames[2].sequence, 2);
  ASSERT_EQ(frames[2].lights.size(), 64U);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(frames[2].lights[i].lightId, i + 1);
    EXPECT_EQ(frames[2].lights[i].red, i * 257);
    EXPECT_EQ(frames[2].lights[i].green, 2 * i * 257);
    EXPECT_EQ(frames[2].lights[i].blue, (255 - i) * 257);
  }
  // The default of -1 makes the check fail if the status has no such member, where 0 would hide
  // that.
  EXPECT_EQ(bridge.StreamStatus().value("frames_refused", -1), 0);
}

}  // namespace
