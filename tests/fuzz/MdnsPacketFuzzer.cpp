// Feeds bytes as received mDNS datagrams into the responder, the way its receive step hands each
// datagram to the core, while a browse, a resolve and address queries wait for answers. Replies
// start the next step as the bridge search does: a found instance is resolved, a resolved host
// is asked for its address. Every datagram arrives twice, as a responder announces a record again,
// and after each every question is made due again and the output step takes them all, with what
// the cache holds as their known answers: among them those of a few hundred hosts with long names
// that no label of another compresses to. Each outgoing datagram must be a well-formed query (its
// counts, names within 255 bytes, every record's length, nothing left over) that fits the
// responder's largest datagram.
//
// Input: datagrams, each a two-byte big-endian length and that many bytes; a length beyond the
// end takes the rest.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "discovery/mdns/MDNSResponder.h"
#include "tests/discovery/LongHostName.h"
#include "tests/discovery/MdnsWire.h"
#include "tests/fuzz/QuietLogs.h"

namespace {

using discovery::MDNSOperationRef;
using discovery::MDNSResponder;

constexpr size_t kMaxOperations = 600;
constexpr int kLongHosts = 300;
constexpr size_t kLargestDatagram = 9000;
constexpr uint16_t kTypeA = 1;
constexpr uint16_t kClassIn = 1;

struct Search {
  MDNSResponder* responder = nullptr;
  std::vector<MDNSOperationRef> operations;

  void Keep(int32_t error, MDNSOperationRef ref) {
    if (error == discovery::kMDNSNoError) {
      operations.push_back(ref);
    }
  }
};

void OnQuery(MDNSOperationRef, uint32_t, uint32_t, int32_t, const char* name, uint16_t, uint16_t, uint16_t length,
             const void* data, uint32_t, void*) {
  if (name == nullptr || (length > 0 && data == nullptr)) {
    std::abort();
  }
  volatile uint8_t sum = 0;
  for (uint16_t i = 0; i < length; ++i) {
    sum = static_cast<uint8_t>(sum + static_cast<const uint8_t*>(data)[i]);
  }
}

void OnResolve(MDNSOperationRef, uint32_t, uint32_t, int32_t, const char* full_name, const char* host, uint16_t,
               uint16_t txt_length, const unsigned char* txt, void* context) {
  auto* search = static_cast<Search*>(context);
  if (full_name == nullptr || host == nullptr || (txt_length > 0 && txt == nullptr)) {
    std::abort();
  }
  volatile uint8_t sum = 0;
  for (uint16_t i = 0; i < txt_length; ++i) {
    sum = static_cast<uint8_t>(sum + txt[i]);
  }
  if (search->operations.size() < kMaxOperations && *host != '\0') {
    MDNSOperationRef ref = nullptr;
    search->Keep(search->responder->query_record(&ref, 0, 0, host, kTypeA, kClassIn, OnQuery, search), ref);
  }
}

void OnBrowse(MDNSOperationRef, uint32_t flags, uint32_t, int32_t, const char* instance, const char* type,
              const char* domain, void* context) {
  auto* search = static_cast<Search*>(context);
  if (instance == nullptr || type == nullptr || domain == nullptr) {
    std::abort();
  }
  if ((flags & discovery::kMDNSFlagAdd) != 0 && search->operations.size() < kMaxOperations) {
    MDNSOperationRef ref = nullptr;
    search->Keep(search->responder->resolve(&ref, 0, 0, instance, type, domain, OnResolve, search), ref);
  }
}

// Makes every question due and takes them all, as the processing step sends them.
void SendEveryQuestion(MDNSResponder& responder) {
  responder.ask_again();
  for (;;) {
    const auto datagrams = responder.due_datagrams();
    if (datagrams.empty()) {
      return;
    }
    for (const auto& datagram : datagrams) {
      const kvtest::MdnsWireReading reading = kvtest::ReadMdnsDatagram(datagram);
      if (!reading.fault.empty() || !reading.query || datagram.size() > kLargestDatagram) {
        std::fprintf(stderr, "malformed outgoing datagram of %zu bytes: %s\n", datagram.size(),
                     reading.fault.empty() ? "no query, or too large" : reading.fault.c_str());
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::QuietLogs();
  MDNSResponder responder;
  Search search;
  search.responder = &responder;
  MDNSOperationRef ref = nullptr;
  search.Keep(responder.browse(&ref, 0, 0, "_hue._tcp", "local.", OnBrowse, &search), ref);
  search.Keep(responder.resolve(&ref, 0, 0, "Hue Bridge - 1", "_hue._tcp", "local.", OnResolve, &search), ref);
  search.Keep(responder.query_record(&ref, 0, 0, "kvbridge.local.", kTypeA, kClassIn, OnQuery, &search), ref);
  for (int i = 0; i < kLongHosts; ++i) {
    search.Keep(responder.query_record(&ref, 0, 0, kvtest::LongHostName(i).c_str(), kTypeA, kClassIn, OnQuery, &search),
                ref);
  }

  size_t at = 0;
  while (at < size) {
    size_t length = size - at;
    if (length >= 2) {
      const size_t declared = static_cast<size_t>(data[at]) << 8 | data[at + 1];
      at += 2;
      length = std::min(declared, size - at);
    }
    const std::vector<uint8_t> datagram(data + at, data + at + length);
    for (int copy = 0; copy < 2; ++copy) {
      responder.inject_datagram(datagram, 0x0100000Au);
      SendEveryQuestion(responder);
    }
    at += length;
  }
  (void)responder.admitted_answers();
  for (MDNSOperationRef operation : search.operations) {
    responder.deallocate(operation);
  }
  return 0;
}
