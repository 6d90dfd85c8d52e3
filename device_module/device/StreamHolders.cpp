/*
 * Settles who may switch an entertainment group off by numbering claims from one rising counter:
 * the highest number in a group holds it. TakeTurn blocks until the group is free and records a
 * claim, the turn's destructor frees the group, and Leave compares the numbers.
 */
#include "device_module/device/StreamHolders.h"

#include <iterator>
#include <mutex>

StreamHolders& StreamHolders::OfProcess() {
  // In static storage: it holds memory only while clients that streamed are alive.
  static StreamHolders holders;
  return holders;
}

StreamHolders::Turn::~Turn() { holders_.EndTurn(group_); }

void StreamHolders::Turn::Failed() { holders_.Withdraw(client_); }

StreamHolders::Turn StreamHolders::TakeTurn(const void* client, const std::string& group) {
  std::unique_lock lock(lock_);
  turnEnded_.wait(lock, [&] { return connecting_.count(group) == 0; });
  connecting_.insert(group);
  claims_[client] = Claim{group, ++claimed_};
  return Turn(*this, client, group);
}

void StreamHolders::EndTurn(const std::string& group) {
  {
    std::lock_guard lock(lock_);
    connecting_.erase(group);
  }
  // Wakes every waiter, since they share one condition but may wait for different groups; a single
  // wake could reach one whose group is still taken.
  turnEnded_.notify_all();
}

void StreamHolders::Withdraw(const void* client) {
  std::lock_guard lock(lock_);
  claims_.erase(client);
}

bool StreamHolders::Leave(const void* client) {
  std::lock_guard lock(lock_);
  const auto own = claims_.find(client);
  if (own == claims_.end()) return false;
  const std::string group = own->second.group;
  const uint64_t order = own->second.order;
  claims_.erase(own);
  for (const auto& [other, claim] : claims_) {
    // With claims 1 and 2 on one group, client 1 leaving gets false, while client 2 leaving first
    // gets true and takes claim 1 with it.
    if (claim.group == group && claim.order > order) return false;
  }
  // The group goes off: those who claimed it before hold nothing now.
  for (auto it = claims_.begin(); it != claims_.end();) {
    it = it->second.group == group ? claims_.erase(it) : std::next(it);
  }
  return true;
}
