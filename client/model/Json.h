#pragma once
// The client reads and writes JSON through the shared lenient reader of support/; these names
// keep the model's code short.

#include "support/Json.h"

namespace huestream {

using JsonNode = support::JsonNode;
namespace json = support::json;

}  // namespace huestream
