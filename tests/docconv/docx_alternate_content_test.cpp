// Alternate content renders one branch: a text box written both as a shape and as its fallback
// reaches the text once.
#include <gtest/gtest.h>

#include "docx_test_support.h"

namespace docx_alternate_content_test {

using namespace packagetest;

namespace {

// The attributes are written right after the element name, so they must begin with a space.
std::string Branch(const std::string& element, const std::string& attributes,
                   const std::string& text) {
  // Each branch wraps its text in a text box inside a picture, so choice and fallback carry the
  // same kind of content.
  return "<mc:" + element + attributes + "><w:pict><w:txbxContent>" + Paragraph(text) +
         "</w:txbxContent></w:pict></mc:" + element + ">";
}

// The search restarts one character after each hit, so overlapping occurrences are counted too.
int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

}  // namespace

// A wps or wpg choice is shown, while a wpc choice gives way to the fallback. Of two choices the
// shown wps one wins over the earlier wp14 one. With no fallback, the wp14 choice is shown.
TEST(DOCXAlternateContent, OneBranch) {
  struct {
    const char* Name;
    std::string Content;
    const char* Shown;
  } cases[] = {
      {"a shape choice",
       Branch("Choice", " Requires=\"wps\"", "choice") + Branch("Fallback", "", "fallback"),
       "choice"},
      {"a group choice",
       Branch("Choice", " Requires=\"wpg\"", "choice") + Branch("Fallback", "", "fallback"),
       "choice"},
      {"a canvas choice gives the fallback",
       Branch("Choice", " Requires=\"wpc\"", "choice") + Branch("Fallback", "", "fallback"),
       "fallback"},
      {"a later shape choice wins over an earlier one",
       Branch("Choice", " Requires=\"wp14\"", "first") +
           Branch("Choice", " Requires=\"wps\"", "second") + Branch("Fallback", "", "fallback"),
       "second"},
      {"without a fallback any choice", Branch("Choice", " Requires=\"wp14\"", "choice"), "choice"},
      {"neither: the content itself",
       "<w:pict><w:txbxContent>" + Paragraph("plain") + "</w:txbxContent></w:pict>", "plain"},
  };
  for (const auto& c : cases) {
    const std::string html = DocxBodyHtml(
        "<w:p><w:r><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">" +
        c.Content + "</mc:AlternateContent></w:r></w:p>");
    // Searching for the text between ">" and "<" matches only element text, not element names such
    // as "Choice".
    EXPECT_EQ(Count(html, ">" + std::string(c.Shown) + "<"), 1) << c.Name << "\n" << html;
    // Every other label must be absent, so exactly one branch was rendered.
    for (const char* other : {"choice", "fallback", "first", "second", "plain"})
      if (std::string(other) != c.Shown) {
        EXPECT_EQ(Count(html, std::string(">") + other + "<"), 0) << c.Name << ": " << other;
      }
  }
}

}  // namespace docx_alternate_content_test
