#pragma once
// Host names for floods of mDNS announcements.

#include <algorithm>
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

// A host name of `length` characters with its final dot, in labels of at most 63 ending in
// "local.": written out it takes one byte more.
inline std::string HostNameOfLength(size_t length) {
  std::string name;
  size_t left = length - std::string("local.").size();
  while (left > 0) {
    const size_t label = std::min<size_t>(63, left - 1);
    name += std::string(label, 'h') + ".";
    left -= label + 1;
  }
  return name + "local.";
}

}  // namespace kvtest
