#pragma once

#include <filesystem>
#include <string>

// What a test program learns about where it runs. CTest sets the variables
// behind these (see cmake/KvTesting.cmake); scripts/private-net sets the network ones.
namespace kvtest {

// True inside the project's private network: the marker variable is set and,
// where the routing table can be read, no default route exists. Otherwise
// false, with the reason in `whyNot`.
bool InsidePrivateNetwork(std::string& whyNot);

// The repository's root folder (KV_REPO_ROOT); empty when unknown.
std::filesystem::path RepoRoot();

// The folder holding the build's programs and libraries (KV_BIN_DIR); empty when unknown.
std::filesystem::path BinDir();

// True when the program runs under Wine (the Windows build's tests; KV_TEST_UNDER_WINE).
bool UnderWine();

// The addresses of this host and of the far host on the private link
// (KV_NET_SELF, KV_NET_PEER); empty when unknown.
std::string SelfAddress();
std::string PeerAddress();

}  // namespace kvtest
