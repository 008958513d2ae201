// The page text read as the markup streams past against the same walk over the parser's tree:
// wherever the streaming reader says it followed the page exactly, both give the same lines and
// metadata; a large page of tiny elements is read in bounded time and memory; a page past the
// output budget is read in part with the notice.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "corpus/PageText.h"
#include "corpus/PageTextLines.h"
#include "docconv/base/ReaderMarkup.h"
#include "tests/TimeAllowance.h"

namespace page_text_stream_test {

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string Show(const TPageText& text) {
  std::string out =
      "[" + Utf16ToUtf8(text.TextMetadata) + "|" + Utf16ToUtf8(text.ProducerMetadata) + "]\n";
  for (const UString& line : text.Lines) out += Utf16ToUtf8(line) + "\n";
  return out;
}

// Streams the page; when the stream says it read the page exactly, the tree must agree. Answers
// whether it was exact.
bool ExpectSameAsTree(const UString& html) {
  const TWebSkipKeys blocked = {u"example.org/|Subscribe now"};
  TPageText streamed;
  const bool exact = StreamPageText(html, u"example.org/", blocked, INT64_MAX, streamed);
  if (exact) {
    EXPECT_EQ(Show(streamed), Show(ExtractPageTextFromTree(html, u"example.org/", blocked)));
  }
  return exact;
}

}  // namespace

TEST(PageTextStream, SavedPagesAndSeedsReadAsTheTreeReadsThem) {
  std::vector<std::filesystem::path> pages;
  for (const char* dir :
       {QUORLIN_FIXTURES "/pages", QUORLIN_FIXTURES "/html",
        QUORLIN_SOURCE_DIR "/fuzz/seeds/page_text", QUORLIN_SOURCE_DIR "/fuzz/seeds/html"})
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".html") pages.push_back(entry.path());
  // More saved pages, when a folder of them is named.
  if (const char* more = std::getenv("QUORLIN_PAGES_DIR"))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(more))
      if (entry.path().extension() == ".html") pages.push_back(entry.path());
  // Pages the stream cannot follow exactly (foreign content, tables with stray content) are read
  // from the tree: what the caller gets is the tree's reading either way.
  for (const auto& page : pages) {
    SCOPED_TRACE(page.string());
    const UString html = DecodeSavedPage(ReadFile(page));
    ExpectSameAsTree(html);
    EXPECT_EQ(Show(ExtractPageText(html, u"", {})), Show(ExtractPageTextFromTree(html, u"", {})));
  }
}

TEST(PageTextStream, MarkupReadsAsTheParserBuildsIt) {
  const char* cases[] = {
      // Implied ends: a block closes the paragraph, a list item the one before it, a heading
      // the heading it stands in; an end tag of nothing open makes an empty paragraph.
      "<!doctype html><h1>T</h1><p>one<div>two</div><p>three</p></p><ul><li>first item<li>"
      "second item</ul><h2>a<h3>b</h3></h2><hr>",
      // An end tag does not close through a special element; `br` end tags break the line.
      "<p>a <span>b<div>c</span>d</div>e</p><p>x</br>y</p>",
      // Formatting elements reopen in the next item, so the item's text is its link's.
      "<p>t</p><ul><li><a href=x>Home page</li><li>About this site <b>now</b></li></ul>",
      // Items with children collect their spans, links and steps, and are walked otherwise.
      "<p>t</p><ol><li><span>First step here</span> and <a>second link</a></li>"
      "<li><div class=step>Mix the flour</div></li><li><em>x</em><p>inner paragraph</p></li>"
      "<li>tiny</li><li><span>ab</span><a>cdefg<br>h</a></li></ol>",
      // List items before the first text are menus.
      "<ul><li>Home page link</li></ul><p>text</p><ul><li>Real item text</li></ul>",
      // Raw text, character data and references.
      "<p>a &amp; b &lt;c&gt; &notit; &#65;&#x42;&#0; &copy &bogus; caf&eacute;</p>"
      "<script>var p = '<p>x</p>';</script><style>p{}</style><textarea>\n<p>t</p></textarea>"
      "<title>in body</title><p>\r\nCR\rLF</p><xmp><p>raw</xmp><pre>\nkept</pre>",
      // Skipped subtrees and main.
      "<p>before</p><nav><p>menu</p></nav><main><p>body</p><noscript><p>n</p></noscript></main>"
      "<footer><p>after</p></footer>",
      "<div><h1><main><p>inner</p></main>tail</h1><li>Item after main</li></div>",
      // Tables whose content stays in its cells; select lists; foreign content.
      "<!DOCTYPE html><p>t<table><tr><td><p>cell one<td>cell two</table>after</p>"
      "<svg><title>icon</title><path/></svg><p>x</p>"
      "<math><mi>m</mi></math>",
      "<p>quirks<table><tr><td>cell</table>still the paragraph</p>",
      // Head metadata.
      "<html><head><title>A &amp; B</title><meta name=description content=\"x &amp; y\">"
      "<noscript><meta name=author content=N></noscript><meta name=author content=M></head>"
      "<body><copyright>c</copyright><p>x</p></body></html>",
      "<head><noscript><img src=x></noscript><meta name=author content=late><title>t</title>",
      "<title>t</title></head><meta name=author content=after><body><p>x",
      "<head><meta charset=utf-8><noscript><meta name=author content=inside></noscript>"
      "<meta name=description content=outside>",
      // Headings: every level but the first reads as the second, hr too.
      "<h4>four</h4><h1>one</h1><h7>seven</h7>",
      // Forms, buttons and definition lists.
      "<form><p>a<form><p>b</form><button><p>c<button>d</button></p><dl><dt>t<dd>d<dt>u</dl>",
  };
  for (const char* html : cases) {
    SCOPED_TRACE(html);
    EXPECT_TRUE(ExpectSameAsTree(Utf8ToUtf16(html)));
  }
}

TEST(PageTextStream, CharactersRawTextAndStrayTagsReadAsTheParserReadsThem) {
  using namespace std::string_literals;
  const std::string cases[] = {
      // Controls, noncharacters and NULs: U+FFFD in text and in a title, gone from body text,
      // U+FFFD again in foreign content.
      "<p>a\x01"
      "b\x7f"
      "c\xef\xb7\x90"
      "d\xf4\x8f\xbf\xbf"
      "e\0f</p>"s,
      "<title>a\0b</title><p>x"s,
      "<p><math>a\0b</math>c\0d"s,
      // A character outside the first plane in an attribute value with a reference.
      "<meta name=author content=\"\xf3\x9a\x9a\x9a&amp;\">"s,
      // The metadata takes any element beside the head's first meta: here a link whose
      // attributes swallowed the meta after it.
      "<meta charset=utf-8><link href=x a\n<meta name=author content=M><p>x"s,
      // The end tag of an element the parser has no name for closes any such element.
      "<he>x</bole>y<p>z"s,
      // A style put back into the head after it closed keeps its text there.
      "<head></head><style>x</style><p>y"s,
      // Raw text in the body goes into its element and reopens no formatting there.
      "<h2>R</h2><li><a>1<li><title>m</title>abcdef"s,
      // A raw text end tag cut off by the end of the page is text.
      "<title></title"s,
      "<p><xmp>a</xmp"s,
      // A NUL the tokenizer drops reopens no formatting: the `em` a list item closed out of its
      // paragraph is reopened only inside the step that holds the text.
      "<p><em><li>\0<div class=\"step\">Rupxy"s,
      // `main` does not stop a list item from closing the one it stands in.
      "<li><main><h0>x<li>a"s,
      // A NUL that starts an attribute's name is dropped; further in, it reads as U+FFFD.
      "<meta name=\"AUTHOR\"\0content=n>"s,
      "<meta name=AUTHOR con\0tent=n><meta name=description content=\"\0d\">"s,
      // An end tag without a name is dropped, and the element after it keeps its own name.
      "</></><he>x"s,
      // A repeated attribute the parser drops leaves the name after it alone.
      "<meta name=\"author\"\" \" content=\x10>"s,
      // The line feed right after `pre`, `listing` or `textarea` opens is dropped only when it
      // is the next token: a tag, a comment or a doctype before it keeps it.
      "<h3><pre><s>\nA</h3><h1><pre></x>\nB</h1>"s,
      "<h1><listing><!--c-->\nA<pre><?x>\nB<pre><!doctype html>\nC<pre></ x>\nD</h1>"s,
      "<h1><textarea></textarea>\nA<pre>\nB<pre>&#10;C<pre>\0\nD</h1>"s,
      "<p><li><a>Ferry/<pre><h>\n"s,
      // A reference to a space, tab, form feed or line end is text like any other.
      "<p>a&#10;b&#32;c&Tab;d&#x9;e&NewLine;f&#12;g&#13;h</p><p>&#xc"s,
      "<p>&#32;</p><ul><li>&#9;&#9;&#9;&#9;&#9;&#9;"s,
  };
  for (const std::string& html : cases) {
    SCOPED_TRACE(html);
    EXPECT_TRUE(ExpectSameAsTree(Utf8ToUtf16(html)));
  }
}

TEST(PageTextStream, MarkupTheStreamCannotFollowIsReadFromTheTree) {
  const char* cases[] = {
      // Text and paragraphs moved out in front of their table.
      "<table><tr><td><p>A</p></td></tr><p>B</p>text</table>",
      // A block inside misnested formatting is restructured by the parser.
      "<p>x</p><ul><li><a>one<div>two</a>three</div></li></ul>",
      "<template><main><p>t</p></main></template><p>x</p>",
  };
  for (const char* html : cases) {
    SCOPED_TRACE(html);
    const UString page = Utf8ToUtf16(html);
    TPageText streamed;
    EXPECT_FALSE(StreamPageText(page, u"", {}, INT64_MAX, streamed));
    EXPECT_EQ(Show(ExtractPageText(page, u"", {})), Show(ExtractPageTextFromTree(page, u"", {})));
  }
}

TEST(PageTextStream, APagePastTheBudgetIsReadInPartWithTheNotice) {
  UString page = u"<!doctype html><title>T</title>";
  for (int i = 0; i < 1000; ++i)
    page += u"<p>paragraph " + Utf8ToUtf16(std::to_string(i)) + u"</p>";
  const TPageText whole = ExtractPageText(page, u"", {});
  EXPECT_TRUE(whole.Notice.empty());
  EXPECT_EQ(whole.Lines.size(), 2000u);
  const TPageText cut = ExtractPageText(page, u"", {}, 1000);
  EXPECT_EQ(cut.Notice, reader_markup::kOutputBudgetNotice);
  ASSERT_GT(cut.Lines.size(), 100u);
  EXPECT_LT(cut.Lines.size(), 400u);
  // The lines read are the page's first ones, whole.
  for (size_t i = 0; i < cut.Lines.size(); ++i) EXPECT_EQ(cut.Lines[i], whole.Lines[i]);
  EXPECT_EQ(cut.TextMetadata, u"T");
}

TEST(PageTextStream, APageOfTinyParagraphsTakesLittleTimeAndMemory) {
  // Each size is read in a child process, so that its time and peak memory are its own.
  for (const size_t megabytes : {10}) {
    SCOPED_TRACE(megabytes);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipeFds[0]);
      const UString unit = u"<p>a</p>\n";
      UString page = u"<!doctype html><body>";
      const size_t count = (megabytes << 20) / unit.size();
      page.reserve(page.size() + unit.size() * count);
      for (size_t i = 0; i < count; ++i) page += unit;
      const TPageText text = ExtractPageText(page, u"", {});
      bool right = text.Lines.size() == 2 * count && text.Notice.empty();
      for (size_t i = 0; right && i < text.Lines.size(); ++i)
        right = text.Lines[i] == (i % 2 == 0 ? u"a" : u"");
      const char report = right ? '1' : '0';
      _exit(write(pipeFds[1], &report, 1) == 1 ? 0 : 1);
    }
    close(pipeFds[1]);
    char report = 0;
    const ssize_t got = read(pipeFds[0], &report, 1);
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ASSERT_EQ(got, 1);
    EXPECT_EQ(report, '1');
    const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#ifdef QUORLIN_TESTS_SANITIZED
    constexpr double kScale = 4;
#else
    constexpr double kScale = 1;
#endif
    EXPECT_LT(seconds, 5 * kScale);
    EXPECT_LT(usage.ru_maxrss, 500L * 1024 * static_cast<long>(kScale));
  }
}

}  // namespace page_text_stream_test
