#include "platform/File.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("kv-file-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Nothing but the named files is left in the folder (no temporary file).
  void ExpectOnlyFiles(std::initializer_list<fs::path> names) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      ++count;
      EXPECT_NE(std::find(names.begin(), names.end(), entry.path().filename()), names.end())
          << "left behind: " << entry.path();
    }
    EXPECT_EQ(count, names.size());
  }

  fs::path folder_;
};

TEST_F(FileTest, ReplaceWritesTheNewContentAndLeavesNoTemporaryFile) {
  const fs::path target = folder_ / "settings.json";
  ASSERT_TRUE(ReplaceFileContent(target, "old"));
  ASSERT_TRUE(ReplaceFileContent(target, std::string("new\0content", 11)));
  EXPECT_EQ(ReadFileContent(target), std::string("new\0content", 11));
  ExpectOnlyFiles({"settings.json"});
}

TEST_F(FileTest, ReplacedFileIsReadableByItsOwnerOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits";
#endif
  const fs::path target = folder_ / "secret.json";
  // An existing file with wide permissions is replaced by an owner-only one.
  {
    File wide = File::CreateForWriting(target);
    ASSERT_TRUE(wide.IsOpen());
  }
  fs::permissions(target, fs::perms::all);
  ASSERT_TRUE(ReplaceFileContent(target, "{}"));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FileTest, AFailedReplaceKeepsTheOldContent) {
  // A name so long that the temporary name beside it exceeds the file system's
  // limit: the write fails before anything touches the target.
  const fs::path target = folder_ / std::string(248, 'b');
  {
    File old = File::CreateForWriting(target);
    ASSERT_TRUE(old.IsOpen());
    ASSERT_TRUE(old.Write("old content", 11));
  }
  EXPECT_FALSE(ReplaceFileContent(target, "new content"));
  EXPECT_EQ(ReadFileContent(target), "old content");
  ExpectOnlyFiles({target.filename()});
}

TEST_F(FileTest, ReplaceIntoAMissingFolderFailsAndCreatesNothing) {
  EXPECT_FALSE(ReplaceFileContent(folder_ / "missing" / "file", "x"));
  ExpectOnlyFiles({});
}

TEST_F(FileTest, ReadingAMissingFileGivesNothing) { EXPECT_FALSE(ReadFileContent(folder_ / "none").has_value()); }

TEST_F(FileTest, AWriteFileIsCreatedEmptyAndAppendedTo) {
  const fs::path target = folder_ / "trace.log";
  ASSERT_TRUE(ReplaceFileContent(target, "previous content"));
  File file = File::CreateForWriting(target);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.SeekToEnd(), 0) << "an existing file is emptied";
  EXPECT_TRUE(file.Write("abc", 3));
  EXPECT_TRUE(file.Write("de", 2));
  EXPECT_EQ(file.SeekToEnd(), 5);
  File moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  moved.Close();
  EXPECT_FALSE(moved.Write("x", 1));
  EXPECT_EQ(ReadFileContent(target), "abcde");
}

TEST_F(FileTest, CreateFolderSucceedsWhenTheFolderExists) {
  EXPECT_TRUE(CreateFolder(folder_ / "Log"));
  EXPECT_TRUE(CreateFolder(folder_ / "Log"));
  EXPECT_TRUE(fs::is_directory(folder_ / "Log"));
  EXPECT_FALSE(CreateFolder(folder_ / "no" / "parent"));
}

}  // namespace
}  // namespace platform
