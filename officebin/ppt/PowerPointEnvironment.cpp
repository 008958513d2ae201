// What a presentation keeps beside its slides (PowerPointEnvironment.h).
//
// In this file, in order:
// - the font collection and the embedded object list;
// - text master styles and their levels, the text types completed from one another, and the
//   formatting shapes inherit from master shapes and styles (StylePPTShapes);
// - document answers: font names, the environment, pictures of the BLIP store, embedded objects
//   converted once and charged at each showing;
// - slide answers: the master chain, scheme colours, objects, pictures.
#include "officebin/ppt/PowerPointEnvironment.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "officebin/officeart/OfficeArtRecords.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "platform/BinaryReader.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/WorkMeter.h"

using namespace ppt_records;

namespace {

constexpr size_t kFontEntitySize = 68;

}  // namespace

UString TPPTFontCollectionEntry::Name() const {
  UString name;
  for (char16_t c : FaceName) {
    if (c == 0) break;
    name += c;
  }
  return name;
}

void ReadPPTFontCollection(std::span<const uint8_t> b, const TRecord& collection,
                           std::vector<TPPTFontCollectionEntry>& fonts) {
  const TBinaryReader in(b, TPastEnd::ZeroWhole);
  TRecord r;
  for (size_t at = collection.Body; ReadRecord(b, at, collection.End, r); at = r.End) {
    CheckWork();
    if (r.Type == RT_FontEmbedDataBlob) continue;
    if (r.Type != RT_FontEntityAtom)
      throw EHtOfficeException(
          "The presentation is damaged: its font collection holds a record that is not a font");
    if (r.End - r.Body < kFontEntitySize) continue;  // a short entry names no font
    TPPTFontCollectionEntry font;
    for (size_t i = 0; i < font.FaceName.size(); ++i)
      font.FaceName[i] = static_cast<char16_t>(in.U16LE(r.Body + 2 * i));
    font.CharSet = b[r.Body + 64];
    font.Flags = b[r.Body + 65];
    font.FontType = b[r.Body + 66];
    font.PitchAndFamily = b[r.Body + 67];
    fonts.push_back(font);
  }
}

void ReadPPTExObjList(std::span<const uint8_t> b, const TRecord& list,
                      std::vector<TPPTExObject>& objects) {
  const TBinaryReader in(b, TPastEnd::ZeroWhole);
  TRecord r;
  for (size_t at = list.Body; ReadRecord(b, at, list.End, r); at = r.End) {
    CheckWork();
    if (r.Type != RT_ExternalOleEmbed) continue;  // the list atom, hyperlinks, links, controls
    TRecord child;
    for (size_t p = r.Body; ReadRecord(b, p, r.End, child); p = child.End) {
      if (child.Type != RT_ExternalOleObjectAtom || child.End - child.Body < 20) continue;
      objects.push_back({in.I32LE(child.Body + 8), in.U32LE(child.Body + 16)});
      break;
    }
  }
}

void ReadPPTTextMasterStyle(std::span<const uint8_t> b, const TRecord& atom, TOfficeObject* fonts,
                            TStyleTypeLevelArray& paragraphs, TStyleTypeLevelArray& characters) {
  const size_t type = atom.Instance();
  if (type >= kPPTTextTypes || atom.End - atom.Body < 2) return;
  const bool hasLevel = type >= 5;
  const size_t count =
      std::min<size_t>(TBinaryReader(b, TPastEnd::ZeroWhole).U16LE(atom.Body), kPPTStyleLevels);
  if (paragraphs.size() <= type) paragraphs.resize(type + 1);
  if (characters.size() <= type) characters.resize(type + 1);
  auto& pLevels = paragraphs[type];
  auto& cLevels = characters[type];
  // The stream ends at the atom, so a format cut short reads as zeros and runs no further.
  TMemoryViewStream stream(b.subspan(0, atom.End));
  stream.Seek(static_cast<int64_t>(atom.Body + 2));
  int32_t color = 0;  // a level that sets no colour takes the one read last in the atom
  for (size_t level = 0; level < count && static_cast<size_t>(stream.Position()) < atom.End;
       ++level) {
    if (pLevels.size() <= level) pLevels.resize(level + 1);
    if (cLevels.size() <= level) cLevels.resize(level + 1);
    if (hasLevel) stream.Seek(2, TSeekOrigin::Current);
    UString prefix;  // master bullets do not reach the levels
    TCSSStyleSet paragraph;
    ReadParagraphFormat(stream, fonts, prefix, paragraph);
    // In a master style the first line's indent counts from the left margin.
    if (paragraph.Has(u"text-indent")) {
      const double indent =
          paragraph.GetLength(u"text-indent") - paragraph.GetLength(u"margin-left");
      if (indent > 0)
        paragraph.SetValue(u"text-indent", IntToStrU(static_cast<int64_t>(indent)) + u"px");
      else paragraph.Remove(u"text-indent");
    }
    pLevels[level].Style.Merge(paragraph);
    TCSSStyleSet character;
    int32_t fontIndex = -1;
    ReadCharacterFormat(stream, character, color, fontIndex);
    cLevels[level].Style.Merge(character);
    if (color != 0) cLevels[level].Color = color;
    if (fontIndex != -1) cLevels[level].FontIndex = fontIndex;
  }
}

void MergePPTTextType(TStyleTypeLevelArray& levels, size_t to, size_t from) {
  if (from >= levels.size()) return;
  if (levels.size() <= to) levels.resize(to + 1);
  const std::vector<TOfficeTextRun> source = levels[from];
  std::vector<TOfficeTextRun>& target = levels[to];
  if (target.size() < source.size()) target.resize(source.size());
  for (size_t level = 0; level < source.size(); ++level) {
    TOfficeTextRun& run = target[level];
    run.Style.AddMissing(source[level].Style);
    if (run.Color == 0) run.Color = source[level].Color;
    if (run.Prefix.empty()) run.Prefix = source[level].Prefix;
    if (run.FontIndex == -1) run.FontIndex = source[level].FontIndex;
  }
}

void CompletePPTTextTypes(TStyleTypeLevelArray& levels) {
  MergePPTTextType(levels, 5, 1);
  MergePPTTextType(levels, 6, 0);
  MergePPTTextType(levels, 7, 1);
  MergePPTTextType(levels, 8, 1);
}

namespace {

// Level `level` of text type `type`, null when the array has none.
const TOfficeTextRun* LevelOf(const TStyleTypeLevelArray& levels, size_t type, int32_t level) {
  if (type >= levels.size() || level < 0 || static_cast<size_t>(level) >= levels[type].size())
    return nullptr;
  return &levels[type][static_cast<size_t>(level)];
}

}  // namespace

void StylePPTShapes(TOfficeArtShapes& shapes, const TOfficeArtShapes* masterShapes,
                    const std::vector<TPowerPointSlide*>& chain) {
  // Indexed once, so that each shape's look-up costs no walk over the master's shapes.
  const std::unordered_map<uint32_t, TOfficeArtShape*> masterById =
      masterShapes != nullptr ? IndexShapesInGroups(*masterShapes)
                              : std::unordered_map<uint32_t, TOfficeArtShape*>();
  for (const auto& item : shapes) {
    TOfficeArtShape& shape = *item;
    const auto length = static_cast<int32_t>(std::min<size_t>(shape.Text.size(), INT32_MAX));
    if (masterShapes != nullptr && shape.MasterShapeId() != 0) {
      const auto found = masterById.find(shape.MasterShapeId());
      shape.MasterShape = found != masterById.end() ? found->second : nullptr;
    }
    const TOfficeArtShape* master = shape.MasterShape;
    if (master != nullptr) {
      for (TOfficeTextRun& run : shape.ParagraphRuns) run.Style.AddMissing(master->ParagraphStyle);
      for (TOfficeTextRun& run : shape.CharacterRuns) run.Style.AddMissing(master->CharacterStyle);
      if (shape.ParagraphRuns.empty() && !master->ParagraphRuns.empty())
        shape.AddParagraphRun(1, length, master->ParagraphRuns.front().Style, u"", 0);
    }
    const size_t type = shape.TextType;
    for (const TPowerPointSlide* member : chain) {
      if (shape.ParagraphRuns.empty()) {
        if (const TOfficeTextRun* level = LevelOf(member->ParagraphLevels, type, 0)) {
          shape.ParagraphStyle = level->Style;
          shape.AddParagraphRun(1, length, level->Style, u"", 0);
        } else {
          shape.AddParagraphRun(1, length, TCSSStyleSet(), u"", 0);
        }
        continue;
      }
      for (TOfficeTextRun& run : shape.ParagraphRuns)
        if (const TOfficeTextRun* level = LevelOf(member->ParagraphLevels, type, run.Level))
          run.Style.AddMissing(level->Style);
    }
    if (!shape.CharacterRuns.empty()) {
      for (const TPowerPointSlide* member : chain)
        for (TOfficeTextRun& run : shape.CharacterRuns)
          if (const TOfficeTextRun* level = LevelOf(member->CharacterLevels, type, run.Level))
            MergeRunStyle(run, *level);
    } else {
      shape.AddCharacterRun(1, length, nullptr, 0, 0);
      TOfficeTextRun& run = shape.CharacterRuns.back();
      if (master != nullptr && !master->CharacterRuns.empty())
        MergeRunStyle(run, master->CharacterRuns.front());
      for (const TPowerPointSlide* member : chain)
        if (const TOfficeTextRun* level = LevelOf(member->CharacterLevels, type, 0)) {
          MergeRunStyle(run, *level);
          shape.CharacterStyle = level->Style;
        }
    }
  }
}

// ---- Document

UString TPowerPointDocument::GetFontName(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= TextInfo.Fonts.size()) return u"Arial";
  return TextInfo.Fonts[static_cast<size_t>(index)].Name();
}

void TPowerPointDocument::ReadEnvironment(const TRecord& environment) {
  const auto b = Main();
  TRecord r;
  for (size_t at = environment.Body; ReadRecord(b, at, environment.End, r); at = r.End) {
    CheckWork();
    if (r.Type == RT_FontCollection) {
      ReadPPTFontCollection(b, r, TextInfo.Fonts);
    } else if (r.Type == RT_TextMasterStyleAtom) {
      ReadPPTTextMasterStyle(b, r, this, TextInfo.ParagraphLevels, TextInfo.CharacterLevels);
    } else if (r.Type == RT_TextCharFormatExceptionAtom) {
      TextInfo.DefaultCharacterStyle.Clear();
      TMemoryViewStream stream(b.subspan(0, r.End));
      stream.Seek(static_cast<int64_t>(r.Body));
      int32_t color = 0, fontIndex = -1;
      ReadCharacterFormat(stream, TextInfo.DefaultCharacterStyle, color, fontIndex);
    }
  }
}

const TOfficeArtPicture* TPowerPointDocument::GetPicture(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= pictures_.size()) return nullptr;
  TStoreEntry& entry = pictures_[static_cast<size_t>(index)];
  if (!entry.Read) ReadStorePicture(static_cast<size_t>(index));
  return &entry.Picture;
}

void TPowerPointDocument::StyleShapes(TPowerPointSlide& slide) {
  StylePPTShapes(slide.Shapes, slide.Master != nullptr ? &slide.Master->Shapes : nullptr,
                 slide.MasterChain());
}

void TPowerPointDocument::ReadBlipStore(const TRecord& drawingGroup) {
  const auto b = Main();
  if (!delayedOpened_) {
    delayedOpened_ = true;
    if (Container->IndexOf(u"Pictures") >= 0) delayed_ = Container->StreamByName(u"Pictures");
    decodeBitmaps_ = GetImages();
  }
  TRecord dgg, store;
  if (!ReadRecord(b, drawingGroup.Body, drawingGroup.End, dgg) ||
      dgg.Type != OfficeArtRecord::DggContainer)
    return;
  // The store follows the drawing group's own record and its clusters.
  for (size_t at = dgg.Body; ReadRecord(b, at, dgg.End, store); at = store.End)
    if (store.Type == OfficeArtRecord::BStoreContainer) break;
  if (store.Type != OfficeArtRecord::BStoreContainer) return;
  // The entries keep their place; their pictures are read as shapes ask for them.
  TRecord entry;
  for (size_t at = store.Body; ReadRecord(b, at, store.End, entry); at = entry.End)
    if (entry.Type == OfficeArtRecord::FBSE)
      pictures_.push_back({entry.Body, entry.End, false, {}});
}

void TPowerPointDocument::ReadStorePicture(size_t index) {
  // What the pictures take together is bounded as one picture is, each copy charged. A picture
  // is inflated only as far as one byte past what is left: a picture that does not fit spends
  // the budget, and the entries asked for after it stay without a picture.
  TStoreEntry& entry = pictures_[index];
  entry.Read = true;
  if (entry.End - entry.Body < kOfficeArtFBSESize || PictureStoreLeft == 0) return;
  const auto b = Main();
  const auto fbse = b.subspan(entry.Body, kOfficeArtFBSESize);
  const uint32_t foDelay = TBinaryReader(fbse, TPastEnd::ZeroWhole).U32LE(28);
  TOfficeArtPicture picture;
  if (foDelay == 0xFFFFFFFF) {
    // The picture follows the entry, within it.
    TMemoryViewStream stream(b.subspan(0, entry.End));
    stream.Seek(static_cast<int64_t>(entry.Body + kOfficeArtFBSESize));
    ReadBlip(fbse, stream, picture, decodeBitmaps_, PictureStoreLeft + 1);
  } else if (const auto seen = delayedRead_.find(foDelay); seen != delayedRead_.end()) {
    // The copy is charged as the picture was, and made only when it fits.
    const TOfficeArtPicture& read = pictures_[seen->second].Picture;
    if (read.Data.size() > PictureStoreLeft) {
      PictureStoreLeft = 0;
      return;
    }
    picture = read;
  } else if (delayed_ && foDelay < delayed_->Bytes().size()) {
    delayed_->Seek(foDelay);
    ReadBlip(fbse, *delayed_, picture, decodeBitmaps_, PictureStoreLeft + 1);
    delayedRead_[foDelay] = index;
  }
  if (picture.Data.size() > PictureStoreLeft) {
    PictureStoreLeft = 0;
    return;
  }
  PictureStoreLeft -= picture.Data.size();
  entry.Picture = std::move(picture);
}

UString TPowerPointDocument::EmbeddedObjectHTML(int32_t id) {
  // A storage is converted once, however many shapes and object ids show it; what shapes take of
  // the objects together is bounded with the masters' shapes, so that a master's object repeated
  // on every slide cannot grow the output without end.
  static const UString kNone;
  const UString* html = &kNone;
  if (uint32_t offset = 0; EmbeddedStorageOf(id, offset)) {
    auto cached = storageHTML_.find(offset);
    if (cached == storageHTML_.end())
      cached = storageHTML_.emplace(offset, ConvertEmbeddedStorage(offset)).first;
    html = &cached->second;
  }
  if (!ChargeShared(html->size())) return {};
  return *html;
}

bool TPowerPointDocument::EmbeddedStorageOf(int32_t id, uint32_t& offset) {
  // The first object of an id counts; the index follows the list as it grows.
  for (; exObjectsIndexed_ < ExObjects.size(); ++exObjectsIndexed_)
    exObjectIndex_.emplace(ExObjects[exObjectsIndexed_].ExObjId, exObjectsIndexed_);
  const auto found = exObjectIndex_.find(id);
  const TPPTExObject* object = found == exObjectIndex_.end() ? nullptr : &ExObjects[found->second];
  return object != nullptr && LookupPersist(object->PersistIdRef, offset);
}

UString TPowerPointDocument::ConvertEmbeddedStorage(uint32_t offset) {
  const auto b = Main();
  TRecord r;
  if (!ReadRecord(b, offset, b.size(), r) || r.Type != RT_ExternalOleObjectStg) return {};
  // A damaged object loses its picture; the slide around it keeps its text.
  auto picture = [&](TReadStream& stream) -> UString {
    try {
      return OLEPresentationToSVG(stream, stream.Size(), 0, 0, u"");
    } catch (const EHtException&) {
      return {};
    }
  };
  // An object saved without compression is its compound file as it stands. A compressed one is
  // inflated as far as its picture is read, into the buffer the objects share, whose memory is
  // reused from one to the next: the rest of the object (its own data, mostly) is never inflated,
  // so a fault there does not cost the picture.
  if (r.Instance() != 1) {
    TMemoryViewStream stream(b.subspan(r.Body, r.End - r.Body));
    return picture(stream);
  }
  if (r.End - r.Body < 4) return {};
  const size_t cap = std::min<size_t>(TBinaryReader(b, TPastEnd::ZeroWhole).U32LE(r.Body),
                                      kMaxOfficeArtInflatedSize);
  TInflatingStream stream(b.subspan(r.Body + 4, r.End - r.Body - 4), cap, objectStorage_);
  return picture(stream);
}

// ---- Slides

std::vector<TPowerPointSlide*> TPowerPointSlide::MasterChain() {
  std::vector<TPowerPointSlide*> chain;
  std::set<const TPowerPointSlide*> seen;
  for (TPowerPointSlide* member = this;
       member != nullptr && seen.insert(member).second && chain.size() < kMaxPPTMasterChain;
       member = member->Master)
    chain.push_back(member);
  return chain;
}

UString TPowerPointSlide::GetFontName(int32_t index) { return Document.GetFontName(index); }

const TPowerPointSlide* TPowerPointSlide::SchemeSource() {
  // The chain is walked at the first colour asked for, when the presentation has been read.
  if (!schemeLooked_) {
    for (const TPowerPointSlide* member : MasterChain())
      if (member->HasColorScheme) {
        scheme_ = member;
        break;
      }
    schemeLooked_ = true;
  }
  return scheme_;
}

uint32_t TPowerPointSlide::GetSchemeColor(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  // The high byte names a scheme colour; 0xFE marks a plain colour.
  if ((v >> 24) == 0xFE) return v;
  const TPowerPointSlide* scheme = SchemeSource();
  if (scheme == nullptr) return v;
  const uint32_t index = v == 0xFFFFFFFF ? 0 : v;
  if (index > 0x07FFFFFF) return index;
  return (scheme->SchemeColors[index >> 24] & 0x00FFFFFF) | 0xFF000000;
}

UString TPowerPointSlide::GetOLEObjectHTML(int32_t id, int32_t, int32_t) {
  return Document.EmbeddedObjectHTML(id);
}

const TOfficeArtPicture* TPowerPointSlide::GetPicture(int32_t index) {
  const size_t count = Document.PictureCount();
  if (count == 0) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= count)
    return Document.GetPicture(static_cast<int32_t>(count - 1));
  return Document.GetPicture(index);
}

bool TPowerPointSlide::GetImages() { return Document.GetImages(); }

void TPowerPointSlide::MakeTransparent(std::vector<uint8_t>& data, UString& ext,
                                       uint32_t transparentColor) {
  Document.MakeTransparent(data, ext, transparentColor);
}
