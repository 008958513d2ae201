// Serialising THtXMLNode trees and the XML escaper for the program's own XML output.
#include <string>

#include <gtest/gtest.h>

#include "platform/XMLEscape.h"
#include "platform/XMLNode.h"

namespace xml_writer_test {

namespace {

TEST(XMLWriter, EscapesTextAndAttributesAndNeverWritesForbiddenCharacters) {
  struct Case {
    UString value;
    const char16_t* text;
    const char16_t* attribute;
  };
  // Text escapes &, < and >. Attributes escape &, < and " but leave > and the apostrophe. CR
  // becomes &#13; in both, tab and LF only in attributes. Controls, NUL, U+FFFE, U+FFFF and lone
  // surrogates become U+FFFD, while a surrogate pair, U+00A0 and U+2028 pass through.
  const Case cases[] = {
      {u"a&b<c>d\"e'f", u"a&amp;b&lt;c&gt;d\"e'f", u"a&amp;b&lt;c>d&quot;e'f"},
      {u"\t\n\r", u"\t\n&#13;", u"&#9;&#10;&#13;"},
      {UString(u"\x01\x1F\uFFFE\uFFFF", 4), u"\uFFFD\uFFFD\uFFFD\uFFFD",
       u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {UString(1, u'\0'), u"\uFFFD", u"\uFFFD"},
      {u"\U0001F600", u"\U0001F600", u"\U0001F600"},
      {UString(u"x\xD800y\xDC00", 4), u"x\uFFFDy\uFFFD", u"x\uFFFDy\uFFFD"},
      {u"\u00A0\u2028", u"\u00A0\u2028", u"\u00A0\u2028"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.value));
    THtXMLNode node(u"t");
    node.SetText(c.value);
    node.SetAttribute(u"v", c.value);
    // The attribute is written before the text, its value in double quotes.
    EXPECT_EQ(node.XMLText(), u"<t v=\"" + UString(c.attribute) + u"\">" + c.text + u"</t>");
  }
}

TEST(XMLWriter, SerialisedTextParsesBackToTheSameValues) {
  const UString values[] = {u"  two  blanks ", u"tab\there", u"lines\r\nand\rcr\n", u"&<>\"'",
                            u"\u00E9\u20AC\U0001F600"};
  for (const auto& v : values) {
    SCOPED_TRACE(Utf16ToUtf8(v));
    THtXMLNode node(u"w:t");
    // Tabs and line ends in the attribute value come back only because the writer emits them as
    // character references; an XML parser normalises literal ones to spaces.
    node.SetAttribute(u"xml:space", u"preserve");
    node.SetAttribute(u"a", v);
    node.SetText(v);
    THtXMLNode back;
    back.Parse(node.SaveToBytes());
    EXPECT_EQ(back.GetAttribute(u"a"), v);
    EXPECT_EQ(back.Text(), v);
  }
}

TEST(XMLWriter, DocumentsAreUtf8WithADeclaration) {
  THtXMLNode root;
  root.Parse("<a xmlns:w=\"urn:w\"><w:b/><c>\xC3\xA9</c></a>");
  // The saved bytes carry a declaration with standalone="yes" and a CRLF before the root, and é is
  // written as its two UTF-8 bytes.
  EXPECT_EQ(root.SaveToBytes(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<a xmlns:w=\"urn:w\"><w:b/><c>\xC3\xA9</c></a>");
  // A subtree's markup stands alone: no declaration, none of the parent's text.
  EXPECT_EQ(root.Child(1)->XMLText(), u"<c>\u00E9</c>");
}

TEST(XMLEscape, EscapesTheFivePredefinedEntitiesOnly) {
  EXPECT_EQ(XMLEscape(u"a&b<c>d\"e'f"), u"a&amp;b&lt;c&gt;d&quot;e&apos;f");
  // Entity text that is already present is escaped again, so escaping twice differs from escaping
  // once; whitespace and U+00A0 pass unchanged.
  EXPECT_EQ(XMLEscape(u"\u00A0\t\r\n&amp;"), u"\u00A0\t\r\n&amp;amp;");
  EXPECT_EQ(XMLEscape(u""), u"");
}

}  // namespace

}  // namespace xml_writer_test
