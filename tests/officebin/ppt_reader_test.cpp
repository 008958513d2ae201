// The PowerPoint binary reader over hand-built presentations: the edit chain and persist look-up,
// the text of shapes (own atoms and references into the slide list) in slide order, and the
// clear failures of damaged and encrypted files.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "officebin/ppt/PowerPointDocument.h"
#include "platform/Exceptions.h"
#include "tests/officebin/ppt_builder.h"

namespace ppt_reader_test {

using namespace ppt;

namespace {

// A two-slide presentation: slide 1's title comes from the slide list (bytes atom), its body
// from its own characters; slide 2 holds a group of two shapes.
Stream TwoSlides(uint32_t& docAt) {
  Stream s;
  const uint32_t slide1 =
      s.Add(Slide({Shape(2, {TextHeader(0), OutlineRef(0)}),
                   Shape(3, {TextHeader(1), Chars(u"First\rSecond\x0Bline")})}));
  const uint32_t slide2 =
      s.Add(Slide({Group({Shape(5, {Chars(u"Grouped")}), Shape(6, {BytesAtom("caf\xE9")})})}));
  docAt = s.Add(Document(
      {SlidePersist(2, 256), TextHeader(0), BytesAtom("Title \xA9"), SlidePersist(3, 257)}));
  s.Edit(1, {docAt, slide1, slide2});
  return s;
}

// The document's HTML with each class of its style sheet written back as the style attribute of
// its declarations, as the shapes' elements would carry them inline.
UString InlineHTML(TPowerPointDocument& doc) {
  const UString html = doc.GetHTML();
  const UString css = doc.GetCSS();
  UString out;
  size_t at = 0;
  for (size_t c; (c = html.find(u" class=\"f", at)) != UString::npos;) {
    const size_t end = html.find(u'"', c + 8);
    const UString name = html.substr(c + 8, end - (c + 8));
    const size_t rule = css.find(u"." + name + u"{");
    if (end == UString::npos || rule == UString::npos) break;
    const size_t body = rule + name.size() + 2;
    out += html.substr(at, c - at) + u" style=\"" + css.substr(body, css.find(u'}', body) - body) +
           u"\"";
    at = end + 1;
  }
  return out + html.substr(at);
}

// Loads and writes the HTML, where the failures of a damaged file show.
void LoadBytes(const Bytes& file) {
  TPowerPointDocument doc;
  doc.SetTextOnly(true);
  doc.LoadFromBytes(file);
  doc.GetHTML();
}

}  // namespace

TEST(PowerPointReader, ShapesTextInSlideOrder) {
  uint32_t docAt = 0;
  Stream s = TwoSlides(docAt);
  TPowerPointDocument doc;
  doc.SetTextOnly(true);
  doc.LoadFromBytes(File(s.data, CurrentUser(s.lastEdit)));
  ASSERT_EQ(doc.GetPartCount(), 2);
  // Each shape an absolutely placed div of its own, its paragraphs and lines kept apart; without
  // a font collection its text takes the first font's stand-in.
  const UString shape =
      u"<div shape-id=\"3\" style=\"white-space: pre-line;position: absolute; left: 0px; top: 0px; "
      u"width: 100%; height: 100%; \"><div style=\"position:relative;margin-left: 10px;margin-right: "
      u"10px;\"><span style=\"font-family: 'Arial';\">First<br></span></div><div "
      u"style=\"position:relative;margin-left: 10px;margin-right: 10px;\"><span style=\"font-family: "
      u"'Arial';\">Second<br>line</span></div></div>";
  const UString html = InlineHTML(doc);
  EXPECT_NE(html.find(shape), UString::npos) << Utf16ToUtf8(html);
  // The declarations the paragraphs share are one rule of the style sheet, named by class.
  const UString css = doc.GetCSS();
  const UString paragraph = u"{position:relative;margin-left: 10px;margin-right: 10px;}";
  EXPECT_NE(css.find(paragraph), UString::npos) << Utf16ToUtf8(css);
  EXPECT_EQ(css.find(paragraph, css.find(paragraph) + 1), UString::npos) << Utf16ToUtf8(css);
  EXPECT_EQ(doc.GetHTML().find(u"<span style="), UString::npos);
  size_t at = 0;
  for (const char16_t* part :
       {u"slide-id=\"256\"", u"shape-id=\"2\"", u"Title \u00A9", u"shape-id=\"3\"",
        u"slide-id=\"257\"", u"shape-id=\"5\"", u"Grouped", u"shape-id=\"6\"", u"caf\u00E9"}) {
    const size_t found = html.find(part, at);
    ASSERT_NE(found, UString::npos) << Utf16ToUtf8(part) << " in order in " << Utf16ToUtf8(html);
    at = found;
  }
}

TEST(PowerPointReader, NewestEditWinsAndMaxPartsLeavesSlidesEmpty) {
  uint32_t docAt = 0;
  Stream s = TwoSlides(docAt);
  // A second edit rewrites slide 1 (persist id 2).
  const uint32_t newer = s.Add(Slide({Shape(9, {Chars(u"Edited")})}));
  s.Edit(2, {newer});
  TPowerPointDocument doc;
  doc.SetTextOnly(true);
  doc.LoadFromBytes(File(s.data, CurrentUser(s.lastEdit)));
  const UString html = doc.GetHTML();
  EXPECT_NE(html.find(u"Edited"), UString::npos);
  EXPECT_EQ(html.find(u"First"), UString::npos);

  TPowerPointDocument limited;
  limited.SetTextOnly(true);
  limited.MaxParts = 1;
  limited.LoadFromBytes(File(s.data, CurrentUser(s.lastEdit)));
  const UString part = limited.GetHTML();
  EXPECT_NE(part.find(u"Edited"), UString::npos);
  EXPECT_EQ(part.find(u"Grouped"), UString::npos);
  EXPECT_NE(part.find(u"slide-id=\"257\""), UString::npos);
}

TEST(PowerPointReader, DamagedAndEncryptedFilesFailClearly) {
  uint32_t docAt = 0;
  const Stream good = TwoSlides(docAt);
  struct Case {
    const char* name;
    std::function<Bytes()> file;
    std::string message;
  } cases[] = {
      {"encrypted header token",
       [&] { return File(good.data, CurrentUser(good.lastEdit, 0xF3D1C4DF)); },
       "File is encrypted"},
      {"encryption session in the persist directory",
       [&] {
         Stream s;
         const uint32_t d = s.Add(Document({}));
         const uint32_t crypt = s.Add(Container(0x2F14, {}));
         const uint32_t dir = s.Add(Rec(0x1772, U32s({1 | (2u << 20), d, crypt})));
         // A user edit of 32 bytes whose last field names persist object 2.
         const uint32_t edit = s.Add(Rec(0x0FF5, U32s({0, 0, 0, dir, 1, 3, 0, 2})));
         return File(s.data, CurrentUser(edit));
       },
       "File is encrypted"},
      {"edit chain loops",
       [&] {
         Stream s = good;
         // The user edit's offsetLastEdit points at itself.
         const uint32_t at = s.lastEdit + 8 + 8;
         for (int i = 0; i < 4; ++i) s.data[at + i] = static_cast<uint8_t>(s.lastEdit >> (8 * i));
         return File(s.data, CurrentUser(s.lastEdit));
       },
       "edit chain loops"},
      {"current edit outside the stream", [&] { return File(good.data, CurrentUser(0x7FFFFFF0)); },
       "no user edit"},
      {"persist run past its record",
       [&] {
         Stream s = good;
         // The directory entry claims 4095 offsets.
         const uint32_t dirAt = s.lastEdit - (8 + 4 + 12);
         s.data[dirAt + 8 + 3] = 0xFF;
         s.data[dirAt + 8 + 2] |= 0xF0;
         return File(s.data, CurrentUser(s.lastEdit));
       },
       "persist directory entry runs past its record"},
      {"document not in the directory",
       [&] {
         Stream s;
         s.Add(Document({}));
         s.Edit(5, {0});
         return File(s.data, CurrentUser(s.lastEdit));
       },
       "document is not in the persist directory"},
      {"document part longer than the document",
       [&] {
         Stream s = good;
         // The slide list's length grows past the document's end.
         const size_t list = docAt + 8 + 8 + 40;
         s.data[list + 4 + 2] = 0x01;
         return File(s.data, CurrentUser(s.lastEdit));
       },
       "a record of its document runs past it"},
      {"slide is not a slide",
       [&] {
         Stream s;
         const uint32_t junk = s.Add(Rec(0x1234, Bytes(4, 0)));
         const uint32_t d = s.Add(Document({SlidePersist(2, 256)}));
         s.Edit(1, {d, junk});
         return File(s.data, CurrentUser(s.lastEdit));
       },
       "a slide's record is not a slide"},
      {"groups nested too deep",
       [&] {
         Bytes shapes = Shape(1, {Chars(u"deep")});
         for (int i = 0; i < 80; ++i) shapes = Group({shapes});
         Stream s;
         const uint32_t slide = s.Add(Slide({shapes}));
         const uint32_t d = s.Add(Document({SlidePersist(2, 256)}));
         s.Edit(1, {d, slide});
         return File(s.data, CurrentUser(s.lastEdit));
       },
       "nest too deep"},
      {"no current user stream",
       [&] {
         return WriteCdf({{u"Root Entry", 5, {}, 0}, {u"PowerPoint Document", 2, good.data, 0}})
             .bytes;
       },
       "Not a PowerPoint presentation, or damaged: its current user stream is missing"},
      {"empty file", [] { return Bytes(); }, ""},
  };
  for (const Case& c : cases) {
    try {
      LoadBytes(c.file());
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const EHtException& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(PowerPointReader, RunsOfNoCharactersAreNotCopiedWithEveryShape) {
  // A slide-list text of one character with thousands of runs that cover none (10 zero bytes
  // each), named by many shapes.
  std::vector<Bytes> shapes;
  for (uint32_t i = 0; i < 200; ++i) shapes.push_back(Shape(i + 2, {OutlineRef(0)}));
  Stream s;
  const uint32_t slide = s.Add(Slide(shapes));
  const uint32_t d =
      s.Add(Document({SlidePersist(2, 256), Chars(u"x"), Rec(0x0FA1, Bytes(20000, 0))}));
  s.Edit(1, {d, slide});
  const Bytes file = File(s.data, CurrentUser(s.lastEdit));
  TPowerPointDocument doc;
  doc.SetTextOnly(true);
  doc.LoadFromBytes(file);
  const UString html = doc.GetHTML();
  EXPECT_NE(html.find(u"shape-id=\"201\""), UString::npos);
  EXPECT_LT(html.size(), 10 * file.size());
}

TEST(PowerPointReader, TextReferencesOutsideTheListAreDropped) {
  // A shape naming a slide-list text that does not exist keeps no text; its neighbour keeps its
  // own.
  Stream s;
  const uint32_t slide = s.Add(Slide({Shape(2, {OutlineRef(7)}), Shape(3, {Chars(u"kept")})}));
  const uint32_t d = s.Add(Document({SlidePersist(2, 256)}));
  s.Edit(1, {d, slide});
  TPowerPointDocument doc;
  doc.SetTextOnly(true);
  doc.LoadFromBytes(File(s.data, CurrentUser(s.lastEdit)));
  const UString html = doc.GetHTML();
  EXPECT_EQ(html.find(u"shape-id=\"2\""), UString::npos) << Utf16ToUtf8(html);
  EXPECT_NE(html.find(u">kept</span>"), UString::npos) << Utf16ToUtf8(html);
}

TEST(PowerPointReader, EmptyTextsKeepTheirPlaceInTheSlideList) {
  // A title left empty is a text header with no characters after it; the body's reference
  // (index 1) still names the text after it, and a text without a header is a text of its own.
  Stream s;
  const uint32_t slide = s.Add(
      Slide({Shape(2, {OutlineRef(0)}), Shape(3, {OutlineRef(1)}), Shape(4, {OutlineRef(2)})}));
  const uint32_t d = s.Add(Document({SlidePersist(2, 256), TextHeader(0), Rec(0x0FAA, Bytes(10, 0)),
                                     TextHeader(1), Chars(u"Body text"), Chars(u"Loose text")}));
  s.Edit(1, {d, slide});
  TPowerPointDocument doc;
  doc.SetTextOnly(true);
  doc.LoadFromBytes(File(s.data, CurrentUser(s.lastEdit)));
  const UString html = doc.GetHTML();
  size_t at = 0;
  for (const char16_t* part :
       {u"shape-id=\"3\"", u">Body text<", u"shape-id=\"4\"", u">Loose text<"}) {
    const size_t found = html.find(part, at);
    ASSERT_NE(found, UString::npos) << Utf16ToUtf8(part) << " in order in " << Utf16ToUtf8(html);
    at = found;
  }
}

TEST(PowerPointReader, MasterShapesOnTheSlide) {
  // The master: a band drawn by the user, a title placeholder, a hidden note, a background
  // caption, and a shape whose fUserDrawn flag is set explicitly off.
  const Bytes master = Slide({ShapeWith(10, 0, {}, false, {Chars(u"Band")}),
                              ShapeWith(11, 0, {}, true, {Chars(u"Click to edit")}),
                              ShapeWith(12, 0, {{0x03BF, 0x00020002}}, false, {Chars(u"Hidden")}),
                              ShapeWith(13, 0x400, {}, false, {Chars(u"Backdrop")}),
                              ShapeWith(14, 0, {{0x03BF, 0x00080000}}, false, {Chars(u"Undrawn")})},
                             0x03F8);
  struct Case {
    const char* name;
    std::vector<Bytes> shapes;
    uint16_t flags;
    std::u16string text;
  } cases[] = {
      {"master shapes first, background before the rest",
       {Shape(20, {Chars(u"Own")})},
       1,
       u"Backdrop|Band|Own"},
      {"a slide shape with hspMaster hides the master shape",
       {ShapeWith(20, 0, {{0x0301, 10}}, false, {Chars(u"Own")})},
       1,
       u"Backdrop|Own"},
      {"without fMasterObjects the master shows nothing", {Shape(20, {Chars(u"Own")})}, 0, u"Own"},
  };
  for (const Case& c : cases) {
    Stream s;
    const uint32_t m = s.Add(master);
    const uint32_t slide = s.Add(Slide(c.shapes, 0x03EE, 0x80000000, c.flags));
    const uint32_t d = s.Add(Document({SlidePersist(3, 256)}, {SlidePersist(2, 0x80000000)}));
    s.Edit(1, {d, m, slide});
    TPowerPointDocument doc;
    doc.SetTextOnly(true);
    doc.LoadFromBytes(File(s.data, CurrentUser(s.lastEdit)));
    ASSERT_EQ(doc.GetPartCount(), 1) << c.name;
    // The shapes' texts, one paragraph each, joined by "|".
    std::u16string text;
    for (char16_t ch : doc.GetPart(0).GetText()) {
      if (ch == u'\n') text += u'|';
      if (ch != u'\r' && ch != u'\n') text += ch;
    }
    while (text.find(u"||") != std::u16string::npos) text.replace(text.find(u"||"), 2, u"|");
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(PowerPointReader, ShapesKeepTheirPlaceAndFormatting) {
  // A slide-list text of two paragraphs whose style atom makes the first a list item; a group at
  // (96, 48) pixels whose member is placed in the group's own coordinates.
  Bytes style;
  Put32(style, 4);  // "One\r": a list item
  Put16(style, 0);
  Put32(style, 0x1);
  Put16(style, 0x1);
  Put32(style, 4);  // "Two" and one past the text
  Put16(style, 0);
  Put32(style, 0);
  Bytes anchor;
  for (uint16_t v : {288, 576, 1152, 864}) Put16(anchor, v);  // top, left, right, bottom
  const Bytes group = Group(
      {Container(0xF004, {Rec(0xF00A, U32s({4, 1}), 0x0002), Rec(0xF009, U32s({0, 0, 100, 100})),
                          Rec(0xF010, anchor)}),
       Container(0xF004, {Rec(0xF00A, U32s({5, 0}), 0x0012), Rec(0xF00F, U32s({50, 0, 100, 50})),
                          Container(0xF00D, {Chars(u"Member")})})});
  Stream s;
  const uint32_t slide = s.Add(Slide({Shape(2, {TextHeader(1), OutlineRef(0)}), group}));
  const uint32_t d = s.Add(
      Document({SlidePersist(2, 256), TextHeader(1), Chars(u"One\rTwo"), Rec(0x0FA1, style)}));
  s.Edit(1, {d, slide});
  TPowerPointDocument doc;
  doc.LoadFromBytes(File(s.data, CurrentUser(s.lastEdit)));
  const UString html = InlineHTML(doc);
  for (
      const char16_t* part :
      {u"<ul><li style=\"position:relative;margin-left: 10px;margin-right: 10px;\"><span style=\"font-family: "
       u"'Arial';\">One<br></span></li><div style=\"position:relative;margin-left: 10px;margin-right: 10px;\"><span "
       u"style=\"font-family: 'Arial';\">Two</span></div></ul>",
       u"<div shape-id=\"5\" style=\"white-space: pre-line;position: absolute; left: 144px; top: 48px; width: 48px; "
       u"height: 48px;\">"}) {
    EXPECT_NE(html.find(part), UString::npos) << Utf16ToUtf8(part) << "\n" << Utf16ToUtf8(html);
  }
}

}  // namespace ppt_reader_test
