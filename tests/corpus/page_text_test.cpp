// The page text: saved pages give their lines and metadata, decoded by their mark or declared
// character set.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corpus/PageText.h"

namespace page_text_test {

namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QUORLIN_FIXTURES "/pages/") + name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<UString> FixtureLines(const std::string& name) {
  std::vector<UString> lines;
  std::istringstream in(ReadFixture(name));
  for (std::string line; std::getline(in, line);) lines.push_back(Utf8ToUtf16(line));
  return lines;
}

std::vector<std::string> Utf8(const std::vector<UString>& lines) {
  std::vector<std::string> out;
  for (const UString& line : lines) out.push_back(Utf16ToUtf8(line));
  return out;
}

}  // namespace

TEST(PageText, SavedPagesGiveTheirLinesAndMetadata) {
  struct Case {
    const char* page;
    const char* textMetadata;
    const char* producerMetadata;
  } cases[] = {
      // Header and navigation before `main` are left out; the footer after it is read.
      {"article-main",
       "Harbour bridge reopens after repairs\r\nThe old harbour bridge carries "
       "traffic again.",
       "Mara Lind"},
      // Without `main` the walk starts at `body`; menu items before the first text add nothing.
      {"no-main", "Release notes", ""},
      // Navigation is skipped wherever it stands; short link texts are dropped.
      {"nav-lists", "Garden club", "Club secretary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string html = ReadFixture(std::string(c.page) + ".html");
    const TPageText text = ExtractPageText(Utf8ToUtf16(html), u"example.org/", {});
    EXPECT_EQ(Utf8(text.Lines), Utf8(FixtureLines(std::string(c.page) + ".txt")));
    EXPECT_EQ(Utf16ToUtf8(text.TextMetadata), c.textMetadata);
    EXPECT_EQ(Utf16ToUtf8(text.ProducerMetadata), c.producerMetadata);
  }
}

TEST(PageText, MetadataComesFromTheHeadOnly) {
  struct Case {
    const char* html;
    const char* textMetadata;
    const char* producerMetadata;
  } cases[] = {
      // Names in any case; a later element overrides an earlier one.
      {"<head><title>T</title><meta name=AUTHOR content=A><meta name=Description content=D>"
       "<meta name=author content=B></head>",
       "T\r\nD", "B"},
      // A name attribute before the first meta element is not read; nor is one in the body.
      {"<head><link name=author content=X><meta charset=utf-8></head><body>"
       "<meta name=description content=Y><p>text</p></body>",
       "", ""},
      // The parser moves a copyright element out of the head; it is read where it ended up.
      {"<head><title>T</title><copyright>2024 Owner</copyright></head><p>x</p>", "T", "2024 Owner"},
      // Blank parts leave no empty lines.
      {"<head><title>\n  Two\n  lines\n</title><meta name=author content=''></head>",
       "  Two\r\n  lines", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    const TPageText text = ExtractPageText(Utf8ToUtf16(c.html), u"", {});
    EXPECT_EQ(Utf16ToUtf8(text.TextMetadata), c.textMetadata);
    EXPECT_EQ(Utf16ToUtf8(text.ProducerMetadata), c.producerMetadata);
  }
}

TEST(PageText, UrlDomainKeepsTheSlashAfterTheHost) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"https://example.org/a/b", u"example.org/"},
      {u"http://example.org/", u"example.org/"},
      {u"https://example.org", u""},
      {u"about:blank", u""},
      {u"HTTPS://Example.org:8080/x?y=//z", u"Example.org:8080/"},
  };
  for (const auto& [url, domain] : cases) EXPECT_EQ(UrlDomain(url), domain);
}

TEST(PageText, SavedPagesDecodeByMarkThenDeclaredCharset) {
  const std::pair<std::string, std::string> cases[] = {
      {"<meta charset=\"ISO-8859-1\"><p>caf\xE9</p>", "caf\xC3\xA9"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"><p>\x93q\x94</p>",
       "\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"\xEF\xBB\xBF<meta charset=\"ISO-8859-1\"><p>caf\xC3\xA9</p>", "caf\xC3\xA9"},
      {"<p>caf\xC3\xA9</p>", "caf\xC3\xA9"},
  };
  for (const auto& [bytes, line] : cases) {
    const TPageText text = ExtractPageText(DecodeSavedPage(bytes), u"", {});
    ASSERT_FALSE(text.Lines.empty());
    EXPECT_EQ(Utf16ToUtf8(text.Lines[0]), line);
  }
}

}  // namespace page_text_test
