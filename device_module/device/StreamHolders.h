#pragma once
// Who of the process holds the stream of each entertainment group. The bridge streams a group to one
// connection at a time, and every client of the process that can stream (the enumerator's and each device's)
// connects to the group its bridge file names. So that the lights follow the client that connected last,
// connections to one group take turns: a connection waits while another one to the group runs, then claims
// the group as it starts (before the bridge hears of it), so that a release meanwhile knows that the group is
// no longer the releasing client's. A client that goes without holding its group must leave the group alone,
// or the frames of the one that holds it would reach no light.
//
// Threads: any. One lock of its own, under which nothing else is called; a turn is held by the connecting
// thread and waited for by the others.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/Mutex.h"

class StreamHolders {
 public:
  // The record of the process.
  static StreamHolders& OfProcess();

  // One connection's turn: while it lives, other connections to the group wait. Made claiming the group.
  class Turn {
   public:
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();
    // The connection did not reach streaming: the client holds nothing, and whoever claimed the group
    // before it holds it again.
    void Failed();

   private:
    friend class StreamHolders;
    Turn(StreamHolders& holders, const void* client, std::string group)
        : holders_(holders), client_(client), group_(std::move(group)) {}
    StreamHolders& holders_;
    const void* const client_;
    const std::string group_;
  };

  // Waits until no other connection to `group` runs, then claims it for `client` (a device or an
  // enumerator) and returns the turn. A client claims one group at a time.
  [[nodiscard]] Turn TakeTurn(const void* client, const std::string& group);
  // `client` goes or stops streaming, and is forgotten. True when it held its group (it claimed it last):
  // then its going switches the group off, and no other client of the process holds it any more. False
  // when another client claimed the group after it, or when it holds no claim.
  [[nodiscard]] bool Leave(const void* client);

 private:
  struct Claim {
    std::string group;
    uint64_t order;  // when it claimed the group, counted across the process
  };

  void EndTurn(const std::string& group);
  void Withdraw(const void* client);

  platform::Mutex lock_;
  platform::ConditionVariable turnEnded_;
  std::set<std::string> connecting_;  // groups whose turn is taken
  uint64_t claimed_ = 0;
  std::map<const void*, Claim> claims_;
};
