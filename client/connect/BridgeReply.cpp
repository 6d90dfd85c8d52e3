#include "client/connect/BridgeReply.h"

namespace huestream {

const JsonNode* FindInReply(const JsonNode& reply, std::string_view key) {
  if (!reply.is_array()) {
    return nullptr;
  }
  for (const JsonNode& element : reply) {
    if (const JsonNode* member = json::Find(element, key)) {
      return member;
    }
  }
  return nullptr;
}

}  // namespace huestream
