// The steering library in the build it is linked into (under Wine in the Windows build): it
// reaches the farm, makes and changes bridges, and reads back what they received.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "tests/simbridge/SimBridgeClient.h"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using simbridge::Json;

// One plain HTTP exchange ("Connection: close"); returns the body, empty when nothing came.
std::string Http(const std::string& address, uint16_t port, const std::string& method, const std::string& path,
                 const std::string& body = {}) {
  // Everything here blocks and there is no time limit: the call returns once the server has closed
  // the connection.
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::make_address(address), port}, ec);
  if (ec) return {};
  const std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + address +
                              "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                              body;
  asio::write(socket, asio::buffer(request), ec);
  std::string reply;
  // Reads until the server closes, so the error code is end of file even when all went well, and
  // it is not checked.
  asio::read(socket, asio::dynamic_buffer(reply), ec);
  const size_t headEnd = reply.find("\r\n\r\n");
  // The status line is cut off unseen, so an error answer gives its body just as a good one does.
  return headEnd == std::string::npos ? std::string() : reply.substr(headEnd + 4);
}

// The order of requests matters: the configuration, the activation and the refused read are
// checked by index in the log at the end.
TEST(SteeringClient, MakesABridgeThatAnswersAndRecordsWhatItReceived) {
  ASSERT_TRUE(simbridge::Farm::Available());
  auto farm = simbridge::Farm::FromEnvironment();
  const simbridge::PairedUser user = simbridge::MakePairedUser();
  simbridge::Bridge bridge =
      farm->CreateBridge({{"name", "Steered"},
                          {"lights", Json::array({{{"id", "3"}}, {{"id", "4"}}})},
                          {"users", Json::array({{{"username", user.userName}, {"clientkey", user.clientKey}}})}});
  EXPECT_EQ(bridge.id().size(), 16U);
  // No port was passed to CreateBridge, so these are the farm's defaults.
  EXPECT_EQ(bridge.httpPort(), 80);
  EXPECT_EQ(bridge.streamPort(), 2100);

  const Json config =
      Json::parse(Http(bridge.address(), bridge.httpPort(), "GET", "/api/nouser/config"), nullptr, false);
  ASSERT_TRUE(config.is_object());
  EXPECT_EQ(config.value("bridgeid", ""), bridge.id());
  EXPECT_EQ(config.value("name", ""), "Steered");

  const std::string activation = Http(bridge.address(), bridge.httpPort(), "PUT", "/api/" + user.userName + "/groups/1",
                                      "{\"stream\":{\"active\":true}}");
  EXPECT_NE(activation.find("success"), std::string::npos) << activation;

  // A plain frame for lights 3 and 4, each channel n x 257 as a client sends byte n.
  std::vector<uint8_t> frame = {'H', 'u', 'e', 'S', 't', 'r', 'e', 'a', 'm', 1, 0, 42, 0, 0, 0, 0};
  // Each record has nine bytes: a zero, the light's id in two bytes with the high one first, and
  // three channels of two bytes. 0x01 twice is 257, 0x80 twice is 128 * 257 = 32896, and 0xFF
  // twice is 65535. With the header of 16 bytes the frame has 34.
  for (uint8_t light : {uint8_t{3}, uint8_t{4}}) {
    const std::vector<uint8_t> record = {0, 0, light, 0x01, 0x01, 0x80, 0x80, 0xFF, 0xFF};
    frame.insert(frame.end(), record.begin(), record.end());
  }
  asio::io_context io;
  asio::ip::udp::socket udp(io, asio::ip::udp::v4());
  udp.send_to(asio::buffer(frame), {asio::ip::make_address(bridge.address()), bridge.streamPort()});
  // Sending a datagram returns before the bridge has read it, so the colours may only be looked at
  // after this wait.
  ASSERT_TRUE(bridge.WaitForFrames(1, 10s));
  const auto colours = bridge.LastColours();
  ASSERT_EQ(colours.size(), 2U);
  EXPECT_EQ(colours.at(3).red, 1 * 257);
  EXPECT_EQ(colours.at(4).green, 128 * 257);
  EXPECT_EQ(colours.at(4).blue, 255 * 257);
  // The 42 is byte 11 of the header above.
  EXPECT_EQ(bridge.Frames().at(0).sequence, 42);

  bridge.SetFault("user_forgotten");
  EXPECT_NE(Http(bridge.address(), bridge.httpPort(), "GET", "/api/" + user.userName).find("unauthorized user"),
            std::string::npos);
  bridge.ClearFault();
  const auto log = bridge.Requests();
  // The refused read is logged too, with the user name from its path, although the bridge no
  // longer accepted that user.
  ASSERT_EQ(log.size(), 3U);
  EXPECT_EQ(log[1].method, "PUT");
  EXPECT_EQ(log[1].body, "{\"stream\":{\"active\":true}}");
  EXPECT_EQ(log[2].user, user.userName);

  bridge.Delete();
  // The farm no longer knows the bridge, and the library reports that by throwing.
  EXPECT_THROW(bridge.Describe(), simbridge::ControlError);
}

}  // namespace
