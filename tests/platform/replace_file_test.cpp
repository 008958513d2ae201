#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ReplaceFile.h"

namespace replace_file_test {

namespace fs = std::filesystem;

namespace {

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "replace-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    oldMask_ = ::umask(027);
  }
  void TearDown() override {
    ::umask(oldMask_);
    fs::remove_all(dir_);
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Put(const fs::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  static mode_t Mode(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }

  fs::path dir_;
  mode_t oldMask_ = 0;
};

enum class TWriter { Bytes, Path, PathThrows };

TFileWriteOutcome Write(const fs::path& target, const std::string& text, TWriter writer,
                        TExistingFile existing) {
  if (writer == TWriter::Bytes) return WriteFileBeside(target, text, existing);
  return WriteFileBeside(
      target,
      [&](const fs::path& temp) {
        std::ofstream(temp, std::ios::binary | std::ios::trunc) << text;
        if (writer == TWriter::PathThrows) throw std::runtime_error("writer failed");
      },
      existing);
}

}  // namespace

TEST_F(ReplaceFileTest, WritesReplacesOrKeepsAndLeavesNoTemporaryFile) {
  struct TCase {
    const char* name;
    std::optional<mode_t> existingMode;  // a file "doc" already there with "old", or none
    TWriter writer;
    TExistingFile existing;
    bool throws;
    TFileWriteOutcome outcome;
    const char* content;  // "doc" afterwards
    mode_t mode;          // its mode afterwards
  };
  const TCase cases[] = {
      {"new file takes the umask", std::nullopt, TWriter::Bytes, TExistingFile::Replace, false,
       TFileWriteOutcome::Written, "new", 0640},
      {"new file through a path writer", std::nullopt, TWriter::Path, TExistingFile::Replace, false,
       TFileWriteOutcome::Written, "new", 0640},
      {"replacing keeps the mode", 0604, TWriter::Bytes, TExistingFile::Replace, false,
       TFileWriteOutcome::Written, "new", 0604},
      {"replacing a private file keeps it private", 0600, TWriter::Path, TExistingFile::Replace,
       false, TFileWriteOutcome::Written, "new", 0600},
      {"a failed writer leaves the old file", 0644, TWriter::PathThrows, TExistingFile::Replace,
       true, TFileWriteOutcome::Written, "old", 0644},
      {"no-replace refuses an existing name", 0644, TWriter::Bytes, TExistingFile::Keep, false,
       TFileWriteOutcome::NameTaken, "old", 0644},
      {"no-replace refuses through a path writer", 0644, TWriter::Path, TExistingFile::Keep, false,
       TFileWriteOutcome::NameTaken, "old", 0644},
      {"no-replace writes a free name", std::nullopt, TWriter::Bytes, TExistingFile::Keep, false,
       TFileWriteOutcome::Written, "new", 0640},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir_ / "doc";
    fs::remove(target);
    if (c.existingMode) Put(target, "old", *c.existingMode);
    if (c.throws) {
      EXPECT_THROW(Write(target, "new", c.writer, c.existing), std::runtime_error);
    } else {
      EXPECT_EQ(Write(target, "new", c.writer, c.existing), c.outcome);
    }
    EXPECT_EQ(Read(target), c.content);
    EXPECT_EQ(Mode(target), c.mode);
    EXPECT_EQ(Names(), std::vector<std::string>{"doc"});
  }
}

TEST_F(ReplaceFileTest, ReportsTheFailedStep) {
  try {
    WriteFileBeside(dir_ / "missing" / "doc", "new");
    FAIL() << "wrote into a missing folder";
  } catch (const EFileWrite& e) {
    EXPECT_EQ(e.Step, EFileWrite::TStep::Create);
  }
  // A folder in the way of the target: the move fails and the temporary file goes.
  fs::create_directory(dir_ / "doc");
  fs::create_directory(dir_ / "doc" / "inside");
  try {
    WriteFileBeside(dir_ / "doc", "new");
    FAIL() << "replaced a folder";
  } catch (const EFileWrite& e) {
    EXPECT_EQ(e.Step, EFileWrite::TStep::Move);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"doc"});
  EXPECT_TRUE(fs::is_directory(dir_ / "doc"));
}

}  // namespace replace_file_test
