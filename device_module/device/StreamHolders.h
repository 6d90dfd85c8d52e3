#pragma once
// Which device of the process holds the stream of each entertainment group. The bridge streams a group to one
// connection at a time, so the device whose connection reached streaming last has taken the group from every
// device of the process that streamed it before. A device that goes without holding its group must leave the
// group alone, or the frames of the one that holds it would reach no light.
//
// Threads: any. One lock of its own, under which nothing else is called.

#include <cstdint>
#include <map>
#include <string>

#include "platform/Mutex.h"

class StreamHolders {
 public:
  // The record of the process.
  static StreamHolders& OfProcess();

  // `device` has just reached streaming on `group` (the bridge's id and the group's, see GroupOf).
  void Took(const void* device, const std::string& group);
  // `device` goes, and is forgotten. True when another device that is still there took `group` after it
  // (or at all, when it never did): then the group streams for that one.
  [[nodiscard]] bool LeaveTaken(const void* device, const std::string& group);

  // The key of a group: the bridge's id and the group's id.
  [[nodiscard]] static std::string GroupOf(const std::string& bridgeId, const std::string& groupId) {
    return bridgeId + "/" + groupId;
  }

 private:
  struct Claim {
    std::string group;
    uint64_t order;  // when it took the group, counted across the process
  };

  platform::Mutex lock_;
  uint64_t taken_ = 0;
  std::map<const void*, Claim> claims_;
};
