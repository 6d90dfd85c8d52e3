#pragma once
// Lifetime of the process-wide threads, so that the library can be unloaded.
//
// Loading the library starts no thread. The process-wide services (the pool
// "global-tp", the "dispatcher" queue, the HTTP transport's thread and whatever
// else registers here) start their threads on first use. Every object that uses
// them (a client facade, a discovery front, a test) holds a ServiceHandle for
// its whole life. When the last handle is released, every registered service
// is stopped and its threads joined, in the order of their stop priority; on
// the next use they start again. Nothing is joined from a static destructor.
//
// A release of the last handle on one of the services' own threads cannot join
// that thread: the stopping is then handed to a short-lived reaper thread,
// which in turn is joined by the next acquire or release on another thread, or
// by wait_for_process_services_idle().
//
// A service's threads mark themselves with ServiceThreadScope, which is how a
// release knows where it runs. Threads owned by one object (a scheduler, a
// timer thread) are joined by their owner; an owner destroyed on its own thread
// hands the thread to defer_join().

#include <chrono>
#include <thread>

namespace support {

// A use of the process-wide services. Copying takes another use; the
// destructor releases it. A default-constructed handle holds nothing.
// Never keep one in a static or global object: its release would run in a
// static destructor, where the loader lock is held and no thread may be joined.
class ServiceHandle {
 public:
  ServiceHandle() = default;
  ServiceHandle(const ServiceHandle& other);
  ServiceHandle& operator=(const ServiceHandle& other);
  ServiceHandle(ServiceHandle&& other) noexcept;
  ServiceHandle& operator=(ServiceHandle&& other) noexcept;
  ~ServiceHandle();

  [[nodiscard]] bool holds() const { return held_; }
  // Releases the use now; the last one stops the services (see above).
  void reset();

 private:
  friend ServiceHandle acquire_process_services();
  explicit ServiceHandle(bool held) : held_(held) {}
  bool held_ = false;
};

// Takes a use of the services. Any thread.
[[nodiscard]] ServiceHandle acquire_process_services();

// The number of handles currently held (for tests and diagnostics).
[[nodiscard]] int process_service_use_count();

// A service with threads of its own. Implementations are process-wide objects
// that are never destroyed while threads run.
class ProcessService {
 public:
  // Stops the service and joins all its threads; work that has not started is
  // dropped (its function objects destroyed). Called on a thread that is not
  // one of the service's; afterwards the next use may start the service again.
  virtual void stop_and_join() = 0;

 protected:
  ~ProcessService() = default;
};

// Registers a service until the services are next stopped (more calls with the
// same object meanwhile do nothing); a service therefore registers again every
// time it starts. Lower priorities are stopped first: the HTTP transport (10)
// before the dispatcher (20) before the thread pool (30) before the TLS
// library's cryptography state (40) before the default network delegates (45)
// before the registered secrets (50). Any thread.
void register_process_service(ProcessService& service, int stopPriority);

// Marks the current thread as a service thread for its lifetime. Every thread
// that a ProcessService starts creates one of these first.
class ServiceThreadScope {
 public:
  ServiceThreadScope();
  ServiceThreadScope(const ServiceThreadScope&) = delete;
  ServiceThreadScope& operator=(const ServiceThreadScope&) = delete;
  ~ServiceThreadScope();
};
[[nodiscard]] bool on_service_thread();

// Takes a thread that cannot be joined where its owner is destroyed (because
// that is the thread itself). It is joined by the next defer_join() from
// another thread, the next stop of the services, or
// wait_for_process_services_idle(). The thread must be about to end.
void defer_join(std::thread thread);

// Blocks until no handle is held and every service thread, reaper and deferred
// thread has been joined, or until the time-out. True when idle. Must not be
// called on a service thread (returns false at once there).
bool wait_for_process_services_idle(std::chrono::milliseconds timeout);

}  // namespace support
