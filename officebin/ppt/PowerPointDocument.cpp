#include "officebin/ppt/PowerPointDocument.h"

#include <algorithm>
#include <set>
#include <string>

#include "docconv/base/ReaderMarkup.h"
#include "officebin/ppt/PowerPointRecords.h"
#include "platform/Exceptions.h"
#include "platform/FastString.h"
#include "platform/Numbers.h"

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
constexpr uint16_t kSlideListWithText = 0x0FF0;
constexpr uint16_t kSlidePersistAtom = 0x03F3;
constexpr uint16_t kSlideContainer = 0x03EE;
constexpr uint16_t kMainMasterContainer = 0x03F8;
constexpr uint16_t kNotesContainer = 0x03F0;
constexpr uint16_t kSlideAtom = 0x03EF;
constexpr uint16_t kDrawingContainer = 0x040C;
constexpr uint16_t kCryptSession10Container = 0x2F14;

constexpr uint32_t kEncryptedHeaderToken = 0xF3D1C4DF;
// Edits a presentation can hold; a longer chain is damaged.
constexpr size_t kMaxEdits = 100000;

// A text atom's characters, or false for another record.
bool ReadTextAtom(std::span<const uint8_t> b, const TRecord& r, UString& text) {
  if (r.Type != kTextCharsAtom && r.Type != kTextBytesAtom) return false;
  text = TextAtomChars(b.subspan(r.Body, r.End - r.Body), r.Type == kTextBytesAtom);
  return true;
}

}  // namespace

// ---- Slides

THtOfficeDocument& TPowerPointSlide::GetDocument() { return Document; }

std::shared_ptr<const TOfficeText> TPowerPointSlide::GetTextBoxText(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= Texts.size()) return nullptr;
  // Each text of the list belongs to one shape; a file whose shapes name the same long text again
  // and again would multiply it without end.
  Document.ReferenceText(Texts[static_cast<size_t>(id)]->Text.size());
  return Texts[static_cast<size_t>(id)];
}

namespace {

// Whether a master shape shows on its slides: not hidden and drawn by the user. Writers that leave
// fUserDrawn unset still mark a master's layout prompts as placeholders: any other shape was
// drawn by the user.
bool ShownFromMaster(const TOfficeArtShape& shape) {
  const TOfficeArtProperty* flags = shape.Property(0x03BF);
  const uint32_t value = flags ? static_cast<uint32_t>(flags->Value) : 0;
  if ((value & 0x20000) && (value & 0x2)) return false;
  if (value & 0x80000) return (value & 0x8) != 0;
  return shape.PlaceholderType < 0;
}

}  // namespace

UString TPowerPointSlide::GetHTML() {
  TFastString out(0x20000);
  out << u"<div class=\"" << reader_markup::kSlideClass << u" part\" slide-id=\""
      << IntToStrU(SlideId) << u"\" style=\"position:relative;width:"
      << IntToStrU(static_cast<uint32_t>(Document.SlideSizeX) / 6) << u"px;height:"
      << IntToStrU(static_cast<uint32_t>(Document.SlideSizeY) / 6) << u"px;\">";
  auto write = [&](TOfficeArtShape& shape) {
    out << shape.AsHTML(this, Document.PatternCounter, u"position: absolute;");
  };
  if (Master != nullptr && MasterObjects) {
    // The master's shapes this slide shows, less those replaced by one of its own.
    auto shown = [&](const TOfficeArtShape& shape) {
      return ShownFromMaster(shape) &&
             !std::binary_search(ReplacedMasterShapes.begin(), ReplacedMasterShapes.end(),
                                 shape.ShapeId);
    };
    size_t masterChars = 0;
    for (const auto& shape : Master->Shapes) masterChars += shape->Text.size();
    Document.RepeatMasterText(masterChars);
    for (auto it = Master->Shapes.rbegin(); it != Master->Shapes.rend(); ++it)
      if ((*it)->IsBackground() && shown(**it)) write(**it);
    for (const auto& shape : Master->Shapes)
      if (!shape->IsBackground() && shown(*shape)) write(*shape);
  }
  for (const auto& shape : Shapes)
    if (shape->IsBackground()) write(*shape);
  for (const auto& shape : Shapes)
    if (!shape->IsBackground()) write(*shape);
  out << u"</div>";
  return out.Str();
}

// ---- Document

std::span<const uint8_t> TPowerPointDocument::Main() const {
  return MainStream ? MainStream->Bytes() : std::span<const uint8_t>();
}

bool TPowerPointDocument::LookupPersist(uint32_t id, uint32_t& offset) const {
  const auto found = PersistDirectory.find(id);
  if (found == PersistDirectory.end()) return false;
  offset = found->second;
  return true;
}

void TPowerPointDocument::ReadPersistDirectory(uint32_t offset) {
  const auto b = Main();
  const TRecord dir = RecordAt(b, offset, kPersistDirectoryAtom, "persist directory");
  size_t at = dir.Body;
  while (dir.End - at >= 4) {
    const uint32_t entry = U32(b, at);
    at += 4;
    const uint32_t startId = entry & 0xFFFFF;
    const uint32_t count = entry >> 20;
    if ((dir.End - at) / 4 < count)
      throw EHtOfficeException(
          "The presentation is damaged: a persist directory entry runs past its record");
    // An id an earlier (newer) run already gave keeps that offset.
    for (uint32_t i = 0; i < count; ++i, at += 4)
      PersistDirectory.try_emplace(startId + i, U32(b, at));
  }
}

void TPowerPointDocument::ReadEditChain(uint32_t offset, uint32_t& docPersistIdRef,
                                        uint32_t& cryptPersistIdRef) {
  const auto b = Main();
  std::set<uint32_t> visited;
  bool current = true;
  while (true) {
    if (!visited.insert(offset).second || visited.size() > kMaxEdits)
      throw EHtOfficeException("The presentation is damaged: its edit chain loops");
    const TRecord edit = RecordAt(b, offset, kUserEditAtom, "user edit");
    if (edit.Length < 28)
      throw EHtOfficeException("The presentation is damaged: a user edit is too short");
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
  if (PropertiesOnly) return;
  {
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
    if (cryptPersistIdRef != 0 && LookupPersist(cryptPersistIdRef, offset)) {
      TRecord crypt;
      if (ReadRecord(Main(), offset, Main().size(), crypt) &&
          crypt.Type == kCryptSession10Container)
        throw EHtOfficeFileEncrypted();
    }
    if (!LookupPersist(docPersistIdRef, offset))
      throw EHtOfficeException(
          "The presentation is damaged: its document is not in the persist directory");
    const auto b = Main();
    const TRecord doc = RecordAt(b, offset, kDocumentContainer, "document");
    TRecord child;
    for (size_t at = doc.Body; ReadRecord(b, at, doc.End, child); at = child.End) {
      // A part that claims more than the document holds would swallow the slide lists after it.
      if (child.Body + child.Length > doc.End)
        throw EHtOfficeException(
            "The presentation is damaged: a record of its document runs past it");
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
  for (auto& master : Masters) {
    auto& named = mastersById_.try_emplace(master->SlideId).first->second;
    if (named[0] == nullptr) named[0] = master.get();
    else if (named[1] == nullptr) named[1] = master.get();
  }
  for (auto& master : Masters) {
    TextInfo.ParagraphLevels = paragraphs;
    TextInfo.CharacterLevels = characters;
    ReadSlide(*master);
    master->ParagraphLevels = std::move(TextInfo.ParagraphLevels);
    master->CharacterLevels = std::move(TextInfo.CharacterLevels);
    TextInfo.ParagraphLevels.clear();
    TextInfo.CharacterLevels.clear();
    StyleShapes(*master);
    CompletePPTTextTypes(master->ParagraphLevels);
    CompletePPTTextTypes(master->CharacterLevels);
  }
  const size_t count = std::min<size_t>(Slides.size(), static_cast<size_t>(std::max(MaxParts, 0)));
  for (size_t i = 0; i < count; ++i) {
    TPowerPointSlide& slide = *Slides[i];
    ReadSlide(slide);
    slide.ParagraphLevels = paragraphs;
    slide.CharacterLevels = characters;
    StyleShapes(slide);
    TextInfo.ParagraphLevels.clear();
    TextInfo.CharacterLevels.clear();
    CompletePPTTextTypes(slide.ParagraphLevels);
    CompletePPTTextTypes(slide.CharacterLevels);
  }
}

void TPowerPointDocument::ReadSlideList(size_t body, size_t end,
                                        std::vector<std::unique_ptr<TPowerPointSlide>>& list) {
  const auto b = Main();
  const size_t first = list.size();
  // Each text header starts a text, whether or not characters follow: an empty title keeps its
  // place, so that the shapes' references to the texts after it still count right.
  bool headerOpen = false;
  TRecord r;
  for (size_t at = body; ReadRecord(b, at, end, r); at = r.End) {
    if (r.Type == kSlidePersistAtom) {
      auto slide = std::make_unique<TPowerPointSlide>(*this);
      slide->PersistIdRef = U32(b, r.Body);
      if (r.End - r.Body >= 16) slide->SlideId = U32(b, r.Body + 12);
      list.push_back(std::move(slide));
      headerOpen = false;
    } else if (list.size() == first) {
      continue;  // records before the first slide
    } else if (r.Type == kTextHeaderAtom) {
      auto entry = std::make_shared<TOfficeText>();
      entry->TextType = r.End - r.Body >= 4 ? static_cast<int32_t>(U32(b, r.Body)) : 4;
      list.back()->Texts.push_back(std::move(entry));
      headerOpen = true;
    } else if (UString text; ReadTextAtom(b, r, text)) {
      if (!headerOpen) {
        // Characters without a header of their own: a text of the body type.
        auto entry = std::make_shared<TOfficeText>();
        entry->TextType = 4;
        list.back()->Texts.push_back(std::move(entry));
      }
      list.back()->Texts.back()->Text = std::move(text);
      headerOpen = false;
    } else if (r.Type == kStyleTextPropAtom && !list.back()->Texts.empty()) {
      // The formatting of the text before it, read through a shape of the slide.
      TOfficeText& text = *list.back()->Texts.back();
      TOfficeArtShape scratch(list.back().get(), false);
      const auto length = static_cast<int32_t>(std::min<size_t>(text.Text.size(), INT32_MAX - 1));
      MainStream->Seek(static_cast<int64_t>(r.Body));
      scratch.ReadParagraphRuns(*MainStream, static_cast<int64_t>(r.End), length);
      scratch.ReadCharacterRuns(*MainStream, static_cast<int64_t>(r.End), length);
      text.ParagraphRuns = std::move(scratch.ParagraphRuns);
      text.CharacterRuns = std::move(scratch.CharacterRuns);
      if (text.TextType == 5 || text.TextType == 6)
        for (TOfficeTextRun& run : text.ParagraphRuns) run.Style.SetValue(u"text-align", u"center");
    }
  }
}

void TPowerPointDocument::ReadSlide(TPowerPointSlide& slide) {
  const auto b = Main();
  uint32_t offset = 0;
  LookupPersist(slide.PersistIdRef, offset);
  TRecord r;
  if (!ReadRecord(b, offset, b.size(), r))
    throw EHtOfficeException("The presentation is damaged: a slide lies outside its stream");
  if (r.Type == kNotesContainer) return;
  if (r.Type != kSlideContainer && r.Type != kMainMasterContainer)
    throw EHtOfficeException("The presentation is damaged: a slide's record is not a slide");
  TRecord atom;
  if (!ReadRecord(b, r.Body, r.End, atom) || atom.Type != kSlideAtom)
    throw EHtOfficeException(
        "The presentation is damaged: a slide does not start with its slide atom");
  slide.MasterIdRef = U32(b, atom.Body + 12);
  // fMasterObjects: the slide shows its master's shapes.
  slide.MasterObjects = atom.End - atom.Body < 22 || (U16(b, atom.Body + 20) & 1) != 0;
  if (const auto found = mastersById_.find(slide.MasterIdRef);
      slide.MasterIdRef != 0 && found != mastersById_.end())
    slide.Master = found->second[0] != &slide ? found->second[0] : found->second[1];
  slide.Read = true;
  slide.Width = static_cast<float>(static_cast<uint32_t>(SlideSizeX) / 6);
  slide.Height = static_cast<float>(static_cast<uint32_t>(SlideSizeY) / 6);
  TRecord child;
  for (size_t at = r.Body; ReadRecord(b, at, r.End, child); at = child.End) {
    if (child.Type == kDrawingContainer) {
      ReadDrawing(slide, child.Body, child.End);
    } else if (child.Type == kColorSchemeAtom && child.Instance() == 1 &&
               child.End - child.Body >= 32) {
      // A master also keeps the schemes offered for choice (other instances); instance 1 is the
      // slide's own.
      for (size_t i = 0; i < 8; ++i) slide.SchemeColors[i] = U32(b, child.Body + 4 * i);
      slide.HasColorScheme = true;
    } else if (child.Type == kTextMasterStyleAtom) {
      ReadPPTTextMasterStyle(b, child, this, TextInfo.ParagraphLevels, TextInfo.CharacterLevels);
    }
  }
}

void TPowerPointDocument::ReadDrawing(TPowerPointSlide& slide, size_t body, size_t end) {
  const auto b = Main();
  TRecord dg, fdg;
  if (!ReadRecord(b, body, end, dg) || dg.Type != OfficeArtRecord::DgContainer ||
      !ReadRecord(b, dg.Body, dg.End, fdg) || fdg.Type != OfficeArtRecord::FDG)
    throw EHtOfficeException(
        "The presentation is damaged: a slide's drawing has no drawing record");
  MainStream->Seek(static_cast<int64_t>(dg.Body));
  ReadOfficeArtDrawing(*MainStream, static_cast<int64_t>(dg.End), &slide, false, slide.Shapes,
                       true);
  for (const auto& shape : slide.Shapes)
    if (const uint32_t master = shape->MasterShapeId(); master != 0)
      slide.ReplacedMasterShapes.push_back(master);
  // Sorted, so that each master shape is looked up rather than sought through the list.
  std::sort(slide.ReplacedMasterShapes.begin(), slide.ReplacedMasterShapes.end());
}

void TPowerPointDocument::ReferenceText(size_t chars) {
  referencedChars_ += chars;
  if (referencedChars_ > Main().size())
    throw EHtOfficeException(
        "The presentation is damaged: its shapes refer to more text than it holds");
}

void TPowerPointDocument::RepeatMasterText(size_t chars) {
  // A master's text comes again on every slide; a file of very many slides over a master of much
  // text would grow the output without end.
  repeatedMasterChars_ += chars;
  if (repeatedMasterChars_ > std::max<size_t>(Main().size() * 4, size_t{1} << 20))
    throw EHtOfficeException(
        "The presentation is damaged: its masters repeat more text than it holds");
}

UString TPowerPointDocument::GetHTML() {
  if (Output->Empty())
    for (const auto& slide : Slides) Output->Append(slide->GetHTML());
  return Output->Str();
}

UString TPowerPointDocument::GetCSS() {
  return u".slide {background: white; page-break-inside: avoid; page-break-before: always; } .slide ul "
         u"{padding-left: 10px} @media screen {.slide {margin: 10px 10px; } }@page {size: landscape}";
}

TOfficeObject& TPowerPointDocument::GetPart(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Slides.size())
    throw EHtOfficeException("Slide index out of range");
  return *Slides[static_cast<size_t>(index)];
}
