#pragma once
// One work object of the system thread pool and the work it runs. Each Submit runs Run once on a pool
// thread; Close cancels what has not started and waits for a running Run.
//
// A derived class calls Close in its own destructor, before its members go: after that no Run starts or
// runs. A late callback for a destroyed worker does nothing (its tag no longer matches).

#include <atomic>
#include <cstdint>

#include "include/KvDevice.h"
#include "platform/ThreadPoolWork.h"

class CWorker {
 public:
  CWorker() = default;
  CWorker(const CWorker&) = delete;
  CWorker& operator=(const CWorker&) = delete;
  virtual ~CWorker();

  // Creates the work object; E_FAIL when the system refuses (Submit then does nothing).
  KvResult Create();
  // Submits the work once; nothing without a work object.
  KvResult Submit();
  // Cancels pending runs, waits for a running one and releases the work object. Not from inside Run.
  KvResult Close();

 protected:
  // The work body, on a pool thread.
  virtual KvResult Run() { return S_OK; }

 private:
  static constexpr uint32_t kAlive = 0xAA55AA55;
  static constexpr uint32_t kDead = 0xDEADBEEF;
  static void WorkCallback(void* context);

  platform::ThreadPoolWork work_;
  std::atomic<uint32_t> tag_{kAlive};
};
