// Every fixture and fuzz seed a reader reads for a walk gives the same lines through the reader's
// walk input as through its markup, and the walks tell the lines of each part as it ends.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "docconv/base/DocumentConverter.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "readers/DocumentReaders.h"
#include "tests/corpus/WalkRoads.h"
#include "tests/docconv/package_builder.h"

namespace walk_roads_test {

class WalkRoads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  static void TearDownTestSuite() { FinalizeDocumentReaders(); }
};

TEST_F(WalkRoads, FixturesAndSeedsReadAlikeBothWays) {
  walk_roads::TToldParts told;
  for (const char* folder : {QUORLIN_FIXTURES, QUORLIN_SOURCE_DIR "/fuzz/seeds"}) {
    SCOPED_TRACE(folder);
    EXPECT_GT(walk_roads::ExpectBothRoadsAlike(folder, &told), 0u);
  }
  // The walks that read their input as it comes tell each part's lines as it ends (the Word walks
  // only those before the body, whose own line is placed at the end; a book's walk those of its
  // chapter files once one holds a part of the book).
  for (const char16_t* type : {u"RTF", u"PPT", u"PPTX"}) {
    SCOPED_TRACE(Utf16ToUtf8(type));
    EXPECT_GT(told.Split[type], 0u);
  }
  for (const char16_t* type : {u"DOC", u"EPUB"}) {
    SCOPED_TRACE(Utf16ToUtf8(type));
    EXPECT_GT(told.Told[type], 0u);
  }
}

// Item loading walks an RTF document's tree a few hundred top-level blocks at a time; handed over
// two blocks at a time, every RTF fixture and seed (paragraphs, lists, tables, boxes, notices)
// gives the lines and the notice of its whole tree.
TEST_F(WalkRoads, RtfTreesWalkedInBlocksReadAsWhole) {
  const auto converter = THtDocumentConverter::GetConverter(u"RTF");
  ASSERT_NE(converter, nullptr);
  size_t compared = 0;
  for (const char* folder : {QUORLIN_FIXTURES, QUORLIN_SOURCE_DIR "/fuzz/seeds"}) {
    for (const std::filesystem::path& file : walk_roads::WalkedDocuments(folder)) {
      if (FileTypeOf(file) != u"RTF") continue;
      SCOPED_TRACE(file.string());
      TWalkTree whole;
      std::vector<UString> lines;
      UString notice;
      size_t parts = 0;
      TWalkTree blocks(
          [&](const THtDocument& part) {
            ++parts;
            for (UString& line : WalkRtfOutput(part)) lines.push_back(std::move(line));
            if (notice.empty()) notice = ReaderNotice(part);
          },
          2);
      try {
        converter->FiletoWalkInput(file, {}, whole);
        converter->FiletoWalkInput(file, {}, blocks);
      } catch (const EHtException&) {
        continue;  // a damaged seed fails alike on both; item loading compares the failures
      }
      EXPECT_EQ(WalkRtfOutput(whole.Document()), lines);
      EXPECT_EQ(ReaderNotice(whole.Document()), notice);
      if (whole.Document().Root()->ChildCount() > 2) {
        EXPECT_GT(parts, 1u);
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 10u);
}

// A book whose chapter files hold its parts tells each file's lines as the reader ends it, before
// it hands over anything of the next file (which it reads and parses first), the last file's too,
// so that a worker stopped while a file is read has sent every file before it.
TEST_F(WalkRoads, ABookTellsEachChapterFileAsItEnds) {
  // Hands the book's walk what the reader writes, counting the chapter files begun.
  class TFilesBegun final : public TWalkInput {
   public:
    explicit TFilesBegun(TWalkInput& walk) : walk_(walk) {}
    void Open(UStringView tag, UStringView cls, UStringView id) override {
      Begun += cls == reader_markup::kChapterFileClass;
      walk_.Open(tag, cls, id);
    }
    void Text(UStringView text) override { walk_.Text(text); }
    void Close() override { walk_.Close(); }
    void EndPart() override { walk_.EndPart(); }
    void EndChapter() override { walk_.EndChapter(); }
    size_t Begun = 0;

   private:
    TWalkInput& walk_;
  };
  // The lines told, and for each telling its last line and the chapter files begun by then.
  struct TTold final : TLineProgress {
    const TFilesBegun* Files = nullptr;
    TWalkLines Lines;
    std::vector<std::pair<std::string, size_t>> Tellings;
    void Add(std::span<const UString> lines) override {
      Lines.insert(Lines.end(), lines.begin(), lines.end());
      Tellings.emplace_back(Utf16ToUtf8(lines.back()), Files->Begun);
    }
  };
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("quorlin-told-book-" + std::to_string(::getpid()) + ".epub");
  const std::vector<uint8_t> bytes = packagetest::Zip(packagetest::ChapterPartsBook(3));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));

  TTold told;
  TWalkTree tree;
  TEpubProgress book(tree, told);
  TFilesBegun files(book);
  told.Files = &files;
  THtDocumentConverter::GetConverter(u"EPUB")->FiletoWalkInput(path, {}, files);
  std::filesystem::remove(path);
  const std::vector<std::pair<std::string, size_t>> tellings = {
      {"Text of chapter 1", 2}, {"Text of chapter 2", 3}, {"Text of chapter 3", 4}};
  EXPECT_EQ(told.Tellings, tellings);
  EXPECT_EQ(told.Lines, WalkEpubOutput(tree.Document()));
}

}  // namespace walk_roads_test
