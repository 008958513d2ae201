/*
 * Reads a binary PowerPoint presentation from its compound file and renders each slide's text
 * shapes as HTML. Load finds the newest user edit through the Current User stream and walks the
 * edit chain to build the persist directory. It then reads the document container for the slide
 * size, environment, embedded objects, drawing group and the master and slide lists. Masters are
 * read before slides, because ReadSlide links a slide to its master by searching Masters.
 * Rendering is lazy: the document's GetHTML joins every slide's HTML once and keeps the result in
 * Output.
 */
#include "officebin/PowerPointDocument.h"

#include <algorithm>
#include <set>
#include <string>

#include "officebin/PowerPointRecords.h"
#include "platform/Exceptions.h"
#include "platform/FastString.h"

using namespace ppt_records;

namespace {

constexpr uint16_t kCurrentUserAtom = 0x0FF6;
constexpr uint16_t kUserEditAtom = 0x0FF5;
constexpr uint16_t kPersistDirectoryAtom = 0x1772;
constexpr uint16_t kDocumentContainer = 0x03E8;
constexpr uint16_t kDocumentAtom = 0x03E9;
constexpr uint16_t kEnvironment = 0x03F2;
constexpr uint16_t kExObjList = 0x0409;
constexpr uint16_t kColorSchemeAtom = 0x07F0;
constexpr uint16_t kDrawingGroupContainer = 0x040B;
constexpr uint16_t kTextMasterStyleAtom = 0x0FA3;
constexpr uint16_t kStyleTextPropAtom = 0x0FA1;
constexpr uint16_t kSlideListWithText = 0x0FF0;
constexpr uint16_t kSlidePersistAtom = 0x03F3;
constexpr uint16_t kTextHeaderAtom = 0x0F9F;
constexpr uint16_t kTextCharsAtom = 0x0FA0;
constexpr uint16_t kTextBytesAtom = 0x0FA8;
constexpr uint16_t kOutlineTextRefAtom = 0x0F9E;
constexpr uint16_t kSlideContainer = 0x03EE;
constexpr uint16_t kMainMasterContainer = 0x03F8;
constexpr uint16_t kNotesContainer = 0x03F0;
constexpr uint16_t kSlideAtom = 0x03EF;
constexpr uint16_t kDrawingContainer = 0x040C;
constexpr uint16_t kCryptSession10Container = 0x2F14;
constexpr uint16_t kOfficeArtDgContainer = 0xF002;
constexpr uint16_t kOfficeArtFDG = 0xF008;
constexpr uint16_t kOfficeArtSpgrContainer = 0xF003;
constexpr uint16_t kOfficeArtSpContainer = 0xF004;
constexpr uint16_t kOfficeArtFSP = 0xF00A;
constexpr uint16_t kOfficeArtClientTextbox = 0xF00D;
constexpr uint16_t kOfficeArtFOPT = 0xF00B;
constexpr uint16_t kOfficeArtClientData = 0xF011;
constexpr uint16_t kOEPlaceholderAtom = 0x0BC3;
constexpr uint16_t kOfficeArtTertiaryFOPT = 0xF122;
constexpr uint16_t kPropHspMaster = 0x0301;
constexpr uint16_t kPropGroupShapeBooleans = 0x03BF;
constexpr uint32_t kFlagBackground = 0x400;

// A current user record whose field at +4 holds this token marks an encrypted presentation; Load
// checks it before opening the main stream.
constexpr uint32_t kEncryptedHeaderToken = 0xF3D1C4DF;
// Edits a presentation can hold; a longer chain is damaged.
constexpr size_t kMaxEdits = 100000;
// Shape groups nest at most this deep.
constexpr int kMaxGroupDepth = 64;

// Text bytes are the low bytes of UTF-16 code units.
UString Latin1(std::span<const uint8_t> bytes) {
  UString s;
  s.reserve(bytes.size());
  for (uint8_t c : bytes) s += static_cast<char16_t>(c);
  return s;
}

// Each little-endian pair of bytes becomes one code unit, and an odd trailing byte is dropped, so
// 3 bytes give 1 character.
UString Utf16(std::span<const uint8_t> bytes) {
  UString s;
  s.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) s += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return s;
}

// A text atom's characters, or false for another record.
bool ReadTextAtom(std::span<const uint8_t> b, const TRecord& r, UString& text) {
  if (r.Type == kTextCharsAtom) {
    text = Utf16(b.subspan(r.Body, r.End - r.Body));
    return true;
  }
  if (r.Type == kTextBytesAtom) {
    text = Latin1(b.subspan(r.Body, r.End - r.Body));
    return true;
  }
  return false;
}

UString Number(int64_t value) { return AsciiToUtf16(std::to_string(value)); }

// The text as paragraphs: a carriage return ends one, a vertical tab breaks a line.
void AppendParagraphs(TFastString& out, const UString& text) {
  UString para;
  // Example: "a\rb\vc" gives <p>a</p>, then <p>b<br></p>, then <p>c</p>. Two carriage returns in a
  // row still yield an empty <p></p>, but text that ends on a break adds no trailing empty
  // paragraph.
  auto flush = [&] {
    out << u"<p>";
    out.AppendHTMLEncoded(para);
    out << u"</p>";
    para.clear();
  };
  for (char16_t c : text) {
    if (c == u'\r' || c == u'\n') {
      flush();
    } else if (c == 0x0B) {
      out << u"<p>";
      out.AppendHTMLEncoded(para);
      out << u"<br></p>";
      para.clear();
    } else if (c >= 0x20 || c == u'\t') {
      para += c;
    }
  }
  if (!para.empty()) flush();
}

}  // namespace

// ---- Slides

THtOfficeDocument& TPowerPointSlide::GetDocument() { return Document; }

// Sizes the slide box at a sixth of the document's slide dimensions. It writes the master's shown
// shapes before the slide's own shapes, and within each group the background shapes before the
// rest.
UString TPowerPointSlide::GetHTML() {
  TFastString out(0x20000);
  out << u"<div class=\"slide part\" slide-id=\"" << Number(SlideId) << u"\" style=\"position:relative;width:"
      << Number(static_cast<uint32_t>(Document.SlideSizeX) / 6) << u"px;height:"
      << Number(static_cast<uint32_t>(Document.SlideSizeY) / 6) << u"px;\">";
  auto write = [&](const TPPTShapeText& shape) {
    out << u"<div shape-id=\"" << Number(shape.ShapeId) << u"\">";
    AppendParagraphs(out, shape.Text.Text);
    out << u"</div>";
  };
  if (Master != nullptr && MasterObjects) {
    // The master's shapes this slide shows: not hidden, not replaced by one of its own; a
    // placeholder's text (not drawn by the user) belongs to the master's layout, not the slide.
    auto shown = [&](const TPPTShapeText& shape) {
      return !shape.Hidden && shape.UserDrawn &&
             std::find(ReplacedMasterShapes.begin(), ReplacedMasterShapes.end(), shape.ShapeId) ==
                 ReplacedMasterShapes.end();
    };
    // Each render of a slide that shows its master counts all of the master's characters, hidden
    // or replaced shapes included, against the document-wide cap; RepeatMasterText throws once the
    // running total is too large.
    size_t masterChars = 0;
    for (const TPPTShapeText& shape : Master->Shapes) masterChars += shape.Text.Text.size();
    Document.RepeatMasterText(masterChars);
    // Master background shapes go out in reverse reading order, while the master's other shapes
    // and all of the slide's own shapes keep their reading order.
    for (auto it = Master->Shapes.rbegin(); it != Master->Shapes.rend(); ++it)
      if (it->Background && shown(*it)) write(*it);
    for (const TPPTShapeText& shape : Master->Shapes)
      if (!shape.Background && shown(shape)) write(shape);
  }
  for (const TPPTShapeText& shape : Shapes)
    if (shape.Background) write(shape);
  for (const TPPTShapeText& shape : Shapes)
    if (!shape.Background) write(shape);
  out << u"</div>";
  return out.Str();
}

// ---- Document

std::span<const uint8_t> TPowerPointDocument::Main() const {
  // Stays an empty span until Load has set MainStream.
  return MainStream ? MainStream->Bytes() : std::span<const uint8_t>();
}

// Scans runs in the order they were added. ReadEditChain adds the newest edit's directory first,
// so an id written by several edits resolves to its newest offset. Example: id 5 in a run with
// StartId 4 and Count 3 gives Offsets[1]. Both bounds are compared as 64-bit values so StartId
// plus Count cannot overflow; on false, offset is left untouched.
bool TPowerPointDocument::LookupPersist(uint32_t id, uint32_t& offset) const {
  for (const TPPTPersistRec& run : PersistDirectory) {
    if (static_cast<int64_t>(id) >= run.StartId && static_cast<int64_t>(id) < int64_t{run.StartId} + run.Count) {
      offset = run.Offsets[id - static_cast<uint32_t>(run.StartId)];
      return true;
    }
  }
  return false;
}

// Each entry is a 32-bit word followed by as many 32-bit offsets as it counts; fewer than 4 bytes
// left in the record end the loop.
void TPowerPointDocument::ReadPersistDirectory(uint32_t offset) {
  const auto b = Main();
  const TRecord dir = RecordAt(b, offset, kPersistDirectoryAtom, "persist directory");
  size_t at = dir.Body;
  while (dir.End - at >= 4) {
    const uint32_t entry = U32(b, at);
    at += 4;
    TPPTPersistRec run;
    // The low 20 bits give the first persist id and the high 12 bits the count. Example: entry
    // 0x00300007 covers ids 7, 8 and 9 with three offsets.
    run.StartId = static_cast<int32_t>(entry & 0xFFFFF);
    run.Count = static_cast<int32_t>(entry >> 20);
    // A count that would run past the record throws before any of its offsets is read.
    if ((dir.End - at) / 4 < static_cast<size_t>(run.Count))
      throw EHtOfficeException("The presentation is damaged: a persist directory entry runs past its record");
    for (int32_t i = 0; i < run.Count; ++i, at += 4) run.Offsets.push_back(U32(b, at));
    PersistDirectory.push_back(std::move(run));
  }
}

// Follows user edits from the newest, whose offset comes from the current user record, back
// through each edit's previous-edit offset until that offset is zero, reading every edit's persist
// directory. Only the first, newest edit supplies the document and encryption persist ids. A
// revisited offset, or more than kMaxEdits edits, throws, so a looping chain cannot spin forever.
void TPowerPointDocument::ReadEditChain(uint32_t offset, uint32_t& docPersistIdRef, uint32_t& cryptPersistIdRef) {
  const auto b = Main();
  std::set<uint32_t> visited;
  bool current = true;
  while (true) {
    if (!visited.insert(offset).second || visited.size() > kMaxEdits)
      throw EHtOfficeException("The presentation is damaged: its edit chain loops");
    const TRecord edit = RecordAt(b, offset, kUserEditAtom, "user edit");
    // At least 28 body bytes are needed to cover the previous-edit, persist directory and document
    // id fields; the encryption id at +28 is read only from a body of 32 bytes or more.
    if (edit.Length < 28) throw EHtOfficeException("The presentation is damaged: a user edit is too short");
    const uint32_t offsetLastEdit = U32(b, edit.Body + 8);
    const uint32_t offsetPersistDirectory = U32(b, edit.Body + 12);
    if (current) {
      docPersistIdRef = U32(b, edit.Body + 16);
      if (edit.Length >= 32) cryptPersistIdRef = U32(b, edit.Body + 28);
      current = false;
    }
    ReadPersistDirectory(offsetPersistDirectory);
    if (offsetLastEdit == 0) break;
    offset = offsetLastEdit;
  }
}

void TPowerPointDocument::Load() {
  THtOfficeBinaryDocument::Load();
  {
    // The current user record needs at least 12 body bytes: its field at +4 is compared with the
    // encryption token and the one at +8 is the newest edit's offset.
    const std::unique_ptr<TMemoryStream> user = Container->StreamByName(u"Current User");
    const auto u = user->Bytes();
    TRecord r;
    if (!ReadRecord(u, 0, u.size(), r) || r.Type != kCurrentUserAtom || r.End - r.Body < 12)
      throw EHtOfficeException("The presentation is damaged: no current user record");
    if (U32(u, r.Body + 4) == kEncryptedHeaderToken) throw EHtOfficeFileEncrypted();
    MainStream = Container->StreamByName(u"PowerPoint Document");
    uint32_t docPersistIdRef = 0, cryptPersistIdRef = 0;
    ReadEditChain(U32(u, r.Body + 8), docPersistIdRef, cryptPersistIdRef);
    uint32_t offset = 0;
    // An encryption session record named by the newest edit also marks the file as encrypted. If
    // that id is missing, or its record is unreadable or of another type, loading goes on.
    if (cryptPersistIdRef != 0 && LookupPersist(cryptPersistIdRef, offset)) {
      TRecord crypt;
      if (ReadRecord(Main(), offset, Main().size(), crypt) && crypt.Type == kCryptSession10Container)
        throw EHtOfficeFileEncrypted();
    }
    if (!LookupPersist(docPersistIdRef, offset))
      throw EHtOfficeException("The presentation is damaged: its document is not in the persist directory");
    const auto b = Main();
    const TRecord doc = RecordAt(b, offset, kDocumentContainer, "document");
    TRecord child;
    // Children of the document container are dispatched by type and unknown ones are skipped;
    // instance 1 of a slide list holds the masters and instance 0 the slides.
    for (size_t at = doc.Body; ReadRecord(b, at, doc.End, child); at = child.End) {
      if (child.Type == kDocumentAtom && child.End - child.Body >= 8) {
        SlideSizeX = static_cast<int32_t>(U32(b, child.Body));
        SlideSizeY = static_cast<int32_t>(U32(b, child.Body + 4));
      } else if (child.Type == kEnvironment) {
        ReadEnvironment(child);
      } else if (child.Type == kExObjList) {
        ReadPPTExObjList(b, child, ExObjects);
      } else if (child.Type == kDrawingGroupContainer) {
        ReadBlipStore(child);
      } else if (child.Type == kSlideListWithText && child.Instance() == 1) {
        ReadSlideList(child.Body, child.End, Masters);
      } else if (child.Type == kSlideListWithText && child.Instance() == 0) {
        ReadSlideList(child.Body, child.End, Slides);
      }
    }
  }
  // The document's text styles, with the centred, half and quarter types completed, are where
  // every slide's styles start; a master's own style atoms overlay a copy of them.
  TStyleTypeLevelArray paragraphs = TextInfo.ParagraphLevels;
  TStyleTypeLevelArray characters = TextInfo.CharacterLevels;
  CompletePPTTextTypes(paragraphs);
  CompletePPTTextTypes(characters);
  // For each master, TextInfo starts from a fresh copy of the completed document styles, and
  // ReadSlide overlays the master's own text master style atoms on it. The master then takes the
  // result, and TextInfo is left empty for the next master.
  for (auto& master : Masters) {
    TextInfo.ParagraphLevels = paragraphs;
    TextInfo.CharacterLevels = characters;
    ReadSlide(*master);
    master->ParagraphLevels = std::move(TextInfo.ParagraphLevels);
    master->CharacterLevels = std::move(TextInfo.CharacterLevels);
    TextInfo.ParagraphLevels.clear();
    TextInfo.CharacterLevels.clear();
    CompletePPTTextTypes(master->ParagraphLevels);
    CompletePPTTextTypes(master->CharacterLevels);
  }
  // A negative MaxParts reads no slide. Slides beyond the limit keep only what the slide list gave
  // them, and GetHTML still emits their empty boxes.
  const size_t count = std::min<size_t>(Slides.size(), static_cast<size_t>(std::max(MaxParts, 0)));
  // Each read slide takes the completed document styles, and TextInfo is cleared after every read.
  for (size_t i = 0; i < count; ++i) {
    TPowerPointSlide& slide = *Slides[i];
    ReadSlide(slide);
    slide.ParagraphLevels = paragraphs;
    slide.CharacterLevels = characters;
    TextInfo.ParagraphLevels.clear();
    TextInfo.CharacterLevels.clear();
    CompletePPTTextTypes(slide.ParagraphLevels);
    CompletePPTTextTypes(slide.CharacterLevels);
  }
}

// Appends one slide for each slide persist atom and attaches the text atoms that follow to that
// slide, typed by the latest text header atom; the type falls back to 4 at each new slide. Records
// before the first slide this call adds are skipped, and a style atom applies its runs to the
// current slide's last text.
void TPowerPointDocument::ReadSlideList(size_t body, size_t end, std::vector<std::unique_ptr<TPowerPointSlide>>& list) {
  const auto b = Main();
  const size_t first = list.size();
  uint32_t textType = 4;
  TRecord r;
  for (size_t at = body; ReadRecord(b, at, end, r); at = r.End) {
    if (r.Type == kSlidePersistAtom) {
      auto slide = std::make_unique<TPowerPointSlide>(*this);
      slide->PersistIdRef = U32(b, r.Body);
      // The slide id is read only from an atom of 16 bytes or more; ReadSlide compares it with a
      // slide atom's master id to link a slide to its master.
      if (r.End - r.Body >= 16) slide->SlideId = U32(b, r.Body + 12);
      list.push_back(std::move(slide));
      textType = 4;
    } else if (list.size() == first) {
      continue;  // records before the first slide
    } else if (r.Type == kTextHeaderAtom) {
      textType = U32(b, r.Body);
    } else if (UString text; ReadTextAtom(b, r, text)) {
      TOfficeText& added = list.back()->Texts.emplace_back();
      added.Text = std::move(text);
      added.TextType = static_cast<int32_t>(textType);
    } else if (r.Type == kStyleTextPropAtom && !list.back()->Texts.empty()) {
      ReadTextRuns(r, list.back()->Texts.back());
    }
  }
}

// Resolves the slide's persist id to its container, then reads its slide atom, master link,
// drawing, own colour scheme and text master styles. A notes container returns at once and leaves
// the slide unread. Any record other than a slide or a main master throws.
void TPowerPointDocument::ReadSlide(TPowerPointSlide& slide) {
  const auto b = Main();
  uint32_t offset = 0;
  // An id missing from the directory leaves the offset at 0, so the record at the start of the
  // stream is checked instead.
  LookupPersist(slide.PersistIdRef, offset);
  TRecord r;
  if (!ReadRecord(b, offset, b.size(), r))
    throw EHtOfficeException("The presentation is damaged: a slide lies outside its stream");
  if (r.Type == kNotesContainer) return;
  if (r.Type != kSlideContainer && r.Type != kMainMasterContainer)
    throw EHtOfficeException("The presentation is damaged: a slide's record is not a slide");
  TRecord atom;
  if (!ReadRecord(b, r.Body, r.End, atom) || atom.Type != kSlideAtom)
    throw EHtOfficeException("The presentation is damaged: a slide does not start with its slide atom");
  slide.MasterIdRef = U32(b, atom.Body + 12);
  // fMasterObjects: the slide shows its master's shapes.
  slide.MasterObjects = atom.End - atom.Body < 22 || (U16(b, atom.Body + 20) & 1) != 0;
  // The first master with the named id becomes the slide's master, but never the slide itself, so
  // a master that names its own id stays unlinked.
  if (slide.MasterIdRef != 0)
    for (auto& master : Masters)
      if (master.get() != &slide && master->SlideId == slide.MasterIdRef) {
        slide.Master = master.get();
        break;
      }
  slide.Read = true;
  // Like GetHTML, sizes the slide at a sixth of the document's slide dimensions.
  slide.Width = static_cast<float>(static_cast<uint32_t>(SlideSizeX) / 6);
  slide.Height = static_cast<float>(static_cast<uint32_t>(SlideSizeY) / 6);
  TRecord child;
  for (size_t at = r.Body; ReadRecord(b, at, r.End, child); at = child.End) {
    if (child.Type == kDrawingContainer) {
      ReadDrawing(slide, child.Body, child.End);
    } else if (child.Type == kColorSchemeAtom && child.Instance() == 1 && child.End - child.Body >= 32) {
      // A master also keeps the schemes offered for choice (other instances); instance 1 is the
      // slide's own.
      for (size_t i = 0; i < 8; ++i) slide.SchemeColors[i] = U32(b, child.Body + 4 * i);
      slide.HasColorScheme = true;
    } else if (child.Type == kTextMasterStyleAtom) {
      ReadPPTTextMasterStyle(b, child, this, TextInfo.ParagraphLevels, TextInfo.CharacterLevels);
    }
  }
}

// The drawing must open with a drawing container whose first child is the drawing record; shapes
// are read only from the records after that one.
void TPowerPointDocument::ReadDrawing(TPowerPointSlide& slide, size_t body, size_t end) {
  const auto b = Main();
  TRecord dg, fdg;
  if (!ReadRecord(b, body, end, dg) || dg.Type != kOfficeArtDgContainer ||
      !ReadRecord(b, dg.Body, dg.End, fdg) || fdg.Type != kOfficeArtFDG)
    throw EHtOfficeException("The presentation is damaged: a slide's drawing has no drawing record");
  ReadOfficeArtChildren(slide, fdg.End, dg.End, 0);
}

// Group containers recurse one level deeper and shape containers are read as shapes; any other
// record is skipped. Nesting past kMaxGroupDepth throws, which bounds the recursion.
void TPowerPointDocument::ReadOfficeArtChildren(TPowerPointSlide& slide, size_t body, size_t end, int depth) {
  if (depth > kMaxGroupDepth) throw EHtOfficeException("The presentation is damaged: its shape groups nest too deep");
  const auto b = Main();
  TRecord r;
  for (size_t at = body; ReadRecord(b, at, end, r); at = r.End) {
    if (r.Type == kOfficeArtSpgrContainer)
      ReadOfficeArtChildren(slide, r.Body, r.End, depth + 1);
    else if (r.Type == kOfficeArtSpContainer)
      ReadShape(slide, r.Body, r.End);
  }
}

// Collects a shape's id, background flag, hidden and user-drawn properties, placeholder mark and
// text. The shape is kept only when it has text. A master shape that it replaces is recorded on
// the slide even when it has no text, so GetHTML leaves that master shape out.
void TPowerPointDocument::ReadShape(TPowerPointSlide& slide, size_t body, size_t end) {
  const auto b = Main();
  TPPTShapeText shape;
  bool hasText = false, placeholder = false, userDrawnSet = false;
  TRecord r;
  for (size_t at = body; ReadRecord(b, at, end, r); at = r.End) {
    if (r.Type == kOfficeArtFSP) {
      shape.ShapeId = U32(b, r.Body);
      shape.Background = (U32(b, r.Body + 4) & kFlagBackground) != 0 && r.End - r.Body >= 8;
    } else if (r.Type == kOfficeArtFOPT || r.Type == kOfficeArtTertiaryFOPT) {
      // The simple properties: 6 bytes each, as many as the instance says, within the record.
      const size_t count = std::min<size_t>(r.Instance(), (r.End - r.Body) / 6);
      // Example: instance 10 in a 30-byte record reads only 5 properties.
      for (size_t i = 0; i < count; ++i) {
        // The top two bits of a property id are flags; masking them off lets the id compare with
        // the property constants.
        const uint16_t id = U16(b, r.Body + 6 * i) & 0x3FFF;
        const uint32_t value = U32(b, r.Body + 6 * i + 2);
        if (id == kPropHspMaster) {
          slide.ReplacedMasterShapes.push_back(value);
        } else if (id == kPropGroupShapeBooleans) {
          // fHidden (bit 1) and fUserDrawn (bit 3), each with its "use" bit 16 places higher.
          if ((value & 0x20000) != 0) shape.Hidden = (value & 0x2) != 0;
          if ((value & 0x80000) != 0) {
            shape.UserDrawn = (value & 0x8) != 0;
            userDrawnSet = true;
          }
        }
      }
    } else if (r.Type == kOfficeArtClientData) {
      TRecord d;
      for (size_t p = r.Body; ReadRecord(b, p, r.End, d); p = d.End)
        if (d.Type == kOEPlaceholderAtom) placeholder = true;
    } else if (r.Type == kOfficeArtClientTextbox) {
      TRecord t;
      for (size_t p = r.Body; ReadRecord(b, p, r.End, t); p = t.End) {
        if (t.Type == kTextHeaderAtom) {
          shape.Text.TextType = U32(b, t.Body);
        } else if (t.Type == kOutlineTextRefAtom) {
          // The index points into the slide's texts gathered from the slide list; an out-of-range
          // index leaves the shape without that text.
          const uint32_t index = U32(b, t.Body);
          if (index < slide.Texts.size()) {
            ReferenceText(slide.Texts[index].Text.size());
            shape.Text = {static_cast<uint32_t>(slide.Texts[index].TextType), slide.Texts[index].Text};
            hasText = true;
          }
        } else if (ReadTextAtom(b, t, shape.Text.Text)) {
          hasText = true;
        }
      }
    }
  }
  // Writers that leave fUserDrawn unset still mark a master's layout prompts as placeholders:
  // any other shape was drawn by the user.
  if (!userDrawnSet) shape.UserDrawn = !placeholder;
  if (hasText) slide.Shapes.push_back(std::move(shape));
}

void TPowerPointDocument::RepeatMasterText(size_t chars) {
  // A master's text comes again on every slide; a file of very many slides over a master of much
  // text would grow the output without end.
  repeatedMasterChars_ += chars;
  // The cap is four times the main stream's size or 1 MiB, whichever is larger, and the count
  // accumulates over every render. Example: a 100,000-byte stream allows 1,048,576 repeated
  // characters, since 400,000 is smaller.
  if (repeatedMasterChars_ > std::max<size_t>(Main().size() * 4, size_t{1} << 20))
    throw EHtOfficeException("The presentation is damaged: its masters repeat more text than it holds");
}

UString TPowerPointDocument::GetHTML() {
  // Built only once: later calls return the stored HTML for as long as Output is non-empty.
  if (Output->Empty())
    for (const auto& slide : Slides) Output->Append(slide->GetHTML());
  return Output->Str();
}

UString TPowerPointDocument::GetCSS() {
  return u".slide {background: white; page-break-inside: avoid; page-break-before: always; } .slide ul "
         u"{padding-left: 10px} @media screen {.slide {margin: 10px 10px; } }@page {size: landscape}";
}

TOfficeObject& TPowerPointDocument::GetPart(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Slides.size()) throw EHtOfficeException("Slide index out of range");
  return *Slides[static_cast<size_t>(index)];
}
