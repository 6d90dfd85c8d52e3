#pragma once
// Host names for floods of mDNS announcements.

#include <cstddef>
#include <string>

namespace kvtest {

// A host name of 248 characters, another for every n in each of its labels, so that no label of one
// compresses to another's when both go into one message.
inline std::string LongHostName(int n) {
  const auto label = [n](char fill, size_t length) {
    std::string text = std::to_string(n) + fill;
    text.resize(length, fill);
    return text;
  };
  return label('a', 61) + "." + label('b', 61) + "." + label('c', 61) + "." + label('d', 55) + ".local.";
}

}  // namespace kvtest
