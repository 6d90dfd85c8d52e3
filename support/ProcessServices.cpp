#include "support/ProcessServices.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Mutex.h"
#include "support/NoDestructor.h"

namespace support {
namespace {

struct Registry {
  platform::Mutex lock;
  platform::ConditionVariable changed;
  int uses = 0;
  bool stopping = false;       // a stop of the services runs
  bool stopRequested = false;  // the reaper is to stop the services
  bool reaperRunning = false;
  std::thread reaper;
  std::vector<std::pair<int, ProcessService*>> services;
  std::vector<std::thread> deferred;
  // The service threads, by id (no thread_local: an unloaded library must leave
  // nothing in its host's threads).
  std::vector<std::thread::id> serviceThreads;
};

Registry& TheRegistry() {
  static NoDestructor<Registry> registry;
  return *registry;
}

bool OnServiceThreadLocked(const Registry& r) {
  return std::find(r.serviceThreads.begin(), r.serviceThreads.end(), std::this_thread::get_id()) !=
         r.serviceThreads.end();
}

// Stops every service and joins the deferred threads; the lock is held on entry
// and on return, released meanwhile. Nothing happens while a handle is held.
void StopAllLocked(Registry& r, std::unique_lock<platform::Mutex>& lock) {
  r.changed.wait(lock, [&] { return !r.stopping; });
  if (r.uses > 0) return;
  r.stopping = true;
  auto services = r.services;
  std::stable_sort(services.begin(), services.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A deferred thread may be the current one (its owner died on it and the last
  // release came from there too): that one waits for a later stop.
  std::vector<std::thread> deferred;
  for (auto it = r.deferred.begin(); it != r.deferred.end();) {
    if (it->get_id() == std::this_thread::get_id()) {
      ++it;
    } else {
      deferred.push_back(std::move(*it));
      it = r.deferred.erase(it);
    }
  }
  lock.unlock();
  for (auto& [priority, service] : services) service->stop_and_join();
  for (auto& thread : deferred) thread.join();
  lock.lock();
  // Every service registers again when it starts next; until then the registry holds no memory, so that an
  // unload after the last release leaves none of it.
  std::erase_if(r.services, [&](const auto& entry) {
    return std::find(services.begin(), services.end(), entry) != services.end();
  });
  if (r.services.empty()) decltype(r.services)().swap(r.services);
  if (r.deferred.empty()) decltype(r.deferred)().swap(r.deferred);
  r.stopping = false;
  r.changed.notify_all();
}

void ReaperMain() {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.lock);
  while (r.stopRequested && r.uses == 0) {
    r.stopRequested = false;
    StopAllLocked(r, lock);
  }
  r.stopRequested = false;
  r.reaperRunning = false;
  r.changed.notify_all();
}

// Joins a reaper that has ended or waits for a running one; not on a service thread.
void JoinReaperLocked(Registry& r, std::unique_lock<platform::Mutex>& lock) {
  r.changed.wait(lock, [&] { return !r.reaperRunning; });
  if (r.reaper.joinable()) {
    std::thread reaper = std::move(r.reaper);
    lock.unlock();
    reaper.join();
    lock.lock();
  }
}

void StartReaperLocked(Registry& r) {
  r.stopRequested = true;
  if (r.reaperRunning) return;
  // An earlier reaper has left its loop (it cleared reaperRunning under the lock
  // that we now hold), so joining it takes no time.
  if (r.reaper.joinable()) r.reaper.join();
  r.reaperRunning = true;
  r.reaper = std::thread(ReaperMain);
}

void Acquire() {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.lock);
  if (!OnServiceThreadLocked(r)) {
    // A stop that runs must end before the services are used again.
    JoinReaperLocked(r, lock);
    r.changed.wait(lock, [&] { return !r.stopping; });
  }
  ++r.uses;
}

void Release() {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.lock);
  if (--r.uses > 0) return;
  r.changed.notify_all();
  if (OnServiceThreadLocked(r)) {
    StartReaperLocked(r);
    return;
  }
  JoinReaperLocked(r, lock);
  StopAllLocked(r, lock);
}

}  // namespace

ServiceHandle::ServiceHandle(const ServiceHandle& other) : held_(other.held_) {
  if (held_) Acquire();
}

ServiceHandle& ServiceHandle::operator=(const ServiceHandle& other) {
  if (this != &other) {
    if (other.held_) Acquire();
    reset();
    held_ = other.held_;
  }
  return *this;
}

ServiceHandle::ServiceHandle(ServiceHandle&& other) noexcept : held_(std::exchange(other.held_, false)) {}

ServiceHandle& ServiceHandle::operator=(ServiceHandle&& other) noexcept {
  if (this != &other) {
    reset();
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

ServiceHandle::~ServiceHandle() { reset(); }

void ServiceHandle::reset() {
  if (std::exchange(held_, false)) Release();
}

ServiceHandle acquire_process_services() {
  Acquire();
  return ServiceHandle(true);
}

int process_service_use_count() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.lock);
  return r.uses;
}

void register_process_service(ProcessService& service, int stopPriority) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.lock);
  for (const auto& entry : r.services) {
    if (entry.second == &service) return;
  }
  r.services.emplace_back(stopPriority, &service);
}

ServiceThreadScope::ServiceThreadScope() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.lock);
  r.serviceThreads.push_back(std::this_thread::get_id());
}

ServiceThreadScope::~ServiceThreadScope() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.lock);
  auto it = std::find(r.serviceThreads.begin(), r.serviceThreads.end(), std::this_thread::get_id());
  if (it != r.serviceThreads.end()) r.serviceThreads.erase(it);
  if (r.serviceThreads.empty()) decltype(r.serviceThreads)().swap(r.serviceThreads);
}

bool on_service_thread() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.lock);
  return OnServiceThreadLocked(r);
}

void defer_join(std::thread thread) {
  if (!thread.joinable()) return;
  Registry& r = TheRegistry();
  std::vector<std::thread> earlier;
  {
    std::lock_guard lock(r.lock);
    // Threads deferred before have ended or are about to: join them now, so
    // that a long-lived process does not gather ended threads.
    for (auto it = r.deferred.begin(); it != r.deferred.end();) {
      if (it->get_id() == std::this_thread::get_id()) {
        ++it;
      } else {
        earlier.push_back(std::move(*it));
        it = r.deferred.erase(it);
      }
    }
    r.deferred.push_back(std::move(thread));
  }
  for (auto& ended : earlier) ended.join();
}

bool wait_for_process_services_idle(std::chrono::milliseconds timeout) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.lock);
  if (OnServiceThreadLocked(r)) return false;
  const bool idle = r.changed.wait_for(lock, timeout, [&] { return r.uses == 0 && !r.reaperRunning && !r.stopping; });
  if (!idle) return false;
  JoinReaperLocked(r, lock);
  // Services used without a handle, and deferred threads, are stopped and joined too.
  StopAllLocked(r, lock);
  return r.uses == 0;
}

}  // namespace support
