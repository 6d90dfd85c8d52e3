#pragma once
// A small HTTP/1.1 server on loopback for the transport's tests: it records
// every request and answers as the test's handler says, including the ways a
// server can misbehave (stalling, dripping, oversized bodies).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvtest {

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: a path, or a whole URL when sent to a proxy
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header of that name (any case), or nothing.
  [[nodiscard]] const std::string* header(std::string_view name) const;
};

struct Reply {
  enum class Behaviour {
    Answer,             // status, headers and body, then close
    CloseDelimited,     // the body without a length, ended by closing
    StallAfterHeaders,  // headers promising the body, then silence
    Drip,               // the body one byte per `dripInterval`
    NeverAnswer,        // read the request, say nothing
    // A chunked body that never ends: chunks of one byte, each behind `extensionBytes` of chunk
    // extension, sent as fast as the client takes them.
    ChunkExtensions,
  };
  int status = 200;
  std::string body;
  Behaviour behaviour = Behaviour::Answer;
  std::vector<std::string> extraHeaders;  // whole lines without CR LF
  std::chrono::milliseconds dripInterval{200};
  std::size_t extensionBytes = 64 * 1024;
};

class TestHttpServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  explicit TestHttpServer(Handler handler);
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;
  ~TestHttpServer();

  [[nodiscard]] std::uint16_t port() const;
  // "http://127.0.0.1:<port>" followed by `path`.
  [[nodiscard]] std::string url(std::string_view path) const;
  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] int connections() const;
  // Bytes written to clients so far, headers included.
  [[nodiscard]] std::uint64_t bytes_sent() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// A port on which connections are never accepted: the listening queue is kept
// full, so the kernel drops further connection attempts without an answer, as
// a host that is off would. Any 127.x.y.z address reaches it.
class SilentListener {
 public:
  SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  ~SilentListener();

  [[nodiscard]] std::uint16_t port() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A loopback port on which nothing listens (connections are refused).
[[nodiscard]] std::uint16_t UnusedPort();

}  // namespace kvtest
