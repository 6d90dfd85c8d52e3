/*
 * Answers from environment variables, read afresh at each call, where the test runs; the private
 * network check also looks in the kernel's routing table. The marker is tested first, and only
 * when it is right is the table opened.
 */
#include "tests/common/TestEnvironment.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kvtest {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one look alike to callers; a null pointer must not reach
  // std::string.
  return value ? value : "";
}

// Looks for a default route in a Linux-style routing table; a missing table
// (another system) counts as none found.
bool HasDefaultRoute(const std::filesystem::path& table, std::string& line) {
  std::ifstream in(table);
  std::string header;
  if (!in || !std::getline(in, header)) return false;
  // `line` is the caller's: after a match it still holds the route, which InsidePrivateNetwork
  // puts into its reason.
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, destination;
    if (fields >> iface >> destination && destination == "00000000") return true;
  }
  return false;
}

}  // namespace

bool InsidePrivateNetwork(std::string& whyNot) {
  if (Env("KV_PRIVATE_NET") != "1") {
    whyNot = "KV_PRIVATE_NET is not set";
    return false;
  }
  std::string route;
  if (HasDefaultRoute("/proc/net/route", route)) {
    whyNot = "this network has a default route (" + route + ")";
    return false;
  }
  return true;
}

std::filesystem::path RepoRoot() { return Env("KV_REPO_ROOT"); }
std::filesystem::path BinDir() { return Env("KV_BIN_DIR"); }
bool UnderWine() { return Env("KV_TEST_UNDER_WINE") == "1"; }
std::string SelfAddress() { return Env("KV_NET_SELF"); }
std::string PeerAddress() { return Env("KV_NET_PEER"); }

}  // namespace kvtest
