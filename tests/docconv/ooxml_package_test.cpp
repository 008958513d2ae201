// OOXML packages: parts as XML trees (a "dummy" for a missing part, UTF-16 parts), relationship
// paths and ids, theme colours and fonts, OLE parts, encrypted packages (agile and standard, made
// by tests/fixtures/ooxml/make_encrypted.py and checked there with msoffcrypto-tool), and damaged
// input, which must end in an exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/ooxml/OODocument.h"
#include "docconv/ooxml/OOEncryption.h"
#include "ooxml_test_support.h"
#include "platform/Exceptions.h"

namespace ooxml_package_test {

using ooxmltest::Bytes;
using ooxmltest::CompoundFile;
using ooxmltest::Fixture;
using ooxmltest::ReadFile;
using ooxmltest::TopLevelStreams;
using ooxmltest::ZipOf;

namespace {

// Parses relationships XML into a TOORelations and sets the folder that relative targets resolve
// against.
std::unique_ptr<TOORelations> Relations(const char* xml, const char16_t* base) {
  auto rels = std::make_unique<TOORelations>();
  rels->Parse(xml);
  rels->BasePath = base;
  return rels;
}

// A minimal theme: dk1 and lt1 are system colours with lastClr, dk2 and accent1 are RGB. The minor
// font lists ea before latin. There is one solid fill and one gradient fill, and one line style
// that shades its placeholder colour to 95%.
const char* kTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
    "<a:clrScheme name=\"Office\">"
    "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
    "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
    "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2>"
    "<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1>"
    "</a:clrScheme>"
    "<a:fontScheme name=\"Office\">"
    "<a:majorFont><a:latin typeface=\"Cambria\"/><a:ea typeface=\"\"/></a:majorFont>"
    "<a:minorFont><a:ea typeface=\"MS Mincho\"/><a:latin typeface=\"Calibri\"/></a:minorFont>"
    "</a:fontScheme>"
    "<a:fmtScheme name=\"Office\">"
    "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:gradFill/></a:fillStyleLst>"
    "<a:lnStyleLst><a:ln><a:solidFill><a:schemeClr val=\"phClr\"><a:shade val=\"95000\"/>"
    "</a:schemeClr></a:solidFill></a:ln></a:lnStyleLst>"
    "<a:bgFillStyleLst><a:gradFill/></a:bgFillStyleLst>"
    "</a:fmtScheme></a:themeElements></a:theme>";

const char* kSettings =
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:clrSchemeMapping w:bg1=\"light1\" w:t1=\"dark1\" w:bg2=\"light2\" w:tx2=\"dark2\"/>"
    "</w:settings>";

// Gives doc the theme above and, when withSettings is true, the settings' colour-scheme mapping
// too. It returns doc so the call can be used inline.
TOODocument& Themed(TOODocument& doc, bool withSettings) {
  doc.ThemePart = std::make_unique<THtXMLNode>();
  doc.ThemePart->Parse(kTheme);
  if (withSettings) {
    doc.SettingsPart = std::make_unique<THtXMLNode>();
    doc.SettingsPart->Parse(kSettings);
  }
  return doc;
}

std::unique_ptr<THtXMLNode> Node(const char* xml) {
  auto node = std::make_unique<THtXMLNode>();
  node->Parse(xml);
  return node;
}

// Opens a package the way the readers do; the message of the exception, or "" when it opens.
UString OpenMessage(const Bytes& input, const THtPasswordEvent& onPassword = {}) {
  // Each call uses a fresh document, so a handler or earlier failure does not carry over; any
  // EHtException becomes its message.
  try {
    TOODocument doc;
    doc.OnPassword = onPassword;
    doc.LoadFromBytes(input);
    return u"";
  } catch (const EHtException& e) {
    return e.Message();
  }
}

// The fixture's top-level streams with one of them changed.
Bytes Rebuilt(const char* fixture, const UString& stream,
              const std::function<void(Bytes&)>& change) {
  // Splits the fixture's compound file into top-level streams, applies change to the named stream,
  // and reassembles them. If no stream has that name, the file is rebuilt unchanged.
  auto streams = TopLevelStreams(ReadFile(Fixture(fixture)));
  for (auto& [name, data] : streams)
    if (name == stream) change(data);
  return CompoundFile(streams);
}

// Returns the named top-level stream's bytes, or an empty buffer when there is none.
Bytes StreamOf(const Bytes& file, const UString& name) {
  for (auto& [n, data] : TopLevelStreams(file))
    if (n == name) return data;
  return {};
}

// Replaces only the first occurrence. If from is absent, ASSERT_NE fails the test and returns from
// this helper, leaving data as it was.
void ReplaceText(Bytes& data, const std::string& from, const std::string& to) {
  std::string text(data.begin(), data.end());
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  data.assign(text.begin(), text.end());
}

}  // namespace

TEST(OORelations, ResolvesPackagePaths) {
  auto rels = Relations("<Relationships/>", u"word/");
  struct Case {
    const char16_t* Relative;
    const char16_t* Absolute;
  };
  // A leading slash makes the target package-absolute and ignores BasePath. "." and empty segments
  // are dropped, and ".." removes one folder but stops at the package root. So
  // ../../../../etc/passwd from word/ ends at etc/passwd.
  for (const Case& c :
       {Case{u"media/image1.png", u"word/media/image1.png"},
        Case{u"../customXml/item1.xml", u"customXml/item1.xml"},
        Case{u"/ppt/slides/slide1.xml", u"ppt/slides/slide1.xml"}, Case{u"../../x.xml", u"x.xml"},
        Case{u"./media/x.png", u"word/media/x.png"},
        Case{u"media/./a/../x.png", u"word/media/x.png"},
        Case{u"media//x.png", u"word/media/x.png"}, Case{u"a/../../b/./c.xml", u"b/c.xml"},
        Case{u"/../../etc/passwd", u"etc/passwd"}, Case{u"../../../../etc/passwd", u"etc/passwd"},
        Case{u"/./ppt/../word/a.xml", u"word/a.xml"}}) {
    EXPECT_EQ(rels->RelativetoAbsolute(c.Relative), c.Absolute) << Utf16ToUtf8(c.Relative);
  }
  // AbsolutetoRelative climbs with ".." when the target lies outside BasePath and drops the prefix
  // when it lies inside.
  EXPECT_EQ(rels->AbsolutetoRelative(u"customXml/x.xml"), u"../customXml/x.xml");
  EXPECT_EQ(rels->AbsolutetoRelative(u"word/media/a.png"), u"media/a.png");

  auto deep = Relations("<Relationships/>", u"word/theme/");
  EXPECT_EQ(deep->RelativetoAbsolute(u"../media/a.png"), u"word/media/a.png");
  EXPECT_EQ(deep->RelativetoAbsolute(u"./../media/a.png"), u"word/media/a.png");
  EXPECT_EQ(deep->AbsolutetoRelative(u"word/media/a.png"), u"../media/a.png");
  // With an empty BasePath both directions return the path as given.
  auto top = Relations("<Relationships/>", u"");
  EXPECT_EQ(top->RelativetoAbsolute(u"word/document.xml"), u"word/document.xml");
  EXPECT_EQ(top->AbsolutetoRelative(u"word/document.xml"), u"word/document.xml");
}

TEST(OORelations, FindsAndCreatesRelationships) {
  auto rels = Relations(
      "<Relationships><Relationship Id=\"rId1\" Type=\"t\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"t\" Target=\"../customXml/item1.xml\"/></Relationships>",
      u"word/");
  // Target gives the attribute as written, while GetFileName resolves it against BasePath. An
  // unknown id gives an empty string from both.
  EXPECT_EQ(rels->Target(u"rId1"), u"styles.xml");
  EXPECT_EQ(rels->GetFileName(u"rId1"), u"word/styles.xml");
  EXPECT_EQ(rels->GetFileName(u"rId3"), u"customXml/item1.xml");
  EXPECT_EQ(rels->Target(u"rId9"), u"");
  EXPECT_EQ(rels->GetFileName(u"rId9"), u"");
  // GenRelID picks the lowest unused number: rId1 and rId3 exist, so rId2.
  EXPECT_EQ(rels->GenRelID(), u"rId2");
  EXPECT_EQ(Relations("<Relationships/>", u"")->GenRelID(), u"rId1");

  THtXMLNode* added = rels->AddRelation(u"type", u"media/a.png", u"rId2");
  // The new element's attributes come out in the order Type, Target, Id.
  EXPECT_EQ(added->XMLText(), u"<Relationship Type=\"type\" Target=\"media/a.png\" Id=\"rId2\"/>");
  // With rId1 to rId3 all taken, the next free number is 4.
  EXPECT_EQ(rels->GenRelID(), u"rId4");
  EXPECT_EQ(rels->Target(u"rId2"), u"media/a.png");

  // Changes made through the tree itself are seen by the next look-up.
  rels->RemoveChild(rels->Child(0));
  EXPECT_EQ(rels->Target(u"rId1"), u"");
  EXPECT_EQ(rels->Target(u"rId3"), u"../customXml/item1.xml");
  EXPECT_EQ(rels->Target(u"rId2"), u"media/a.png");
  // Removing rId1 frees the lowest number again.
  EXPECT_EQ(rels->GenRelID(), u"rId1");
  // An element inserted first and given its attributes afterwards is still found by its id.
  THtXMLNode* inserted = rels->Insert(0, u"Relationship");
  inserted->SetAttribute(u"Id", u"rId7");
  inserted->SetAttribute(u"Target", u"seven.xml");
  EXPECT_EQ(rels->Target(u"rId7"), u"seven.xml");
  EXPECT_EQ(rels->Target(u"rId3"), u"../customXml/item1.xml");
}

// Resolving every relationship of a part and finding each target in the package: 40,000 of each
// took about a quarter of a minute when every look-up walked the part and the package names;
// with the id map and the name index the whole test runs in well under a second.
TEST(OORelations, ResolvesFortyThousandRelationshipsInOnePass) {
  constexpr int kCount = 40000;
  std::string xml = "<Relationships>";
  auto writer = TZipWriter::ToMemory();
  for (int i = 0; i < kCount; ++i) {
    const std::string n = std::to_string(i);
    xml += "<Relationship Id=\"rId" + n + "\" Type=\"t\" Target=\"media/image" + n + ".png\"/>";
    // Entries are stored empty; only their names matter to the look-up.
    writer->Add(u"word/media/image" + AsciiToUtf16(n) + u".png", {}, TZipCompression::Stored);
  }
  xml += "</Relationships>";
  writer->Add(u"word/_rels/document.xml.rels", Bytes(xml.begin(), xml.end()),
              TZipCompression::Deflated);
  TOODocument doc;
  doc.LoadFromBytes(writer->Close());
  auto part = doc.GetXMLPart(u"word/_rels/document.xml.rels", XMLNodeClassOf<TOORelations>);
  auto& rels = static_cast<TOORelations&>(*part);
  // Targets resolve against word/, the folder this .rels part describes.
  rels.BasePath = u"word/";
  int found = 0;
  for (int i = kCount - 1; i >= 0; --i) {
    const UString name = rels.GetFileName(u"rId" + AsciiToUtf16(std::to_string(i)));
    // IndexOf is given the name in upper case, and Name is then compared with the original. A
    // match shows the look-up ignores case and the stored name keeps its own.
    const int index = doc.Package->IndexOf(AsciiUpperCase(name));
    if (index >= 0 && doc.Package->Name(index) == name) ++found;
  }
  EXPECT_EQ(found, kCount);
}

// Relationships created one after another, each with the id GenRelID gives: every id is new, and
// the numbers run on from the part's own (rId1 and rId3 there, so rId2 is taken first).
TEST(OORelations, CreatesTenThousandRelationshipsWithUniqueIds) {
  constexpr int kCount = 10000;
  auto rels = Relations(
      "<Relationships><Relationship Id=\"rId1\"/><Relationship Id=\"rId3\"/></Relationships>", u"");
  std::set<UString> ids;
  for (int i = 0; i < kCount; ++i)
    ids.insert(rels->AddRelation(u"t", u"x", rels->GenRelID())->GetAttribute(u"Id"));
  EXPECT_EQ(ids.size(), static_cast<size_t>(kCount));
  EXPECT_EQ(ids.count(u"rId1") + ids.count(u"rId3"), 0u);
  // The ids taken are rId2 and then rId4 upward, 10,000 in all ending at rId10002, so the next one
  // is rId10003.
  EXPECT_EQ(rels->GenRelID(), u"rId" + AsciiToUtf16(std::to_string(kCount + 3)));
}

TEST(OODocument, HandsOutPartsAndADummyForMissingOnes) {
  // Builds a UTF-16LE part: the FF FE byte-order mark, then each code unit as its low byte
  // followed by its high byte.
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : UString(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00e9</r>")) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  TOODocument doc;
  doc.LoadFromBytes(ZipOf(
      {{u"word/document.xml", "<w:document><w:body/></w:document>"}, {u"word/utf16.xml", utf16}}));
  // Part names match regardless of case.
  auto main = doc.GetXMLPart(u"Word/Document.XML");
  EXPECT_EQ(main->Tag(), u"w:document");
  EXPECT_EQ(main->ChildCount(), 1u);

  // A missing part gives an empty dummy element of the requested class, carrying the third
  // argument as its tag object.
  auto missing = doc.GetXMLPart(u"word/missing.xml", XMLNodeClassOf<TOORelations>, &doc);
  EXPECT_EQ(missing->Tag(), u"dummy");
  EXPECT_EQ(missing->ChildCount(), 0u);
  EXPECT_NE(dynamic_cast<TOORelations*>(missing.get()), nullptr);
  EXPECT_EQ(missing->TagObject(), &doc);

  auto wide = doc.GetXMLPart(u"word/utf16.xml");
  EXPECT_EQ(wide->Tag(), u"r");
  EXPECT_EQ(wide->Text(), u"\u00e9");

  // A missing chart renders as an empty string, whereas a missing OLE part throws.
  EXPECT_EQ(doc.RenderChart(u"word/charts/chart1.xml", 100, 100), u"");
  EXPECT_THROW(doc.OLEPartToSVG(u"word/embeddings/none.bin", 10, 10, u""), EHtOfficeException);
}

TEST(OODocument, OLEPartWithoutPresentationGivesNothing) {
  // The compound file holds only a 20-byte Ole10Native stream with nothing to draw. That gives an
  // empty string, not an exception.
  Bytes ole = CompoundFile({{u"\u0001Ole10Native", Bytes(20, 3)}});
  auto writer = TZipWriter::ToMemory();
  writer->Add(u"word/embeddings/oleObject1.bin", ole, TZipCompression::Deflated);
  TOODocument doc;
  doc.LoadFromBytes(writer->Close());
  EXPECT_EQ(doc.OLEPartToSVG(u"word/embeddings/oleObject1.bin", 10, 10, u""), u"");
}

TEST(OODocument, ResolvesThemeColours) {
  TOODocument mapped;
  Themed(mapped, true);
  TOODocument unmapped;
  Themed(unmapped, false);
  TOODocument themeless;
  // Each case pairs a document (mapped, unmapped, or with no theme) with a fill fragment and the
  // colour phClr should take.
  struct Case {
    TOODocument* Doc;
    const char* Xml;
    const char16_t* Placeholder;
    UString Expected;
  };
  // Scheme colours keep the theme's own case (#FFFFFF, #1F497D), while RGB values are written in
  // lower case, and alpha 50000 becomes the byte 0x80. tx2 reaches dk2 with or without settings.
  // tx1 with no mapping, or any colour without a theme, gives black. A sysClr without lastClr, and
  // a prstClr, return their name. phClr takes the placeholder, and noFill alone gives an empty
  // string. tint and satMod match the TintColor and SaturateColor helpers.
  const Case cases[] = {
      {&mapped, "<f><a:srgbClr val=\"00FF00\"><a:alpha val=\"50000\"/></a:srgbClr></f>", u"",
       u"#00ff0080"},
      {&unmapped, "<f><a:schemeClr val=\"tx1\"/></f>", u"", u"#000000"},
      {&mapped, "<f><a:schemeClr val=\"bg1\"/></f>", u"", u"#FFFFFF"},
      {&mapped, "<f><a:schemeClr val=\"tx2\"/></f>", u"", u"#1F497D"},
      {&unmapped, "<f><a:schemeClr val=\"tx2\"/></f>", u"", u"#1F497D"},
      {&themeless, "<f><a:schemeClr val=\"accent1\"/></f>", u"", u"#000000"},
      {&mapped, "<f><a:sysClr val=\"windowText\"/></f>", u"", u"windowText"},
      {&mapped, "<f><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></f>", u"", u"#FFFFFF"},
      {&mapped, "<f><a:prstClr val=\"red\"/></f>", u"", u"red"},
      // Values that are not colours never reach the markup as written.
      {&mapped, "<f><a:prstClr val=\"red&quot;&gt;&lt;b&gt;x\"/></f>", u"", u"#000000"},
      {&mapped, "<f><a:srgbClr val=\"12345&quot;\"/></f>", u"", u"#000000"},
      {&mapped, "<f><a:noFill/><a:schemeClr val=\"phClr\"/></f>", u"#123456", u"#123456"},
      {&mapped, "<f><a:noFill/></f>", u"", u""},
      {&mapped, "<f><a:srgbClr val=\"FF0000\"><a:lumMod val=\"60000\"/></a:srgbClr></f>", u"",
       u"#990000"},
      {&mapped,
       "<f><a:srgbClr val=\"800000\"><a:lumMod val=\"50000\"/><a:lumOff val=\"20000\"/></a:srgbClr></f>",
       u"", u"#990000"},
      {&mapped,
       "<f><a:srgbClr val=\"FF0000\"><a:lumMod val=\"75000\"/><a:lumOff val=\"-25000\"/></a:srgbClr></f>",
       u"", u"#bf0000"},
      {&mapped, "<f><a:srgbClr val=\"4F81BD\"><a:tint val=\"40000\"/></a:srgbClr></f>", u"",
       TintColor(u"#4F81BD", 0.4)},
      {&mapped, "<f><a:srgbClr val=\"4F81BD\"><a:satMod val=\"150000\"/></a:srgbClr></f>", u"",
       SaturateColor(u"#4F81BD", 1.5)},
      {&mapped, "<a:fillRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:fillRef>", u"", u""},
      {&mapped, "<a:fillRef idx=\"1000\"><a:schemeClr val=\"accent1\"/></a:fillRef>", u"", u""},
      {&mapped, "<a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:fillRef>", u"", u"#4F81BD"},
      {&mapped, "<a:fillRef idx=\"2\"><a:schemeClr val=\"phClr\"/></a:fillRef>", u"#abcdef", u""},
      {&mapped, "<a:fillRef idx=\"1001\"><a:schemeClr val=\"accent1\"/></a:fillRef>", u"",
       u"#4F81BD"},
      {&mapped, "<a:fillRef idx=\"77\"><a:schemeClr val=\"accent1\"/></a:fillRef>", u"",
       u"#4F81BD"},
      {&mapped, "<a:lnRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:lnRef>", u"", u""},
      {&mapped, "<a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef>", u"",
       ShadeColor(u"#4F81BD", 0.95)},
      {&mapped, "<a:lnRef idx=\"5\"><a:schemeClr val=\"accent1\"/></a:lnRef>", u"", u"#4F81BD"},
  };
  // In the fillRef rows, idx 0 and 1000 give nothing, and idx 1 takes the theme's solid fill with
  // accent1 in place of phClr. idx 2 names the gradient fill and gives nothing even with a
  // placeholder, while 77 and 1001 give the schemeClr's own colour. For lnRef, idx 1 applies the
  // line style's 95% shade and idx 5 gives the plain colour.
  for (const Case& c : cases) {
    auto node = Node(c.Xml);
    EXPECT_EQ(c.Doc->ResolveDrawingMLColor(*node, c.Placeholder, false, false), c.Expected)
        << c.Xml;
  }
  // Scheme names such as light1 resolve without any settings mapping.
  EXPECT_EQ(unmapped.ResolveSchemeColor(u"light1"), u"#FFFFFF");

  // A scheme-colour name is looked up as a name: one that would read as a path gives black
  // instead of failing the document.
  TOODocument oddlyMapped;
  // This mapping points tx1 and bg1 at names containing "[" and "/", which must give black like
  // the odd values.
  Themed(oddlyMapped, false);
  oddlyMapped.SettingsPart =
      Node("<w:settings><w:clrSchemeMapping w:tx1=\"dk1[\" w:bg1=\"lt1/\"/></w:settings>");
  struct Odd {
    TOODocument* Doc;
    const char* Xml;
  };
  const Odd odd[] = {
      {&mapped, "<f><a:schemeClr val=\"accent1/\"/></f>"},
      {&mapped, "<f><a:schemeClr val=\"accent1[@x='1']\"/></f>"},
      {&mapped, "<f><a:schemeClr val=\"*\"/></f>"},
      {&mapped, "<f><a:schemeClr val=\"/\"/></f>"},
      {&mapped, "<f><a:schemeClr val=\"\"/></f>"},
      {&unmapped, "<f><a:schemeClr val=\"accent1/@val\"/></f>"},
      {&oddlyMapped, "<f><a:schemeClr val=\"tx1\"/></f>"},
      {&oddlyMapped, "<f><a:schemeClr val=\"bg1\"/></f>"},
  };
  for (const Odd& c : odd) {
    auto node = Node(c.Xml);
    EXPECT_EQ(c.Doc->ResolveDrawingMLColor(*node, u"", false, false), u"#000000") << c.Xml;
  }
  EXPECT_EQ(unmapped.ResolveSchemeColor(u"dark2"), u"#1F497D");
  // bg1 reaches lt1 with no mapping at all, while tx1 without one gave black.
  EXPECT_EQ(unmapped.ResolveSchemeColor(u"bg1"), u"#FFFFFF");
}

TEST(OODocument, ResolvesThemeFonts) {
  TOODocument doc;
  Themed(doc, false);
  // Both the Word name (minorHAnsi) and the DrawingML code (+mn-lt) pick the latin typeface, even
  // though the minor font lists ea first. Any other name is returned as given.
  EXPECT_EQ(doc.GetThemeFontName(u"minorHAnsi"), u"Calibri");
  EXPECT_EQ(doc.GetThemeFontName(u"+mn-lt"), u"Calibri");
  EXPECT_EQ(doc.GetThemeFontName(u"majorHAnsi"), u"Cambria");
  EXPECT_EQ(doc.GetThemeFontName(u"+mj-lt"), u"Cambria");
  EXPECT_EQ(doc.GetThemeFontName(u"Arial"), u"Arial");
  TOODocument themeless;
  EXPECT_EQ(themeless.GetThemeFontName(u"minorHAnsi"), u"minorHAnsi");
  // With no latin entry the minor font falls back to its ea typeface. An empty majorFont leaves
  // the name unchanged.
  TOODocument noLatin;
  noLatin.ThemePart = Node(
      "<a:theme><a:themeElements><a:fontScheme><a:minorFont><a:ea typeface=\"SimSun\"/></a:minorFont>"
      "<a:majorFont/></a:fontScheme></a:themeElements></a:theme>");
  EXPECT_EQ(noLatin.GetThemeFontName(u"minorHAnsi"), u"SimSun");
  EXPECT_EQ(noLatin.GetThemeFontName(u"majorHAnsi"), u"majorHAnsi");
}

TEST(OOEncryption, DefaultPasswordIsTheFormatsOwn) {
  EXPECT_EQ(DefaultPackagePassword(), u"VelvetSweatshop");
}

// Packages under the format's default password open with no handler and no password given.
TEST(OOEncryption, PackagesUnderTheDefaultPasswordOpen) {
  const Bytes plain = ReadFile(Fixture("plain.docx"));
  ASSERT_FALSE(plain.empty());
  for (const char* name : {"agile_default.docx", "standard_default.docx"}) {
    SCOPED_TRACE(name);
    TOODocument doc;
    doc.LoadFromBytes(ReadFile(Fixture(name)));
    EXPECT_EQ(doc.Password, u"VelvetSweatshop");
    // DecryptedPackage must hold exactly the bytes of the plain fixture.
    ASSERT_TRUE(doc.DecryptedPackage);
    auto bytes = doc.DecryptedPackage->Bytes();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), plain.begin(), plain.end()));
    EXPECT_EQ(doc.GetXMLPart(u"word/document.xml")->Tag(), u"w:document");
  }
}

TEST(OOEncryption, OtherPasswordsAskTheHandlerOnce) {
  for (const char* name : {"agile_secret.docx", "standard_secret.docx"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Fixture(name));
    // Without a handler, or with one that declines, opening stops at "File is encrypted". A
    // handler that supplies a wrong password is called exactly once before "Incorrect password".
    EXPECT_EQ(OpenMessage(file), u"File is encrypted");
    EXPECT_EQ(OpenMessage(file, [](THtOfficeDocument&, UString&) { return false; }),
              u"File is encrypted");
    int asked = 0;
    EXPECT_EQ(OpenMessage(file,
                          [&asked](THtOfficeDocument&, UString& p) {
                            ++asked;
                            p = u"nope";
                            return true;
                          }),
              u"Incorrect password");
    EXPECT_EQ(asked, 1);

    TOODocument doc;
    doc.OnPassword = [](THtOfficeDocument&, UString& p) {
      p = u"secret";
      return true;
    };
    doc.LoadFromBytes(file);
    // The password the handler supplied is kept on the document.
    EXPECT_EQ(doc.Password, u"secret");
    EXPECT_EQ(doc.GetXMLPart(u"word/document.xml")->Tag(), u"w:document");

    // A password set before loading opens the package with no handler.
    TOODocument given;
    given.Password = u"secret";
    given.LoadFromBytes(file);
    EXPECT_EQ(given.GetXMLPart(u"word/document.xml")->Tag(), u"w:document");
  }
}

TEST(OOEncryption, DamagedPackagesEndInAnException) {
  const Bytes agile = ReadFile(Fixture("agile_default.docx"));
  const Bytes standard = ReadFile(Fixture("standard_default.docx"));
  // info edits the agile fixture's EncryptionInfo XML as text. standardInfo writes 32-bit values
  // at byte offsets in the standard fixture's EncryptionInfo. packageHead overwrites the 8-byte
  // little-endian size at the start of EncryptedPackage.
  auto info = [](const std::string& from, const std::string& to) {
    return Rebuilt("agile_default.docx", u"EncryptionInfo",
                   [&](Bytes& d) { ReplaceText(d, from, to); });
  };
  // The standard fixture's EncryptionInfo with 32-bit fields set: {offset, value}.
  auto standardInfo = [](std::vector<std::pair<size_t, uint32_t>> fields) {
    return Rebuilt("standard_default.docx", u"EncryptionInfo", [&](Bytes& d) {
      for (auto [at, value] : fields) ooxmltest::PutU32(d, at, value);
    });
  };
  auto packageHead = [](uint64_t size) {
    return Rebuilt("agile_default.docx", u"EncryptedPackage", [size](Bytes& d) {
      for (int i = 0; i < 8; ++i) d[i] = static_cast<uint8_t>(size >> (8 * i));
    });
  };
  struct Case {
    const char* What;
    Bytes Input;
    UString Message;  // empty: any message
  };
  // Going by the case names, offsets 8, 12, 20, 24 and 28 of the standard header hold its size,
  // flags, algorithm, hash and key size. Input that is not an Office container may fail with any
  // message. Damage inside the container names its cause, and an unsupported algorithm or hash
  // names itself.
  const Case cases[] = {
      {"empty input", {}, u""},
      {"plain text", Bytes{'h', 'e', 'l', 'l', 'o'}, u""},
      {"ZIP signature and junk", Bytes{'P', 'K', 3, 4, 1, 2, 3, 4, 5, 6, 7, 8}, u""},
      {"compound-file signature only", Bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1},
       u"Office container file is corrupted"},
      {"compound file cut short", Bytes(agile.begin(), agile.begin() + 3000), u""},
      {"no EncryptionInfo", CompoundFile({{u"EncryptedPackage", Bytes(100, 1)}}),
       u"DirEntry EncryptionInfo not found"},
      {"no EncryptedPackage",
       CompoundFile({{u"EncryptionInfo", StreamOf(agile, u"EncryptionInfo")}}),
       u"DirEntry EncryptedPackage not found"},
      {"EncryptionInfo of six bytes",
       CompoundFile({{u"EncryptionInfo", Bytes{4, 0, 4, 0, 0x40, 0}}}),
       u"Office container file is corrupted"},
      {"standard header size past the stream",
       Rebuilt("standard_default.docx", u"EncryptionInfo",
               [](Bytes& d) { ooxmltest::PutU32(d, 8, 0xFFFFFFF0u); }),
       u"Office container file is corrupted"},
      {"standard header too short for its fields", standardInfo({{8, 8}}),
       u"Office container file is corrupted"},
      {"standard RC4", standardInfo({{20, 0x6801}}), u"Unsupported encryption: RC4 (CryptoAPI)"},
      {"standard RC4 by its flags", standardInfo({{12, 0x04}, {20, 0}}),
       u"Unsupported encryption: RC4 (CryptoAPI)"},
      {"standard RC2", standardInfo({{20, 0x6602}}), u"Unsupported encryption algorithm: 0x6602"},
      {"standard external key provider", standardInfo({{12, 0x34}}),
       u"Unsupported encryption: external key provider"},
      {"standard MD5", standardInfo({{24, 0x8003}}), u"Unsupported hash: 0x8003"},
      {"standard AES-128 with a 256-bit key", standardInfo({{28, 256}}),
       u"Office container file is corrupted"},
      // An AES-128 package whose header says AES-256: the AES-256 key does not verify.
      {"standard AES-256 header on AES-128 data", standardInfo({{20, 0x6610}, {28, 256}}),
       u"File is encrypted"},
      {"unknown hash",
       info("hashAlgorithm=\"SHA512\" saltValue", "hashAlgorithm=\"SHA3\" saltValue"),
       u"Unsupported hash: SHA3"},
      {"MD4", info("hashAlgorithm=\"SHA512\" saltValue", "hashAlgorithm=\"MD4\" saltValue"),
       u"Unsupported hash: MD4"},
      {"huge spin count", info("spinCount=\"100000\"", "spinCount=\"99999999999\""),
       u"Office container file is corrupted"},
      {"odd key size",
       info("spinCount=\"100000\" saltSize=\"16\" blockSize=\"16\" keyBits=\"256\"",
            "spinCount=\"100000\" saltSize=\"16\" blockSize=\"16\" keyBits=\"7\""),
       u"Office container file is corrupted"},
      {"empty verifier hash value",
       info("encryptedVerifierHashValue=\"", "encryptedVerifierHashValue=\"\" x=\""),
       u"File is encrypted"},
      {"Base64 that is not", info("encryptedKeyValue=\"", "encryptedKeyValue=\"!!!"),
       u"Office container file is corrupted"},
      {"malformed XML", info("<keyData", "<<keyData"), u""},
      {"encrypted package cut in half",
       Rebuilt("agile_default.docx", u"EncryptedPackage", [](Bytes& d) { d.resize(d.size() / 2); }),
       u"Office container file is corrupted"},
      {"encrypted package of its head only",
       Rebuilt("standard_default.docx", u"EncryptedPackage", [](Bytes& d) { d.resize(8); }),
       u"Office container file is corrupted"},
      {"encrypted package without its head",
       Rebuilt("standard_default.docx", u"EncryptedPackage", [](Bytes& d) { d.resize(5); }), u""},
      {"plaintext size beyond the data", packageHead(uint64_t{1} << 62),
       u"Office container file is corrupted"},
      {"plaintext size short of the data", packageHead(100), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const UString message = OpenMessage(c.Input);
    EXPECT_NE(message, u"") << "opened";
    // An empty expected message accepts any exception, but never a successful open.
    if (!c.Message.empty()) {
      EXPECT_EQ(message, c.Message);
    }
  }
  // The untouched standard fixture opens, so each failure from an edited standard fixture comes
  // from its edit.
  EXPECT_EQ(OpenMessage(standard), u"");
  // An algorithm of 0 with the AES flag, and a key size of 0, stand for AES-128.
  EXPECT_EQ(OpenMessage(standardInfo({{20, 0}, {28, 0}})), u"");
}

// Packages written at test time by ooxml_crosscheck.py (a package over 1 MB among them), each
// with its plaintext and password.
TEST(OOEncryptionCrossCheck, DecryptsToThePlainPackage) {
  const char* folder = std::getenv("QUORLIN_OOXML_CASES");
  // The cases folder comes from the environment; without it the test is skipped.
  if (folder == nullptr) GTEST_SKIP() << "run through ooxml_crosscheck.py";
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".encrypted") continue;
    SCOPED_TRACE(entry.path().string());
    auto base = entry.path();
    // replace_extension changes base in place, so the second call turns x.plain into x.password;
    // each .encrypted file needs both of these siblings.
    const Bytes plain = ReadFile(base.replace_extension(".plain"));
    const Bytes password = ReadFile(base.replace_extension(".password"));
    TOODocument doc;
    // The password file is read as UTF-8 and converted for the document.
    doc.Password = Utf8ToUtf16(std::string(password.begin(), password.end()));
    doc.LoadFromBytes(ReadFile(entry.path()));
    ASSERT_TRUE(doc.DecryptedPackage);
    auto bytes = doc.DecryptedPackage->Bytes();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), plain.begin(), plain.end()));
    ++cases;
  }
  // A folder with no .encrypted files fails instead of passing with nothing checked.
  EXPECT_GT(cases, 0);
}

}  // namespace ooxml_package_test
