// The HTML text and attribute encoders: what each character becomes (and the length they give
// without writing it), and that the parser reads the result back as the original text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/HtDocument.h"
#include "platform/HtmlEncode.h"

namespace html_encode_test {

namespace {

TEST(HtmlEncode, TextCharacters) {
  struct Case {
    UString in;
    UString out;
  };
  const std::vector<Case> cases = {
      {u"a&b<c>d", u"a&amp;b&lt;c&gt;d"},
      {u"\u00A0", u"&nbsp;"},
      {UString(u"\0\x01\x08", 3), u"&#1;&#8;"},
      {u"\t\r\n\"'\x0B", u"\t\r\n\"'\x0B"},
      {u"\u00A1\u00E9\u00FF", u"\u00A1\u00E9\u00FF"},
      {u"\u20AC\u2192\u2122\u221E\u2660\u02C6\u02DC",
       u"&euro;&rarr;&trade;&infin;&spades;&circ;&tilde;"},
      // named characters inside the left-alone ranges stay characters
      {u"\u0152\u0192\u03B1\u0416\u05D0\u2014\u2026\u2039",
       u"\u0152\u0192\u03B1\u0416\u05D0\u2014\u2026\u2039"},
      {u"\u2329\u232A\u4E2D\uFFFD", u"\u2329\u232A\u4E2D\uFFFD"},
      {u"\U0001F600\U00010000", u"&#x01F600;&#x010000;"},
      {u"\U0001FFFE\U0010FFFF", u"\U0001FFFE\U0010FFFF"},
      {UString(1, char16_t(0xD800)) + u"x", UString(1, char16_t(0xD800)) + u"x"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtHTMLEncode(c.in), c.out) << Utf16ToUtf8(c.in);
    EXPECT_EQ(HtHTMLEncodedLength(c.in), c.out.size()) << Utf16ToUtf8(c.in);
  }
}

TEST(HtmlEncode, AttributeCharacters) {
  struct Case {
    UString in;
    UString out;
  };
  const std::vector<Case> cases = {
      {u"a\"b&c<d>e'f", u"a&quot;b&amp;c&lt;d&gt;e'f"},
      {u"\u00A0\u20AC\t\n", u"\u00A0\u20AC\t\n"},
      {UString(u"\x01", 1), u"&#1;"},
      {UString(u"a\0b", 3), u"ab"},
      {u"data:image/png;base64,AB+/=", u"data:image/png;base64,AB+/="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtAttrEncode(c.in), c.out) << Utf16ToUtf8(c.in);
    EXPECT_EQ(HtAttrEncodedLength(c.in), c.out.size()) << Utf16ToUtf8(c.in);
  }
}

// Every character the encoders treat specially, plus samples from each range, survive a parse.
TEST(HtmlEncode, RoundTripThroughTheParser) {
  UString text = u"plain & <tag> \"q\" 'a' \t\n";
  for (char16_t c = 0xA0; c <= 0xFF; ++c) text.push_back(c);
  for (char16_t c :
       {0x0152, 0x02C6, 0x02DC, 0x03B1, 0x2014, 0x20AC, 0x2111, 0x21D4, 0x2200, 0x2208, 0x2261,
        0x2284, 0x22C5, 0x2308, 0x230B, 0x2329, 0x232A, 0x25CA, 0x2666, 0x27E8, 0x4E2D}) {
    text.push_back(c);
  }
  text += u"\U0001F600";
  THtDocument doc;
  doc.Parse(u"<p title=\"" + HtAttrEncode(text) + u"\">" + HtHTMLEncode(text) + u"</p>");
  THtNode* p = doc.FindFirst(u"p");
  EXPECT_EQ(p->TextContent(), text);
  EXPECT_EQ(p->GetAttribute(u"title"), text);
}

// U+0000 reads back as nothing, never as U+FFFD, in text and in attributes.
TEST(HtmlEncode, NullCharactersReadBackAsNothing) {
  struct Case {
    UString In;
    UString ReadBack;
  };
  const Case cases[] = {
      {UString(u"a\0b", 3), u"ab"},
      {UString(u"\0", 1), u""},
      {UString(u"x\0\0\x01y", 5), UString(u"x\x01y", 3)},
  };
  for (const Case& c : cases) {
    THtDocument doc;
    doc.Parse(u"<p title=\"" + HtAttrEncode(c.In) + u"\">" + HtHTMLEncode(c.In) + u"</p>");
    THtNode* p = doc.FindFirst(u"p");
    EXPECT_EQ(p->TextContent(), c.ReadBack) << Utf16ToUtf8(c.In);
    EXPECT_EQ(p->GetAttribute(u"title"), c.ReadBack) << Utf16ToUtf8(c.In);
  }
}

// Whatever the encoders write, the parser reads back as HtEncodedTextAsRead says: every UTF-16
// unit, supplementary characters (noncharacters among them) and line ends, in text and in an
// attribute, in HTML and in SVG.
TEST(HtmlEncode, TextReadsBackAsHtEncodedTextAsReadSays) {
  std::vector<UString> units;
  for (uint32_t u = 0; u < 0x10000; ++u) units.emplace_back(1, char16_t(u));
  for (const char16_t* text :
       {u"\U0001F600", u"\U0001FFFE", u"\U0010FFFF", u"\U000E0001", u"\r\n", u"a\r\rb\n\r"})
    units.emplace_back(text);
  const auto check = [](const UString& text) {
    const UString read = HtEncodedTextAsRead(text);
    for (const char16_t* element : {u"p", u"text"}) {
      const UString open = element == UStringView(u"p") ? u"<p" : u"<svg><text";
      THtDocument doc;
      doc.Parse(open + u" title=\"" + HtAttrEncode(text) + u"\">" + HtHTMLEncode(text) + u"</" +
                element + u">");
      const THtNode* node = doc.FindFirst(element);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->TextContent(), read) << Utf16ToUtf8(read);
      EXPECT_EQ(node->GetAttribute(u"title"), read) << Utf16ToUtf8(read);
    }
  };
  // 256 units at a time: no two of a block make a pair or a CR LF.
  for (size_t block = 0; block < units.size(); block += 256) {
    UString text;
    for (size_t u = block; u < std::min(units.size(), block + 256); ++u) text += units[u];
    SCOPED_TRACE(block);
    check(text);
  }
  EXPECT_EQ(HtEncodedTextAsRead(UString(u"a\0\r\nb\x0B\uFFFE\U0001FFFE\x01", 10)),
            u"a\nb\uFFFD\uFFFD\uFFFD\x01");
}

// A numeric reference reads as HtAppendReferenceAsRead says for every code: C0 controls, CR and
// NUL, 0x80..0x9F, surrogates, noncharacters, supplementary characters and codes past Unicode.
TEST(HtmlEncode, ReferenceReadsAsHtAppendReferenceAsReadSays) {
  std::vector<char32_t> codes;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) codes.push_back(c);
  for (char32_t c : {0x110000u, 0x10FFFFFu, 0x7FFFFFFFu}) codes.push_back(c);
  constexpr size_t kBlock = 65536;
  for (size_t block = 0; block < codes.size(); block += kBlock) {
    const size_t end = std::min(codes.size(), block + kBlock);
    UString html;
    for (size_t i = block; i < end; ++i)
      html += u"<p>&#" + Utf8ToUtf16(std::to_string(uint64_t{codes[i]})) + u";";
    THtDocument doc;
    doc.Parse(html);
    const THtNode* p = doc.FindFirst(u"p");
    for (size_t i = block; i < end; ++i, p = p->NextSibling()) {
      ASSERT_NE(p, nullptr);
      UString expected;
      HtAppendReferenceAsRead(expected, codes[i]);
      ASSERT_EQ(p->TextContent(), expected) << "&#" << uint64_t{codes[i]} << ";";
    }
  }
}

// Every entity name either encoder writes is looked up as the character it was written for, and a
// name neither writes is not.
TEST(HtmlEncode, EntityNamesWrittenAreLookedUp) {
  size_t names = 0;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const UString one(1, static_cast<char16_t>(c));
    for (const UString& written : {HtHTMLEncode(one), HtAttrEncode(one)}) {
      if (written.size() < 3 || written[0] != u'&' || written[1] == u'#') continue;
      ++names;
      EXPECT_EQ(HtEncodedEntityChar(UStringView(written).substr(1, written.size() - 2)), c)
          << Utf16ToUtf8(written);
    }
  }
  EXPECT_GT(names, 60u);
  for (const UStringView other : {u"", u"copy", u"lang", u"AMP", u"amp;", u"apos"})
    EXPECT_EQ(HtEncodedEntityChar(other), 0) << Utf16ToUtf8(other);
}

}  // namespace

}  // namespace html_encode_test
