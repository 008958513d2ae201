// The PowerPoint reader's document and slides (PowerPointDocument.h); what the environment holds
// and the answers slides give their shapes are in PowerPointEnvironment.cpp.
//
// In this file, in order:
// - slides: text-box texts, the master shapes a slide shows, WriteHTML;
// - the load: persist directories along the edit chain, the document container, the slide lists
//   and each slide's container and drawing, within the budgets of what repeated reads take;
// - the budgets: slide-list texts shapes copy, the master shapes and objects slides take again;
// - output: the slides written into the document's output, the notice, the style sheet.
#include "officebin/ppt/PowerPointDocument.h"

#include <algorithm>
#include <set>
#include <string>

#include "docconv/base/ReaderMarkup.h"
#include "officebin/ppt/PowerPointRecords.h"
#include "platform/BinaryReader.h"
#include "platform/Exceptions.h"
#include "platform/FastString.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/OutputBudget.h"
#include "platform/WorkMeter.h"

using namespace ppt_records;

namespace {

constexpr uint32_t kEncryptedHeaderToken = 0xF3D1C4DF;
// Edits a presentation can hold; a longer chain is damaged.
constexpr size_t kMaxEdits = 100000;

// A text atom's characters, or false for another record.
bool ReadTextAtom(std::span<const uint8_t> b, const TRecord& r, UString& text) {
  if (r.Type != RT_TextCharsAtom && r.Type != RT_TextBytesAtom) return false;
  text = TextAtomChars(b.subspan(r.Body, r.End - r.Body), r.Type == RT_TextBytesAtom);
  return true;
}

}  // namespace

// ---- Slides

THtOfficeDocument& TPowerPointSlide::GetDocument() { return Document; }

std::shared_ptr<const TOfficeText> TPowerPointSlide::GetTextBoxText(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= Texts.size()) return nullptr;
  // Each text of the list belongs to one shape; a file whose shapes name the same long text again
  // and again would multiply it without end.
  if (!Document.ReferenceText(Texts[static_cast<size_t>(id)]->Text.size())) return nullptr;
  return Texts[static_cast<size_t>(id)];
}

namespace {

const UString kAbsolute = u"position: absolute;";

// Whether a master shape shows on its slides: not hidden and drawn by the user. Writers that leave
// fUserDrawn unset still mark a master's layout prompts as placeholders: any other shape was
// drawn by the user.
bool ShownFromMaster(const TOfficeArtShape& shape) {
  const TOfficeArtProperty* flags = shape.Property(OfficeArtProp::GroupShapeBooleans);
  const uint32_t value = flags ? static_cast<uint32_t>(flags->Value) : 0;
  if ((value & 0x20000) && (value & 0x2)) return false;
  if (value & 0x80000) return (value & 0x8) != 0;
  return shape.PlaceholderType < 0;
}

}  // namespace

UString TPowerPointSlide::GetHTML() {
  TFastString out(0);
  Document.WriteWithinBudget([&] { WriteHTML(out); });
  return out.Take();
}

void TPowerPointSlide::Release() {
  TOfficeArtShapes().swap(Shapes);
  std::vector<std::shared_ptr<TOfficeText>>().swap(Texts);
  TStyleTypeLevelArray().swap(ParagraphLevels);
  TStyleTypeLevelArray().swap(CharacterLevels);
  std::vector<uint32_t>().swap(ReplacedMasterShapes);
}

template <class M, class O>
void TPowerPointSlide::ForEachShownShape(M&& master, O&& own) {
  if (Master != nullptr && MasterObjects) {
    // The master's shapes this slide shows, less those replaced by one of its own.
    auto shown = [&](const TOfficeArtShape& shape) {
      return ShownFromMaster(shape) &&
             !std::binary_search(ReplacedMasterShapes.begin(), ReplacedMasterShapes.end(),
                                 shape.ShapeId);
    };
    for (auto it = Master->Shapes.rbegin(); it != Master->Shapes.rend(); ++it)
      if ((*it)->IsBackground() && shown(**it)) master(**it);
    for (const auto& shape : Master->Shapes)
      if (!shape->IsBackground() && shown(*shape)) master(*shape);
  }
  for (const auto& shape : Shapes)
    if (shape->IsBackground()) own(*shape);
  for (const auto& shape : Shapes)
    if (!shape->IsBackground()) own(*shape);
}

void TPowerPointSlide::WriteHTML(TFastString& out) {
  out.AppendAscii("<div class=\"") << reader_markup::kSlideClass;
  out.AppendAscii(" part\" slide-id=\"").AppendInt(SlideId);
  out.AppendAscii("\" style=\"position:relative;width:");
  out.AppendInt(static_cast<uint32_t>(Document.SlideSizeX) / 6).AppendAscii("px;height:");
  out.AppendInt(static_cast<uint32_t>(Document.SlideSizeY) / 6).AppendAscii("px;\">");
  ForEachShownShape(
      [&](TOfficeArtShape& shape) { Document.WriteMasterShape(&out, nullptr, shape, *this); },
      [&](TOfficeArtShape& shape) {
        shape.WriteHTML(out, this, Document.PatternCounter, kAbsolute, nullptr,
                        &Document.ShapeClasses());
      });
  out.AppendAscii("</div>");
}

void TPowerPointSlide::WriteWalk(TWalkInput& input) {
  input.Open(u"div", UString(reader_markup::kSlideClass) + u" part");
  ForEachShownShape(
      [&](TOfficeArtShape& shape) { Document.WriteMasterShape(nullptr, &input, shape, *this); },
      [&](TOfficeArtShape& shape) {
        shape.WriteWalk(input, this, Document.PatternCounter, Document.WalkCounts());
      });
  input.Close();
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
  const TRecord dir = RecordAt(b, offset, RT_PersistDirectoryAtom, "persist directory");
  const TBinaryReader in(b, TPastEnd::ZeroWhole);
  size_t at = dir.Body;
  while (dir.End - at >= 4) {
    CheckWork();
    const uint32_t entry = in.U32LE(at);
    at += 4;
    const uint32_t startId = entry & 0xFFFFF;
    const uint32_t count = entry >> 20;
    if ((dir.End - at) / 4 < count)
      throw EHtOfficeException(
          "The presentation is damaged: a persist directory entry runs past its record");
    // An id an earlier (newer) run already gave keeps that offset.
    for (uint32_t i = 0; i < count; ++i, at += 4)
      PersistDirectory.try_emplace(startId + i, in.U32LE(at));
  }
}

void TPowerPointDocument::ReadEditChain(uint32_t offset, uint32_t& docPersistIdRef,
                                        uint32_t& cryptPersistIdRef) {
  const auto b = Main();
  const TBinaryReader in(b, TPastEnd::ZeroWhole);
  std::set<uint32_t> visited;
  bool current = true;
  while (true) {
    CheckWork();
    if (!visited.insert(offset).second || visited.size() > kMaxEdits)
      throw EHtOfficeException("The presentation is damaged: its edit chain loops");
    const TRecord edit = RecordAt(b, offset, RT_UserEditAtom, "user edit");
    if (edit.Length < 28)
      throw EHtOfficeException("The presentation is damaged: a user edit is too short");
    const uint32_t offsetLastEdit = in.U32LE(edit.Body + 8);
    const uint32_t offsetPersistDirectory = in.U32LE(edit.Body + 12);
    if (current) {
      docPersistIdRef = in.U32LE(edit.Body + 16);
      if (edit.Length >= 32) cryptPersistIdRef = in.U32LE(edit.Body + 28);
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
    const std::unique_ptr<TMemoryStream> user = RequiredStream(
        u"Current User",
        "Not a PowerPoint presentation, or damaged: its current user stream is missing");
    const auto u = user->Bytes();
    TRecord r;
    if (!ReadRecord(u, 0, u.size(), r) || r.Type != RT_CurrentUserAtom || r.End - r.Body < 12)
      throw EHtOfficeException("The presentation is damaged: no current user record");
    const TBinaryReader current(u, TPastEnd::ZeroWhole);
    if (current.U32LE(r.Body + 4) == kEncryptedHeaderToken) throw EHtOfficeFileEncrypted();
    MainStream =
        RequiredStream(u"PowerPoint Document",
                       "Not a PowerPoint presentation, or damaged: its slide stream is missing");
    uint32_t docPersistIdRef = 0, cryptPersistIdRef = 0;
    ReadEditChain(current.U32LE(r.Body + 8), docPersistIdRef, cryptPersistIdRef);
    uint32_t offset = 0;
    if (cryptPersistIdRef != 0 && LookupPersist(cryptPersistIdRef, offset)) {
      TRecord crypt;
      if (ReadRecord(Main(), offset, Main().size(), crypt) &&
          crypt.Type == RT_CryptSession10Container)
        throw EHtOfficeFileEncrypted();
    }
    if (!LookupPersist(docPersistIdRef, offset))
      throw EHtOfficeException(
          "The presentation is damaged: its document is not in the persist directory");
    const auto b = Main();
    const TRecord doc = RecordAt(b, offset, RT_Document, "document");
    TRecord child;
    for (size_t at = doc.Body; ReadRecord(b, at, doc.End, child); at = child.End) {
      CheckWork();
      // A part that claims more than the document holds would swallow the slide lists after it.
      if (child.Body + child.Length > doc.End)
        throw EHtOfficeException(
            "The presentation is damaged: a record of its document runs past it");
      if (child.Type == RT_DocumentAtom && child.End - child.Body >= 8) {
        const TBinaryReader atom(b, TPastEnd::ZeroWhole);
        SlideSizeX = atom.I32LE(child.Body);
        SlideSizeY = atom.I32LE(child.Body + 4);
      } else if (child.Type == RT_Environment) {
        ReadEnvironment(child);
      } else if (child.Type == RT_ExternalObjectList) {
        ReadPPTExObjList(b, child, ExObjects);
      } else if (child.Type == RT_DrawingGroup) {
        ReadBlipStore(child);
      } else if (child.Type == RT_SlideListWithText && child.Instance() == 1) {
        ReadSlideList(child.Body, child.End, Masters);
      } else if (child.Type == RT_SlideListWithText && child.Instance() == 0) {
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
    ReadSlideWithinBudget(*master);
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
    if (!ReadSlideWithinBudget(slide)) ++unreadSlides_;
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
  const TBinaryReader in(b, TPastEnd::ZeroWhole);
  const size_t first = list.size();
  // Each text header starts a text, whether or not characters follow: an empty title keeps its
  // place, so that the shapes' references to the texts after it still count right.
  bool headerOpen = false;
  TRecord r;
  for (size_t at = body; ReadRecord(b, at, end, r); at = r.End) {
    CheckWork();
    if (r.Type == RT_SlidePersistAtom) {
      auto slide = std::make_unique<TPowerPointSlide>(*this);
      slide->PersistIdRef = in.U32LE(r.Body);
      if (r.End - r.Body >= 16) slide->SlideId = in.U32LE(r.Body + 12);
      list.push_back(std::move(slide));
      headerOpen = false;
    } else if (list.size() == first) {
      continue;  // records before the first slide
    } else if (r.Type == RT_TextHeaderAtom) {
      auto entry = std::make_shared<TOfficeText>();
      entry->TextType = r.End - r.Body >= 4 ? in.I32LE(r.Body) : 4;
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
    } else if (r.Type == RT_StyleTextPropAtom && !list.back()->Texts.empty()) {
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

bool TPowerPointDocument::ReadSlideWithinBudget(TPowerPointSlide& slide) {
  if (readingStopped_) return false;
  const auto b = Main();
  uint32_t offset = 0;
  LookupPersist(slide.PersistIdRef, offset);
  TRecord r;
  if (!ReadRecord(b, offset, b.size(), r))
    throw EHtOfficeException("The presentation is damaged: a slide lies outside its stream");
  // Each read of a container is charged, its shapes' own text with it: the containers of a sound
  // file, each read once, hold no more than the stream.
  containerBytes_ += r.End - offset;
  if (containerBytes_ > b.size()) readingStopped_ = true;
  if (!readingStopped_) ReadSlide(slide, r);
  if (readingStopped_) {
    // A slide read in part is not shown in part.
    slide.Shapes.clear();
    slide.ReplacedMasterShapes.clear();
    return false;
  }
  return true;
}

void TPowerPointDocument::ReadSlide(TPowerPointSlide& slide, const TRecord& r) {
  const auto b = Main();
  const TBinaryReader in(b, TPastEnd::ZeroWhole);
  if (r.Type == RT_Notes) return;
  if (r.Type != RT_Slide && r.Type != RT_MainMaster)
    throw EHtOfficeException("The presentation is damaged: a slide's record is not a slide");
  TRecord atom;
  if (!ReadRecord(b, r.Body, r.End, atom) || atom.Type != RT_SlideAtom)
    throw EHtOfficeException(
        "The presentation is damaged: a slide does not start with its slide atom");
  slide.MasterIdRef = in.U32LE(atom.Body + 12);
  // fMasterObjects: the slide shows its master's shapes.
  slide.MasterObjects = atom.End - atom.Body < 22 || (in.U16LE(atom.Body + 20) & 1) != 0;
  if (const auto found = mastersById_.find(slide.MasterIdRef);
      slide.MasterIdRef != 0 && found != mastersById_.end())
    slide.Master = found->second[0] != &slide ? found->second[0] : found->second[1];
  slide.Read = true;
  slide.Width = static_cast<float>(static_cast<uint32_t>(SlideSizeX) / 6);
  slide.Height = static_cast<float>(static_cast<uint32_t>(SlideSizeY) / 6);
  TRecord child;
  for (size_t at = r.Body; ReadRecord(b, at, r.End, child); at = child.End) {
    CheckWork();
    if (child.Type == RT_Drawing) {
      ReadDrawing(slide, child.Body, child.End);
    } else if (child.Type == RT_ColorSchemeAtom && child.Instance() == 1 &&
               child.End - child.Body >= 32) {
      // A master also keeps the schemes offered for choice (other instances); instance 1 is the
      // slide's own.
      for (size_t i = 0; i < 8; ++i) slide.SchemeColors[i] = in.U32LE(child.Body + 4 * i);
      slide.HasColorScheme = true;
    } else if (child.Type == RT_TextMasterStyleAtom) {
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

bool TPowerPointDocument::ReferenceText(size_t chars) {
  if (readingStopped_) return false;
  referencedChars_ += chars;
  if (referencedChars_ > Main().size()) readingStopped_ = true;
  return !readingStopped_;
}

bool TPowerPointDocument::ChargeShared(size_t chars) {
  if (sharedSpentAt_ != 0) return false;
  // A master drawn on every slide, or an object shown on many, is written again on each; a file
  // of very many slides over a large one would grow the output without end.
  const size_t limit = std::max(Main().size() * SharedDrawingPerByte, MinSharedDrawing);
  if (chars > limit - std::min(limit, sharedChars_)) {
    sharedSpentAt_ = std::max<size_t>(writingSlide_, 1);
    return false;
  }
  sharedChars_ += chars;
  return true;
}

size_t TPowerPointDocument::SharedSize(TOfficeArtShape& shape, TPowerPointSlide& slide) {
  // The shape's markup as it is written once more, its declarations in a style sheet of its own:
  // the same on either road, whatever the document's style classes are named. What writing it
  // charges again (its pictures, its objects' showings, its picture patterns) is given back.
  const int64_t pictureBytes = PictureBytesLeft;
  const size_t sharedChars = sharedChars_, sharedSpentAt = sharedSpentAt_;
  int32_t patterns = PatternCounter;
  TFastString markup(0);
  {
    TUnchargedOutput uncharged;
    TStyleIndexer classes;
    shape.WriteHTML(markup, &slide, patterns, kAbsolute, nullptr, &classes);
  }
  PictureBytesLeft = pictureBytes;
  sharedChars_ = sharedChars;
  sharedSpentAt_ = sharedSpentAt;
  return markup.Length();
}

bool TPowerPointDocument::WriteMasterShape(TFastString* out, TWalkInput* input,
                                           TOfficeArtShape& shape, TPowerPointSlide& slide) {
  if (sharedSpentAt_ != 0) return false;
  auto [found, first] = masterShapes_.try_emplace({&shape, slide.SchemeSource()});
  TWrittenShape& written = found->second;
  if (written.Kept) {
    if (!ChargeShared(written.Chars)) return false;
    if (out) *out << written.HTML;
    else written.Walk.Replay(*input);
    return true;
  }
  // Written, then charged by SharedSize: both roads charge the same. The objects it shows are
  // charged as it is written.
  const int32_t patterns = PatternCounter;
  const size_t start = out ? out->Length() : 0;
  TRecordedWalkInput walk;
  const bool shows =
      out ? shape.WriteHTML(*out, &slide, PatternCounter, kAbsolute, nullptr, &shapeClasses_)
          : shape.WriteWalk(walk, &slide, PatternCounter, walkCounts_);
  const size_t chars = shows ? SharedSize(shape, slide) : 0;
  if (!ChargeShared(chars)) {
    if (out) out->Truncate(start);
    return false;
  }
  const bool keep = first && PatternCounter == patterns;
  if (keep) {
    written.Kept = true;
    written.Chars = chars;
  }
  if (out) {
    if (keep) written.HTML.assign(out->Str(), start);
    return true;
  }
  walk.Replay(*input);
  if (keep) written.Walk = std::move(walk);
  return true;
}

template <class W>
bool TPowerPointDocument::WriteEachSlide(W&& write) {
  if (slidesWritten_) return false;
  slidesWritten_ = true;
  // Written anew, as if for the first time.
  sharedChars_ = sharedSpentAt_ = 0;
  masterShapes_.clear();
  for (size_t i = 0; i < Slides.size(); ++i) {
    CheckWork();
    writingSlide_ = i + 1;
    if (!write(*Slides[i])) break;
  }
  writingSlide_ = 0;
  AddNotice(Notice());
  return true;
}

void TPowerPointDocument::WriteSlides(const THtPartEvent& part) {
  // What takes a part over is no output of this document.
  const auto handOver = [&part](UString markup) {
    TUnchargedOutput uncharged;
    part(std::move(markup));
  };
  const bool written = WriteEachSlide([&](TPowerPointSlide& slide) {
    const bool whole = WriteWithinBudget([&] { slide.WriteHTML(*Output); });
    if (part) {
      // A slide's markup is let go by what takes it over, and a slide handed over is written no
      // more: what it was read into is let go. Both under the meter that was charged for them.
      ReleaseUnderMeter([&] {
        handOver(Output->Take());
        slide.Release();
      });
    }
    return whole;
  });
  if (!written) return;
  // What was not read is said in front of the whole output, or in a part after the slides.
  if (!part) PutNoticesInFront();
  else if (UString notices = NoticeHTML(); !notices.empty()) handOver(std::move(notices));
}

void TPowerPointDocument::WriteWalkInput(TWalkInput& input) {
  if (slidesWritten_) return THtOfficeBinaryDocument::WriteWalkInput(input);
  WriteEachSlide([&](TPowerPointSlide& slide) {
    const bool whole = WriteWithinBudget([&] { slide.WriteWalk(input); });
    // A slide is a part, also one cut short: the notices stand outside it. The walk's tree of
    // the slide is let go once read, and the slide once walked, under the meter that was charged
    // for them.
    ReleaseUnderMeter([&] {
      input.EndPart();
      slide.Release();
    });
    return whole;
  });
  // The notices in a part after the slides, as the markup hands them over.
  if (Notices().empty()) return;
  WriteNoticesAsWalkInput(input);
  input.EndPart();
}

void TPowerPointDocument::WriteHTMLParts(const THtPartEvent& part) {
  if (slidesWritten_) {
    part(HTMLWithStyle());
    return;
  }
  WriteSlides(part);
}

UString TPowerPointDocument::Notice() const {
  UString parts;
  auto add = [&parts](const UString& part) { parts += (parts.empty() ? u"" : u"; ") + part; };
  if (unreadSlides_ > 0)
    add(IntToStrU(static_cast<int64_t>(unreadSlides_)) + u" slide(s) were not read");
  if (sharedSpentAt_ > 0)
    add(u"from slide " + IntToStrU(static_cast<int64_t>(sharedSpentAt_)) +
        u" on, the master shapes and embedded objects the slides repeat were left out");
  return parts.empty() ? parts : u"The presentation repeats more content than it holds: " + parts;
}

UString TPowerPointDocument::GetHTML() {
  WriteSlides();
  return Output->Str();
}

UString TPowerPointDocument::TakeHTMLWithStyle() {
  WriteSlides();
  return WithStyleInFront(Output->Take(), GetCSS());
}

UString TPowerPointDocument::HTMLWithStyle() {
  // The slides first: the style sheet holds the classes they name.
  UString html = GetHTML();
  return WithStyleInFront(std::move(html), GetCSS());
}

UString TPowerPointDocument::GetCSS() {
  TFastString css(0);
  css << u".slide {background: white; page-break-inside: avoid; page-break-before: always; } .slide "
         u"ul {padding-left: 10px} @media screen {.slide {margin: 10px 10px; } }@page {size: "
         u"landscape}";
  shapeClasses_.WriteCSS(css);
  return css.Take();
}

TOfficeObject& TPowerPointDocument::GetPart(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Slides.size())
    throw EHtOfficeException("Slide index out of range");
  return *Slides[static_cast<size_t>(index)];
}
