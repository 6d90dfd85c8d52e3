/*
 * Checks what a log entry looks like once it reaches an output, and which outputs get it. The
 * fixture installs a sink that records entries, so a test logs something and then compares the
 * recorded component, level and text. Secrets are registered before the line that contains them is
 * logged, and must appear as *** in the sink and in the log file. The sink, the secrets and the
 * file output are process-wide, so the tests restore the sink and the file output when they are
 * done.
 */
#include "support/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/File.h"
#include "support/Secrets.h"

namespace support {
namespace {

// Owns its text: the sink is handed a string_view, which says nothing about how long the
// characters behind it live.
struct Entry {
  LogComponent component;
  LogLevel level;
  std::string text;
};

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this fixture by pointer, so it must be removed before the fixture is
    // destroyed; TearDown does that even if the test failed.
    set_log_sink([this](LogComponent c, LogLevel l, std::string_view text) {
      std::lock_guard guard(lock_);
      entries_.push_back({c, l, std::string(text)});
    });
  }
  void TearDown() override { set_log_sink({}); }

  // Returns a copy taken under the lock, so a test can inspect it while further entries arrive.
  std::vector<Entry> entries() {
    std::lock_guard guard(lock_);
    return entries_;
  }

 private:
  std::mutex lock_;
  std::vector<Entry> entries_;
};

TEST_F(LoggerTest, NoLineShowsARegisteredSecret) {
  const std::string user = "v2Yk3uQhX9aZp0wLrT5mN8bC1dE4fG7h";
  const std::string key = "0123456789ABCDEF0123456789ABCDEF";
  register_secret(user);
  register_secret(key);
  // One secret occurs twice in the line, to show that every occurrence is replaced and not just
  // the first.
  log_debug(LogComponent::Http, "GET http://192.168.1.2/api/" + user + "/lights with key " + key + " and " + user);
  const auto logged = entries();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].text, "GET http://192.168.1.2/api/***/lights with key *** and ***");
  EXPECT_EQ(logged[0].component, LogComponent::Http);
  EXPECT_EQ(logged[0].level, LogLevel::Debug);
}

TEST_F(LoggerTest, ShortTextsAreNotTakenAsSecrets) {
  // If such a short text counted as a secret, the line below would read "*** config", and ordinary
  // words would vanish from the log. An empty text would match anywhere.
  register_secret("api");
  register_secret("");
  log_info(LogComponent::Core, "api config");
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].text, "api config");
}

TEST_F(LoggerTest, TheFileOutputIsOffUntilConfiguredAndGetsRedactedLines) {
  const auto path = std::filesystem::temp_directory_path() / "kv-logger-test.log";
  // A file left by an earlier run would make the check for its absence fail.
  std::filesystem::remove(path);
  log_debug(LogComponent::Support, "before the file");
  EXPECT_FALSE(std::filesystem::exists(path));

  register_secret("kQ2e1MmJ2rMe2NjE");
  ASSERT_TRUE(enable_file_log(path, LogLevel::Debug));
  log_debug(LogComponent::Stream, "key kQ2e1MmJ2rMe2NjE in use");
  // Turned off before the file is read, so that the entry logged next can prove that nothing more
  // is written to it.
  disable_file_log();
  log_error(LogComponent::Stream, "after the file");

  const auto content = platform::ReadFileContent(path);
  ASSERT_TRUE(content.has_value());
  EXPECT_NE(content->find("[debug] [stream] key *** in use\n"), std::string::npos) << *content;
  EXPECT_EQ(content->find("kQ2e1MmJ2rMe2NjE"), std::string::npos);
  EXPECT_EQ(content->find("before the file"), std::string::npos);
  EXPECT_EQ(content->find("after the file"), std::string::npos);
  std::filesystem::remove(path);
}

// The library lives in its host's process: no entry, of any level, reaches the host's standard streams
// until a program of its own turns the console on.
TEST_F(LoggerTest, TheConsoleIsOffUntilTurnedOn) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (const LogLevel level : {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Debug}) {
    log(LogComponent::StreamDtls, level, "an entry for the library's own outputs");
  }
  const std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "");
  EXPECT_EQ(entries().size(), 4u);  // the sink still gets them
}

TEST(RedactUrlPathTest, KeepsOnlyThePathsFirstSegment) {
  struct Case {
    const char* url;
    const char* redacted;
  };
  // The first path segment stays and everything behind it becomes a single ***, however many
  // segments there are. The query is dropped, also when there is no segment before it. With
  // nothing behind the first segment, as in /api/, there is nothing to hide and the URL stays as
  // it is.
  constexpr Case kCases[] = {
      {"http://10.0.0.5/api/abcdef/lights/3", "http://10.0.0.5/api/***"},
      {"https://id.local:443/api/abcdef", "https://id.local:443/api/***"},
      {"http://10.0.0.5/api/nouser/config", "http://10.0.0.5/api/***"},
      {"http://10.0.0.5/api", "http://10.0.0.5/api"},
      {"http://10.0.0.5/api/", "http://10.0.0.5/api/"},
      {"http://10.0.0.5", "http://10.0.0.5"},
      {"http://10.0.0.5/?token=abc", "http://10.0.0.5/"},
      {"http://10.0.0.5/api/u?x=1", "http://10.0.0.5/api/***"},
  };
  for (const Case& c : kCases) EXPECT_EQ(redact_url_path(c.url), c.redacted) << c.url;
}

TEST(LoggerNamesTest, ComponentsAndLevelsHaveTheirNames) {
  EXPECT_EQ(log_component_name(LogComponent::StreamDtls), "stream dtls");
  EXPECT_EQ(log_component_name(LogComponent::Discovery), "discovery");
  EXPECT_EQ(log_level_name(LogLevel::Warning), "warning");
}

}  // namespace
}  // namespace support
