// The DOCX document: core properties, the output frame, the text-only pass, the part catalog,
// relationship targets, embedded-object pictures, the list stack, early ends of the body parse,
// and hostile packages (mismatched tags, deep nesting, parts that inflate past the budget).
#include <gtest/gtest.h>

#include <chrono>

#include "docconv/base/DocumentConverter.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXDrawingNodes.h"
#include "docconv/docx/DOCXFieldNodes.h"
#include "docconv/docx/DOCXNode.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXRunNodes.h"
#include "docconv/docx/DOCXTableNodes.h"
#include "docconv/docx/DOCXVMLNodes.h"
#include "docconv/ooxml/OORelations.h"
#include "drawing/pictures/PictureConversion.h"
#include "package_builder.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "tests/TimeAllowance.h"
#include "tests/presentation/MetafileBuilder.h"

namespace docx_reader_test {

using namespace packagetest;

namespace {

// Holds one created date left as %C for Core to fill, while the modified date is fixed.
const std::string kCore =
    R"(<cp:coreProperties xmlns:cp="c" xmlns:dc="d" xmlns:dcterms="t"><dc:title>T</dc:title>)"
    R"(<dc:subject>S</dc:subject><dc:creator>Ann</dc:creator><cp:keywords>k1; k2</cp:keywords>)"
    R"(<cp:lastModifiedBy>Bob</cp:lastModifiedBy><dcterms:created>%C</dcterms:created>)"
    R"(<dcterms:modified>2014-12-13T22:06:00Z</dcterms:modified></cp:coreProperties>)";

// Replaces the single %C. Without it, find would return npos and replace would throw
// std::out_of_range.
std::string Core(const std::string& created) {
  std::string core = kCore;
  core.replace(core.find("%C"), 2, created);
  return core;
}

// Text-only mode and both limits are set before LoadFromBytes reads them. Load errors are not
// caught here, so tests that expect one wrap the call in EXPECT_THROW.
std::unique_ptr<TDOCXDocument> LoadDocx(const Entries& parts, bool textOnly = false,
                                        int32_t maxElements = THtOfficeDocument::kUnlimited,
                                        int32_t maxParts = THtOfficeDocument::kUnlimited) {
  auto document = std::make_unique<TDOCXDocument>();
  document->SetTextOnly(textOnly);
  document->MaxElements = maxElements;
  document->MaxParts = maxParts;
  document->LoadFromBytes(Zip(parts));
  return document;
}

// Wraps Relationship elements in the package-relationships root with its standard namespace.
std::string Rels(const std::string& inner) {
  return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         inner + "</Relationships>";
}

}  // namespace

TEST(DOCXDocument, CorePropertiesAndDates) {
  auto full = LoadDocx({{"word/document.xml", WordDocument(Paragraph("a"))},
                        {"docProps/core.xml", Core("2014-12-13T22:02:00Z")}});
  EXPECT_EQ(full->Title, u"T");
  EXPECT_EQ(full->Author, u"Ann");
  EXPECT_EQ(full->Keywords, u"k1; k2");
  EXPECT_EQ(full->LastModifiedBy, u"Bob");
  EXPECT_EQ(full->GetSubject(), u"S");
  // Dates are held as day counts. Created 22:02 and modified 22:06 lie four minutes, about 0.0028
  // days, apart, as the expected 41986.918 and 41986.921 do within the 0.001 tolerance.
  EXPECT_NEAR(full->Created, 41986.918, 0.001);
  EXPECT_NEAR(full->Modified, 41986.921, 0.001);

  // A date that does not parse is ignored, and the other date is still read.
  auto badDate = LoadDocx({{"word/document.xml", WordDocument(Paragraph("a"))},
                           {"docProps/core.xml", Core("yesterday")}});
  // The created date that does not parse leaves Created at 0.
  EXPECT_EQ(badDate->Created, 0);
  EXPECT_NEAR(badDate->Modified, 41986.921, 0.001);
  // Rejected in turn: a day past the month's end, a time with no zone designator, and an hour of
  // 25.
  for (const char* bad : {"2014-02-30T00:00:00Z", "2014-12-13T22:02:00", "2014-12-13T25:02:00Z"}) {
    double days = 1;
    EXPECT_FALSE(ParseW3CDateTime(Utf8ToUtf16(bad), days)) << bad;
  }

  auto none = LoadDocx({{"word/document.xml", WordDocument(Paragraph("a"))}});
  EXPECT_EQ(none->Title + none->Author + none->Keywords + none->LastModifiedBy + none->GetSubject(),
            u"");
  EXPECT_EQ(none->Created, 0);
}

TEST(DOCXDocument, FrameCatalogAndServices) {
  auto document = LoadDocx({{"word/document.xml", WordDocument(Paragraph("a") + Paragraph("b"))}});
  const UString html = document->GetHTML();
  // This is the frame that Between in the paragraph tests cuts off: the body div opening with CRLF
  // and a closing </div>.
  EXPECT_TRUE(html.starts_with(u"<div class=\"docbody part\">\r\n")) << Utf16ToUtf8(html);
  EXPECT_TRUE(html.ends_with(u"</div>"));
  EXPECT_NE(document->GetCSS().find(u".docpara {margin-bottom:0;margin-top:0;}\r\n"),
            UString::npos);
  EXPECT_TRUE(document->HTMLWithStyle().starts_with(u"<style>.pageheader"));
  // With no parts counted, GetPart(5) gives back the document itself.
  EXPECT_EQ(document->GetPartCount(), 0);
  EXPECT_EQ(&document->GetPart(5), document.get());
  // Each call hands out the next table number, starting at 1.
  EXPECT_EQ(document->NextTableNumber(), 1);
  EXPECT_EQ(document->NextTableNumber(), 2);
  EXPECT_EQ(document->CurrentSection, 1);

  // Every part asked for is in the catalog, in load order, present in the package or not.
  const auto& catalog = document->PartCatalog();
  // The package holds only document.xml, yet there are twelve entries. The main part comes first
  // with its parsed node, and [Content_Types].xml comes last.
  ASSERT_EQ(catalog.size(), 12u);
  EXPECT_EQ(catalog.front()->Name, u"word/document.xml");
  EXPECT_EQ(catalog.front()->Node, document->MainPart.get());
  EXPECT_EQ(catalog.back()->Name, u"[Content_Types].xml");
  // header1.xml is not in the package, yet its catalog entry exists and takes the Deleted mark.
  document->MarkPartDeleted(u"word/header1.xml");
  ASSERT_NE(document->FindCatalogItem(u"word/header1.xml"), nullptr);
  EXPECT_TRUE(document->FindCatalogItem(u"word/header1.xml")->Deleted);

  // PopList on the empty stack must throw this message; FAIL is reached only if nothing was
  // thrown.
  try {
    document->PopList();
    FAIL() << "no exception";
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"Pop from empty DOCX list stack");
  }
  TDOCXNumbering* numbering = document->GetNumbering(u"1");
  // A pushed entry comes back from PopList with the level it was pushed with.
  document->PushList(numbering, 2);
  EXPECT_EQ(document->PopList().Level, 2);

  // Outline entries come from "TOC" + one character styles; a digit is the level.
  auto toc = LoadDocx(
      {{"word/document.xml",
        WordDocument(
            R"(<w:p><w:hyperlink w:anchor="_Toc1"><w:r><w:t>x</w:t></w:r></w:hyperlink></w:p>)")}});
  auto* paragraph = dynamic_cast<TDOCXNode*>(toc->GetBody()->Child(0));
  ASSERT_NE(paragraph, nullptr);
  // Two of these four styles make entries. toc2 gives level 2 with the hyperlink's anchor as its
  // link, so case does not matter. The level 0 entry is, by the rule above, TOCX with its
  // non-digit character. TOC and TOC12 do not have exactly one character after TOC.
  for (const char16_t* style : {u"toc2", u"TOC", u"TOCX", u"TOC12"})
    toc->AddTOCEntry(*paragraph, style);
  ASSERT_EQ(toc->TOC.size(), 2u);
  EXPECT_EQ(toc->TOC[0].Level, 2);
  EXPECT_EQ(toc->TOC[0].Link, u"_Toc1");
  EXPECT_EQ(toc->TOC[1].Level, 0);
}

TEST(DOCXDocument, TextOnlyPass) {
  struct {
    std::string Body;
    std::string Comments;
    UString Expected;
  } cases[] = {
      {Paragraph("a") + Paragraph("b"), "", u"a\r\nb\r\n"},
      {"<w:tbl><w:tr><w:tc>" + Paragraph("x") + "</w:tc></w:tr></w:tbl>", "", u"x\r\n\r\n"},
      {R"(<w:p><w:r><w:t xml:space="preserve">a </w:t><w:tab/><w:t>&lt;b&gt;</w:t></w:r></w:p>)",
       "", u"a <b>\r\n"},
      {Paragraph("a"), WordPart("w:comments", "<w:comment>" + Paragraph("note") + "</w:comment>"),
       u"a\r\nnote\r\n"},
  };
  // In the text pass each paragraph ends with CRLF and a table adds one more CRLF after its cell.
  // A tab writes nothing, entities come out decoded, and the text of comments.xml follows the
  // body's.
  for (const auto& c : cases) {
    Entries parts = {{"word/document.xml", WordDocument(c.Body)}};
    if (!c.Comments.empty()) parts.push_back({"word/comments.xml", c.Comments});
    auto document = LoadDocx(parts, true);
    EXPECT_EQ(document->GetText(), c.Expected) << c.Body;
    // The text pass builds no CSS.
    EXPECT_EQ(document->GetCSS(), u"");
  }
  // Without the body part the text-only load fails with the package's message.
  EXPECT_THROW(LoadDocx({{"word/other.xml", "<x/>"}}, true), EHtOfficeException);
}

TEST(DOCXDocument, RelationshipTargetsAndObjectPictures) {
  // Targets resolve against the word/ folder of document.xml: "../media/x.png" climbs out to
  // media/x.png, a leading slash makes a target package-absolute, and a plain target gets word/ in
  // front. The Id full of quotes, brackets and slashes must match as plain text, giving quoted.png
  // and not the target of r1. An unknown Id gives an empty path.
  const std::string rels = Rels(
      R"(<Relationship Id="r1" Target="../media/x.png"/><Relationship Id="r2" Target="/media/x.png"/>)"
      R"(<Relationship Id="r3" Target="media/image1.png"/><Relationship Id="r4" Target="/word/media/x.png"/>)"
      R"(<Relationship Id="a']|//*[@Id='r1" Target="media/quoted.png"/><Relationship Id="r5" Target="media/p.emf"/>)");
  auto document = LoadDocx({{"word/document.xml", WordDocument(Paragraph("a"))},
                            {"word/_rels/document.xml.rels", rels},
                            {"word/media/image1.png", "PNGDATA"},
                            {"word/media/p.emf", "EMFDATA"}});
  struct {
    const char16_t* Id;
    const char16_t* Path;
  } cases[] = {{u"r1", u"media/x.png"},
               {u"r2", u"media/x.png"},
               {u"r3", u"word/media/image1.png"},
               {u"r4", u"word/media/x.png"},
               {u"a']|//*[@Id='r1", u"word/media/quoted.png"},
               {u"missing", u""}};
  for (const auto& c : cases) EXPECT_EQ(document->RelationPath(c.Id), c.Path) << Utf16ToUtf8(c.Id);

  // With the defaults only metafiles are read.
  std::vector<uint8_t> bytes;
  UString path;
  document->ReadRelatedPicture(u"r3", bytes, path);
  EXPECT_EQ(path, u"word/media/image1.png");
  EXPECT_TRUE(bytes.empty());
  // The EMF part is read whole: "EMFDATA" is 7 bytes.
  document->ReadRelatedPicture(u"r5", bytes, path);
  EXPECT_EQ(bytes.size(), 7u);

  // The shape's style ends in an escaped quote and markup. The img keeps it entity-encoded inside
  // its style attribute, with position:absolute written as position:static, ImagePrefix before the
  // related path, and loading="lazy" added.
  THtXMLNode object;
  object.Parse(
      R"(<w:object><v:shape style="position:absolute;width:10pt&quot;&gt;&lt;div class=&quot;docpara&quot;&gt;">)"
      R"(<v:imagedata r:id="r3"/></v:shape></w:object>)");
  TFastString out(0);
  document->ImagePrefix = u"pre/";
  document->WriteObjectPicture(object, out);
  EXPECT_EQ(
      out.Str(),
      u"<img style=\"position:static;width:10pt&quot;&gt;&lt;div class=&quot;docpara&quot;&gt;\" "
      u"loading=\"lazy\" src=\"pre/word/media/image1.png\">");
  // A shape with no imagedata writes nothing.
  THtXMLNode noPicture;
  noPicture.Parse("<w:object><v:shape/></w:object>");
  TFastString none(0);
  document->WriteObjectPicture(noPicture, none);
  EXPECT_EQ(none.Str(), u"");
}

// DOCXElementClass maps a tag to a factory. The match ignores case, as W:SECTPR shows, and both
// m:oMathPara and an unknown tag fall back to plain TDOCXNode.
TEST(DOCXDocument, ElementTableAndEarlyEnds) {
  struct {
    const char16_t* Tag;
    const std::type_info& Class;
  } classes[] = {{u"w:sectPr", typeid(TDOCXSectionNode)},
                 {u"W:SECTPR", typeid(TDOCXSectionNode)},
                 {u"w:body", typeid(TDOCXRootNode)},
                 {u"m:oMathPara", typeid(TDOCXNode)},
                 {u"x:unknown", typeid(TDOCXNode)}};
  for (const auto& c : classes) {
    auto node = DOCXElementClass(c.Tag)();
    // typeid of a reference to a polymorphic object gives its dynamic type, which shows the
    // factory's choice.
    const auto& made = *node;
    EXPECT_EQ(typeid(made), c.Class) << Utf16ToUtf8(c.Tag);
  }

  std::string ten;
  for (int i = 0; i < 10; ++i) ten += Paragraph("p" + std::to_string(i));
  // MaxElements 3 keeps three of the ten body paragraphs.
  auto three = LoadDocx({{"word/document.xml", WordDocument(ten)}}, false, 3);
  EXPECT_EQ(three->GetBody()->ChildCount(), 3u);

  const std::string sections = Paragraph("a") + "<w:p><w:pPr><w:sectPr/></w:pPr></w:p>" +
                               Paragraph("c") + "<w:p><w:pPr><w:sectPr/></w:pPr></w:p>" +
                               Paragraph("e");
  // MaxParts 1 ends the body parse at the first section end. Paragraph a and the paragraph holding
  // the first sectPr remain, with one section counted; loaded whole, all five paragraphs and two
  // sections stay.
  auto firstPart = LoadDocx({{"word/document.xml", WordDocument(sections)}}, false,
                            THtOfficeDocument::kUnlimited, 1);
  EXPECT_EQ(firstPart->GetBody()->ChildCount(), 2u);
  EXPECT_EQ(firstPart->SectionCount, 1);
  auto whole = LoadDocx({{"word/document.xml", WordDocument(sections)}});
  EXPECT_EQ(whole->GetBody()->ChildCount(), 5u);
  EXPECT_EQ(whole->Sections.size(), 2u);
}

// Classes derived outside the reader, which only dynamic_cast can place.
class TDerivedRect : public TDOCXRectNode {};
// Both classes add nothing to their bases, so DOCXClassOf must answer Other for them while the
// casts still reach their base types.
class TDerivedParagraph : public TDOCXPNode {};

// DOCXCast answers as dynamic_cast for every class it takes.
template <class... T>
void ExpectCastsAsDynamic(THtXMLNode* node, const std::string& what) {
  // The null pointer carries only its type U, the class to cast to. The fold expression below
  // calls this once per listed type.
  const auto expect = [&](auto* typed) {
    using U = std::remove_pointer_t<decltype(typed)>;
    EXPECT_EQ(DOCXCast<U>(node), dynamic_cast<U*>(node)) << what << " as " << typeid(U).name();
  };
  (expect(static_cast<T*>(nullptr)), ...);
}

// Each tag's factory node must report its class. A plain THtXMLNode and TOORelations are no DOCX
// nodes and answer None, while the two derived classes answer Other. For every node, DOCXCast is
// checked against dynamic_cast for thirteen target types.
TEST(DOCXDocument, NodeClassesAnswerAsTheirTypes) {
  using C = TDOCXClass;
  struct {
    const char16_t* Tag;
    TDOCXClass Class;
  } elements[] = {{u"w:sectPr", C::Section},
                  {u"w:body", C::Root},
                  {u"w:headerReference", C::HeaderFooter},
                  {u"w:fldChar", C::Field},
                  {u"w:instrText", C::Instruction},
                  {u"w:hyperlink", C::Hyperlink},
                  {u"w:bookmarkStart", C::Bookmark},
                  {u"w:commentRangeEnd", C::Comment},
                  {u"w:sdt", C::SDT},
                  {u"w:object", C::Object},
                  {u"w:pict", C::Pict},
                  {u"v:group", C::VGroup},
                  {u"v:rect", C::Rect},
                  {u"v:roundrect", C::RoundRect},
                  {u"v:line", C::Line},
                  {u"v:shape", C::VShape},
                  {u"v:textpath", C::VTextPath},
                  {u"v:imagedata", C::VImage},
                  {u"m:oMath", C::Math},
                  {u"w:tbl", C::Table},
                  {u"w:tr", C::Row},
                  {u"w:tc", C::Cell},
                  {u"w:p", C::Paragraph},
                  {u"w:r", C::Run},
                  {u"w:t", C::Text},
                  {u"w:br", C::Break},
                  {u"mc:AlternateContent", C::AlternateContent},
                  {u"w:drawing", C::Drawing},
                  {u"wps:wsp", C::WordShape},
                  {u"pic:pic", C::Picture},
                  {u"wpg:wgp", C::ShapeGroup},
                  {u"x:unknown", C::Node}};
  std::vector<std::pair<std::unique_ptr<THtXMLNode>, TDOCXClass>> nodes;
  for (const auto& e : elements) nodes.emplace_back(DOCXElementClass(e.Tag)(), e.Class);
  nodes.emplace_back(std::make_unique<THtXMLNode>(), C::None);
  nodes.emplace_back(std::make_unique<TOORelations>(), C::None);
  nodes.emplace_back(std::make_unique<TDerivedRect>(), C::Other);
  nodes.emplace_back(std::make_unique<TDerivedParagraph>(), C::Other);
  for (const auto& [node, expected] : nodes) {
    const THtXMLNode& made = *node;
    const std::string what = typeid(made).name();
    EXPECT_EQ(DOCXClassOf(made), expected) << what;
    ExpectCastsAsDynamic<TDOCXNode, TDOCXSectionNode, TDOCXPNode, TDOCXRNode,
                         TDOCXAlternateContentNode, TDOCXTableNode, TDOCXTableRowNode,
                         TDOCXTableCellNode, TDOCXFieldNode, TDOCXPicNode, TDOCXShapeGroupNode,
                         TDOCXVMLNode, TDOCXVGroupNode>(node.get(), what);
  }
  EXPECT_EQ(DOCXCast<TDOCXNode>(static_cast<THtXMLNode*>(nullptr)), nullptr);
}

// A node answers the document set on the root of the tree it stands in, so the answer follows
// moves and changes of that root.
TEST(DOCXDocument, NodesAnswerTheDocumentOfTheTreeTheyStandIn) {
  TDOCXDocument first, second;
  TDOCXNode a, b;
  a.SetTagObject(&first);
  a.Parse(
      "<w:body><w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body>");
  b.SetTagObject(&second);
  b.Parse("<w:body/>");
  auto* run = DOCXCast<TDOCXNode>(a.FindDescendant(u"w:r"));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->GetDocument(), &first);

  // Taken out of its tree, then moved into another.
  auto* paragraph = DOCXCast<TDOCXNode>(run->Parent());
  // Delete hands back ownership of the detached paragraph. Outside any tree its run has no
  // document; once appended under b, the run answers second.
  std::unique_ptr<THtXMLNode> taken = paragraph->Delete();
  EXPECT_EQ(run->GetDocument(), nullptr);
  b.AppendChild(std::move(taken));
  EXPECT_EQ(run->GetDocument(), &second);
  {
    // A scope for second leaves the answer at second, the tree's own document.
    TDOCXDocumentScope scope(second);
    EXPECT_EQ(run->GetDocument(), &second);
  }

  // What a parse into a node of a tree builds, and a tree whose document changes.
  THtXMLNode* cell = a.FindDescendant(u"w:tc");
  // Re-parsing a cell builds new nodes that answer the tree's document. After SetTagObject on the
  // root they answer the new document without being touched.
  cell->Parse("<w:tc><w:p><w:r/></w:p></w:tc>");
  auto* parsed = DOCXCast<TDOCXNode>(cell->FindDescendant(u"w:r"));
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->GetDocument(), &first);
  a.SetTagObject(&second);
  EXPECT_EQ(parsed->GetDocument(), &second);
}

TEST(DOCXDocument, HostilePackagesEndAsErrors) {
  EXPECT_THROW(LoadDocx({{"word/document.xml", WordDocument("<w:p></w:r>")}}), EHtXML);
  std::string deep;
  // 100000 sdt elements are opened and never closed; both the full and the text-only load must end
  // as EHtXML.
  for (int i = 0; i < 100000; ++i) deep += "<w:sdt>";
  EXPECT_THROW(LoadDocx({{"word/document.xml", WordDocument(deep)}}), EHtXML);
  EXPECT_THROW(LoadDocx({{"word/document.xml", WordDocument(deep)}}, true), EHtXML);
  auto notZip = std::make_unique<TDOCXDocument>();
  EXPECT_THROW(notZip->LoadFromBytes({'n', 'o', 't', ' ', 'z', 'i', 'p'}), EHtOfficeException);
}

TEST(DOCXDocument, PartsBeyondTheBudgetsEndAsErrors) {
  // A part of nothing but tiny elements is refused before its tree is built.
  std::string tiny;
  // Each element is 4 bytes, so the string is reserved once for kMaxXMLTags of them.
  tiny.reserve(static_cast<size_t>(TDOCXDocument::kMaxXMLTags) * 4);
  for (int64_t i = 0; i < TDOCXDocument::kMaxXMLTags; ++i) tiny += "<a/>";
  EXPECT_THROW(LoadDocx({{"word/document.xml", WordDocument(tiny)}}), EHtOfficeException);

  // A part of compressed blanks that would inflate past the document's budget.
  auto document = std::make_unique<TDOCXDocument>();
  document->SetTextOnly(true);
  // The work meter would cut the reading first; here the package's own budget is checked.
  document->Limits.MaxWorkBytes = int64_t{1} << 30;
  document->Limits.MaxWorkUnits = int64_t{1} << 40;
  document->Limits.MaxWorkNanos = int64_t{600} * 1000000000;
  // 192 << 20 is 192 MiB, and the fixture's part holds one byte more, so changing kMaxXMLBytes
  // breaks here rather than letting the fixture load.
  static_assert(TDOCXDocument::kMaxXMLBytes == int64_t{192} << 20,
                "blanks-bomb.docx holds one byte more");
  EXPECT_THROW(document->LoadFromFile(std::filesystem::path(QUORLIN_FIXTURES) / "ooxml" /
                                      "blanks-bomb.docx"),
               EHtOfficeException);

  // Budgets a caller lowers hold the same way (the text pass counts bytes only).
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += Paragraph("p");
  const std::vector<uint8_t> package = Zip({{"word/document.xml", WordDocument(forty)}});
  // The text pass ignores the tag budget, so 100 tags stops only the full load. 500 bytes is too
  // small for document.xml in either pass.
  struct {
    bool TextOnly;
    int64_t Bytes, Tags;
    const char* Error;  // null: the document loads
  } cases[] = {
      {false, 1 << 20, 1000, nullptr},
      {false, 1 << 20, 100, "The document holds too many elements to read"},
      {false, 500, 1000, "is larger than 500 bytes"},
      {true, 1 << 20, 100, nullptr},
      {true, 500, 1000, "is larger than 500 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.TextOnly << " " << c.Bytes << " " << c.Tags);
    auto lowered = std::make_unique<TDOCXDocument>();
    lowered->SetTextOnly(c.TextOnly);
    lowered->Limits.MaxXMLBytes = c.Bytes;
    lowered->Limits.MaxXMLTags = c.Tags;
    // A load that succeeds must be a case with no error and yield the paragraphs' text. A failing
    // load must be expected, and its message must contain the case's text.
    try {
      lowered->LoadFromBytes(package);
      EXPECT_EQ(c.Error, nullptr);
      EXPECT_NE(lowered->GetText().find(u"p"), UString::npos);
    } catch (const EHtOfficeException& e) {
      ASSERT_NE(c.Error, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
    }
  }

  // The text pass, as the full load, reads no part once the parts before took the whole budget.
  const std::string body = WordDocument(forty);
  auto spent = std::make_unique<TDOCXDocument>();
  spent->SetTextOnly(true);
  // The budget equals document.xml's size, so that part fits but spends all of it, and
  // comments.xml is refused with the overall message.
  spent->Limits.MaxXMLBytes = static_cast<int64_t>(body.size());
  try {
    spent->LoadFromBytes(Zip({{"word/document.xml", body},
                              {"word/comments.xml", WordPart("w:comments", "<w:comment/>")}}));
    ADD_FAILURE() << "loaded";
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(std::string(e.what()), "The document is too large to read");
  }
}

// One picture part named by many objects is inflated once and shared; each use is charged, so
// past the document's picture budget the objects keep their places but not their pictures.
TEST(DOCXDocument, APictureNamedManyTimesIsReadOnce) {
  const std::string object =
      R"(<w:p><w:r><w:object><v:shape style="width:10pt"><v:imagedata r:id="p1"/></v:shape></w:object></w:r></w:p>)";
  std::string body;
  for (int i = 0; i < 200; ++i) body += object;
  const size_t partBytes = size_t(16) << 20;
  const auto start = std::chrono::steady_clock::now();
  auto document = LoadDocx(
      {{"word/document.xml", WordDocument(body + Paragraph("end"))},
       {"word/_rels/document.xml.rels", Rels(R"(<Relationship Id="p1" Target="media/p.emf"/>)")},
       {"word/media/p.emf", std::string(partBytes, '\0')}});
  const std::string html = Utf16ToUtf8(document->GetHTML());
  // The load must finish within this time even though the part is named 200 times.
  EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(4));
  EXPECT_NE(html.find("end"), std::string::npos);
  size_t pictures = 0;
  for (size_t at = html.find("<img"); at != std::string::npos; at = html.find("<img", at + 1))
    ++pictures;
  // Each use is charged the full 16 MiB, so the count is kMaxPictureBytesUsed divided by 16 MiB,
  // rounded down; a 64 MiB budget would give 4.
  EXPECT_EQ(pictures, size_t(TDOCXDocument::kMaxPictureBytesUsed) / partBytes);
}

// A metafile part named by many objects is converted once per shape style and the one SVG is
// written at each use (each use still charged as above).
TEST(DOCXDocument, AMetafileNamedManyTimesIsConvertedOnce) {
  // The converter is registered for the whole process, so it is unregistered as soon as the HTML
  // is built.
  THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
  std::string body;
  // i % 3 is 0 for one object in three, so 100 objects use 20pt and 200 use 10pt. These are two
  // shape styles, hence two converted SVGs.
  for (int i = 0; i < 300; ++i)
    body += std::string(R"(<w:p><w:r><w:object><v:shape style="width:)") +
            (i % 3 ? "10pt" : "20pt") +
            R"("><v:imagedata r:id="p1"/></v:shape></w:object></w:r></w:p>)";
  const std::vector<uint8_t> emf = TEMFBuilder().Text(1, 2, u"chart words").Build();
  auto document = LoadDocx(
      {{"word/document.xml", WordDocument(body)},
       {"word/_rels/document.xml.rels", Rels(R"(<Relationship Id="p1" Target="media/p.emf"/>)")},
       {"word/media/p.emf", std::string(emf.begin(), emf.end())}});
  const std::string html = Utf16ToUtf8(document->GetHTML());
  THtDocumentConverter::UnRegisterImageConverter();
  EXPECT_EQ(document->MetafileSVGs.Count(), 2u);
  size_t pictures = 0;
  for (size_t at = html.find(">chart words</text>"); at != std::string::npos;
       at = html.find(">chart words</text>", at + 1))
    ++pictures;
  // Each of the 300 uses writes the SVG with the metafile's text.
  EXPECT_EQ(pictures, 300u);
  EXPECT_NE(html.find("style=\"width:20pt\""), std::string::npos);
}

TEST(DOCXDocument, EncryptedWithAnotherPasswordIsRefused) {
  auto document = std::make_unique<TDOCXDocument>();
  // Loading the encrypted fixture must end as EHtOfficeException.
  EXPECT_THROW(document->LoadFromFile(std::filesystem::path(QUORLIN_FIXTURES) / "office" /
                                      "encrypted-secret.docx"),
               EHtOfficeException);
}

}  // namespace docx_reader_test
