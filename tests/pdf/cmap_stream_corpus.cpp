// The ToUnicode CMaps of the real PDF files in ../shared/corpus/pdf, read by the embedded-CMap
// reader and compared with poppler's pdftotext in the same run: every character pdftotext
// extracts from a file whose fonts all carry a ToUnicode CMap must be a value those CMaps give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "font_corpus_support.h"
#include "pdf/CMapStream.h"
#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"

namespace cmap_stream_corpus {

namespace fs = std::filesystem;
using namespace fontcorpus;

namespace {

// Collects the values of every ToUnicode CMap of the fonts in resources (and in the form
// XObjects they hold); false when some font has none.
bool CollectValues(TPDFDictionary* resources, std::set<char32_t>& values,
                   std::set<TPDFObject*>& seen, int depth = 0) {
  if (!resources || depth > 4 || !seen.insert(resources).second) return true;
  bool all = true;
  if (TPDFDictionary* fonts = resources->GetDictionary("Font")) {
    for (auto& entry : fonts->Entries) {
      TPDFObject* font = ResolvePDFObject(entry.Value.get());
      TPDFDictionary* dict = font ? font->AsDictionary() : nullptr;
      if (!dict) continue;
      TPDFStreamObject* toUnicode = dict->GetStream("ToUnicode");
      if (!toUnicode) {
        all = false;
        continue;
      }
      if (!seen.insert(toUnicode).second) continue;
      const std::unique_ptr<THtCMap> map = ParseCMapStream(*toUnicode);
      for (const THtCMapRec& r : map->Records()) {
        if (!r.Ligature.empty()) {
          for (char16_t c : r.Ligature) values.insert(c);
          // A surrogate pair in a ligature stands for one character.
          for (size_t i = 0; i + 1 < r.Ligature.size(); ++i)
            if (r.Ligature[i] >= 0xD800 && r.Ligature[i] <= 0xDBFF)
              values.insert(0x10000 + ((r.Ligature[i] - 0xD800) << 10) +
                            (r.Ligature[i + 1] - 0xDC00));
          continue;
        }
        for (uint64_t c = r.CStart; c <= r.CEnd && c - r.CStart < 0x10000; ++c)
          values.insert(char32_t(c - r.CStart + r.CBase));
      }
    }
  }
  if (TPDFDictionary* xobjects = resources->GetDictionary("XObject"))
    for (auto& entry : xobjects->Entries) {
      TPDFObject* x = ResolvePDFObject(entry.Value.get());
      TPDFDictionary* dict = x ? x->DictionaryOf() : nullptr;
      if (dict && dict->GetString("Subtype") == "Form")
        all = CollectValues(dict->GetDictionary("Resources"), values, seen, depth + 1) && all;
    }
  return all;
}

// Text a content stream gives through /ActualText instead of its fonts (UTF-16 with a byte-order
// mark, or single bytes).
void CollectActualText(TPDFDictionary& page, std::set<char32_t>& values) {
  std::vector<TPDFStreamObject*> streams;
  TPDFObject* contents = page.GetItem("Contents");
  if (TPDFArray* list = contents ? contents->AsArray() : nullptr) {
    for (size_t i = 0; i < list->Count(); ++i)
      if (TPDFObject* item = list->GetItem(i); item && item->AsStream())
        streams.push_back(item->AsStream());
  } else if (contents && contents->AsStream()) {
    streams.push_back(contents->AsStream());
  }
  for (TPDFStreamObject* stream : streams) {
    TPDFTokenizer tok(stream->DecodedBytes());
    bool next = false;
    while (tok.NextToken()) {
      TPDFToken& t = tok.Current();
      if (next && (t.Kind == ptString || t.Kind == ptHexString)) {
        const TPDFBytes& b = t.Data;
        if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
          for (size_t i = 2; i + 1 < b.size(); i += 2)
            values.insert((char32_t(b[i]) << 8) | b[i + 1]);
          for (size_t i = 2; i + 3 < b.size(); i += 2) {
            const char32_t hi = (char32_t(b[i]) << 8) | b[i + 1],
                           lo = (char32_t(b[i + 2]) << 8) | b[i + 3];
            if (hi >= 0xD800 && hi <= 0xDBFF)
              values.insert(0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00));
          }
        } else {
          for (uint8_t c : b) values.insert(c);
        }
      }
      next = t.Kind == ptName && t.Name == "ActualText";
      tok.KeepCurrentOnly();
    }
  }
}

bool IsLayoutMark(char32_t c) {
  return c <= 0x20 || c == 0xA0 || c == 0xFEFF || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

TEST(CMapStreamCorpus, ToUnicodeValuesCoverWhatPdftotextExtracts) {
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const std::vector<fs::path> files = CorpusPDFs();
  ASSERT_GT(files.size(), 25u);
  int compared = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    TPDFDocument doc;
    if (!LoadPDF(path, doc))
      continue;  // encrypted with a password, or not read by the document layer
    std::set<char32_t> values;
    std::set<TPDFObject*> seen;
    bool all = true;
    for (int i = 0; i < doc.PageCount(); ++i) {
      all = CollectValues(doc.GetPage(i)->GetResources(), values, seen) && all;
      CollectActualText(doc.GetPage(i)->Dictionary, values);
    }
    if (!all || values.empty()) continue;
    ++compared;
    int missing = 0;
    for (char32_t c : PdfToText(path)) {
      if (IsLayoutMark(c) || values.count(c)) continue;
      if (++missing <= 3)
        ADD_FAILURE() << "U+" << std::hex << uint32_t(c) << " is no value of the file's CMaps";
    }
  }
  EXPECT_GE(compared, 10);
}

}  // namespace cmap_stream_corpus
