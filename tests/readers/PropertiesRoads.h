// Both roads to a document's properties over every document of a folder: the format table's
// property reader (TDocumentFormat::ReadProperties, which reads the properties alone) and the
// reader's whole load followed by the properties it then holds. They must give the same fields,
// and fail alike (WholeRoads says where a failure may differ).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corpus/ItemLoading.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/epub/EPUBDocument.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "officebin/rtf/RTFDocument.h"
#include "officebin/word/WordDocument.h"
#include "pdf/PDFDocument.h"
#include "presentation/pptx/PPTXDocument.h"
#include "readers/DocumentFormats.h"
#include "readers/DocumentProperties.h"

namespace properties_roads {

using TRead = std::function<TDocumentProperties(const std::filesystem::path&)>;

// The reader's own load of the whole document, as item loading's markup road loads it.
template <class T>
std::unique_ptr<T> WholeLoad(const std::filesystem::path& file) {
  auto document = std::make_unique<T>();
  document->LoadFromFile(file);
  return document;
}

template <class T>
TDocumentProperties WholeDocument(const std::filesystem::path& file) {
  return PropertiesOf(*WholeLoad<T>(file));
}

// The whole-document road of a file type whose row reads properties. Where the property reader
// replaced a load of the whole document (RTF, EPUB, PDF), a document the whole load fails fails
// alike; the Word and PowerPoint 97 and DOCX readers always read their property parts alone, and
// their properties stay readable where the body is not (an encrypted Word body).
struct TWholeRoad {
  TRead Read;
  bool FailsAlike = true;
};

// A PPTX load reads its slides, not its core properties: its property reader has no other road.
inline const std::map<UString, TWholeRoad>& WholeRoads() {
  static const std::map<UString, TWholeRoad> roads = {
      {u"DOCX",
       {[](const std::filesystem::path& file) {
          const auto document = WholeLoad<TDOCXDocument>(file);
          TDocumentProperties properties = PropertiesOf(*document);
          properties.Subject = document->GetSubject();
          return properties;
        },
        false}},
      {u"DOC", {WholeDocument<TWordDocument>, false}},
      {u"PPT", {WholeDocument<TPowerPointDocument>, false}},
      {u"RTF", {WholeDocument<TRTFDocument>}},
      {u"EPUB", {WholeDocument<TEPUBDocument>}},
      {u"PDF", {[](const std::filesystem::path& file) {
         return PdfPropertiesOf(*WholeLoad<TPDFDocument>(file));
       }}},
  };
  return roads;
}

// The properties a road reads, or nothing when it fails.
inline std::optional<TDocumentProperties> Try(const TRead& read, const std::filesystem::path& file,
                                              std::string& failure) {
  try {
    return read(file);
  } catch (const std::exception& error) {
    failure = error.what();
    return std::nullopt;
  }
}

inline std::string Fields(const TDocumentProperties& p) {
  return "title \"" + Utf16ToUtf8(p.Title) + "\", subject \"" + Utf16ToUtf8(p.Subject) +
         "\", keywords \"" + Utf16ToUtf8(p.Keywords) + "\", author \"" + Utf16ToUtf8(p.Author) +
         "\", last modified by \"" + Utf16ToUtf8(p.LastModifiedBy) + "\"";
}

// Compares both roads on every document below `folder` whose type has a property reader and a
// whole-document road; answers how many documents were compared, by file type.
inline std::map<UString, size_t> ExpectPropertiesRoadsAlike(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::map<UString, size_t> compared;
  for (const auto& file : files) {
    const UString type = FileTypeOf(file);
    const TDocumentFormat* format = FindDocumentFormat(type);
    if (format == nullptr || format->ReadProperties == nullptr) continue;
    const auto whole = WholeRoads().find(type);
    if (whole == WholeRoads().end()) continue;
    std::string cheapFailure, wholeFailure;
    const auto cheap = Try(format->ReadProperties, file, cheapFailure);
    const auto expected = Try(whole->second.Read, file, wholeFailure);
    ++compared[type];
    if (!expected) {
      if (whole->second.FailsAlike) {
        EXPECT_FALSE(cheap) << file << ": the whole document fails (" << wholeFailure
                            << ") but its properties read as " << Fields(*cheap);
      }
      continue;
    }
    if (!cheap) {
      ADD_FAILURE() << file << ": its properties fail (" << cheapFailure
                    << ") where the whole document reads " << Fields(*expected);
      continue;
    }
    EXPECT_EQ(Fields(*cheap), Fields(*expected)) << file;
  }
  return compared;
}

}  // namespace properties_roads
