#pragma once

// The largest bridge configuration that a reply may carry, made up: the benchmark times reading it, and
// the tests make sure that it still reads.

#include <cstddef>
#include <string>

namespace crafted {

constexpr std::size_t kConfigBytes = 16 * 1024 * 1024;
constexpr int kConfigLights = 100000;
constexpr int kConfigGroups = 1000;
constexpr int kConfigScenes = 10000;
constexpr int kMembersOfSmallGroups = 64;

// A full configuration of exactly kConfigBytes: every light listed, one entertainment group of all of
// them, the other groups of 64 each, each group streaming for an owner of the whitelist with a light as
// its proxy, and the scenes spread over the groups. Padded at the end of the bridge's name.
[[nodiscard]] std::string CraftedConfiguration();

}  // namespace crafted
