// PDF documents from the producers users meet most (tests/fixtures/pdf/documents, made by
// scripts/make-pdf-documents) loaded as the window and quorlin-convert load them: item loading
// and the PDF walk. Their words are compared with the text poppler's pdftotext read from the same
// files when they were made (NAME.txt), character bigrams for Chinese and Japanese; and the walk
// drops running headers and "Page n of m" footers, marks paragraphs and keeps a page range.
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "corpus/ItemLoading.h"
#include "corpus/ReaderWalks.h"
#include "docconv/base/DocumentConverter.h"
#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "readers/DocumentReaders.h"

namespace pdf_documents_corpus {

namespace {

const std::filesystem::path kDir = std::filesystem::path(QUORLIN_FIXTURES) / "pdf" / "documents";

class PdfDocuments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
};

std::u16string Load(const char* name, bool removeRunning = true, const char* pages = nullptr) {
  TLoadOptions options;
  options.RemovePdfHeadersFooters = removeRunning;
  if (pages) {
    options.LimitPdfPages = true;
    options.PdfPageRange = Utf8ToUtf16(pages);
  }
  const TLoadResult result = LoadItemFile(kDir / name, options);
  EXPECT_TRUE(result.Ok) << Utf16ToUtf8(result.Message);
  std::u16string text;
  for (const UString& line : result.Lines) text += line + u'\n';
  return text;
}

// NFKC, paragraph marks and the reader's gap characters dropped, split at white space. The
// embedding marks pdftotext puts around right-to-left lines and the numbers in them are dropped.
std::vector<std::u16string> Words(std::u16string text) {
  for (size_t at; (at = text.find(u"<p/>")) != std::u16string::npos;) text.replace(at, 4, u" ");
  std::erase_if(text, [](char16_t c) { return c >= 0x202A && c <= 0x202E; });
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString normal = icu::Normalizer2::getNFKCInstance(status)->normalize(
      icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size())),
      status);
  std::vector<std::u16string> words(1);
  for (int32_t i = 0; i < normal.length(); ++i) {
    const char16_t c = normal.charAt(i);
    if (c == u' ' || c == u'\n' || c == u'\f' || c == 0x200B || c == 0x2005 || c == 0xA0) {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

std::vector<std::u16string> Bigrams(const std::vector<std::u16string>& words) {
  std::u16string all;
  for (const auto& w : words) all += w;
  std::vector<std::u16string> out;
  for (size_t i = 0; i + 1 < all.size(); ++i) out.push_back(all.substr(i, 2));
  return out;
}

double F1(const std::vector<std::u16string>& ours, const std::vector<std::u16string>& peer) {
  std::map<std::u16string, int> counts;
  for (const auto& w : peer) ++counts[w];
  int common = 0;
  for (const auto& w : ours)
    if (auto it = counts.find(w); it != counts.end() && it->second > 0) --it->second, ++common;
  if (common == 0) return 0;
  const double precision = double(common) / double(ours.size()),
               recall = double(common) / double(peer.size());
  return 2 * precision * recall / (precision + recall);
}

std::u16string Pinned(const std::string& name) {
  std::ifstream in(kDir / (name.substr(0, name.size() - 4) + ".txt"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::u16string text = Utf8ToUtf16(bytes.str());
  // pdftotext writes the two letters of a lam-alef ligature the wrong way round.
  static const std::pair<std::u16string, std::u16string> kLamAlef[] = {{u"األنهار", u"الأنهار"},
                                                                       {u"األمطار", u"الأمطار"}};
  for (const auto& [peer, real] : kLamAlef)
    for (size_t at; (at = text.find(peer)) != std::u16string::npos;)
      text.replace(at, peer.size(), real);
  return text;
}

}  // namespace

TEST_F(PdfDocuments, WordsAgreeWithPdftotext) {
  struct Case {
    const char* Name;
    bool Bigrams;
    double Floor;
  } cases[] = {
      {"pdftex.pdf", false, 0.98},
      // pdftotext joins the two words hyphenated at a line end, and keeps TeX's dotless i under
      // its accent ("naı̈v"); every other word agrees.
      {"pdftex-german.pdf", false, 0.92},
      {"libreoffice-latin.pdf", false, 0.98},
      {"libreoffice-cyrillic.pdf", false, 0.98},
      {"libreoffice-chinese.pdf", true, 0.98},
      {"libreoffice-japanese.pdf", true, 0.98},
      {"reportlab.pdf", false, 0.98},
      {"ghostscript.pdf", false, 0.98},
      {"libreoffice-arabic.pdf", false, 0.98},
      {"libreoffice-hebrew.pdf", false, 0.98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto ours = Words(Load(c.Name, false));
    const auto peer = Words(Pinned(c.Name));
    ASSERT_FALSE(peer.empty());
    const double f1 = c.Bigrams ? F1(Bigrams(ours), Bigrams(peer)) : F1(ours, peer);
    std::printf("%-28s F1 %.4f\n", c.Name, f1);
    EXPECT_GE(f1, c.Floor);
  }
}

TEST_F(PdfDocuments, WalkDropsRunningLinesMarksParagraphsAndKeepsPageRanges) {
  struct Case {
    const char* Name;
    bool RemoveRunning;
    const char* Pages;
    std::vector<std::u16string> Present, Absent;
  } cases[] = {
      {"pdftex.pdf",
       true,
       nullptr,
       {u"Rivers carry", u"Forests cover"},
       {u"Quorlin Field Notes", u"Page 1", u"Page 2"}},
      {"pdftex.pdf", false, nullptr, {u"Quorlin Field Notes", u"Page 1 of 2", u"Page 2 of 2"}, {}},
      {"libreoffice-latin.pdf",
       true,
       nullptr,
       {u"<p/>Engineers", u"<p/>Foresters"},
       {u"Quorlin Field Notes", u"Page 1", u"Page 2"}},
      {"libreoffice-latin.pdf", false, nullptr, {u"Quorlin Field Notes", u"Page 1 of 2"}, {}},
      {"libreoffice-cyrillic.pdf",
       true,
       nullptr,
       {u"<p/>Инженеры", u"<p/>Лесники"},
       {u"Quorlin Field Notes", u"Page 1", u"Page 2"}},
      {"reportlab.pdf",
       true,
       nullptr,
       {u"<p/>Engineers", u"<p/>Foresters"},
       {u"Quorlin Field Notes", u"Page 1", u"Page 2"}},
      {"ghostscript.pdf",
       true,
       nullptr,
       {u"<p/>Engineers", u"<p/>Foresters"},
       {u"Quorlin Field Notes", u"Page 1", u"Page 2"}},
      {"libreoffice-japanese.pdf", true, nullptr, {u"川は大陸全体", u"<p/>森林は"}, {}},
      {"pdftex.pdf", true, "2-2", {u"Forests cover"}, {u"Rivers", u"Engineers"}},
      // Accents drawn over their letters as glyphs of their own; footnote marks, the second set a
      // space after its word, stay in their lines.
      {"pdftex-german.pdf",
       true,
       nullptr,
       {u"<p/>Die Größe der Fläche hängt", u"und Überschneidungen\n",
        u"möglich.1 Die Donaudampf-\n", u"es verlangt 2 und die Zeile\n",
        u"Straße, Bücher, für,\nnaïv, Ôle, École.", u"Fußnote mit Übersetzung."},
       {u"\u00A8", u"^", u"\u00B4", u"<p/><p/>\n\n2"}},
      {"libreoffice-latin.pdf",
       true,
       "1-1",
       {u"Rivers carry", u"<p/>Engineers"},
       {u"Forests", u"Foresters"}},
      {"reportlab.pdf",
       false,
       "2-",
       {u"Forests cover", u"Page 2 of 2"},
       {u"Rivers", u"Page 1 of 2"}},
      // Right-to-left lines in reading order: Arabic (its letter forms share ToUnicode values,
      // lam-alef is one glyph), Hebrew, and numbers and Latin words inside Arabic lines.
      {"libreoffice-arabic.pdf",
       true,
       nullptr,
       {u"تحمل الأنهار مياه الأمطار إلى البحر", u"<p/>تغطي الغابات نحو ثلث"},
       {}},
      {"libreoffice-hebrew.pdf",
       true,
       nullptr,
       {u"הנהרות נושאים את מי הגשמים", u"<p/>היערות מכסים כמעט"},
       {}},
      {"libreoffice-mixed.pdf",
       true,
       nullptr,
       {u"نشرت المكتبة 350 كتابا عن Python في عام 2024.", u"ترجمة كلمة peace هي سلام."},
       {}},
      // One glyph stands for the whole Arabic word (and one Latin glyph for it as well).
      {QUORLIN_CORPUS "/pdf/py-pdf-sample-files/015-arabic/habibi.pdf",
       false,
       nullptr,
       {u"حَبيبي habibi"},
       {u"يبيبَح"}},
      {QUORLIN_CORPUS "/pdf/py-pdf-sample-files/015-arabic/habibi-rotated.pdf",
       false,
       nullptr,
       {u"حَبيبي habibi"},
       {u"يبيبَح"}},
  };
  for (const Case& c : cases) {
    const std::u16string text = Load(c.Name, c.RemoveRunning, c.Pages);
    SCOPED_TRACE(std::string(c.Name) + (c.Pages ? std::string(" pages ") + c.Pages : "") + "\n" +
                 Utf16ToUtf8(text));
    for (const auto& present : c.Present)
      EXPECT_NE(text.find(present), std::u16string::npos) << Utf16ToUtf8(present);
    for (const auto& absent : c.Absent)
      EXPECT_EQ(text.find(absent), std::u16string::npos) << Utf16ToUtf8(absent);
  }
}

// Item loading collects the runs from the reader as it reads, without markup: on every document,
// and on one whose later pages the decode budget cut, they are the runs the walk reads of the
// reader's page markup through the parser.
TEST_F(PdfDocuments, CollectedRunsAreTheRunsOfThePageMarkup) {
  std::vector<std::filesystem::path> files;
  for (const auto& dir : {kDir.parent_path(), std::filesystem::path(QUORLIN_CORPUS) / "pdf"}) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
      if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  }
  ASSERT_FALSE(files.empty());
  const auto read = [](size_t budget, const std::filesystem::path& file, bool markup) {
    TPDFDocument reader;
    if (budget) reader.MaxDocumentDecodedBytes = budget;
    reader.LoadFromFile(file);
    if (!markup) return CollectPdfRuns(reader);
    THtDocument whole;
    whole.Parse(reader.HTMLWithStyle());
    return PdfRunsOf(whole);
  };
  size_t pages = 0, runs = 0;
  const auto compare = [&](size_t budget, const std::filesystem::path& file) {
    SCOPED_TRACE(file.string() + " budget " + std::to_string(budget));
    TPdfRuns markup;
    try {
      markup = read(budget, file, true);
    } catch (const EHtException&) {
      EXPECT_THROW(read(budget, file, false), EHtException);  // damaged or encrypted: fails alike
      return;
    }
    const TPdfRuns collected = read(budget, file, false);
    for (const TPdfRun& run : collected.Items) {
      pages += run.Kind == TPdfRun::TKind::PageStart;
      runs += run.Kind == TPdfRun::TKind::Run;
    }
    EXPECT_EQ(collected.Items.size(), markup.Items.size());
    for (size_t i = 0; i < std::min(collected.Items.size(), markup.Items.size()); ++i)
      if (!(collected.Items[i] == markup.Items[i])) {
        ADD_FAILURE() << "run " << i << ": " << Utf16ToUtf8(collected.Items[i].Text) << " | "
                      << Utf16ToUtf8(markup.Items[i].Text);
        break;
      }
    EXPECT_TRUE(collected == markup);
  };
  for (const auto& file : files) compare(0, file);
  EXPECT_GT(pages, files.size());
  EXPECT_GT(runs, 5 * files.size());
  compare(2000, kDir / "pdftex.pdf");
  TPDFDocument cut;
  cut.MaxDocumentDecodedBytes = 2000;
  cut.LoadFromFile(kDir / "pdftex.pdf");
  EXPECT_NE(CollectPdfRuns(cut).Notice.find(u"Only part of this PDF was read"), UString::npos);
}

}  // namespace pdf_documents_corpus
