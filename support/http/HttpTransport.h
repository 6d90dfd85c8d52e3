#pragma once
// The process-wide HTTP transport: one thread that runs every request of the
// process over one libcurl multi handle. Its thread starts with the first
// request and is a process service (support/ProcessServices.h): it ends, and is
// joined, when the last use of the services is released; requests still
// running then complete as cancelled (HttpErrorCode::Cancelled), and new ones are refused
// until the stop is over. Internal to support/http; tests read its counters.

#include <cstdint>
#include <memory>

#include "support/NoDestructor.h"

namespace support {

struct HttpExchange;

class HttpTransport {
 public:
  // The one transport; never destroyed, so that unloading joins nothing.
  static HttpTransport& instance();

  // Hands a run over; its completion will be called exactly once, on the
  // transport's thread. False, and no completion, when the transport is
  // stopping or its thread cannot start. Any thread.
  [[nodiscard]] bool submit(std::shared_ptr<HttpExchange> exchange);
  // Ends a run early (completion with HttpErrorCode::Cancelled) unless it has
  // completed already. Any thread; never blocks.
  void cancel(const std::shared_ptr<HttpExchange>& exchange);

  // How often the thread has woken up since the process started; an idle
  // transport does not wake at all.
  [[nodiscard]] std::uint64_t wake_count() const;
  // True while the thread exists.
  [[nodiscard]] bool is_running() const;
  // Requests handed to curl and not yet completed.
  [[nodiscard]] int active_count() const;

  struct Impl;

 private:
  friend class NoDestructor<HttpTransport>;
  // The state lives in static storage beside the transport, so that nothing of it stays allocated when the
  // library is unloaded.
  explicit HttpTransport(Impl& impl);
  ~HttpTransport();
  Impl& impl_;
};

}  // namespace support
