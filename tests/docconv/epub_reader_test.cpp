// The EPUB reader: the container and the package document wherever it lies, metadata whatever
// prefix it carries, chapters in spine order inside the frame, style sheets with their embedded
// fonts rewritten, the text-only mode and its callback, and hostile books.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "docconv/base/ReaderMarkup.h"
#include "docconv/epub/EPUBDocument.h"
#include "drawing/fonts/FontEmbedding.h"
#include "package_builder.h"
#include "platform/Exceptions.h"

namespace epub_reader_test {

using namespace packagetest;

namespace {

const std::string kContainer =
    R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">)"
    R"(<rootfiles><rootfile full-path="%P" media-type="application/oebps-package+xml"/></rootfiles></container>)";

std::string Container(const std::string& path) {
  std::string text = kContainer;
  text.replace(text.find("%P"), 2, path);
  return text;
}

std::string Opf(const std::string& prefix, const std::string& metadataTag) {
  const std::string p = prefix.empty() ? "" : prefix + ":";
  return R"(<?xml version="1.0"?><)" + p + R"(package xmlns)" +
         (prefix.empty() ? "" : ":" + prefix) +
         R"(="http://www.idpf.org/2007/opf" xmlns:dc="http://purl.org/dc/elements/1.1/">)" + "<" +
         metadataTag +
         R"(><dc:title>First</dc:title><dc:creator>Ann</dc:creator><dc:title>Book</dc:title><dc:creator>Bob</dc:creator></)" +
         metadataTag + "><" + p + "manifest>" + R"(<)" + p +
         R"(item id="c1" href="Text/ch1.xhtml" media-type="application/xhtml+xml"/>)" + R"(<)" + p +
         R"(item id="c2" href="Text/CH2.XHTML" media-type="application/xhtml+xml"/>)" + R"(<)" + p +
         R"(item id="css" href="style.css" media-type="text/css"/>)" + R"(<)" + p +
         R"(item id="pic" href="cover.jpg" media-type="image/jpeg"/>)" + "</" + p + "manifest><" +
         p + "spine>" + "<" + p + R"(itemref idref="c2"/><)" + p + R"(itemref idref="pic"/><)" + p +
         R"(itemref idref="nothere"/><)" + p + R"(itemref idref="c1"/></)" + p + "spine></" + p +
         "package>";
}

const std::string kCh1 =
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>One</p></body></html>";
const std::string kCh2 =
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Two &amp; more</p></body></html>";

// What stands before each chapter file's text.
const UString kFile = u"<div class=\"chapterfile\"></div>";

Entries Book(const std::string& folder, const std::string& opf, bool withContainer = true) {
  Entries entries;
  if (withContainer)
    entries.push_back({"META-INF/container.xml", Container(folder + "content.opf")});
  entries.push_back({folder + "content.opf", opf});
  entries.push_back({folder + "text/ch1.xhtml", kCh1});
  entries.push_back({folder + "Text/ch2.xhtml", kCh2});
  entries.push_back({folder + "style.css", "p {color: red}"});
  return entries;
}

std::unique_ptr<TEPUBDocument> LoadBook(const Entries& entries, bool textOnly = false) {
  auto book = std::make_unique<TEPUBDocument>();
  book->SetTextOnly(textOnly);
  book->LoadFromBytes(Zip(entries));
  return book;
}

// A book whose spine holds `chapters`, each a file of its own as it is given.
Entries ChapterBook(const std::vector<std::string>& chapters) {
  std::string items, refs;
  Entries entries = {{"META-INF/container.xml", Container("OEBPS/content.opf")}};
  for (size_t i = 0; i < chapters.size(); ++i) {
    const std::string id = "c" + std::to_string(i);
    items +=
        "<item id=\"" + id + "\" href=\"" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    refs += "<itemref idref=\"" + id + "\"/>";
    entries.push_back({"OEBPS/" + id + ".xhtml", chapters[i]});
  }
  entries.insert(entries.begin() + 1,
                 {"OEBPS/content.opf", "<?xml version=\"1.0\"?><package><manifest>" + items +
                                           "</manifest><spine>" + refs + "</spine></package>"});
  return entries;
}

// A walk input that takes nothing in.
class TIgnoredInput : public TWalkInput {
 public:
  void Open(UStringView, UStringView, UStringView) override {}
  void Text(UStringView) override {}
  void Close() override {}
  void EndPart() override {}
};

// A walk input that keeps the text alone.
class TTextInput : public TWalkInput {
 public:
  void Open(UStringView, UStringView, UStringView) override {}
  void Text(UStringView text) override { Kept.append(text); }
  void Close() override {}
  void EndPart() override {}
  UString Kept;
};

std::string ReadFileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(EPUBDocument, ChaptersInSpineOrderInsideTheFrame) {
  struct {
    const char* Name;
    Entries Book;
  } cases[] = {
      {"OEBPS/ folder named by the container", Book("OEBPS/", Opf("", "metadata"))},
      {"no container: oebps/content.opf", Book("OEBPS/", Opf("", "metadata"), false)},
      {"nested folder", Book("OPS/book/", Opf("", "metadata"))},
      {"prefixed package elements", Book("OEBPS/", Opf("opf", "opf:metadata"))},
      {"package document at the root", Book("", Opf("", "metadata"))},
  };
  for (const auto& c : cases) {
    auto book = LoadBook(c.Book);
    EXPECT_EQ(book->Title, u"Book") << c.Name;
    EXPECT_EQ(book->Author, u"Ann Bob ") << c.Name;
    EXPECT_EQ(
        book->GetHTML(),
        u"<style> .docbody {margin: 10px 20px}p {color: red}</style><div class=\"part docbody\">" +
            kFile + Utf8ToUtf16(kCh2) + kFile + Utf8ToUtf16(kCh1) + u"</div>")
        << c.Name;
  }
}

TEST(EPUBDocument, MissingPiecesGiveEmptyOutput) {
  struct {
    const char* Name;
    Entries Book;
  } cases[] = {
      {"no package document", {{"META-INF/container.xml", Container("OEBPS/content.opf")}}},
      {"container without rootfile", {{"META-INF/container.xml", "<container/>"}}},
      {"no spine", {{"OEBPS/content.opf", "<package><manifest/></package>"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadBook(c.Book)->GetHTML(), u"") << c.Name;
  // A chapter that is missing or not well-formed costs that chapter only.
  Entries damaged = Book("OEBPS/", Opf("", "metadata"));
  damaged[3].second = "<html><body><p>Two</body>";
  EXPECT_EQ(LoadBook(damaged, true)->GetText(), u"One\r\n");
  damaged.erase(damaged.begin() + 2);
  EXPECT_EQ(LoadBook(damaged, true)->GetText(), u"");
}

// A chapter whose data cannot be read, or that the package lacks, costs that chapter; the book
// says how many it lost.
TEST(EPUBDocument, UnreadableChaptersAreCountedInANotice) {
  const std::string text(4000, 'x');
  Entries book = Book("OEBPS/", Opf("", "metadata"));
  book[2].second = "<html><body><p>" + text + "</p></body></html>";
  std::vector<uint8_t> bytes = Zip(book);
  // The first copy of the name is the entry's local header; its data follows the name.
  const std::string name = "OEBPS/text/ch1.xhtml";
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  for (auto p = at + static_cast<ptrdiff_t>(name.size()) + 2;
       p < at + static_cast<ptrdiff_t>(name.size()) + 12; ++p)
    *p ^= 0x5A;
  TEPUBDocument damaged;
  damaged.LoadFromBytes(bytes);
  const UString html = damaged.GetHTML();
  EXPECT_NE(html.find(u"Two &amp; more"), UString::npos);
  EXPECT_EQ(html.find(Utf8ToUtf16(text)), UString::npos);
  EXPECT_NE(html.find(u"<div class=\"readernotice\">1 chapter(s) could not be read</div>"),
            UString::npos)
      << Utf16ToUtf8(html);

  Entries missing = Book("OEBPS/", Opf("", "metadata"));
  missing.erase(missing.begin() + 2, missing.begin() + 4);
  EXPECT_NE(LoadBook(missing)->GetHTML().find(u">2 chapter(s) could not be read<"), UString::npos);
  EXPECT_EQ(LoadBook(Book("OEBPS/", Opf("", "metadata")))->GetHTML().find(u"readernotice"),
            UString::npos);
}

TEST(EPUBDocument, TextOnlyAndItsCallback) {
  auto book = LoadBook(Book("OEBPS/", Opf("", "metadata")), true);
  EXPECT_EQ(book->GetHTML(), u"Two & more\r\nOne\r\n");
  EXPECT_EQ(book->Title, u"Book");

  auto fresh = std::make_unique<TEPUBDocument>();
  fresh->SetTextOnly(true);
  fresh->LoadFromBytes(Zip(Book("OEBPS/", Opf("", "metadata"))));
  fresh->Output->Clear();
  int calls = 0;
  EXPECT_EQ(fresh->GetText([&](THtOfficeDocument&, TFastString&) { return ++calls < 1; }), u"");
  EXPECT_EQ(calls, 1);
  fresh->Output->Clear();
  EXPECT_EQ(fresh->GetText([](THtOfficeDocument&, TFastString&) { return true; }),
            u"Two & more\r\nOne\r\n");
}

TEST(EPUBDocument, EmbeddedFontsBecomeWOFFDataWithoutRiskingTheBook) {
  const std::string css =
      "@font-face {font-family: A; src: url(../fonts/a.ttf);}\n"
      "@font-face {font-family: B; src: url('fonts/bad.ttf') format('truetype');}\n"
      "@font-face {font-family: C; src: url(\"missing.ttf\");}\n"
      "p {color: red}";
  Entries book = Book("OEBPS/", Opf("", "metadata"));
  book[4].second = css;
  const std::string program = ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_FALSE(program.empty());
  book.push_back({"OEBPS/fonts/a.ttf", program});
  book.push_back({"OEBPS/fonts/bad.ttf", "XXX"});

  // "d09GR" starts the Base64 of the WOFF signature.
  const UString html = LoadBook(book)->GetHTML();
  EXPECT_NE(html.find(u"@font-face {font-family: A; src:url(\"data:font/woff;base64,d09GR"),
            UString::npos)
      << Utf16ToUtf8(html).substr(0, 2000);
  EXPECT_NE(
      html.find(u"@font-face {font-family: B; src: url('fonts/bad.ttf') format('truetype');}"),
      UString::npos);
  EXPECT_NE(html.find(u"src: url(\"missing.ttf\");}"), UString::npos);

  auto off = std::make_unique<TEPUBDocument>();
  off->UseEmbeddedFonts = false;
  off->LoadFromBytes(Zip(book));
  EXPECT_NE(off->GetHTML().find(Utf8ToUtf16(css)), UString::npos);
}

TEST(EPUBDocument, FilesTheBookNamesAgainAreReadOnce) {
  // Repeated references would read one file, and grow the output, once per reference: a small
  // book could list one large chapter or style sheet thousands of times.
  const std::string opf =
      R"(<package><manifest><item id="c1" href="Text/ch1.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="c1b" href="./TEXT/%63h1.xhtml#x" media-type="application/xhtml+xml"/>)"
      R"(<item id="c2" href="Text/ch2.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="s1" href="style.css" media-type="text/css"/><item id="s2" href="STYLE.css" media-type="text/css"/>)"
      R"(<item id="s3" href="Text/../style.css" media-type="text/css"/></manifest>)"
      R"(<spine><itemref idref="c1"/><itemref idref="c2"/><itemref idref="c1"/><itemref idref="c1b"/>)"
      R"(<itemref idref="c2"/></spine></package>)";
  const Entries book = Book("OEBPS/", opf);
  EXPECT_EQ(LoadBook(book)->GetHTML(),
            u"<style> .docbody {margin: 10px 20px}p {color: red}</style>"
            u"<div class=\"part docbody\">" +
                kFile + Utf8ToUtf16(kCh1) + kFile + Utf8ToUtf16(kCh2) + u"</div>");
  EXPECT_EQ(LoadBook(book, true)->GetHTML(), u"One\r\nTwo & more\r\n");
  auto walked = LoadBook(book, true);
  walked->Output->Clear();
  int calls = 0;
  EXPECT_EQ(walked->GetText([&](THtOfficeDocument&, TFastString&) { return ++calls > 0; }),
            u"One\r\nTwo & more\r\n");
  EXPECT_EQ(calls, 2);
}

TEST(EPUBDocument, HostileBooks) {
  // A style sheet cannot end the style element; chapters pass through as the book wrote them.
  Entries book = Book("OEBPS/", Opf("", "metadata"));
  book[4].second = "p{}</style><div class=\"docpara\">x</div>";
  EXPECT_NE(
      LoadBook(book)->GetHTML().find(u"p{}<\\/style><div class=\"docpara\">x<\\/div></style>"),
      UString::npos);

  Entries deep = Book("OEBPS/", Opf("", "metadata"));
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "<x>";
  deep[1].second = "<package>" + nested;
  EXPECT_THROW(LoadBook(deep), EHtXML);

  // Chapters of compressed blanks: each one too large is skipped, and the book as a whole ends
  // before its budget is spent.
  Entries bomb = Book("OEBPS/", Opf("", "metadata"));
  bomb[2].second = std::string(static_cast<size_t>(TEPUBDocument::kMaxEntryBytes + 10), ' ');
  auto skipped = LoadBook(bomb);
  EXPECT_EQ(skipped->GetHTML().find(u"One"), UString::npos);
  EXPECT_NE(skipped->GetHTML().find(u"Two"), UString::npos);

  // Chapters of many small elements: the book's chapters may hold a bounded number of tags in
  // all, since each becomes a tree of several hundred bytes an element.
  for (const int64_t paragraphs : {int64_t(20'000), TEPUBDocument::kMaxChapterTags / 2}) {
    SCOPED_TRACE(paragraphs);
    Entries many = Book("OEBPS/", Opf("", "metadata"));
    std::string body;
    body.reserve(size_t(paragraphs) * 8);
    for (int64_t i = 0; i < paragraphs; ++i) body += "<p>x</p>";
    many[2].second = "<html><body>" + body + "</body></html>";
    if (paragraphs < TEPUBDocument::kMaxChapterTags / 4) {
      EXPECT_NE(LoadBook(many)->GetHTML().find(u"Two"), UString::npos);
      continue;
    }
    try {
      LoadBook(many);
      ADD_FAILURE() << "read";
    } catch (const EHtOfficeException& e) {
      EXPECT_STREQ(e.what(), "The book holds too many elements to read");
    }
  }
}

// Budgets a caller lowers: a chapter past the entry budget is skipped and counted, a book past its
// byte budget or chapters past the tag budget end the load.
TEST(EPUBDocument, LoweredBudgets) {
  Entries book = Book("OEBPS/", Opf("", "metadata"));
  book[3].second = "<html><body><p>Two</p>" + std::string(2000, ' ') + "</body></html>";
  // The container, the package document and the style sheet, read before any chapter.
  const int64_t head =
      static_cast<int64_t>(book[0].second.size() + book[1].second.size() + book[4].second.size());
  constexpr int64_t kBook = TEPUBDocument::kMaxBookBytes, kEntry = TEPUBDocument::kMaxEntryBytes,
                    kTags = TEPUBDocument::kMaxChapterTags;
  struct {
    const char* Name;
    int64_t BookBytes, EntryBytes, ChapterTags;
    const char* Error;  // null: the book loads without its long chapter
  } cases[] = {
      {"entry", kBook, 1500, kTags, nullptr},
      {"book", head + 10, kEntry, kTags, "The book is too large to read"},
      {"tags", kBook, kEntry, 8, "The book holds too many elements to read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto lowered = std::make_unique<TEPUBDocument>();
    lowered->Limits.MaxBookBytes = c.BookBytes;
    lowered->Limits.MaxEntryBytes = c.EntryBytes;
    lowered->Limits.MaxChapterTags = c.ChapterTags;
    try {
      lowered->LoadFromBytes(Zip(book));
      ASSERT_EQ(c.Error, nullptr);
      const UString html = lowered->GetHTML();
      EXPECT_NE(html.find(u"One"), UString::npos);
      EXPECT_EQ(html.find(u"Two"), UString::npos);
      EXPECT_NE(html.find(u"1 chapter(s) could not be read"), UString::npos);
    } catch (const EHtOfficeException& e) {
      ASSERT_NE(c.Error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.Error);
    }
  }
}

// Read for a walk, a chapter whose markup shows that it closes what it opens is handed over from
// its own parse; from the first chapter that may leave something open, which would take in what
// follows it, the rest of the book goes through the parse of its markup, even where the parse
// restructures a chapter into one that closes (the roads' lines are compared over the same books
// by WalkRoads).
TEST(EPUBDocument, WalkInputParsesChaptersAloneWhileTheyCloseWhatTheyOpen) {
  const struct {
    const char* File;
    int32_t ThroughMarkup;
  } cases[] = {
      {"epub-notes.epub", 0},         {"epub-restructured.epub", 3},    {"epub-open-item.epub", 2},
      {"epub-stray-end.epub", 2},     {"epub-open-formatting.epub", 2}, {"epub-open-table.epub", 2},
      {"epub-closed-markup.epub", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TIgnoredInput input;
    TEPUBDocument book;
    book.ForTextWalk = true;
    book.WalkInput = &input;
    const std::string bytes =
        ReadFileBytes((std::string(QUORLIN_FIXTURES "/small/") + c.File).c_str());
    book.LoadFromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    book.WriteWalkInput(input);
    EXPECT_EQ(book.ChaptersThroughMarkup, c.ThroughMarkup);
    EXPECT_EQ(book.ChaptersParsedTwice, 0);
    EXPECT_TRUE(book.GetHTML().empty());
  }
}

// A chapter is parsed alone only where its markup shows that the parse closes all it opens;
// where it cannot show it (the parse may close it all the same), the chapter and the rest of the
// book are parsed once, together. No chapter is parsed twice.
TEST(EPUBDocument, WalkInputParsesEachChapterOnce) {
  const std::string head =
      "<?xml version=\"1.0\"?><!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\">"
      "<head><meta charset=\"utf-8\"/><title>A <p> title</title><link rel=\"stylesheet\" "
      "href=\"s.css\"/><style>p > b { } </p></style></head><body>";
  const struct {
    const char* Name;
    std::string Chapter;
    bool Alone;
  } cases[] = {
      {"a whole XHTML file", head + "<p>One<br/>two</p></body></html>", true},
      {"comments, void elements, quoted >",
       "<!-- a <div> --><p title=\"a>b\" class=x>One<img src='a>b'/><hr></p><!---->", true},
      {"formatting and a link", "<p><b>One <i>two</i></b> <a href=\"#x\">three</a></p>", true},
      {"a table of rows and cells",
       "<table>\n <caption>c</caption><colgroup><col/></colgroup><thead><tr><th>h</th></tr></thead>"
       "<tbody>\n<tr> <td><p>a</p><table><tr><td>in</td></tr></table></td></tr></tbody></table>",
       true},
      {"an SVG cover",
       "<div><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\"><g>"
       "<image width=\"1\" xlink:href=\"c.jpg\"/><text><![CDATA[<p>]]></text></g></svg></div>",
       true},
      {"end tags of the file, then more", "<p>One</p></body></html>\n<p>two</p>", true},
      {"an anchor written as empty", "<p><a id=\"page1\"/>One</p>", false},
      {"a div written as empty", "<div/><p>One</p>", false},
      {"an open paragraph", "<p>One", false},
      {"an end tag the parse passes over", "<p>One</p></div>", false},
      {"an implied end tag", "<p>One<p>two</p>", false},
      {"misnested formatting", "<p><b>One</p></b>", false},
      {"a link in a link", "<a href=\"a\"><a href=\"b\">One</a></a>", false},
      {"text in a table row", "<table><tr>One<td>two</td></tr></table>", false},
      {"a cell without its row", "<table><td>One</td></table>", false},
      {"HTML inside SVG", "<svg><p>One</p></svg>", false},
      {"an SVG title, whose content is HTML", "<svg><title>One</title></svg>", false},
      {"a script", "<script>if (a < b) {}</script><p>One</p>", false},
      {"a form", "<form><p>One</p></form>", false},
      {"an open comment", "<p>One</p><!-- ", false},
      {"an open tag", "<p>One</p><p class=\"x", false},
      {"an open title", "<title>One", false},
      {"an end tag cut short", "<p>One</p></", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The chapter, then chapters that close what they open: from the first that may not, every
    // chapter goes with the rest of the book.
    std::vector<std::string> chapters = {c.Chapter, "<p>two</p>", "<p>three</p>"};
    TIgnoredInput input;
    TEPUBDocument book;
    book.ForTextWalk = true;
    book.WalkInput = &input;
    book.LoadFromBytes(Zip(ChapterBook(chapters)));
    book.WriteWalkInput(input);
    EXPECT_EQ(book.ChaptersThroughMarkup, c.Alone ? 0 : 3);
    EXPECT_EQ(book.ChaptersParsedTwice, 0);
  }

  // Many chapters that each leave a div open: one parse of them all.
  TIgnoredInput input;
  TEPUBDocument book;
  book.ForTextWalk = true;
  book.WalkInput = &input;
  book.LoadFromBytes(Zip(ChapterBook(std::vector<std::string>(200, "<div><p>open</p>"))));
  book.WriteWalkInput(input);
  EXPECT_EQ(book.ChaptersThroughMarkup, 200);
  EXPECT_EQ(book.ChaptersParsedTwice, 0);
}

// The rest of a book kept as markup for one parse is charged to the output budget as it is kept,
// as the markup road charges its output: past the budget the book is read in part, with the
// budget's notice, ending after its last whole tag.
TEST(EPUBDocument, WalkInputKeptAsMarkupIsChargedToTheOutputBudget) {
  std::vector<std::string> chapters;
  for (int i = 1; i <= 200; ++i)
    chapters.push_back("<div><p>Chapter " + std::to_string(i) + " of words &amp; more</p>");
  TTextInput input;
  TEPUBDocument book;
  book.ForTextWalk = true;
  book.WalkInput = &input;
  book.Limits.MaxOutputChars = 2000;
  book.LoadFromBytes(Zip(ChapterBook(chapters)));
  book.WriteWalkInput(input);
  EXPECT_TRUE(book.ReadInPart());
  EXPECT_NE(input.Kept.find(u"Chapter 1 of words & more"), UString::npos);
  EXPECT_EQ(input.Kept.find(u"Chapter 200 "), UString::npos);
  // What was kept ends at a whole tag: no part of a tag or a reference reads as text.
  EXPECT_EQ(input.Kept.find_first_of(u"<>"), UString::npos);
  EXPECT_NE(input.Kept.find(reader_markup::kOutputBudgetNotice), UString::npos);
}

}  // namespace epub_reader_test
