// A path opened as a document: what is no document file is refused at once with what it is; a
// link to a document file opens it.
#include <fcntl.h>

#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/DocumentFile.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "tests/NotDocumentFiles.h"
#include "tests/TestFolder.h"
#include "tests/TimeAllowance.h"

namespace document_file_test {

namespace {

namespace fs = std::filesystem;
using namespace not_document_files;

class DocumentFile : public TTestFolder {};

TEST_F(DocumentFile, WhatIsNoDocumentFileIsRefusedAtOnceWithWhatItIs) {
  for (const TNotADocument& file : kNotDocuments) {
    SCOPED_TRACE(file.Name);
    const fs::path path = dir_ / file.Name;
    file.Make(path);
    const auto start = std::chrono::steady_clock::now();
    const TDocumentFile opened(path);
    EXPECT_FALSE(opened.IsOpen());
    EXPECT_EQ(opened.Refusal(), RefusalOf(file));
    EXPECT_EQ(opened.Failure(), "Cannot open file \"" + path.string() + "\": " + RefusalOf(file));
    // Read as a stream, as the readers read, it fails alike.
    try {
      TFileStream stream(path);
      ADD_FAILURE() << "read";
    } catch (const EHtOfficeException& e) {
      EXPECT_EQ(e.what(), opened.Failure());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(1));
  }
}

TEST_F(DocumentFile, ALinkToADocumentFileOpensItAndAMissingFileTellsItsError) {
  std::ofstream(dir_ / "real.txt") << "A line.";
  fs::create_symlink(dir_ / "real.txt", dir_ / "link.docx");
  const TDocumentFile linked(dir_ / "link.docx");
  ASSERT_TRUE(linked.IsOpen()) << linked.Failure();
  EXPECT_EQ(linked.Size(), 7);
  EXPECT_TRUE(linked.Refusal().empty());
  EXPECT_TRUE(linked.Failure().empty());
  // Read as any file: the opening's flag against waiting is gone.
  EXPECT_EQ(fcntl(linked.Fd(), F_GETFL) & O_NONBLOCK, 0);
  char bytes[8] = {};
  EXPECT_EQ(pread(linked.Fd(), bytes, sizeof bytes, 0), 7);
  EXPECT_STREQ(bytes, "A line.");

  const TDocumentFile missing(dir_ / "missing.txt");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.OpenError(), ENOENT);
  EXPECT_TRUE(missing.Refusal().empty());
  EXPECT_EQ(missing.Failure(), "Cannot open file \"" + (dir_ / "missing.txt").string() +
                                   "\": No such file or directory");
}

}  // namespace

}  // namespace document_file_test
