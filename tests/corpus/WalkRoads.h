// Both roads from a reader to its walk over every document of a folder: the reader's walk input,
// and its markup parsed and walked. They must give the same lines, notice and failure, and the
// lines either tells while it reads must be the first of those it gives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "corpus/ItemLoading.h"
#include "docconv/base/ReaderMarkup.h"

namespace walk_roads {

// The documents below `folder` that a reader reads for a walk (the PDF walk takes the reader's
// runs on one road only), in a stable order.
inline std::vector<std::filesystem::path> WalkedDocuments(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const UString type = FileTypeOf(entry.path());
    if (type == u"DOCX" || type == u"DOC" || type == u"RTF" || type == u"PPTX" || type == u"PPT" ||
        type == u"EPUB")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The lines a load told while it read, and at how many parts' ends.
struct TToldLines final : TLineProgress {
  TWalkLines Lines;
  size_t Parts = 0;
  void Add(std::span<const UString> lines) override {
    Lines.insert(Lines.end(), lines.begin(), lines.end());
    ++Parts;
  }
};

// What a load told while it read is the first of its result's lines; a failure has none.
inline void ExpectToldFirst(const TToldLines& told, const TLoadResult& result) {
  if (!result.Ok && !result.NoText) {
    EXPECT_TRUE(result.Lines.empty());
    return;
  }
  ASSERT_LE(told.Lines.size(), result.Lines.size());
  for (size_t i = 0; i < told.Lines.size(); ++i)
    if (told.Lines[i] != result.Lines[i]) {
      ADD_FAILURE() << "line " << i << " was told as\n  " << Utf16ToUtf8(told.Lines[i])
                    << "\nand loaded as\n  " << Utf16ToUtf8(result.Lines[i]);
      break;
    }
}

// What documents told while they were read, by their file type.
struct TToldParts {
  std::map<UString, size_t> Told;   // documents that told lines before their load ended
  std::map<UString, size_t> Split;  // of those, documents told in more than one part
};

// Loads each document both ways and compares, and holds what each load told while it read against
// its result; answers how many were compared. `told`, when given, counts what they told.
inline size_t ExpectBothRoadsAlike(const std::filesystem::path& folder,
                                   TToldParts* told = nullptr) {
  size_t compared = 0;
  for (const std::filesystem::path& file : WalkedDocuments(folder)) {
    SCOPED_TRACE(file.string());
    TLoadOptions markup;
    markup.ThroughMarkup = true;
    TToldLines directTold, parsedTold;
    const TLoadResult direct = LoadItemFile(file, {}, &directTold);
    const TLoadResult parsed = LoadItemFile(file, markup, &parsedTold);
    ExpectToldFirst(directTold, direct);
    ExpectToldFirst(parsedTold, parsed);
    if (told)
      for (const TToldLines* road : {&directTold, &parsedTold}) {
        told->Told[FileTypeOf(file)] += road->Parts > 0;
        told->Split[FileTypeOf(file)] += road->Parts > 1;
      }
    EXPECT_EQ(direct.Ok, parsed.Ok);
    EXPECT_EQ(Utf16ToUtf8(direct.Reason), Utf16ToUtf8(parsed.Reason));
    EXPECT_EQ(Utf16ToUtf8(direct.Notice), Utf16ToUtf8(parsed.Notice));
    // A document cut by its output budget is cut where each road has written its budget's
    // worth: the walk input, without markup, holds more text by then. Both keep the same lines up
    // to the shorter one's last, which may stop inside its paragraph.
    const bool cut = parsed.Notice.find(reader_markup::kOutputBudgetNotice) != UString::npos;
    size_t common = std::min(direct.Lines.size(), parsed.Lines.size());
    if (cut) common -= common > 0;
    else EXPECT_EQ(direct.Lines.size(), parsed.Lines.size());
    for (size_t i = 0; i < common; ++i)
      if (direct.Lines[i] != parsed.Lines[i]) {
        ADD_FAILURE() << "line " << i << " reads\n  " << Utf16ToUtf8(direct.Lines[i])
                      << "\nthrough the walk input and\n  " << Utf16ToUtf8(parsed.Lines[i])
                      << "\nthrough the markup";
        break;
      }
    ++compared;
  }
  return compared;
}

}  // namespace walk_roads
