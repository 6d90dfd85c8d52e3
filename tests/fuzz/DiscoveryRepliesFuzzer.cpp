// Feeds bytes as the two replies that discovery reads over HTTP from whatever answers: a
// candidate's configuration and the web service's list of bridges. Anything on the network can
// send them, so they are read only within their cap and through the lenient reader.
//
// Input: the whole input is the reply body; inputs go up to 1 MiB unless -max_len says otherwise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "discovery/methods/BridgeDiscoveryMethodUtil.h"
#include "discovery/methods/BridgeDiscoveryNupnpTask.h"
#include "tests/fuzz/LongInputs.h"
#include "tests/fuzz/QuietLogs.h"

namespace {

namespace util = discovery::BridgeDiscoveryMethodUtil;

void ReadCandidateReply(const std::string& body) {
  for (const char* known_id : {"", "001788FFFE000001"}) {
    const discovery::BridgeDiscoveryResult candidate(known_id, "192.168.1.2", "", "");
    const auto checked = util::parse_bridge_config_result(candidate, body);
    // An answer always makes a reachable result for the candidate's own address, and a bridge
    // always has an id.
    if (!checked.reachable || checked.ip != "192.168.1.2" || checked.confirmed_bridge() != checked.is_bridge) {
      std::abort();
    }
  }
}

void ReadServiceList(const std::string& body) {
  const support::HttpRequestError ok;
  const support::HttpResponse response(200, body, {});
  for (const auto& found : discovery::BridgeDiscoveryNupnpTask::parse_response(&ok, &response)) {
    // The address a candidate check would ask: never more than a dotted address and a port.
    if (const auto address = util::get_check_address(found->get_ip())) {
      if (address->empty() || address->find_first_not_of("0123456789.:") != std::string::npos) {
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::QuietLogs();
  const std::string body(reinterpret_cast<const char*>(data), size);
  ReadCandidateReply(body);
  ReadServiceList(body);
  return 0;
}
