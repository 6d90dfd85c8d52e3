#pragma once

#include <memory>
#include <vector>

namespace huestream {

// A new list holding a clone of each element, in order; empty elements are left out and an empty
// pointer gives an empty list. The clones share nothing with the elements they were made from.
template <typename T>
std::shared_ptr<std::vector<std::shared_ptr<T>>> CloneList(
    const std::shared_ptr<std::vector<std::shared_ptr<T>>>& list) {
  auto clones = std::make_shared<std::vector<std::shared_ptr<T>>>();
  if (list) {
    clones->reserve(list->size());
    for (const auto& element : *list) {
      if (element) {
        clones->push_back(element->Clone());
      }
    }
  }
  return clones;
}

}  // namespace huestream
