#pragma once

namespace support {

// Base of classes whose objects have an identity: neither copied nor moved.
class NonCopyableBase {
 public:
  NonCopyableBase(const NonCopyableBase&) = delete;
  NonCopyableBase& operator=(const NonCopyableBase&) = delete;

 protected:
  NonCopyableBase() = default;
  ~NonCopyableBase() = default;
};

}  // namespace support
