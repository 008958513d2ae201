// The EMF+ records inside an enhanced metafile's comments: the object table, the EMF+ world
// transform, filled shapes, images and strings. A dual picture (its header says the EMF records
// alone suffice) keeps the objects and transforms but writes nothing of its own, so its text
// appears once.
#include <algorithm>
#include <cmath>

#include "drawing/fonts/FontEmbedding.h"
#include "drawing/pictures/EMFImage.h"
#include "drawing/pictures/MetafileNumbers.h"
#include "drawing/pictures/MetafileRecords.h"
#include "platform/CSSColor.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"

namespace {

// Coordinates of a record: signed 16-bit integers with flag 0x4000, else 32-bit floats.
struct TPlusValues {
  // The reader is held by reference, so a TPlusValues must not outlive the converter whose data it
  // reads.
  const TBinaryReader& Data;
  bool Short;
  // Bytes per coordinate: 2 in the compressed form, 4 for floats.
  int64_t Size() const { return Short ? 2 : 4; }
  // Reads coordinate `i` counted from `base`: in short form at base + 2i, else at base + 4i. Short
  // values are signed, so 0xFFFF reads as -1.
  double At(int64_t base, int64_t i) const {
    return Short ? Data.I16LE(base + i * 2) : static_cast<double>(Data.F32LE(base + i * 4));
  }
};

// "<rect x=.. y=.. width=.. height=..\"" with at most two decimals.
void AppendRect(TFastString& out, const TRectF& r) {
  // The tag is left open after the height's closing quote so each caller can add its own fill or
  // stroke attributes and close it.
  out.AppendAscii("<rect x=\"");
  AppendNum(out, r.Left, 2);
  out.AppendAscii("\" y=\"");
  AppendNum(out, r.Top, 2);
  out.AppendAscii("\" width=\"");
  AppendNum(out, r.Width(), 2);
  out.AppendAscii("\" height=\"");
  AppendNum(out, r.Height(), 2);
  out.AppendAscii("\"");
}

}  // namespace

void THtEMFImage::ReadEMFPlusRecords(int64_t start, int64_t length) {
  // A negative length counts as zero and the end is clamped to the data, so the loop never starts
  // past either the comment or the picture.
  const int64_t stop = std::min(start + std::max<int64_t>(0, length), data_.Size());
  int64_t pos = start;
  while (pos < stop) {
    // The first 32 bits hold the record type in the low half and the record's flags in the high
    // half.
    const uint32_t head = data_.U32LE(pos);
    const uint16_t type = static_cast<uint16_t>(head & 0xFFFF);
    const uint16_t flags = static_cast<uint16_t>(head >> 16);
    const int64_t size = data_.U32LE(pos + 4);
    // A size under 8 could not move `pos` past this record's own header, so the loop would never
    // end; the exception stops the run here instead.
    if (size < 8) throw EHtOfficeException("Incorrect EMFPlus: zero length record");
    const int64_t p = pos + 8;
    // `end` bounds what handlers may take from this record; a size that claims more than the
    // comment holds is cut to `stop`.
    const int64_t end = std::min(pos + size, stop);
    // Drawing records take their parameters after the 4-byte data size. PlusObject gets `p`
    // instead, because it reads that size itself.
    const int64_t d = p + 4;  // after the data size
    // In a dual picture the drawing records are skipped, but object and transform records below
    // still run, so later lookups see the same table and transform.
    const bool draw = !plusDual_;
    switch (type) {
      case EmfPlusHeader:
        // Once set, the dual mode stays for the rest of this converter's records; nothing in this
        // loop clears it.
        if ((flags & 1) != 0) plusDual_ = true;
        break;
      case EmfPlusObject: PlusObject(p, end, flags); break;
      case EmfPlusFillRects:
        if (draw) PlusFillRects(d, end, flags);
        break;
      case EmfPlusDrawRects:
        if (draw) PlusDrawRects(d, end, flags);
        break;
      case EmfPlusFillPolygon:
        if (draw) PlusFillPolygon(d, end, flags);
        break;
      case EmfPlusFillEllipse:
        if (draw) PlusFillEllipse(d, flags);
        break;
      case EmfPlusFillPath:
        if (draw) PlusFillPath(d, flags);
        break;
      case EmfPlusDrawImage:
        if (draw) PlusDrawImage(d, flags);
        break;
      case EmfPlusDrawImagePoints:
        if (draw) PlusDrawImagePoints(d, flags);
        break;
      case EmfPlusDrawString:
        if (draw) PlusDrawString(d, end, flags);
        break;
      case EmfPlusSetWorldTransform:
        // Replaces the transform outright, whereas the multiply and scale records combine with the
        // current one.
        plusTransform_ =
            THtMatrixData::Make(data_.F32LE(d), data_.F32LE(d + 4), data_.F32LE(d + 8),
                                data_.F32LE(d + 12), data_.F32LE(d + 16), data_.F32LE(d + 20));
        break;
      case EmfPlusResetWorldTransform: plusTransform_ = THtMatrixData::Identity(); break;
      case EmfPlusMultiplyWorldTransform:
        PlusMultiply(
            THtMatrixData::Make(data_.F32LE(d), data_.F32LE(d + 4), data_.F32LE(d + 8),
                                data_.F32LE(d + 12), data_.F32LE(d + 16), data_.F32LE(d + 20)),
            (flags & 0x2000) != 0);
        break;
      case EmfPlusScaleWorldTransform:
        // A scale is a matrix with only the two diagonal entries set and no translation, combined
        // in the order flag 0x2000 selects.
        PlusMultiply(THtMatrixData::Make(data_.F32LE(d), 0, 0, data_.F32LE(d + 4), 0, 0),
                     (flags & 0x2000) != 0);
        break;
      default: break;
    }
    // Checked after each record, so a short run of records that repeats a large image stops at the
    // output cap rather than at the end of the data.
    CheckOutput();
    // The unclamped size is added, so a record reaching past `stop` ends the loop.
    pos += size;
  }
}

void THtEMFImage::PlusMultiply(const THtMatrixData& m, bool prepend) {
  // Prepended: m applies first, then the current transform.
  plusTransform_ = prepend ? plusTransform_.Multiply(m) : m.Multiply(plusTransform_);
}

TPointF THtEMFImage::PlusMap(double x, double y) const {
  const THtMatrixData& m = plusTransform_;
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  // X takes a, c and e, Y takes b, d and f; with e = 10 and the other entries the identity's, (5,
  // 5) maps to (15, 5).
  return {FiniteValue(fx * m.a + fy * m.c + m.e), FiniteValue(fx * m.b + fy * m.d + m.f)};
}

TEmfPlusObject* THtEMFImage::PlusObjectAt(uint32_t id) {
  // Ids past the table give null; the table only grows when an object record arrives.
  return id < plusObjects_.size() ? &plusObjects_[id] : nullptr;
}

// ---- Objects

void THtEMFImage::PlusObject(int64_t p, int64_t end, uint16_t flags) {
  // The id is the low byte of the flags, so the table never holds more than 256 entries.
  const uint32_t id = flags & 0xFF;
  if (plusObjects_.size() <= id) plusObjects_.resize(id + 1);
  TEmfPlusObject& object = plusObjects_[id];
  int64_t at = p + 4;
  // `n` is the data size as stored; it is cut to the record's bytes below.
  int64_t n = data_.U32LE(p);
  if ((flags & 0x8000) != 0) {
    // A continued object: its total size follows the data size; only this record's part is kept.
    n = data_.U32LE(p + 4);
    at = p + 8;
  }
  // Never negative and never past the record, so the copies below stay inside this record.
  n = std::min(n, std::max<int64_t>(0, end - at));
  // Bits 8 to 14 of the flags give the object type; unknown types leave the entry as it was (empty
  // if it was just created).
  switch ((flags >> 8) & 0x7F) {
    case ObjectTypeBrush:
    case ObjectTypePen:
    case ObjectTypePath:
    case ObjectTypeFont: {
      const std::span<const uint8_t> bytes = data_.Bytes(at, n);
      // A new object under an id replaces the old one entirely; clearing SVG and TextWritten keeps
      // a reused id from drawing the previous nested picture.
      object.Data.assign(bytes.begin(), bytes.end());
      object.SVG.clear();
      object.TextWritten = false;
      break;
    }
    case ObjectTypeImage: PlusImageObject(object, at, end, n); break;
    default: break;
  }
}

void THtEMFImage::PlusImageObject(TEmfPlusObject& object, int64_t p, int64_t end, int64_t n) {
  // Type 1 keeps the bytes from offset 28 as they are; PlusDrawImage and PlusDrawImagePoints later
  // write them as a PNG data URI.
  const uint32_t imageType = data_.U32LE(p + 4);
  object.Data.clear();
  object.SVG.clear();
  object.TextWritten = false;
  if (imageType == 1) {
    const std::span<const uint8_t> bytes =
        data_.Bytes(p + 28, std::clamp<int64_t>(n - 28, 0, end - (p + 28)));
    object.Data.assign(bytes.begin(), bytes.end());
    return;
  }
  // Any other image type is read as a metafile; only metafile types 3 to 5 are converted, the
  // others leave the object empty.
  const uint32_t metafileType = data_.U32LE(p + 8);
  const int64_t size =
      std::clamp<int64_t>(data_.U32LE(p + 12), 0, std::max<int64_t>(0, end - (p + 16)));
  if (metafileType < 3 || metafileType > 5) return;
  // Converts through a nested converter one level deeper, keeping this picture's skip mode, so in
  // skip mode the nested SVG holds its text only.
  object.SVG =
      MetafileToSVG(data_.Bytes(p + 16, size), TIntRect{}, UString(), SkipDrawing, depth_ + 1);
}

uint32_t THtEMFImage::PlusBrushColor(const TEmfPlusObject& object) {
  // Under 12 bytes there is no brush colour to read, and 0 is returned as for any unknown brush
  // type.
  if (object.Data.size() < 12) return 0;
  const TBinaryReader r(object.Data, TPastEnd::Zero);
  // Type 0 is a solid colour stored at offset 8; type 1 blends its foreground and background
  // colours by a weight picked by the hatch style.
  switch (r.U32LE(4)) {
    case 0: return r.U32LE(8);
    case 1: {
      const uint32_t style = r.U32LE(8);
      const uint32_t fore = r.U32LE(12);
      const uint32_t back = r.U32LE(16);
      static constexpr float kFactors[] = {
          0.4f, 0.4f, 0.4f,  0.4f, 0.4f, 0.5f,  0.05f, 0.1f,  0.2f,  0.25f, 0.3f,  0.4f,  0.5f,
          0.6f, 0.7f, 0.75f, 0.8f, 0.9f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f};
      // `f` weighs the foreground and `g` the background; a style outside the table takes an even
      // mix.
      const float f = style < std::size(kFactors) ? kFactors[style] : 0.5f;
      const float g = 1.0f - f;
      uint32_t out = 0;
      // Each of the four bytes, alpha included, is blended separately: with f = 0.4, a foreground
      // byte of 200 and a background byte of 100 give 80 + 60 = 140.
      for (int shift = 0; shift < 32; shift += 8) {
        const int32_t v = RoundToInt32(static_cast<float>((fore >> shift) & 0xFF) * f) +
                          RoundToInt32(static_cast<float>((back >> shift) & 0xFF) * g);
        // Both parts round on their own, so their sum can pass 255 and is capped there.
        out |= static_cast<uint32_t>(std::min(v, 255)) << shift;
      }
      return out;
    }
    default: return 0;
  }
}

UString THtEMFImage::PlusFontFamily(const TEmfPlusObject& object) {
  // The name starts at offset 24; its length in UTF-16 units, read at 20, is cut to the units the
  // data actually holds.
  if (object.Data.size() <= 24) return {};
  const TBinaryReader r(object.Data, TPastEnd::Zero);
  const int64_t length = std::min<int64_t>(r.U32LE(20), (r.Size() - 24) / 2);
  return ReadUtf16Units(r, 24, length);
}

float THtEMFImage::PlusFontSize(const TEmfPlusObject& object) {
  if (object.Data.size() < 12) return 1;
  const TBinaryReader r(object.Data, TPastEnd::Zero);
  // The em size sits at offset 4 and its unit at offset 8; the result is in pixels at 96 per inch.
  const float em = r.F32LE(4);
  switch (r.U32LE(8)) {
    // 12 points become 12 × 96 / 72 = 16 pixels.
    case 3: return em * 96 / 72;
    case 4: return em * 96;
    case 5: return em * 96 / 300;
    case 6: return em * 96 / 25.4f;
    // Any other unit is taken as pixels unchanged.
    default: return em;
  }
}

int32_t THtEMFImage::PlusFontStyle(const TEmfPlusObject& object) {
  if (object.Data.size() < 16) return 0;
  // The low four bits, which PlusDrawString reads as bold, italic, underline and strike-out.
  return static_cast<int32_t>(TBinaryReader(object.Data, TPastEnd::Zero).U32LE(12) & 0x0F);
}

uint32_t THtEMFImage::PlusBrush(uint16_t flags, uint32_t value) {
  // With flag 0x8000 the value is the colour itself; otherwise it is an object id, and a missing
  // object gives colour 0.
  if ((flags & 0x8000) != 0) return value;
  const TEmfPlusObject* object = PlusObjectAt(value);
  return object != nullptr ? PlusBrushColor(*object) : 0;
}

// ---- Shapes

void THtEMFImage::PlusFillRects(int64_t d, int64_t end, uint16_t flags) {
  // The brush sits at `d`, the rectangle count at d + 4, and the rectangles, each x, y, width and
  // height, from d + 8.
  const uint32_t color = PlusBrush(flags, data_.U32LE(d));
  const TPlusValues values{data_, (flags & 0x4000) != 0};
  const int64_t first = d + 8;
  // The count is cut to whole rectangles left in the record: with short coordinates each takes 8
  // bytes, so 20 bytes leave room for 2.
  const int64_t count = std::min<int64_t>(data_.U32LE(d + 4),
                                          std::max<int64_t>(0, end - first) / (values.Size() * 4));
  for (int64_t i = 0; i < count; ++i) {
    const int64_t at = first + i * values.Size() * 4;
    const double x = values.At(at, 0), y = values.At(at, 1);
    const TRectF r =
        plusTransform_.TransformRect({x, y, x + values.At(at, 2), y + values.At(at, 3)});
    AppendRect(output_, r);
    output_.AppendAscii("  fill=\"") << HtColorToCSS(color);
    output_.AppendAscii("\"/>");
  }
}

void THtEMFImage::PlusDrawRects(int64_t d, int64_t end, uint16_t flags) {
  const TPlusValues values{data_, (flags & 0x4000) != 0};
  // This record has no brush field: the count is at `d`, the rectangles follow, and the stroke is
  // always black whatever pen the record names.
  const int64_t first = d + 4;
  const int64_t count =
      std::min<int64_t>(data_.U32LE(d), std::max<int64_t>(0, end - first) / (values.Size() * 4));
  for (int64_t i = 0; i < count; ++i) {
    const int64_t at = first + i * values.Size() * 4;
    const double x = values.At(at, 0), y = values.At(at, 1);
    const TRectF r =
        plusTransform_.TransformRect({x, y, x + values.At(at, 2), y + values.At(at, 3)});
    AppendRect(output_, r);
    output_.AppendAscii("  stroke=\"#000000\" fill=\"none\"/>");
  }
}

void THtEMFImage::WritePlusPath(const UString& d, bool diagonal, uint32_t color) {
  output_.AppendAscii("<path ");
  // crispEdges is set only when no line changes both coordinates, so axis-aligned fills keep sharp
  // edges while slanted ones stay smoothed.
  if (!diagonal) output_.AppendAscii("style=\"shape-rendering: crispEdges\" ");
  output_.AppendAscii("fill=\"") << HtColorToCSS(color);
  output_.AppendAscii("\" d=\"") << d;
  output_.AppendAscii("\"/>");
}

namespace {

// Path data of transformed points, noting segments that change both coordinates.
struct TPlusPath {
  UString D;
  bool Diagonal = false;
  TPointF Last;
  void Point(char16_t command, TPointF p) {
    // Only line commands can make a path diagonal; a move never does.
    if (command == u'L' && p.X != Last.X && p.Y != Last.Y) Diagonal = true;
    D += command;
    D += NumText(p.X, 2);
    D += u' ';
    D += NumText(p.Y, 2);
    D += u' ';
    Last = p;
  }
};

}  // namespace

void THtEMFImage::PlusFillPolygon(int64_t d, int64_t end, uint16_t flags) {
  const uint32_t color = PlusBrush(flags, data_.U32LE(d));
  const TPlusValues values{data_, (flags & 0x4000) != 0};
  const int64_t first = d + 8;
  const int64_t count = std::min<int64_t>(data_.U32LE(d + 4),
                                          std::max<int64_t>(0, end - first) / (values.Size() * 2));
  if (count == 0) return;
  TPlusPath path;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t at = first + i * values.Size() * 2;
    path.Point(i == 0 ? u'M' : u'L', PlusMap(values.At(at, 0), values.At(at, 1)));
  }
  // The polygon is always closed, whatever its last point.
  path.D += u"z ";
  WritePlusPath(path.D, path.Diagonal, color);
}

void THtEMFImage::PlusFillEllipse(int64_t d, uint16_t flags) {
  const uint32_t color = PlusBrush(flags, data_.U32LE(d));
  const TPlusValues values{data_, (flags & 0x4000) != 0};
  // The ellipse's bounding box is x, y, width, height at d + 4; its two corners are mapped
  // separately and handed to AppendEllipse.
  const double x = values.At(d + 4, 0), y = values.At(d + 4, 1);
  const TPointF p1 = PlusMap(x, y);
  const TPointF p2 = PlusMap(x + values.At(d + 4, 2), y + values.At(d + 4, 3));
  AppendEllipse(output_, p1.X, p1.Y, p2.X, p2.Y);
  output_.AppendAscii(" fill=\"") << HtColorToCSS(color);
  output_.AppendAscii("\"/>");
}

void THtEMFImage::PlusFillPath(int64_t d, uint16_t flags) {
  const uint32_t color = PlusBrush(flags, data_.U32LE(d));
  // The path is the object whose id is the flags' low byte, while the brush comes from `d`.
  const TEmfPlusObject* object = PlusObjectAt(flags & 0xFF);
  if (object == nullptr) return;
  const TBinaryReader r(object->Data, TPastEnd::Zero);
  const uint32_t pointFlags = r.U32LE(8);
  // Flag 0x20000 means relative 32-bit pairs; otherwise 0x4000 means 16-bit pairs; otherwise
  // floats. Both 32-bit forms take 8 bytes a point.
  const int64_t pointSize = (pointFlags & 0x20000) == 0 && (pointFlags & 0x4000) != 0 ? 4 : 8;
  const int64_t count =
      std::min<int64_t>(r.U32LE(4), std::max<int64_t>(0, r.Size() - 12) / pointSize);
  if (count == 0) return;
  std::vector<TPointF> points;
  points.reserve(static_cast<size_t>(count));
  // `at` ends just past the points, where the per-point type bytes start, one byte for each point.
  int64_t at = 12;
  double x = 0, y = 0;
  for (int64_t i = 0; i < count; ++i) {
    if ((pointFlags & 0x20000) != 0) {
      // Relative points: each pair is added to the previous point.
      x += r.I32LE(at);
      y += r.I32LE(at + 4);
      at += 8;
    } else if ((pointFlags & 0x4000) != 0) {
      x = r.I16LE(at);
      y = r.I16LE(at + 2);
      at += 4;
    } else {
      x = r.F32LE(at);
      y = r.F32LE(at + 4);
      at += 8;
    }
    points.push_back(PlusMap(x, y));
  }
  TPlusPath path;
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t pointType = r.U8(at + i);
    // A type whose low four bits are zero starts a new figure; bit 0x80 closes the figure after
    // its point.
    path.Point(i == 0 || (pointType & 0x0F) == 0 ? u'M' : u'L', points[static_cast<size_t>(i)]);
    if ((pointType & 0x80) != 0) path.D += u"z ";
  }
  // A closing `z` always ends the data, so the last figure is filled closed.
  path.D += u"z ";
  WritePlusPath(path.D, path.Diagonal, color);
}

// ---- Images and strings

void THtEMFImage::PlusDrawImage(int64_t d, uint16_t flags) {
  const TEmfPlusObject* object = PlusObjectAt(flags & 0xFF);
  // Only a bitmap object draws here: metafile images, empty entries and anything in skip mode are
  // left out.
  if (object == nullptr || !object->SVG.empty() || object->Data.empty() || SkipDrawing) return;
  const TPlusValues values{data_, (flags & 0x4000) != 0};
  // The destination rectangle is written as stored, without the EMF+ world transform that the
  // other drawing records apply.
  const int64_t at = d + 24;
  hasImages_ = true;
  output_.AppendAscii("<image x=\"")
      .AppendInt(RoundToInt32(values.At(at, 0)))
      .AppendAscii("\" y=\"");
  output_.AppendInt(RoundToInt32(values.At(at, 1)))
      .AppendAscii("\" width=\"")
      .AppendInt(RoundToInt32(values.At(at, 2)));
  output_.AppendAscii("\" height=\"").AppendInt(RoundToInt32(values.At(at, 3)));
  output_.AppendAscii("\" xlink:href=\"data:image/PNG;base64,") << Base64Encode(object->Data);
  output_.AppendAscii("\"/>");
}

void THtEMFImage::PlusDrawImagePoints(int64_t d, uint16_t flags) {
  TEmfPlusObject* object = PlusObjectAt(flags & 0xFF);
  // In skip mode a nested picture's text is written at its first drawing only.
  if (object == nullptr || (SkipDrawing && object->TextWritten)) return;
  const int64_t at = d + 28;
  double left = 0, top = 0, right = 0, bottom = 0;
  // The three points sit at `at` (left, top), `at + 4` and `at + 8`; the right edge comes from the
  // second point's x and the bottom from the third point's y.
  if ((flags & 0x0800) != 0) {
    left = data_.I16LE(at);
    top = data_.I16LE(at + 2);
    right = left + data_.I16LE(at + 4);
    bottom = top + data_.I16LE(at + 10);
  } else if ((flags & 0x4000) != 0) {
    left = data_.I16LE(at);
    top = data_.I16LE(at + 2);
    right = data_.I16LE(at + 4);
    bottom = data_.I16LE(at + 10);
  } else {
    // Float coordinates are rounded to integers before the transform, as the short forms already
    // are.
    left = RoundToInt32(data_.F32LE(at));
    top = RoundToInt32(data_.F32LE(at + 4));
    right = RoundToInt32(data_.F32LE(at + 8));
    bottom = RoundToInt32(data_.F32LE(at + 20));
  }
  const TRectF r = plusTransform_.TransformRect({left, top, right, bottom});
  if (!object->SVG.empty()) {
    // The nested picture's own svg element becomes a group scaled into the rectangle.
    const UString& svg = object->SVG;
    // `close` ends the nested svg's opening tag; the last six characters are dropped as its
    // closing tag, which the size check keeps from underflowing.
    const size_t close = svg.find(u'>');
    const size_t widthAt = svg.find(u" width=\"");
    if (close == UString::npos || svg.size() < 6 + close) return;
    double width = 0;
    if (widthAt != UString::npos && widthAt < close) {
      const size_t from = widthAt + 8;
      const size_t to = svg.find(u'"', from);
      int64_t w = 0;
      if (to != UString::npos && TryParseInt(UStringView(svg).substr(from, to - from), w))
        width = static_cast<double>(w);
    }
    if (width == 0) return;  // no size to scale from: the image is left out
    // One scale serves both axes, taken from widths alone: a nested width of 200 drawn 100 wide
    // gives 0.5, and the target height is not used.
    const double scale = FiniteValue((r.Right - r.Left) / width);
    static constexpr std::u16string_view kOpen = u"<svg xmlns=\"http://www.w3.org/2000/svg\"";
    // The opening tag's attributes are copied onto the group, skipping the namespace declaration
    // when present, otherwise just the four characters before the first attribute.
    const size_t attributes = svg.starts_with(kOpen) ? kOpen.size() : 4;
    // A nested picture holding image references marks this picture as holding images too.
    if (svg.find(u"xlink:href") != UString::npos) hasImages_ = true;
    output_.AppendAscii("<g");
    output_.Append(UStringView(svg).substr(attributes, close - attributes));
    output_.AppendAscii(" transform=\"translate(")
        .AppendInt(RoundToInt32(r.Left))
        .AppendAscii(", ");
    output_.AppendInt(RoundToInt32(r.Top)).AppendAscii(") scale(");
    AppendNum(output_, scale, 4);
    output_.AppendAscii(", ");
    AppendNum(output_, scale, 4);
    output_.AppendAscii(")\">");
    output_.Append(UStringView(svg).substr(close + 1, svg.size() - 6 - (close + 1)));
    output_.AppendAscii("</g>");
    // Set only in skip mode; when drawing, the nested picture is drawn at each of its drawings.
    object->TextWritten = SkipDrawing;
    return;
  }
  // A bitmap object is placed in the transformed rectangle, rounded to whole pixels.
  if (object->Data.empty() || SkipDrawing) return;
  hasImages_ = true;
  output_.AppendAscii("<image x=\"").AppendInt(RoundToInt32(r.Left)).AppendAscii("\" y=\"");
  output_.AppendInt(RoundToInt32(r.Top))
      .AppendAscii("\" width=\"")
      .AppendInt(RoundToInt32(r.Width()));
  output_.AppendAscii("\" height=\"").AppendInt(RoundToInt32(r.Height()));
  output_.AppendAscii("\" xlink:href=\"data:image/PNG;base64,") << Base64Encode(object->Data);
  output_.AppendAscii("\"/>");
}

void THtEMFImage::PlusDrawString(int64_t d, int64_t end, uint16_t flags) {
  const uint32_t brush = data_.U32LE(d);
  // The brush sits at `d`, the length in UTF-16 units at d + 8, the layout origin at d + 12 and d
  // + 16, and the text from d + 28.
  const int64_t textAt = d + 28;
  const int64_t length =
      std::min<int64_t>(data_.U32LE(d + 8), std::max<int64_t>(0, end - textAt) / 2);
  // Only a direct colour is used; when the brush is an object id, the text gets colour 0.
  const uint32_t color = (flags & 0x8000) != 0 ? brush : 0;
  // A font id with no entry reads as empty data: size 1, no family and no style bits.
  static const TEmfPlusObject kNoFont;
  const TEmfPlusObject* found = PlusObjectAt(flags & 0xFF);
  const TEmfPlusObject& font = found != nullptr ? *found : kNoFont;
  const TPointF p = PlusMap(data_.F32LE(d + 12), data_.F32LE(d + 16));
  const int32_t x = RoundToInt32(p.X);
  const int32_t y = RoundToInt32(p.Y);
  // The absolute value is used, so a negative em size still gives a positive font size.
  const double size = std::fabs(FiniteValue(PlusFontSize(font)));
  const UString text = ReadUtf16Units(data_, textAt, length);
  // Runs before the element is written, so a blank can go between this text and a separate label
  // written before it.
  SeparateText(x, y, 0, size);
  output_.AppendAscii("<text x=\"")
      .AppendInt(x)
      .AppendAscii("\" y=\"")
      .AppendInt(y)
      .AppendAscii("\" ");
  output_.AppendAscii(" style=\"");
  const int32_t style = PlusFontStyle(font);
  if ((style & 1) != 0) output_.AppendAscii("font-weight:bold;");
  if ((style & 2) != 0) output_.AppendAscii("font-style:italic;");
  if ((style & 4) != 0) output_.AppendAscii("text-decoration:underline;");
  if ((style & 8) != 0) output_.AppendAscii("text-decoration:line-through;");
  output_.AppendAscii("fill:") << HtColorToCSS(color);
  output_.AppendAscii(";font-size: ");
  AppendNum(output_, size, 2);
  output_.AppendAscii("px;font-family:'") << FamilyInStyle(PlusFontFamily(font));
  output_.AppendAscii("'\">").AppendHTMLEncoded(text).AppendAscii("</text>");
  // The advance is estimated from the size and the character count, so it is passed as not exact.
  EndText(x, y, TTextPlacement::EstimatedAdvance(size, text.size()), false);
}
