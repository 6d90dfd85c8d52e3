#pragma once
// The work that a Job runs (support/Job.h).

#include <functional>

namespace support {

class JobTask {
 public:
  virtual ~JobTask() = default;

  // Starts the work. Called once, on a thread of the job's queue. The task
  // calls `done` once when the work has ended, from any thread, also from inside
  // execute(); later calls do nothing.
  virtual void execute(std::function<void()> done) = 0;

  // Asks the work to end early. Called once, on the job's queue, when the job
  // is cancelled after execute() has been called. After stop() the task need
  // not call `done` (the job counts as finished); a later call does nothing.
  virtual void stop() {}
};

}  // namespace support
