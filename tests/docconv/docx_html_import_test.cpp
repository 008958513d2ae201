// HTML imported into a template package and the package saved: the body's new paragraphs, runs,
// lists and tables, the page size from the widest unbreakable text, and the saved entries with
// their compression, read back by the DOCX reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXDrawingNodes.h"
#include "docconv/docx/DOCXWriter.h"
#include "package_builder.h"
#include "platform/HtDocument.h"
#include "platform/ZipPackage.h"

namespace docx_html_import_test {

using namespace packagetest;

namespace {

// Numbering with one abstract definition (id 0) and one instance (numId 1). The lists an import
// adds must take ids above these: abstractNum 1 and numId 2 for the first list.
const char* kNumbering =
    "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:abstractNum w:abstractNumId=\"0\"/><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "</w:numbering>";

// The part order is relied upon: the tests index parts[1] for the document and parts[2] for its
// relationships. The body's one empty paragraph and its section with a 1 x 1 page let the tests
// find where the import starts and check that the page size is rewritten. The single relationship
// rId3 makes the first new id rId4. old.png checks that existing media survive a save.
Entries Template() {
  return {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"word/document.xml",
       WordDocument("<w:p><w:pPr/></w:p><w:sectPr><w:pgSz w:w=\"1\" w:h=\"1\"/></w:sectPr>")},
      {"word/_rels/document.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId3\" Type=\"t\" Target=\"numbering.xml\"/></Relationships>"},
      {"word/numbering.xml", kNumbering},
      {"word/media/old.png", "png bytes"},
      {"docProps/core.xml",
       "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>t</dc:title></cp:coreProperties>"}};
}

// Runs one import from a fresh template, so no case sees another case's numbering, relationships
// or drawings.
struct TImport {
  // `text`, when given, replaces the text of the first p element after the parse (the HTML
  // parse itself replaces control characters).
  explicit TImport(const std::string& html, const std::u16string& text = {}) {
    // The template is zipped in memory and loaded as a package, the same way a file on disk would
    // be read.
    Document.LoadFromBytes(Zip(Template()));
    THtDocument page;
    page.Parse(Utf8ToUtf16(html));
    // Setting the text after the parse lets characters that the parser would replace reach the
    // writer unchanged. Any case that gives text must hold a p with a text child.
    if (!text.empty()) page.FindFirst(u"p")->FirstChild()->SetText(text);
    // Importing appends to the template's body and may also change the numbering part, the
    // relationships, the content types and the page size.
    TDOCXWriter(Document).ImportHTML(page);
  }
  // Returns the whole body element, including the section properties, converted to UTF-8 so it can
  // be compared with string literals.
  std::string Body() const { return Utf16ToUtf8(Document.GetBody()->XMLText()); }
  TDOCXDocument Document;
};

// Without paragraph and run properties (their values come from the computed styles).
std::string Plain(const std::string& xml) {
  // Empty property elements are removed first, so the two non-greedy patterns only meet filled
  // ones. Being non-greedy, each match stops at its own closing tag and keeps the runs between two
  // property blocks.
  std::string s = std::regex_replace(xml, std::regex("<w:(pPr|rPr)/>"), "");
  s = std::regex_replace(s, std::regex("<w:rPr>.*?</w:rPr>"), "");
  return std::regex_replace(s, std::regex("<w:pPr>.*?</w:pPr>"), "");
}

// The body without the template's first paragraph and the section properties, and without
// empty property elements: what the import added.
std::string Added(const std::string& body) {
  // Removes the body start tag and, only when it comes straight after, the template's empty
  // paragraph. For example, "<w:body><w:p><w:pPr/></w:p><w:p>..." leaves "<w:p>...".
  std::string s = std::regex_replace(body, std::regex("<w:body[^>]*>(<w:p><w:pPr/></w:p>)?"), "");
  // This match is greedy, so it removes everything from the section properties to the end of the
  // body, including anything nested inside them.
  s = std::regex_replace(s, std::regex("<w:sectPr>.*</w:body>"), "");
  return Plain(s);
}

struct TEntry {
  std::string Name;
  int Method;
};

// The entries of a ZIP file in order, with their compression method (0 stored, 8 deflated).
std::vector<TEntry> LocalEntries(const std::string& bytes) {
  std::vector<TEntry> entries;
  // Walks the ZIP local file headers by their signature. The check keeps the fixed 30-byte part of
  // each header inside the buffer, and the next search starts past the current signature.
  for (size_t at = bytes.find("PK\3\4"); at != std::string::npos && at + 30 <= bytes.size();
       at = bytes.find("PK\3\4", at + 4)) {
    // Reads a little-endian 16-bit field at offset o from the current header.
    auto u16 = [&](size_t o) {
      return static_cast<uint8_t>(bytes[at + o]) | static_cast<uint8_t>(bytes[at + o + 1]) << 8;
    };
    // Offset 26 holds the name length and offset 8 the compression method, and the name starts
    // right after the 30 fixed bytes. substr clamps the name when a length would run past the end.
    entries.push_back({bytes.substr(at + 30, u16(26)), u16(8)});
  }
  return entries;
}

}  // namespace

TEST(DOCXHTMLImport, BodyContent) {
  struct {
    const char* Name;
    std::string Html;
    std::string Added;
    // Left empty, the parsed text stays as it is.
    std::u16string Text = {};
  } cases[] = {
      {"each p one paragraph with one run", "<p>one</p><p>two</p>",
       "<w:p><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p>"},
      {"white space between paragraphs adds nothing", "<p>a</p>\n  \n<p>b</p>",
       "<w:p><w:r><w:t>a</w:t></w:r></w:p><w:p><w:r><w:t>b</w:t></w:r></w:p>"},
      {"control characters and backspace become blanks, a tab stays", "<p>x</p>",
       "<w:p><w:r><w:t>a b c\td</w:t></w:r></w:p>", u"a\u0001b\u0008c\td"},
      {"an empty paragraph has no run", "<p></p>", "<w:p></w:p>"},
      {"markup characters are text", "<p>AT&amp;T &lt;b&gt;x&lt;/b&gt;</p>",
       "<w:p><w:r><w:t>AT&amp;T &lt;b&gt;x&lt;/b&gt;</w:t></w:r></w:p>"},
      {"a line break inside a paragraph", "<p>a<br>b</p>",
       "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:br/></w:r><w:r><w:t>b</w:t></w:r></w:p>"},
      {"bare text in the body gets a paragraph", "x", "<w:p><w:r><w:t>x</w:t></w:r></w:p>"},
      {"an image without a picture converter adds nothing",
       "<p><img src=\"data:image/png;base64,AA==\"></p>", "<w:p></w:p>"},
      // Inline children holding blocks stand side by side as the cells of a one-row table; what
      // follows them comes after the table.
      {"inline children holding a paragraph and a table become the cells of one row",
       "<div><span><p>a</p></span><span>b</span><span><table><tr><td>c</td></tr></table></span>tail</div><p>d</p>",
       "<w:p></w:p><w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
       "<w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid><w:tr>"
       "<w:tc><w:tcPr/><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>"
       "<w:tc><w:tcPr/><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc>"
       "<w:tc><w:tcPr/><w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol/></w:tblGrid>"
       "<w:tr><w:tc><w:tcPr><w:vAlign w:val=\"center\"/><w:tcMar><w:start w:w=\"15\" w:type=\"dxa\"/>"
       "<w:end w:w=\"15\" w:type=\"dxa\"/><w:top w:w=\"15\" w:type=\"dxa\"/><w:bottom w:w=\"15\" w:type=\"dxa\"/>"
       "</w:tcMar></w:tcPr><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p></w:p></w:tc>"
       "<w:tc><w:tcPr/><w:p><w:r><w:t>tail</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
       "<w:p><w:r><w:t>d</w:t></w:r></w:p>"},
      {"white space between such children makes no cells",
       "<div>\n <span><p>a</p></span> <span>b</span>\n<span><table><tr><td>c</td></tr></table></span>tail</div><p>d</p>",
       "<w:p></w:p><w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
       "<w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid><w:tr>"
       "<w:tc><w:tcPr/><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>"
       "<w:tc><w:tcPr/><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc>"
       "<w:tc><w:tcPr/><w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol/></w:tblGrid>"
       "<w:tr><w:tc><w:tcPr><w:vAlign w:val=\"center\"/><w:tcMar><w:start w:w=\"15\" w:type=\"dxa\"/>"
       "<w:end w:w=\"15\" w:type=\"dxa\"/><w:top w:w=\"15\" w:type=\"dxa\"/><w:bottom w:w=\"15\" w:type=\"dxa\"/>"
       "</w:tcMar></w:tcPr><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p></w:p></w:tc>"
       "<w:tc><w:tcPr/><w:p><w:r><w:t>tail</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
       "<w:p><w:r><w:t>d</w:t></w:r></w:p>"},
      {"inline children without blocks stay one paragraph",
       "<p><span>a</span><span>b</span><i>c</i> d</p>",
       "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r><w:r><w:t>c</w:t></w:r><w:r><w:t xml:space=\"preserve\"> d</w:t></w:r></w:p>"},
      {"an absolutely positioned group is left out",
       "<div><div style=\"position:absolute\">p</div> <div style=\"position:absolute\">q</div>r</div>",
       "<w:p><w:r><w:t>r</w:t></w:r></w:p>"},
  };
  // Each case runs its own import, and the case name labels every failure.
  for (const auto& c : cases) {
    TImport import(c.Html, c.Text);
    const std::string body = import.Body();
    // Added compares only what the import appended, without property elements, so the styles that
    // computed values produce do not make the expectations brittle.
    EXPECT_EQ(Added(body), c.Added) << c.Name;
    // The section properties stay the body's last child.
    EXPECT_NE(body.find("</w:sectPr></w:body>"), std::string::npos) << c.Name;
    // The first bare "<w:p>" must be the template's paragraph, so the import only appends after it
    // and never inserts before it.
    EXPECT_EQ(body.find("<w:p><w:pPr/></w:p>"), body.find("<w:p>"))
        << c.Name << ": the template's paragraph first";
  }
}

// The test's own names set a plain letter at 8 px: 113 letters are 904 px. With 15 twips per px,
// 150 letters give 1200 px, which is 18000 twips. 264 letters give 2112 px, which is 31680 twips,
// the largest width: a 190,000-letter token also stops there.
TEST(DOCXHTMLImport, PageSize) {
  struct {
    const char* Name;
    std::string Text;
    const char* Size;
  } cases[] = {
      {"short words: portrait A4", "a few short words", "w:w=\"11895\" w:h=\"16845\""},
      {"a 904 px token: landscape, at least A4 wide", std::string(113, 'x'),
       "w:w=\"16845\" w:h=\"11895\""},
      {"a 1200 px token: the token's width", std::string(150, 'x'), "w:w=\"18000\" w:h=\"11895\""},
      {"a token just as wide as a page may be", std::string(264, 'x'),
       "w:w=\"31680\" w:h=\"11895\""},
      {"a 190,000-character token: the widest page word processors take", std::string(190000, 'x'),
       "w:w=\"31680\" w:h=\"11895\""},
      {"a long Chinese line breaks between its characters",
       [] {
         std::string s;
         // Appends one three-byte UTF-8 character 200 times. The line is 600 bytes, but because it
         // can break between characters the page stays portrait.
         for (int i = 0; i < 200; ++i) s += "\xE4\xB8\xAD";
         return s;
       }(),
       "w:w=\"11895\" w:h=\"16845\""},
  };
  for (const auto& c : cases) {
    TImport import("<p>" + c.Text + "</p>");
    // The attributes must be written in the order w:w then w:h for the fragment to match.
    EXPECT_NE(import.Body().find(std::string("<w:pgSz ") + c.Size + "/>"), std::string::npos)
        << c.Name << "\n"
        << import.Body();
  }
}

TEST(DOCXHTMLImport, ListsAndLinks) {
  // This holds one bulleted list, one lower-roman list and one link whose address carries an
  // escaped ampersand.
  TImport import(
      "<ul><li>a</li></ul><ol style=\"list-style-type:lower-roman\"><li>b</li></ol><p><a href=\"http://x/?a&amp;b\">l</a></p>");
  // The numbering part is read after the import, so it holds the template's definitions together
  // with the two new lists.
  const std::string numbering = Utf16ToUtf8(import.Document.NumberingPart->XMLText());
  // The template's definitions keep their ids; every abstractNum comes before the first num.
  EXPECT_NE(
      numbering.find("<w:abstractNum w:abstractNumId=\"0\"/><w:abstractNum w:abstractNumId=\"1\">"),
      std::string::npos);
  // The lower-roman style of the second list reaches its level's number format.
  EXPECT_NE(numbering.find("<w:numFmt w:val=\"lowerRoman\"/>"), std::string::npos);
  // The last abstractNum must come before the first num. A definition appended after the
  // template's num would break this order.
  EXPECT_LT(numbering.rfind("<w:abstractNum "), numbering.find("<w:num "));
  // The bulleted list gets abstractNum 1 and numId 2, and the roman list gets abstractNum 2 and
  // numId 3, one more than the template's ids in each case.
  EXPECT_NE(numbering.find("<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/>"),
            std::string::npos);
  EXPECT_NE(numbering.find("<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/>"),
            std::string::npos);
  const std::string body = import.Body();
  // Each list's paragraphs refer to their own numbering instance.
  EXPECT_NE(body.find("<w:numId w:val=\"2\"/>"), std::string::npos);
  EXPECT_NE(body.find("<w:numId w:val=\"3\"/>"), std::string::npos);
  // The link takes the next id after the template's highest.
  EXPECT_NE(body.find("<w:hyperlink r:id=\"rId4\"><w:r>"), std::string::npos) << body;
  const std::string rels = Utf16ToUtf8(import.Document.MainRelations->XMLText());
  // The relationship keeps the ampersand escaped and is written with the attributes Target, Id,
  // TargetMode in that order. External marks it as an address, not a part of the package.
  EXPECT_NE(rels.find("Target=\"http://x/?a&amp;b\" Id=\"rId4\" TargetMode=\"External\""),
            std::string::npos)
      << rels;
}

// Ten thousand links each take a relationship: every id is new and each link names its own.
TEST(DOCXHTMLImport, TenThousandLinksTakeUniqueRelationships) {
  constexpr int kCount = 10000;
  std::string html;
  for (int i = 0; i < kCount; ++i)
    html += "<p><a href=\"http://x/" + std::to_string(i) + "\">l</a></p>";
  TImport import(html);
  const TOORelations& rels = *import.Document.MainRelations;
  // One relationship per link plus the template's rId3.
  ASSERT_EQ(rels.ChildCount(), static_cast<size_t>(kCount) + 1);
  std::set<UString> ids;
  for (size_t i = 0; i < rels.ChildCount(); ++i) ids.insert(rels.Child(i)->GetAttribute(u"Id"));
  // A set of the Id values is as large as the child list only when no id repeats.
  EXPECT_EQ(ids.size(), rels.ChildCount());
  const std::string body = import.Body();
  // No link may reuse the template's numbering relationship.
  EXPECT_EQ(body.find("r:id=\"rId3\""), std::string::npos);
  // Link i takes rId(i + 4), so the last one, i = 9999, takes rId10003.
  EXPECT_NE(body.find("<w:hyperlink r:id=\"rId" + std::to_string(kCount + 3) + "\">"),
            std::string::npos);
  // Resolving that id gives the last link's own address, which shows that ids and targets stay
  // paired.
  EXPECT_EQ(Utf16ToUtf8(rels.Target(u"rId" + AsciiToUtf16(std::to_string(kCount + 3)))),
            "http://x/" + std::to_string(kCount - 1));
}

TEST(DOCXHTMLImport, Tables) {
  struct {
    const char* Name;
    std::string Html;
    // Matched against the Plain body, so property elements that are empty or filled do not stop a
    // match.
    std::string Expected;  // a fragment of the body
  } cases[] = {
      {"a row span continues in the next row",
       "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
       "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p></w:p></w:tc>"},
      {"a column span of 0 counts as 1",
       "<table><tr><td colspan=0 rowspan=3>a</td></tr><tr></tr></table>",
       "<w:tblGrid><w:gridCol/></w:tblGrid>"},
      {"a negative column span counts as 1",
       "<table><tr><td colspan=-5>a</td><td>b</td></tr></table>",
       "<w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>"},
      {"a huge span stops at the last column",
       "<table><tr><td colspan=99999999>a</td><td>b</td></tr></table>",
       "<w:gridSpan w:val=\"32769\"/>"},
      {"a percentage width", "<table style=\"width:50%\"><tr><td>a</td></tr></table>",
       "<w:tblW w:w=\"2500\" w:type=\"pct\"/>"},
      {"a table without rows is removed", "<table></table><p>z</p>",
       "<w:body><w:p></w:p><w:p><w:r>"},
  };
  for (const auto& c : cases) {
    TImport import(c.Html);
    // Plain and not Added is used here, so the template's paragraph stays in the text being
    // searched.
    const std::string body = Plain(import.Body());
    EXPECT_NE(body.find(c.Expected), std::string::npos) << c.Name << "\n" << body;
  }
}

TEST(DOCXHTMLImport, SavePackage) {
  // The process id in the folder name keeps parallel test runs apart.
  const auto folder =
      std::filesystem::temp_directory_path() / ("docx-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto target = folder / "out.docx";
  {
    // Greek and CJK characters in UTF-8 plus an escaped ampersand check that the text survives the
    // save and the read-back byte for byte.
    TImport import("<p>\xCE\xB1\xCE\xB2 \xE4\xB8\xAD &amp;</p>");
    import.Document.MarkPartDeleted(u"docProps/core.xml");
    auto& added = import.Document.AdoptCatalogItem(u"word/media/new.png", nullptr, true);
    // The new part's bytes are filled in after it is adopted into the catalog.
    added.Bytes = {1, 2, 3};
    TDOCXWriter(import.Document).SavePackage(target);
  }
  std::ifstream in(target, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::pair<std::string, int>> entries;
  for (const auto& e : LocalEntries(bytes)) entries.emplace_back(e.Name, e.Method);
  // XML parts are deflated and PNG media stored. Existing parts keep their order, and the added
  // media comes last.
  const std::vector<std::pair<std::string, int>> expected = {
      {"[Content_Types].xml", 8}, {"word/document.xml", 8},  {"word/_rels/document.xml.rels", 8},
      {"word/numbering.xml", 8},  {"word/media/old.png", 0}, {"word/media/new.png", 0}};
  EXPECT_EQ(entries, expected);
  // No temporary file is left beside it, and our own reader reads the text back.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  TDOCXDocument again;
  again.LoadFromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The ampersand stays escaped in the HTML read back, so the search looks for the entity.
  EXPECT_NE(Utf16ToUtf8(again.GetHTML()).find("\xCE\xB1\xCE\xB2 \xE4\xB8\xAD &amp;"),
            std::string::npos);
  // A folder that does not exist raises and leaves nothing.
  TImport import("<p>x</p>");
  // Saving into a missing directory must throw, and the check above shows that a save leaves only
  // its target behind.
  EXPECT_ANY_THROW(TDOCXWriter(import.Document).SavePackage(folder / "missing" / "out.docx"));
  std::filesystem::remove_all(folder);
}

namespace {

// A 2 x 1 PNG.
const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAQ/gH/9pV1jQAAAABJRU5ErkJggg==";

}  // namespace

// Each case lists fragments that must appear in the body and fragments that must not. An image
// that cannot be loaded yields no drawing at all.
TEST(DOCXHTMLImport, Pictures) {
  struct {
    const char* Name;
    std::string Html;
    std::vector<std::string> Present;
    std::vector<std::string> Absent = {};
  } cases[] = {
      {"inline picture at its own size",
       std::string("<p>a<img src=\"data:image/png;base64,") + kPng + "\">b</p>",
       {"<w:drawing><wp:inline distL=\"0\" distR=\"0\" distB=\"0\" distT=\"0\"><wp:extent cx=\"19050\" cy=\"9525\"/>",
        "<wp:docPr id=\"1\" name=\"image", "<a:blip r:embed=\"rId",
        "<a:ext cx=\"19050\" cy=\"9525\"/>"},
       {"wp:anchor"}},
      {"styled size",
       std::string("<p><img style=\"width:96px;height:48px\" src=\"data:image/png;base64,") + kPng +
           "\"></p>",
       {"<wp:extent cx=\"914400\" cy=\"457200\"/>"}},
      {"left float wraps on the right",
       std::string("<p><img style=\"float:left\" src=\"data:image/png;base64,") + kPng +
           "\">text</p>",
       {"<wp:anchor simplePos=\"0\" allowOverlap=\"0\" layoutInCell=\"1\" locked=\"0\" behindDoc=\"0\" relativeHeight=\"251658240\"",
        "<wp:positionH relativeFrom=\"leftMargin\"><wp:align>left</wp:align></wp:positionH>",
        "<wp:positionV relativeFrom=\"line\"><wp:posOffset>0</wp:posOffset></wp:positionV>",
        "<wp:wrapSquare wrapText=\"right\"/><wp:docPr",
        "<wp14:sizeRelH relativeFrom=\"page\"><wp14:pctWidth>0"}},
      {"positioned picture anchored at the page corner",
       std::string(
           "<p>t</p><img style=\"position:absolute;left:5px\" src=\"data:image/png;base64,") +
           kPng + "\">",
       {"relativeHeight=\"2\"", "allowOverlap=\"1\"",
        "<wp:positionH relativeFrom=\"page\"><wp:posOffset>0</wp:posOffset>",
        "<wp:wrapTopAndBottom/>"}},
      {"a path is never read",
       "<p><img src=\"/etc/passwd\" width=\"10\" height=\"10\"></p>",
       {},
       {"w:drawing"}},
      {"an address is never fetched",
       "<p><img src=\"http://example.com/a.png\"></p>",
       {},
       {"w:drawing"}},
      {"damaged data", "<p><img src=\"data:image/png;base64,!!!!\"></p>", {}, {"w:drawing"}},
      {"SVG data cannot be held",
       "<p><img src=\"data:image/svg+xml;base64,PHN2Zy8+\"></p>",
       {},
       {"w:drawing"}},
  };
  for (const auto& c : cases) {
    // Each import starts from the template, so the first picture in every case gets drawing id 1.
    TImport import(c.Html);
    const std::string body = import.Body();
    for (const std::string& s : c.Present)
      EXPECT_NE(body.find(s), std::string::npos) << c.Name << ": " << s << "\n" << body;
    for (const std::string& s : c.Absent)
      EXPECT_EQ(body.find(s), std::string::npos) << c.Name << ": " << s << "\n" << body;
  }
}

TEST(DOCXHTMLImport, PictureSavedAndReadBack) {
  // The template already holds a drawing with id 41: the new one takes the next id.
  const std::string html =
      std::string("<p>before<img src=\"data:image/png;base64,") + kPng + "\">after</p>";
  Entries parts = Template();
  // parts[1] is word/document.xml. This body has no w:t, and its section properties are empty.
  parts[1].second = WordDocument(
      "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"w\"><wp:docPr id=\"41\"/></wp:inline>"
      "</w:drawing></w:r></w:p><w:sectPr/>");
  TDOCXDocument document;
  document.LoadFromBytes(Zip(parts));
  THtDocument page;
  page.Parse(Utf8ToUtf16(html));
  TDOCXWriter writer(document);
  writer.ImportHTML(page);
  auto zip = TZipWriter::ToMemory();
  // Writes the package to memory. Close returns the finished ZIP bytes.
  writer.WritePackage(*zip);
  const std::vector<uint8_t> bytes = zip->Close();
  const std::string text(bytes.begin(), bytes.end());
  bool stored = false;
  for (const auto& e : LocalEntries(text))
    if (e.Name.starts_with("word/media/image") && e.Name.ends_with(".png")) stored = e.Method == 0;
  EXPECT_TRUE(stored);
  // The template's drawing holds id 41, so the new one takes 42.
  EXPECT_NE(Utf16ToUtf8(document.GetBody()->XMLText()).find("<wp:docPr id=\"42\""),
            std::string::npos);
  // The template's root did not declare the drawing prefixes: they are added, the newer one
  // marked ignorable.
  const std::string root = Utf16ToUtf8(document.MainPart->XMLText());
  for (const char* declared :
       {"xmlns:wp=\"", "xmlns:wp14=\"", "xmlns:mc=\"", "mc:Ignorable=\"wp14\""})
    EXPECT_NE(root.substr(0, root.find('>')).find(declared), std::string::npos) << declared;
  // The PNG part needs a default content type by extension, and the template declares only xml.
  EXPECT_NE(Utf16ToUtf8(document.ContentTypesPart->XMLText()).find("Extension=\"png\""),
            std::string::npos);
  const std::string rels = Utf16ToUtf8(document.MainRelations->XMLText());
  EXPECT_NE(rels.find("relationships/image\" Target=\"media/image"), std::string::npos) << rels;

  TDOCXDocument again;
  again.LoadFromBytes(bytes);
  const std::string read = Utf16ToUtf8(again.GetHTML());
  // The reader gives the picture its pixel size back as an inline block, 2 x 1 px.
  EXPECT_NE(read.find("display:inline-block;width:2px;height:1px;"), std::string::npos) << read;
  EXPECT_NE(read.find("src=\"word/media/image"), std::string::npos) << read;
  // The text after the picture survives, so the run is not cut at the drawing.
  EXPECT_NE(read.find("after"), std::string::npos) << read;
}

// New relationship and drawing ids never run past their range, whatever numbers the template
// already uses, and never take one of those.
TEST(DOCXHTMLImport, NewIdsStayInRangeWhateverTheTemplateHolds) {
  struct {
    const char* RelationId;  // the template's relationship
    const char* DrawingId;   // the template's drawing
    const char* NewRelationId;
    const char* NewDrawingId;
  } cases[] = {
      {"rId3", "41", "rId4", "42"},
      {"rId4294967295", "4294967294", "rId4294967296", "4294967295"},
      {"rId9223372036854775807", "4294967295", "rId1", "1"},
      {"rId99999999999999999999", "9223372036854775807", "rId1", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.RelationId);
    Entries parts = Template();
    parts[1].second = WordDocument(
        std::string("<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"w\"><wp:docPr id=\"") +
        c.DrawingId + "\"/></wp:inline></w:drawing></w:r></w:p><w:p><w:r><w:t>x</w:t></w:r></w:p>");
    // parts[2] is the document's relationships, rewritten to hold only the case's id.
    parts[2].second = std::string(
                          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                          "relationships\"><Relationship Id=\"") +
                      c.RelationId + "\" Type=\"t\" Target=\"numbering.xml\"/></Relationships>";
    TDOCXDocument document;
    document.LoadFromBytes(Zip(parts));
    // The next relationship id is read straight from the loaded package, before any part is added.
    EXPECT_EQ(Utf16ToUtf8(document.NextRelationId()), c.NewRelationId);
    // The drawing paragraph has no w:t, so this finds the run of the second paragraph.
    auto* run = document.GetBody()->FindDescendant(u"w:t")->Parent();
    auto* drawing = static_cast<TDOCXDrawingNode*>(run->Add(u"w:drawing"));
    drawing->SetInline(true);
    ASSERT_NE(drawing->AddPicture(u"image1.png", {1, 2, 3}, TRectF{0, 0, 9, 9}), nullptr);
    const std::string xml = Utf16ToUtf8(drawing->XMLText());
    EXPECT_NE(xml.find(std::string("<wp:docPr id=\"") + c.NewDrawingId + "\""), std::string::npos)
        << xml;
  }
}

// A new part's extension finds its content type whatever its case, and a default the package
// gives in another case is not given again.
TEST(DOCXHTMLImport, ContentTypesMatchExtensionsWhateverTheirCase) {
  Entries parts = Template();
  // The template declares the PNG default in upper case.
  parts[0].second =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"PNG\" ContentType=\"image/png\"/></Types>";
  TDOCXDocument document;
  document.LoadFromBytes(Zip(parts));
  for (const char16_t* name : {u"word/media/a.Png", u"word/media/b.JPG", u"word/media/c.jpg"})
    document.AddContentTypeDefault(name);
  const std::string types = Utf16ToUtf8(document.ContentTypesPart->XMLText());
  // No lower-case png default may be added alongside the upper-case one.
  EXPECT_EQ(types.find("Extension=\"png\""), std::string::npos) << types;
  const size_t jpg = types.find("Extension=\"jpg\"");
  EXPECT_NE(jpg, std::string::npos) << types;
  // Exactly one jpg default, written in lower case even though it first comes from b.JPG.
  EXPECT_EQ(types.find("Extension=\"jpg\"", jpg + 1), std::string::npos) << types;
}

TEST(DOCXHTMLImport, AddPictureDirectly) {
  TImport import("<p>x</p>");
  auto* run = import.Document.GetBody()->FindDescendant(u"w:r");
  ASSERT_NE(run, nullptr);
  // The drawing is added by hand to the run that the import made, without going through HTML.
  auto* drawing = static_cast<TDOCXDrawingNode*>(run->Add(u"w:drawing"));
  drawing->SetInline(true);
  // A 96 x 48 rectangle gives the extent 914400 x 457200 EMU at 9525 EMU per px.
  ASSERT_NE(drawing->AddPicture(u"image1.png", {1, 2, 3}, TRectF{0, 0, 96, 48}), nullptr);
  const std::string xml = Utf16ToUtf8(drawing->XMLText());
  EXPECT_NE(xml.find("<wp:extent cx=\"914400\" cy=\"457200\"/>"), std::string::npos) << xml;
  // No drawing exists yet, so the id is 1, and the name is the given file name.
  EXPECT_NE(xml.find("<wp:docPr id=\"1\" name=\"image1.png\"/>"), std::string::npos) << xml;
  EXPECT_NE(
      Utf16ToUtf8(import.Document.MainRelations->XMLText()).find("Target=\"media/image1.png\""),
      std::string::npos);
  // The picture is put under word/media, marked as added, with its bytes kept as given.
  const TFileCatalogItem* item = import.Document.FindCatalogItem(u"word/media/image1.png");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Added);
  EXPECT_EQ(item->Bytes, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace docx_html_import_test
