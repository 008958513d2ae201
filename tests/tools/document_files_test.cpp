// What the tools read of a path that names no document file, and of a plain-text file past the
// cap: each fails at once with its reason on its standard-error line; a link to a file reads it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "corpus/ItemLoading.h"
#include "tests/NotDocumentFiles.h"
#include "tests/TestFolder.h"
#include "tests/TimeAllowance.h"
#include "tests/tools/ConvertRun.h"

namespace document_files_test {

namespace {

namespace fs = std::filesystem;
using namespace not_document_files;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TRun {
  int Status = -1;
  std::string Out, Err;
  std::chrono::duration<double> Took{};
};

constexpr const char* kTools[] = {QUORLIN_CONVERT_TOOL, QUORLIN_CLEAN_TOOL};

class DocumentFiles : public TTestFolder {
 protected:
  // Runs `tool` on one file; a run that waits is ended after 20 seconds (status 124).
  TRun Run(const char* tool, const fs::path& file) const {
    const std::string command = "timeout 20 '" + std::string(tool) + "' '" + file.string() +
                                "' >'" + (dir_ / "out").string() + "' 2>'" +
                                (dir_ / "err").string() + "'";
    TRun run;
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    run.Took = std::chrono::steady_clock::now() - start;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = Read(dir_ / "out");
    run.Err = Read(dir_ / "err");
    return run;
  }

  // Checks a run that failed on `file` with `reason`, on its one standard-error line: the path
  // first ("path\tmessage" of quorlin-clean, "path\tms\t0\tmessage: reason" of quorlin-convert),
  // the reason last.
  static void ExpectRefused(const TRun& run, const fs::path& file, const std::string& reason) {
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_TRUE(run.Out.empty());
    const std::string line = tool_run::LinesNaming(run.Err, file.string());
    EXPECT_TRUE(line.starts_with(file.string() + "\t")) << run.Err;
    EXPECT_TRUE(line.ends_with(reason + "\n")) << run.Err;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << run.Err;
    EXPECT_LT(run.Took, TimeAllowance(1));
  }
};

TEST_F(DocumentFiles, WhatIsNoDocumentFileIsRefusedAtOnceByBothTools) {
  for (const TNotADocument& file : kNotDocuments) {
    const fs::path path = dir_ / file.Name;
    file.Make(path);
    for (const char* tool : kTools) {
      SCOPED_TRACE(std::string(file.Name) + " by " + fs::path(tool).filename().string());
      if (file.Folder && tool == std::string(QUORLIN_CONVERT_TOOL)) continue;
      ExpectRefused(Run(tool, path), path,
                    "Cannot open file \"" + path.string() + "\": " + RefusalOf(file));
    }
  }
}

TEST_F(DocumentFiles, ALinkToAFileReadsTheFile) {
  std::ofstream(dir_ / "real.txt") << "A line of text.\n";
  fs::create_symlink(dir_ / "real.txt", dir_ / "link.txt");
  for (const char* tool : kTools) {
    SCOPED_TRACE(tool);
    const TRun run = Run(tool, dir_ / "link.txt");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("A line of text."), std::string::npos) << run.Out;
  }
  // A document of a reader's type, read in a worker.
  fs::create_symlink(QUORLIN_FIXTURES "/office/sample.docx", dir_ / "linked.docx");
  const TRun run = Run(QUORLIN_CONVERT_TOOL, dir_ / "linked.docx");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_FALSE(run.Out.empty());
}

// Plain-text files hold at most kMaxPlainTextBytes: a larger one is refused before it is read.
// The files are sparse: regular files of that size that take no room on disk.
TEST_F(DocumentFiles, APlainTextFilePastTheCapIsRefusedBeforeItIsRead) {
  const auto sparse = [&](const char* name, int64_t size) {
    const fs::path path = dir_ / name;
    std::ofstream{path};
    fs::resize_file(path, static_cast<uintmax_t>(size));
    return path;
  };
  const fs::path over = sparse("over.txt", kMaxPlainTextBytes + 1);
  for (const char* tool : kTools) {
    SCOPED_TRACE(tool);
    ExpectRefused(Run(tool, over), over,
                  "The file is larger than 256 MiB, the most a plain-text file may hold.");
  }
  // A file of the cap itself is read: quorlin-clean finds its zeros no text.
  const fs::path at = sparse("at.txt", kMaxPlainTextBytes);
  const TRun run = Run(QUORLIN_CLEAN_TOOL, at);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(tool_run::LinesNaming(run.Err, at.string()),
            at.string() + "\tnot a text file: convert it with quorlin-convert --settings\n");
}

}  // namespace

}  // namespace document_files_test
