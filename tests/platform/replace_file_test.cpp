/*
 * Tests WriteFileBeside, which writes a target's content into a temporary file beside it and moves
 * that file over the target, from a byte string or through a callback given the temporary path. A
 * fixture gives each test a fresh folder under umask 027. Every case checks the target's content
 * and mode, and that the folder holds no leftover temporary file. A replaced file keeps its mode
 * and a new one follows the umask. Keep refuses an existing name, and a failure reports the step
 * that failed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ReplaceFile.h"

namespace replace_file_test {

namespace fs = std::filesystem;

namespace {

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern's own buffer becomes the folder's path.
    std::string pattern = (fs::temp_directory_path() / "replace-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Under 027 a new file gets 0666 & ~027 = 0640, the mode the cases expect for new files;
    // TearDown puts the old mask back.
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
    // chmod after writing sets the exact mode whatever the umask, so a file to be replaced starts
    // from a known mode.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  static mode_t Mode(const fs::path& path) {
    struct stat st {};
    // Keeps only the permission bits, and gives 0 when the file does not exist.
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

// Bytes uses the overload that takes the content; Path and PathThrows pass a callback that writes
// the temporary file, and PathThrows throws once it has written.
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
  // For the throwing case only the exception is checked, and the old content and mode must survive
  // it.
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
    // Each case starts with no target, so a file left by an earlier case does not count as
    // existing.
    fs::remove(target);
    if (c.existingMode) Put(target, "old", *c.existingMode);
    if (c.throws) {
      EXPECT_THROW(Write(target, "new", c.writer, c.existing), std::runtime_error);
    } else {
      EXPECT_EQ(Write(target, "new", c.writer, c.existing), c.outcome);
    }
    EXPECT_EQ(Read(target), c.content);
    EXPECT_EQ(Mode(target), c.mode);
    // Only "doc" may remain: no temporary file after a write, a refusal or a thrown writer.
    EXPECT_EQ(Names(), std::vector<std::string>{"doc"});
  }
}

// The temporary file has a name of its own: a target named as long as the file system allows
// (255 bytes) is written and kept alike.
TEST_F(ReplaceFileTest, ANameOfTheLongestLengthIsWritten) {
  const std::string name = std::string(251, 'n') + ".txt";
  for (TWriter writer : {TWriter::Bytes, TWriter::Path}) {
    fs::remove(dir_ / name);
    // Keep writes the free name, then refuses it once it exists; Replace then overwrites it.
    EXPECT_EQ(Write(dir_ / name, "new", writer, TExistingFile::Keep), TFileWriteOutcome::Written);
    EXPECT_EQ(Write(dir_ / name, "newer", writer, TExistingFile::Keep),
              TFileWriteOutcome::NameTaken);
    EXPECT_EQ(Write(dir_ / name, "newest", writer, TExistingFile::Replace),
              TFileWriteOutcome::Written);
    EXPECT_EQ(Read(dir_ / name), "newest");
    EXPECT_EQ(Names(), std::vector<std::string>{name});
  }
}

TEST_F(ReplaceFileTest, ReportsTheFailedStep) {
  try {
    // With the parent folder missing, creating the temporary file fails, reported as the Create
    // step.
    WriteFileBeside(dir_ / "missing" / "doc", "new");
    FAIL() << "wrote into a missing folder";
  } catch (const EFileWrite& e) {
    EXPECT_EQ(e.Step, EFileWrite::TStep::Create);
  }
  // A folder in the way of the target: the move fails and the temporary file goes.
  fs::create_directory(dir_ / "doc");
  // A folder with an entry in it cannot be replaced by a file, so the move fails.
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

// A symbolic link of the target's name is replaced like a file: the link becomes the new file, of
// the mode a new file gets, and the file it pointed to, here outside the folder written, keeps
// its bytes and its mode.
TEST_F(ReplaceFileTest, ASymbolicLinkIsReplacedItselfAndItsTargetLeftAlone) {
  // A sibling of the fixture folder, so it lies outside the folder written; it is removed by hand
  // at the end because TearDown does not reach it.
  const fs::path elsewhere = dir_.string() + "-elsewhere";
  Put(elsewhere, "old", 0600);
  fs::create_symlink(elsewhere, dir_ / "doc");
  for (const TWriter writer : {TWriter::Bytes, TWriter::Path}) {
    EXPECT_EQ(Write(dir_ / "doc", "new", writer, TExistingFile::Replace),
              TFileWriteOutcome::Written);
    EXPECT_FALSE(fs::is_symlink(dir_ / "doc"));
    EXPECT_EQ(Read(dir_ / "doc"), "new");
    EXPECT_EQ(Mode(dir_ / "doc"), 0640u);
    EXPECT_EQ(Read(elsewhere), "old");
    EXPECT_EQ(Mode(elsewhere), 0600u);
    fs::remove(dir_ / "doc");
    // The link is made again so the second writer also meets a symbolic link.
    fs::create_symlink(elsewhere, dir_ / "doc");
  }
  fs::remove(elsewhere);
}

namespace {

// Reads the Umask line of /proc/self/status as octal, since calling umask() to learn the mask
// would change it; gives 0 when the line is missing.
mode_t UmaskOfProcess() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Umask:"))
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 0;
}

}  // namespace

// Writing new files never changes the umask, which every thread shares, not even for a moment.
TEST_F(ReplaceFileTest, WritingLeavesTheUmaskOfOtherThreadsAlone) {
  // A system without the line reads as 0 and skips here, as does one running under another mask.
  if (UmaskOfProcess() != 027) GTEST_SKIP() << "the system does not tell the umask";
  std::atomic<bool> done{false};
  std::atomic<int> changed{0};
  // Polls the process umask throughout the writes and counts each reading that differs from 027.
  std::thread watcher([&] {
    while (!done)
      if (UmaskOfProcess() != 027) ++changed;
  });
  for (int i = 0; i < 500; ++i) {
    // Removing the target first makes each of the 500 writes create a new file, the case where the
    // umask decides the mode.
    fs::remove(dir_ / "doc");
    WriteFileBeside(dir_ / "doc", "new");
  }
  done = true;
  watcher.join();
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(Mode(dir_ / "doc"), 0640u);
}

}  // namespace replace_file_test
