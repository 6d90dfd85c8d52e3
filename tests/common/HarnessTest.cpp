/*
 * Checks that the settings which the kvtest functions read from the environment reached this
 * program: the private network with its two fixed addresses, a repository root that holds
 * scripts/private-net, and an existing build folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/TestEnvironment.h"

namespace {

TEST(Harness, RunsInsideThePrivateNetworkWithAFarHost) {
  std::string whyNot;
  EXPECT_TRUE(kvtest::InsidePrivateNetwork(whyNot)) << whyNot;
  EXPECT_EQ(kvtest::SelfAddress(), "10.213.77.1");
  EXPECT_EQ(kvtest::PeerAddress(), "10.213.77.2");
}

TEST(Harness, FindsTheRepositoryAndTheBuildFolder) {
  EXPECT_TRUE(std::filesystem::is_regular_file(kvtest::RepoRoot() / "scripts" / "private-net")) << kvtest::RepoRoot();
  EXPECT_TRUE(std::filesystem::is_directory(kvtest::BinDir())) << kvtest::BinDir();
}

}  // namespace
