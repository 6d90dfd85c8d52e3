#pragma once

#include <string>

namespace huestream {

// Turns the tag of a message or of a bridge status into a text for the user.
class IMessageTranslator {
 public:
  virtual ~IMessageTranslator() = default;
  virtual std::string Translate(std::string tag) const = 0;
};

}  // namespace huestream
