// The Word fixtures through item loading (converter, HTML parser, Word walk) against the text
// LibreOffice gives for the same files (tests/fixtures/word/<name>.txt, made by
// scripts/make-word-fixtures): word-level F1 over runs of letters and digits.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/UString.h"
#include "readers/DocumentReaders.h"
#include "corpus/ItemLoading.h"

namespace {

const std::string kWord = std::string(QUORLIN_FIXTURES) + "/word/";

std::map<UString, int> Words(UStringView text) {
  std::map<UString, int> words;
  UString word;
  auto isWordChar = [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xC0;
  };
  for (char16_t c : UString(text) + u' ') {
    if (isWordChar(c) && c != 0xFEFF && c != 0x00A0 && !(c >= 0x2000 && c <= 0x206F) && !(c >= 0x3000 && c <= 0x303F) &&
        !(c >= 0xFF00 && c <= 0xFF0F)) {
      word += c;
    } else if (!word.empty()) {
      ++words[word];
      word.clear();
    }
  }
  return words;
}

double F1(UStringView ours, UStringView theirs) {
  const auto a = Words(ours), b = Words(theirs);
  int common = 0, na = 0, nb = 0;
  for (const auto& [w, n] : a) {
    na += n;
    if (auto it = b.find(w); it != b.end()) common += std::min(n, it->second);
  }
  for (const auto& [w, n] : b) nb += n;
  if (na == 0 && nb == 0) return 1;
  if (common == 0) return 0;
  const double p = static_cast<double>(common) / na, r = static_cast<double>(common) / nb;
  return 2 * p * r / (p + r);
}

}  // namespace

TEST(WordFixtures, LinesHoldLibreOfficesWords) {
  InitializeDocumentReaders();
  struct Case {
    const char* name;
    double least;
  } cases[] = {
      {"styles", 0.98}, {"tables", 0.98}, {"fields", 0.98}, {"cyrillic", 0.98}, {"cjk", 0.98},
      {"landscape", 0.98},
      // LibreOffice's text writes list numbers and leaves out text boxes, headers, footers and
      // footnotes, which the reader keeps.
      {"lists", 0.9}, {"textbox", 0.8}, {"headers", 0.5},
  };
  for (const Case& c : cases) {
    TLoadOptions options;
    const TLoadResult result = LoadItemFile(kWord + c.name + ".doc", options);
    ASSERT_TRUE(result.Ok) << c.name;
    UString ours;
    for (const UString& line : result.Lines) ours += line + u"\n";
    std::ifstream in(kWord + c.name + ".txt", std::ios::binary);
    const std::string reference((std::istreambuf_iterator<char>(in)), {});
    const double f1 = F1(ours, Utf8ToUtf16(reference));
    EXPECT_GE(f1, c.least) << c.name << "\n" << Utf16ToUtf8(ours) << "\n--\n" << reference;
  }
}
