#pragma once

#include <string_view>

#include "client/model/Json.h"

namespace huestream {

// A bridge answers requests that change something, and refuses any request, with an array of
// objects that each hold one "success" or one "error" member. Returns that member of the first
// element that holds `key`, or nullptr when the reply is no array or no element holds it.
const JsonNode* FindInReply(const JsonNode& reply, std::string_view key);

}  // namespace huestream
