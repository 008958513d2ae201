// Real documents through the converter registry: every DOCX of the shared corpus converts, with
// the core properties python-docx's test files declare; the EPUB books of Debian's documentation
// packages (English, French, Japanese) give their title, authors and chapters in spine order, and
// their text agrees with pandoc's plain text (word-level F1, character bigrams for Japanese).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include "docconv/base/DocumentConverter.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/epub/EPUBDocument.h"
#include "platform/HtDocument.h"
#include "readers/DocumentReaders.h"
#include "tests/TextAgreement.h"

namespace readers_corpus {

namespace fs = std::filesystem;

namespace {

class ReadersCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  static void TearDownTestSuite() { FinalizeDocumentReaders(); }
};

fs::path Corpus() { return fs::path(QUORLIN_CORPUS); }

// Letters and digits of ASCII, and every character beyond it but the ideographic space and the
// no-break space, make words; in scripts without spaces, their pairs are the tokens.
bool IsWordCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c > 0x7F && c != 0x3000 && c != 0xA0);
}

std::map<UString, int> Tokens(const UString& text, bool bigrams) {
  return WordTokens(text, bigrams, IsWordCharacter);
}

double F1(const UString& ours, const UString& theirs, bool bigrams) {
  return WordF1(ours, theirs, bigrams, IsWordCharacter);
}

// The text of headings and paragraphs (h1-h6, p, li, dt, dd, pre) of the reader's HTML; with
// `fromChapter`, only those after a `div` of class "chapter", as the workspace's walk keeps them.
UString BlockText(const UString& html, bool fromChapter) {
  THtDocument document;
  document.Parse(html);
  UString text;
  bool inChapter = !fromChapter;
  auto isBlock = [](const UString& tag) {
    return tag == u"p" || tag == u"li" || tag == u"dt" || tag == u"dd" || tag == u"pre" ||
           (tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6');
  };
  for (THtNode* node = document.Root(); node; node = node->NextNode()) {
    if (!node->IsElement()) continue;
    if (node->Tag() == u"div" && node->GetAttribute(u"class") == u"chapter") inChapter = true;
    if (!inChapter || !isBlock(node->Tag())) continue;
    bool nested = false;
    for (THtNode* p = node->Parent(); p && !nested; p = p->Parent()) nested = isBlock(p->Tag());
    if (!nested) text += node->TextContent() + u"\n";
  }
  return text;
}

bool PandocPlain(const fs::path& file, UString& text, const char* format = "epub") {
  const std::string command = std::string("pandoc -f ") + format + " -t plain --wrap=none '" +
                              file.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::string out;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) return false;
  text = Utf8ToUtf16(out);
  return !text.empty();
}

// The text of the outermost paragraph blocks of a DOCX's HTML: divs whose class begins "docpara",
// list items and headings, each once, text boxes inside them included; not the page headers and
// footers, which pandoc leaves out.
UString DOCXBlockText(const UString& html) {
  THtDocument document;
  document.Parse(html);
  auto isBlock = [](const THtNode* node) {
    const UString& tag = node->Tag();
    return (tag == u"div" && node->GetAttribute(u"class").starts_with(u"docpara")) ||
           tag == u"li" || (tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6');
  };
  UString text;
  for (THtNode* node = document.Root(); node; node = node->NextNode()) {
    if (!node->IsElement() || !isBlock(node)) continue;
    bool nested = false;
    for (THtNode* p = node->Parent(); p && !nested; p = p->Parent()) {
      const UString cls = p->IsElement() ? p->GetAttribute(u"class") : UString();
      nested = p->IsElement() && (isBlock(p) || cls == u"pageheader" || cls == u"pagefooter");
    }
    if (!nested) text += node->TextContent() + u"\n";
  }
  // White space normalised: no-break spaces as blanks, zero-width spaces gone.
  UString normal;
  for (char16_t c : text) {
    if (c == 0x200B) continue;
    normal += c == 0xA0 ? u' ' : c;
  }
  return normal;
}

}  // namespace

TEST_F(ReadersCorpus, DOCXParagraphTextAgreesWithPandoc) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(Corpus() / "docx"))
    if (entry.path().extension() == ".docx") files.push_back(entry.path());
  files.push_back(fs::path(QUORLIN_FIXTURES) / "office" / "sample.docx");
  auto converter = THtDocumentConverter::GetConverter(u"DOCX");
  ASSERT_NE(converter, nullptr);
  double sum = 0;
  int compared = 0;
  for (const fs::path& file : files) {
    UString pandoc;
    if (!PandocPlain(file, pandoc, "docx")) continue;
    // pandoc writes list markers as text; ours are the lists' own numbering.
    static const std::regex kMarker(R"((^|\n)[ \t]*([-*+]|\(?[0-9A-Za-z]{1,4}[.)])[ \t]+)");
    pandoc = Utf8ToUtf16(std::regex_replace(Utf16ToUtf8(pandoc), kMarker, "$1"));
    UString html;
    try {
      html = converter->FiletoHTML(file, {});
    } catch (const std::exception& e) {
      ADD_FAILURE() << file << ": " << e.what();
      continue;
    }
    const UString ours = DOCXBlockText(html);
    // Documents without words on either side agree.
    const double f1 = Tokens(ours, false).empty() && Tokens(pandoc, false).empty()
                          ? 1.0
                          : F1(ours, pandoc, false);
    if (f1 < 0.95 && std::getenv("QUORLIN_SHOW_TEXT"))
      std::printf("%s\n----\n%s\n", Utf16ToUtf8(ours).c_str(), Utf16ToUtf8(pandoc).c_str());
    std::printf("%s: F1 against pandoc %.3f\n", file.filename().c_str(), f1);
    sum += f1;
    ++compared;
    EXPECT_GE(f1, 0.9) << file;
  }
  if (compared == 0) GTEST_SKIP() << "pandoc is not installed";
  std::printf("DOCX files compared: %d, mean F1 %.3f\n", compared, sum / compared);
  EXPECT_GE(sum / compared, 0.98);
}

TEST_F(ReadersCorpus, EveryDOCXConvertsWithItsFrame) {
  const fs::path folder = Corpus() / "docx";
  ASSERT_TRUE(fs::is_directory(folder)) << "the shared corpus is missing: " << folder;
  auto converter = THtDocumentConverter::GetConverter(u"DOCX");
  ASSERT_NE(converter, nullptr);
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".docx") files.push_back(entry.path());
  EXPECT_GE(files.size(), 40u);
  // A file LibreOffice wrote, and the template Debian's python3-docx package ships.
  files.push_back(fs::path(QUORLIN_FIXTURES) / "office" / "sample.docx");
  const fs::path debianTemplate = "/usr/lib/python3/dist-packages/docx/templates/default.docx";
  if (fs::exists(debianTemplate)) files.push_back(debianTemplate);
  else std::printf("%s is missing: scripts/setup installs python3-docx\n", debianTemplate.c_str());
  for (const fs::path& file : files) {
    try {
      const UString html = converter->FiletoHTML(file, {});
      EXPECT_NE(html.find(u"<div class=\"docbody part\">\r\n"), UString::npos) << file;
      EXPECT_TRUE(html.ends_with(u"</div>")) << file;
    } catch (const std::exception& e) {
      ADD_FAILURE() << file << ": " << e.what();
    }
  }
}

TEST_F(ReadersCorpus, DOCXCorePropertiesAsDeclared) {
  const fs::path folder = Corpus() / "docx" / "python-docx" / "features" / "steps" / "test_files";
  struct {
    const char* File;
    UString Title, Author, Keywords, LastModifiedBy, Subject;
  } cases[] = {
      {"doc-coreprops.docx", u"Title", u"Steve Canny", u"key; word; keyword", u"Steve Canny",
       u"Subject"},
      {"doc-no-coreprops.docx", u"", u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    TDOCXDocument document;
    document.LoadFromFile(folder / c.File);
    EXPECT_EQ(document.Title, c.Title) << c.File;
    EXPECT_EQ(document.Author, c.Author) << c.File;
    EXPECT_EQ(document.Keywords, c.Keywords) << c.File;
    EXPECT_EQ(document.LastModifiedBy, c.LastModifiedBy) << c.File;
    EXPECT_EQ(document.GetSubject(), c.Subject) << c.File;
  }
}

TEST_F(ReadersCorpus, DebianEPUBBooks) {
  struct {
    const char* File;
    UString Title, Author;
    bool Bigrams;
  } books[] = {
      {"/usr/share/doc/debian-policy/policy.epub", u"Debian Policy Manual",
       u"The Debian Policy Mailing List ", false},
      {"/usr/share/developers-reference/developers-reference.epub", u"developers-reference",
       u"Developer's Reference Team ", false},
      {"/usr/share/developers-reference/fr/developers-reference.epub", u"developers-reference",
       u"Developer's Reference Team ", false},
      {"/usr/share/developers-reference/ja/developers-reference.epub", u"developers-reference",
       u"Developer's Reference Team ", true},
  };
  auto converter = THtDocumentConverter::GetConverter(u"EPUB");
  ASSERT_NE(converter, nullptr);
  int found = 0;
  for (const auto& b : books) {
    if (!fs::exists(b.File)) continue;
    ++found;
    TEPUBDocument book;
    book.LoadFromFile(b.File);
    EXPECT_EQ(book.Title, b.Title) << b.File;
    EXPECT_EQ(book.Author, b.Author) << b.File;
    // Every HTML chapter of the spine is in the output, whole and in spine order.
    const UString html = book.GetHTML();
    size_t position = 0, chapters = 0;
    for (size_t i = 0; i < book.Spine->ChildCount(); ++i) {
      auto item = book.ManifestIndex.find(book.Spine->Child(i)->GetAttribute(u"idref"));
      ASSERT_NE(item, book.ManifestIndex.end());
      const THtXMLNode* entry = book.Manifest->Child(static_cast<size_t>(item->second.Index));
      if (entry->GetAttribute(u"media-type").find(u"html") == UString::npos) continue;
      const UString chapter = book.ReadEntryText(book.ContentFolder + entry->GetAttribute(u"href"));
      const size_t at = html.find(chapter, position);
      ASSERT_NE(at, UString::npos) << b.File << " chapter " << i;
      position = at + chapter.size();
      ++chapters;
    }
    EXPECT_GE(chapters, 10u) << b.File;

    const UString converted = converter->FiletoHTML(b.File, {});
    UString pandoc;
    if (!PandocPlain(b.File, pandoc)) {
      std::printf("%s: pandoc not available, text not compared\n", b.File);
      continue;
    }
    const double blocks = F1(BlockText(converted, false), pandoc, b.Bigrams);
    const double walk = F1(BlockText(converted, true), pandoc, b.Bigrams);
    std::printf(
        "%s: F1 against pandoc %.3f (headings and paragraphs), %.3f (from a chapter division only)\n",
        b.File, blocks, walk);
    EXPECT_GE(blocks, 0.95) << b.File;
  }
  if (found == 0)
    GTEST_SKIP()
        << "no EPUB books installed: scripts/setup installs debian-policy and developers-reference";
}

}  // namespace readers_corpus
