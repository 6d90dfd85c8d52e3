#pragma once

#include <cstdint>

namespace huestream {

// The bridges that the client accepts: the lowest API version it uses, the lowest model number,
// and the lowest API version from which it talks HTTPS to a bridge. Plain data shared by pointer,
// fixed after construction.
class BridgeSettings {
 public:
  int32_t GetSupportedApiVersionMajor() const { return supportedApiVersionMajor_; }
  int32_t GetSupportedApiVersionMinor() const { return supportedApiVersionMinor_; }
  int32_t GetSupportedApiVersionBuild() const { return supportedApiVersionBuild_; }
  int32_t GetSupportedModel() const { return supportedModel_; }
  int32_t GetSupportedHttpsApiVersionMajor() const { return supportedHttpsApiVersionMajor_; }
  int32_t GetSupportedHttpsApiVersionMinor() const { return supportedHttpsApiVersionMinor_; }
  int32_t GetSupportedHttpsApiVersionBuild() const { return supportedHttpsApiVersionBuild_; }

 private:
  int32_t supportedApiVersionMajor_ = 1;
  int32_t supportedApiVersionMinor_ = 22;
  int32_t supportedApiVersionBuild_ = 0;
  int32_t supportedModel_ = 2;
  int32_t supportedHttpsApiVersionMajor_ = 1;
  int32_t supportedHttpsApiVersionMinor_ = 24;
  int32_t supportedHttpsApiVersionBuild_ = 0;
};

}  // namespace huestream
