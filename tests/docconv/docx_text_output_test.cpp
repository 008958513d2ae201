// Corpus lines written as DOCX with the project's template and read back: the same lines, markup
// characters kept as text, paragraphs split at "<p/>" lines, a missing template refused.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXTextOutput.h"
#include "platform/Exceptions.h"

namespace docx_text_output_test {

namespace {

// Gives each test process its own temporary folder, named by process id, and deletes it with all
// its files when the test ends.
struct TFolder {
  TFolder()
      : Path(std::filesystem::temp_directory_path() / ("docx-text-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(Path);
  }
  ~TFolder() { std::filesystem::remove_all(Path); }
  std::filesystem::path Path;
};

// The document's paragraphs as the reader's text gives them, one per line, without blank ones.
std::vector<std::string> ReadBack(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  TDOCXDocument document;
  document.LoadFromBytes(std::move(bytes));
  // The text is split on both \n and \r, so a \r\n pair leaves an empty piece between them, which
  // the empty-line check drops.
  const std::string text = Utf16ToUtf8(document.GetText());
  std::vector<std::string> lines;
  size_t start = 0;
  // Running to i == text.size() emits the last line even when the text does not end with a line
  // break.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      const std::string line = text.substr(start, i - start);
      // The template's own empty paragraph reads as a no-break space.
      if (!line.empty() && line != "\xC2\xA0") lines.push_back(line);
      start = i + 1;
    }
  }
  return lines;
}

// Reopens the saved file as a zip and returns one part's raw bytes, so tests can check the XML the
// writer produced.
std::string Entry(const std::filesystem::path& file, const char* name) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto zip = TZipFile::OpenBytes(std::move(bytes));
  const auto data = zip->Bytes(Utf8ToUtf16(name));
  return std::string(data.begin(), data.end());
}

}  // namespace

TEST(DOCXTextOutput, LinesComeBack) {
  TFolder folder;
  // The samples mix multibyte UTF-8 text, markup characters that must stay literal, and a long
  // unbroken URL.
  const std::vector<std::string> mixed = {
      "\xE4\xB8\xAD\xE6\x96\x87\xE7\x9A\x84\xE4\xB8\x80\xE8\xA1\x8C",  // Chinese
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xCE\xBA\xCE\xB5\xCE\xAF\xCE\xBC\xCE\xB5\xCE\xBD\xCE\xBF",
      "AT&T <b>x</b> &copy a<b",
      "https://example.org/a/very/long/path/that/does/not/break?with=query&and=more#fragment",
  };
  std::vector<UString> lines;
  std::vector<std::string> expected;
  // Fifty lines cycle through the four samples, each suffixed with its index, so a duplicated,
  // lost or reordered line fails the comparison.
  for (int i = 0; i < 50; ++i) {
    const std::string line = mixed[i % mixed.size()] + " " + std::to_string(i);
    lines.push_back(Utf8ToUtf16(line));
    expected.push_back(line);
  }
  struct {
    const char* Name;
    bool ParagraphTags;
  } cases[] = {{"each line a paragraph", false}, {"paragraphs between markers", true}};
  for (const auto& c : cases) {
    std::vector<UString> input = lines;
    // Inserts "<p/>" between every pair of neighbours, working from the back so earlier insert
    // positions stay valid: 50 lines get 49 markers, and each line is again its own paragraph,
    // matching the same expected list.
    if (c.ParagraphTags)
      for (size_t i = input.size() - 1; i > 0; --i) input.insert(input.begin() + i, u"<p/>");
    const auto target = folder.Path / (std::string(c.Name) + ".docx");
    SaveTextAsDocx(input, c.ParagraphTags, FindDocxTemplate(), target);
    EXPECT_EQ(ReadBack(target), expected) << c.Name;
    const std::string document = Entry(target, "word/document.xml");
    // The portrait page size in the section properties, width 11895 and height 16845; the
    // wide-text test expects the two swapped.
    EXPECT_NE(document.find("w:w=\"11895\" w:h=\"16845\""), std::string::npos) << c.Name;
    EXPECT_NE(document.find("</w:sectPr></w:body>"), std::string::npos) << c.Name;
  }
}

TEST(DOCXTextOutput, Paragraphs) {
  TFolder folder;
  // An empty line still makes a paragraph; with markers on, a and b share one paragraph joined by
  // a break; with markers off the marker lines are dropped, not written as text.
  struct {
    const char* Name;
    std::vector<UString> Lines;
    bool ParagraphTags;
    int Paragraphs;  // w:p added after the template's one
    int Breaks;
  } cases[] = {
      {"three lines, empty one included", {u"a", u"", u"c"}, false, 3, 0},
      {"lines between markers join with breaks", {u"a", u"b", u"<p/>", u"c"}, true, 2, 1},
      {"a marker line is never text", {u"a", u"<p/>", u"<p/>", u"c"}, false, 2, 0},
  };
  for (const auto& c : cases) {
    const auto target = folder.Path / "p.docx";
    SaveTextAsDocx(c.Lines, c.ParagraphTags, FindDocxTemplate(), target);
    const std::string document = Entry(target, "word/document.xml");
    // Searching for "<w:p>" with its closing bracket skips w:pPr and any w:p carrying attributes.
    int paragraphs = -1, breaks = 0;
    for (size_t at = document.find("<w:p>"); at != std::string::npos;
         at = document.find("<w:p>", at + 1))
      ++paragraphs;
    for (size_t at = document.find("<w:br/>"); at != std::string::npos;
         at = document.find("<w:br/>", at + 1))
      ++breaks;
    EXPECT_EQ(paragraphs, c.Paragraphs) << c.Name;
    EXPECT_EQ(breaks, c.Breaks) << c.Name;
    // Every case writes p.docx, so it is removed before the next one.
    std::filesystem::remove(target);
  }
}

TEST(DOCXTextOutput, WideTextIsLandscape) {
  TFolder folder;
  const auto target = folder.Path / "wide.docx";
  // A single line of 130 characters is enough for the writer to pick the landscape size.
  SaveTextAsDocx({UString(130, u'x')}, false, FindDocxTemplate(), target);
  EXPECT_NE(Entry(target, "word/document.xml").find("w:w=\"16845\" w:h=\"11895\""),
            std::string::npos);
}

TEST(DOCXTextOutput, MissingTemplate) {
  TFolder folder;
  const auto target = folder.Path / "none.docx";
  // The template path names a file that does not exist; the call must throw before anything is
  // written at the target.
  EXPECT_THROW(SaveTextAsDocx({u"a"}, false, folder.Path / "empty.docx", target),
               EHtOfficeException);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace docx_text_output_test
