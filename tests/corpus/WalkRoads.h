// Both roads from a reader to its walk over every document of a folder: the reader's walk input,
// and its markup parsed and walked. They must give the same lines, notice and failure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// Loads each document both ways and compares; answers how many were compared.
inline size_t ExpectBothRoadsAlike(const std::filesystem::path& folder) {
  size_t compared = 0;
  for (const std::filesystem::path& file : WalkedDocuments(folder)) {
    SCOPED_TRACE(file.string());
    TLoadOptions markup;
    markup.ThroughMarkup = true;
    const TLoadResult direct = LoadItemFile(file, {});
    const TLoadResult parsed = LoadItemFile(file, markup);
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
