#pragma once

#include <string>
#include <vector>

namespace huestream {

// The bridge maker's root certificates, as PEM texts, in a fixed order. The build compiles in
// every PEM file of client/certificates; the list is made when the library loads.
const std::vector<std::string>& BridgeRootCertificates();

}  // namespace huestream
