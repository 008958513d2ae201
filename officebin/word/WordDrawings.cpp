// Pictures, drawings and text boxes of the Word reader: the drawing group of the table stream
// (picture store and the drawings' shapes), inline pictures of the "Data" stream, floating shapes
// anchored by the FSPA tables, and text boxes rendered as boxes holding their stories.
#include <algorithm>
#include <cmath>

#include "docconv/base/OfficeHelpers.h"
#include "drawing/fonts/FontEmbedding.h"
#include "drawing/pictures/PictureConversion.h"
#include "officebin/officeart/OfficeArtShape.h"
#include "officebin/word/WordDocument.h"
#include "platform/BinaryReader.h"
#include "platform/CSSColor.h"
#include "platform/CSSStyleSet.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/Numbers.h"
#include "platform/WorkMeter.h"

void TWordDocument::AppendHTML(UStringView html) {
  if (Trim(html).empty()) return;
  // A picture converter's SVG becomes its nodes without the parse.
  if (AppendSVGAsParsed(html, *Current)) return;
  THtDocument parsed;
  parsed.Parse(u"<html><body>" + UString(html) + u"</body></html>");
  THtNode* body = parsed.FindFirst(u"body");
  if (body == nullptr) return;
  while (body->ChildCount() > 0) Current->AppendChild(body->RemoveChild(0));
}

void TWordDocument::WritePicture(std::span<const uint8_t> data, const UString& type, int32_t width,
                                 int32_t height, const UString& name, const TPictureCrop& crop) {
  if (type == u"EMF" || type == u"WMF") {
    // The text of a metafile is kept whether or not pictures are shown.
    AppendHTML(MetafileToSVG(data, 0, 0, width, height, {}, !Images));
    return;
  }
  if (!Images) return;
  THtNode* holder = Current;
  THtNode* img = nullptr;
  if (crop.Any()) {
    THtNode* box = Current->AddElement(u"div");
    box->SetAttribute(u"style", u"position:relative;display:inline-block;overflow:hidden;width:" +
                                    IntToStrU(width) + u"px;height:" + IntToStrU(height) + u"px;");
    img = box->AddElement(u"img");
    img->SetAttribute(u"style", u"position:absolute;left:" + IntToStrU(-crop.Left) + u";top:" +
                                    IntToStrU(-crop.Top));
  } else {
    img = holder->AddElement(u"img");
  }
  img->SetAttribute(u"width", IntToStrU(static_cast<int64_t>(width) + crop.Left + crop.Right));
  img->SetAttribute(u"height", IntToStrU(static_cast<int64_t>(height) + crop.Top + crop.Bottom));
  if (EmbedImages || name.empty()) {
    img->SetAttribute(u"src", u"data:image/" + type + u";base64," + Base64Encode(data));
  } else {
    img->SetAttribute(u"loading", u"lazy");
    img->SetAttribute(u"src", ImagePrefix + name);
  }
}

bool TWordDocument::RenderTextBox(int64_t anchorCp) {
  const int index = FindTextBox(anchorCp);
  if (index < 0) return false;
  // A box already written, or one whose story holds its own anchor, is not written again; it
  // still counts as found, so that its shape is not drawn in its place.
  if (boxRendered_[static_cast<size_t>(index)] || renderingBoxes_.count(index) != 0) return true;
  boxRendered_[static_cast<size_t>(index)] = true;
  renderingBoxes_.insert(index);
  const TWordTextBox& box = TextBoxes[static_cast<size_t>(index)];
  TCSSStyleSet style;
  style.SetValue(u"display", u"inline-block");
  style.SetValue(u"resize", u"both");
  style.SetValue(u"draggable", u"true");
  // The sides are any two 32-bit values: their distance is taken wider.
  auto span = [](int32_t from, int32_t to) {
    return IntToStrU(RoundHalfEven((int64_t{to} - from) / 15.0)) + u"px";
  };
  style.SetValue(u"width", span(box.Left, box.Right));
  style.SetValue(u"height", span(box.Top, box.Bottom));
  const TWordSection* first = FirstSection();
  if (InFooter && first != nullptr) {
    style.SetValue(u"position", u"absolute");
    style.SetValue(u"top",
                   IntToStrU(static_cast<int64_t>(TwipsToPixels(box.Top)) + first->FooterDistance +
                             first->BottomMargin - first->PageHeight) +
                       u"px");
    style.SetValue(
        u"left",
        IntToStrU(static_cast<int64_t>(TwipsToPixels(box.Left)) + first->LeftMargin) + u"px");
  }
  const bool found = StyleTextBoxShape(box, style);
  THtNode* holder = AddElement(u"div");
  holder->SetAttribute(u"style", style.AsString());
  // The boxes' stories are distinct parts of the text; a damaged table may give every box the
  // whole document. What they render in all is bounded by a few times the document's length.
  const auto [from, to] = StoryParagraphs(box.FirstPosition, box.LastPosition);
  const int64_t work = from < to ? Paragraphs[to - 1].LastCp - Paragraphs[from].FirstCp + 1 : 0;
  if (work <= boxWorkLeft_) {
    boxWorkLeft_ -= work;
    RenderStory(box.FirstPosition, box.LastPosition, holder);
  }
  renderingBoxes_.erase(index);
  return found;
}

// ---- The drawing group

namespace {

// What the pictures of one store may take together beyond the bytes of the file's streams: store
// entries that name one compressed picture many times would otherwise inflate it again for each.
constexpr size_t kMaxStoreInflatedBytes = 2 * kMaxOfficeArtInflatedSize;
constexpr uint32_t kNoDelay = 0xFFFFFFFF;

// Pixels through twips, as int32 whatever the 16.16 value.
int32_t RoundPixels(double value) {
  if (!(value > -1e9 && value < 1e9)) return 0;
  return static_cast<int32_t>(RoundHalfEven(value));
}

}  // namespace

void TWordDocument::ReadDrawings() {
  const uint32_t fc = FibFc(50), lcb = FibLcb(50);
  if (fc == 0 || lcb == 0 || TableStream == nullptr) return;
  const std::span<const uint8_t> table = TableStream->Bytes();
  const std::span<const uint8_t> word =
      MainStream != nullptr ? MainStream->Bytes() : std::span<const uint8_t>();
  // A damaged drawing group costs the drawings, not the text.
  try {
    const int64_t end =
        std::min<int64_t>(static_cast<int64_t>(fc) + lcb, static_cast<int64_t>(table.size()));
    if (static_cast<int64_t>(fc) >= end) return;
    TMemoryViewStream stream(table.first(static_cast<size_t>(end)));
    stream.Seek(fc);
    TOfficeArtRecord group;
    if (!ReadOfficeArtRecord(stream, end, group) ||
        group.RecType != OfficeArtRecord::DggContainer || group.Body + group.RecLen > end)
      throw EHtOfficeException("The drawing group of the document is damaged");
    const size_t storeBudget = kMaxStoreInflatedBytes + table.size() + word.size();
    size_t storeBytes = 0;
    TOfficeArtRecord r;
    while (stream.Position() < group.End && ReadOfficeArtRecord(stream, group.End, r)) {
      CheckWork();
      if (r.RecType != OfficeArtRecord::BStoreContainer) {
        stream.Seek(r.End);
        continue;
      }
      const int64_t storeEnd = r.End;
      TOfficeArtRecord entry;
      while (stream.Position() < storeEnd && ReadOfficeArtRecord(stream, storeEnd, entry)) {
        CheckWork();
        if (entry.RecType == OfficeArtRecord::FBSE) {
          uint8_t fbse[kOfficeArtFBSESize] = {};
          TOfficeArtPicture& picture = Pictures.emplace_back();
          if (entry.End - entry.Body >= static_cast<int64_t>(kOfficeArtFBSESize) &&
              stream.Read(fbse, sizeof fbse) == sizeof fbse && storeBytes < storeBudget) {
            const uint32_t delay = TBinaryReader(fbse, sizeof fbse).U32LE(28);
            if (delay == kNoDelay) {
              TMemoryViewStream inside(table.first(static_cast<size_t>(entry.End)));
              inside.Seek(entry.Body + static_cast<int64_t>(kOfficeArtFBSESize));
              ReadBlip(fbse, inside, picture, Images);
            } else if (delay < word.size()) {
              TMemoryViewStream delayed(word);
              delayed.Seek(delay);
              ReadBlip(fbse, delayed, picture, Images);
            }
            storeBytes += picture.Data.size();
          }
        }
        stream.Seek(entry.End);
      }
      stream.Seek(storeEnd);
    }
    // The drawings of the main document and of the headers follow the group.
    stream.Seek(group.End);
    while (stream.Position() + 1 < end) {
      CheckWork();
      uint8_t label = 0;
      stream.Read(&label, 1);
      TOfficeArtRecord drawing;
      if (!ReadOfficeArtRecord(stream, end, drawing)) break;
      if (drawing.RecType == OfficeArtRecord::DgContainer) {
        readingHeaderDrawing_ = label != 0;
        ReadOfficeArtDrawing(stream, drawing.End, this, true, Shapes, false);
        readingHeaderDrawing_ = false;
      }
      stream.Seek(drawing.End);
    }
  } catch (const EHtOfficeException&) {
    Shapes.clear();
    Pictures.clear();
    readingHeaderDrawing_ = false;
  }
}

void TWordDocument::IndexDrawings() {
  // The answers of FindShapeById (depth first, the first shape of an id) and of
  // FindShapeInGroups (top-level shapes, then the members of top-level groups), so that a look-up
  // per anchor costs no walk over all shapes.
  shapeById_.clear();
  shapeInGroups_.clear();
  std::vector<std::pair<const TOfficeArtShapes*, size_t>> stack{{&Shapes, 0}};
  while (!stack.empty()) {
    auto& [list, next] = stack.back();
    if (next >= list->size()) {
      stack.pop_back();
      continue;
    }
    TOfficeArtShape* shape = (*list)[next++].get();
    shapeById_.emplace(shape->ShapeId, shape);
    if (shape->Children) stack.emplace_back(shape->Children.get(), 0);
  }
  shapeInGroups_ = IndexShapesInGroups(Shapes);
  floatAnchors_.clear();
  for (size_t i = 0; i < FloatingPictures.size(); ++i)
    floatAnchors_.emplace_back(FloatingPictures[i].Cp, i);
  std::sort(floatAnchors_.begin(), floatAnchors_.end());
}

const TOfficeArtPicture* TWordDocument::GetPicture(int32_t index) {
  // An inline picture's shape names the pictures of its own container, which are written after it.
  if (writingInlineShape_ || index < 0 || static_cast<size_t>(index) >= Pictures.size())
    return nullptr;
  return &Pictures[static_cast<size_t>(index)];
}

std::shared_ptr<const TOfficeText> TWordDocument::GetTextBoxText(int32_t id) {
  // The high word counts the boxes of the story the drawing belongs to, from 1; the low word is
  // the place of a box in a chain of linked boxes, whose story is shown by the first box alone.
  const int32_t number = static_cast<int32_t>(static_cast<uint32_t>(id) >> 16);
  if (number < 1 || (id & 0xFFFF) != 0) return nullptr;
  const size_t index =
      static_cast<size_t>(number - 1) + (readingHeaderDrawing_ ? mainTextBoxCount_ : 0);
  const size_t last = readingHeaderDrawing_ ? TextBoxes.size() : mainTextBoxCount_;
  if (index >= last || static_cast<int64_t>(TextBoxes[index].Text.size()) > textBoxCharsLeft_)
    return nullptr;
  textBoxCharsLeft_ -= static_cast<int64_t>(TextBoxes[index].Text.size());
  auto text = std::make_shared<TOfficeText>();
  // The story as text: field instructions and the marks of pictures and objects left out.
  int fields = 0;
  for (char16_t c : TextBoxes[index].Text) {
    if (c == 0x13) ++fields;
    else if (c == 0x14 || c == 0x15) fields = std::max(0, fields - 1);
    else if (fields == 0 && (c >= 0x20 || c == u'\r' || c == 0x0B || c == u'\t')) text->Text += c;
  }
  return text;
}

// ---- Inline pictures

bool TWordDocument::ReadStoredBlip(std::span<const uint8_t> stream, int64_t position,
                                   TOfficeArtPicture& picture) {
  if (position < 0 ||
      position + static_cast<int64_t>(kOfficeArtFBSESize) > static_cast<int64_t>(stream.size()))
    return false;
  TMemoryViewStream in(stream);
  in.Seek(position + static_cast<int64_t>(kOfficeArtFBSESize));
  ReadBlip(stream.subspan(static_cast<size_t>(position), kOfficeArtFBSESize), in, picture, Images);
  return !picture.Data.empty();
}

void TWordDocument::WriteInlinePicture(uint32_t offset) {
  const std::span<const uint8_t> data = GetDataStream();
  constexpr int64_t kPicfSize = 68;
  const TBinaryReader picf(data, TPastEnd::Zero);
  if (!picf.InRange(offset, kPicfSize)) return;
  // Everything of the picture lies inside its lcb, and inside the stream.
  const int64_t end =
      std::min<int64_t>(static_cast<int64_t>(offset) + picf.U32LE(offset), picf.Size());
  if (end < static_cast<int64_t>(offset) + kPicfSize) return;
  const uint16_t mm = picf.U16LE(offset + 6);
  const int16_t dxaGoal = picf.I16LE(offset + 28), dyaGoal = picf.I16LE(offset + 30);
  const uint16_t mx = picf.U16LE(offset + 32), my = picf.U16LE(offset + 34);
  int64_t at = static_cast<int64_t>(offset) + kPicfSize;
  if (mm == 0x66) at += 1 + picf.U8(at);  // the picture's name
  if (at >= end) return;
  // The picture's bytes (its shape, store entry and picture, or what they inflate to) are charged
  // to the document's picture budget, as shapes' pictures are: a picture named by any number of
  // characters is read, and written, only while the budget lasts.
  const int64_t span = end - static_cast<int64_t>(offset);
  if (span > PictureBytesLeft) {
    PictureBytesLeft = 0;
    return;
  }
  PictureBytesLeft -= span;
  TMemoryViewStream stream(data.first(static_cast<size_t>(end)));
  stream.Seek(at);

  TOfficeArtShape* shape = nullptr;
  TOfficeArtRecord r;
  if (!ReadOfficeArtRecord(stream, end, r)) return;
  if (r.RecType == OfficeArtRecord::SpContainer) {
    auto owned = std::make_unique<TOfficeArtShape>(this, true);
    owned->ReadRecords(stream, r.End);
    shape = owned.get();
    Shapes.push_back(std::move(owned));
    writingInlineShape_ = true;
    UString html;
    try {
      html = shape->AsHTML(this, PatternCounter, u"position: absolute;");
    } catch (...) {
      writingInlineShape_ = false;
      throw;
    }
    writingInlineShape_ = false;
    if (!Trim(html).empty()) AppendHTML(u"<div style=\"position: relative\">" + html + u"</div>");
    stream.Seek(r.End);
    if (stream.Position() >= end || !ReadOfficeArtRecord(stream, end, r)) return;
  }
  if (r.RecType != OfficeArtRecord::FBSE) return;
  PictureStack.push_back({DataStream.get(), r.Body});

  const int32_t w = TwipsToPixels(dxaGoal), h = TwipsToPixels(dyaGoal);
  TPictureCrop crop;
  if (shape != nullptr) {
    crop.Left = RoundPixels(OfficeArtPropertyAsFloat(*shape, OfficeArtProp::cropFromLeft) * w);
    crop.Top = RoundPixels(OfficeArtPropertyAsFloat(*shape, OfficeArtProp::cropFromTop) * h);
    crop.Right = RoundPixels(OfficeArtPropertyAsFloat(*shape, OfficeArtProp::cropFromRight) * w);
    crop.Bottom = RoundPixels(OfficeArtPropertyAsFloat(*shape, OfficeArtProp::cropFromBottom) * h);
  }
  const double fx = w > 0 && h > 0 ? static_cast<double>(w - crop.Left - crop.Right) / w : 1;
  const double fy = w > 0 && h > 0 ? static_cast<double>(h - crop.Top - crop.Bottom) / h : 1;
  const int32_t width = RoundPixels(w * mx / 1000.0), height = RoundPixels(h * my / 1000.0);
  if (fx > 0 && fy > 0) {
    crop.Left = RoundPixels(crop.Left * mx / (fx * 1000));
    crop.Top = RoundPixels(crop.Top * my / (fy * 1000));
    crop.Right = RoundPixels(crop.Right * mx / (fx * 1000));
    crop.Bottom = RoundPixels(crop.Bottom * my / (fy * 1000));
  } else {
    crop = {};
  }
  TOfficeArtPicture picture;
  if (!ReadStoredBlip(data.first(static_cast<size_t>(end)), r.Body, picture)) {
    PictureStack.pop_back();
    return;
  }
  if (const int64_t inflated = static_cast<int64_t>(picture.Data.size()) - span;
      inflated > PictureBytesLeft) {
    PictureBytesLeft = 0;
    PictureStack.pop_back();
    return;
  } else if (inflated > 0) {
    PictureBytesLeft -= inflated;
  }
  WritePicture(picture.Data, picture.Kind, width, height,
               u"P" + IntToStrU(static_cast<int64_t>(PictureStack.size()) - 1), crop);
}

std::vector<uint8_t> TWordDocument::ImageData(const UString& name) {
  // Inline pictures are numbered as the body is rendered.
  RenderBody();
  if (name.empty() || name[0] != u'P') return THtOfficeBinaryDocument::ImageData(name);
  int64_t index = -1;
  if (!TryParseInt(UStringView(name).substr(1), index) || index < 0 ||
      static_cast<uint64_t>(index) >= PictureStack.size())
    return {};
  const TWordPictureRef& ref = PictureStack[static_cast<size_t>(index)];
  TOfficeArtPicture picture;
  if (ref.Stream == nullptr || !ReadStoredBlip(ref.Stream->Bytes(), ref.Position, picture))
    return {};
  return std::move(picture.Data);
}

// ---- Floating shapes and text boxes

double TWordDocument::OfficeArtPropertyAsFloat(const TOfficeArtShape& shape, uint16_t id) {
  const TOfficeArtProperty* property = shape.Property(id);
  return property != nullptr ? FixedToFloat(property->Value) : 0;
}

uint32_t TWordDocument::ShapeLineColor(const TOfficeArtShape& shape) {
  const TOfficeArtProperty* property = shape.Property(OfficeArtProp::lineColor);
  if (property == nullptr) return 0;
  // The colour reference holds red in its low byte.
  const auto value = static_cast<uint32_t>(property->Value);
  return 0xFF000000u | ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

UString TWordDocument::ShapeLineStyle(const TOfficeArtShape& shape) {
  return shape.Property(OfficeArtProp::lineStyle) != nullptr ? UString(u"solid") : UString();
}

bool TWordDocument::StyleTextBoxShape(const TWordTextBox& box, TCSSStyleSet& style) {
  const auto found = shapeInGroups_.find(box.ShapeId);
  if (found == shapeInGroups_.end()) return false;
  const TOfficeArtShape* shape = found->second;
  const TShapeVPositionAnchor anchor = shape->VerticalAnchor();
  if (!InFooter &&
      (anchor == TShapeVPositionAnchor::vaPage || anchor == TShapeVPositionAnchor::vaTopMargin)) {
    style.Remove(u"display");
    style.SetValue(u"position", u"absolute");
    style.SetValue(
        u"top", IntToStrU(static_cast<int64_t>(TwipsToPixels(box.Top)) - PageMargins[1]) + u"px");
    style.SetValue(u"left", IntToStrU(TwipsToPixels(box.Left)) + u"px");
  }
  if (shape->Property(OfficeArtProp::lineColor) != nullptr || !ShapeLineStyle(*shape).empty())
    style.SetValue(u"border",
                   u"solid " + HtColorToCSS(ShapeLineColor(*shape) | 0xFF000000u) + u" 1px");
  return true;
}

void TWordDocument::WriteFloatingPicture(int64_t firstCp, int64_t lastCp, bool freeStanding) {
  // The first in table order of the shapes anchored in the range.
  size_t first = FloatingPictures.size();
  for (auto at = std::lower_bound(floatAnchors_.begin(), floatAnchors_.end(),
                                  std::make_pair(firstCp, size_t{0}));
       at != floatAnchors_.end() && at->first <= lastCp; ++at)
    first = std::min(first, at->second);
  if (first >= FloatingPictures.size()) return;
  const TWordFloatPic* pic = &FloatingPictures[first];
  const auto found = shapeById_.find(pic->ShapeId);
  if (found == shapeById_.end()) return;
  TOfficeArtShape* shape = found->second;
  TOfficeArtRect rect{TwipsToPixels(pic->Left), TwipsToPixels(pic->Top), TwipsToPixels(pic->Right),
                      TwipsToPixels(pic->Bottom)};
  UString html;
  if (freeStanding && pic->WrapKind == 3) {
    const TShapeVPositionAnchor anchor = shape->VerticalAnchor();
    if (anchor == TShapeVPositionAnchor::vaPage || anchor == TShapeVPositionAnchor::vaTopMargin) {
      rect.Top -= PageMargins[1];
      rect.Bottom -= PageMargins[1];
      html = shape->AsHTML(this, PatternCounter, u"position: absolute;", &rect);
    } else {
      const UString inner = shape->AsHTML(this, PatternCounter, u"position: absolute;", &rect);
      if (!Trim(inner).empty()) html = u"<div style=\"position:relative\">" + inner + u"</div>";
    }
  } else if (pic->WrapKind == 0 || pic->WrapKind == 2) {
    UString open = rect.Left <= 200 ? u"<div style=\"float: left;margin: 10px;"
                                    : u"<div style=\"float: right;margin: 10px;";
    rect.Right -= rect.Left;
    rect.Left = 0;
    if (pic->WrapSide == 3) open += u"clear: both;";
    if (pic->WrapSide == 1) open += u"clear: left;";
    if (pic->WrapSide == 2) open += u"clear: right;";
    const UString inner = shape->AsHTML(this, PatternCounter, u"position: relative;", &rect);
    if (!Trim(inner).empty()) html = open + u"\">" + inner + u"</div>";
  } else {
    const UString inner = shape->AsHTML(this, PatternCounter, u"position: relative;", &rect);
    if (!Trim(inner).empty())
      html = u"<div style=\"position:relative; display: inline-block;\">" + inner + u"</div>";
  }
  AppendHTML(html);
}
