// QuickDraw pictures to SVG:
// - Reading: the entry point, the opcode loop and the closing of the svg element;
// - Opcodes: one reader per family (state, lines, text, shapes, pixel data, what is skipped),
//   named by the opcode table;
// - Paths and shapes: lines gathered into paths, rectangles, ovals, arcs, polygons, clip groups;
// - Text: text opcodes as positioned text elements in the current font;
// - Pixel data: bitmaps and pixel maps unpacked (PackBits) and written as PNG images.
#include "drawing/pictures/PictPicture.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "drawing/fonts/FontEmbedding.h"
#include "drawing/pictures/DIBImage.h"
#include "drawing/pictures/MetafileRecords.h"
#include "platform/CSSColor.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Stream.h"
#include "platform/WorkMeter.h"

namespace {

constexpr int kMacRoman = 10000;

// Thrown inside the opcode loop for an opcode the reader does not know.
class EPictOpcode : public EHtOfficeException {
 public:
  using EHtOfficeException::EHtOfficeException;
};

}  // namespace

// Builds a converter for each call with the target size and style, and copies the bytes so the
// reader owns them. Images is false when skipDrawing is set, so no pixel data is decoded. Any
// exception, bad_alloc included, gives an empty string.
UString TPictPicture::PictToSVG(std::span<const uint8_t> data, float left, float top, float right,
                                float bottom, const UString& style, bool skipDrawing) {
  try {
    auto image = std::make_unique<TPictPicture>();
    image->DestRect = {left, top, right, bottom};
    image->Style = style;
    image->Images = !skipDrawing;
    image->Strict = false;
    return image->Convert(std::vector<uint8_t>(data.begin(), data.end()));
  } catch (...) {
    // An odd preview never ends the conversion of the document that embeds it.
    return {};
  }
}

// The reader yields zero past the end, so a truncated picture reads zeros instead of failing.
// Outside Strict, any error but bad_alloc ends the opcode loop quietly, and Finish still closes
// what was written, so a picture broken halfway keeps its first part.
UString TPictPicture::Convert(std::vector<uint8_t> bytes) {
  bytes_ = std::move(bytes);
  r_ = TBinaryReader(bytes_, TPastEnd::Zero);
  try {
    Run();
  } catch (const EPictOpcode&) {
    if (Strict) throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    if (Strict) throw;
  }
  return Finish();
}

void TPictPicture::Run() {
  r_.ReadU16BE();  // picture size, not used
  ReadRect();      // picture frame, not used
  for (;;) {
    CheckWork();
    if ((r_.Position() & 1) != 0) r_.Skip(1);  // opcodes are word-aligned
    if (r_.Remaining() < 2) return;
    if (!Opcode(r_.ReadU16BE())) return;
    // Output and clip definitions together are capped at 32 << 20 units; past that the loop
    // throws, which Convert swallows unless Strict is set.
    if (writer_.Length() + clipDefs_.size() > (size_t{32} << 20))
      throw EHtOfficeException("Incorrect PICT: picture too large");
  }
}

// The svg start tag is built last because viewBox_ comes from the header opcode and hasImages_
// from pixel data, and both are known only after the loop. Open paths and clip groups are closed
// first, and clip definitions go at the end of the body.
UString TPictPicture::Finish() {
  EndPath();
  if (inClip_) writer_.AppendAscii("</g>");
  inClip_ = false;
  if (!clipDefs_.empty()) writer_.AppendAscii("<defs>") << clipDefs_;
  if (!clipDefs_.empty()) writer_.AppendAscii("</defs>");
  writer_.AppendAscii("</svg>");
  TFastString head(256 + Style.size());
  head.AppendAscii("<svg fill=\"none\" stroke=\"none\"");
  if (hasImages_) head.AppendAscii(" xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
  head.AppendAscii(" viewbox=\"");
  AppendNum(head, viewBox_.Left, 2);
  head.Append(u' ');
  AppendNum(head, viewBox_.Top, 2);
  head.Append(u' ');
  AppendNum(head, static_cast<double>(viewBox_.Right) - viewBox_.Left, 2);
  head.Append(u' ');
  AppendNum(head, static_cast<double>(viewBox_.Bottom) - viewBox_.Top, 2);
  head.AppendAscii("\"");
  // Without a destination width, the svg takes its size from viewbox alone.
  if (DestRect.Width() != 0) {
    head.AppendAscii(" width=\"");
    AppendNum(head, DestRect.Width(), 2);
    head.AppendAscii("\" height=\"");
    AppendNum(head, DestRect.Height(), 2);
    head.AppendAscii("\"");
  }
  if (!Style.empty()) head.AppendAscii(" style=\"").AppendAttrEncoded(Style).AppendAscii("\"");
  head.AppendAscii(">");
  UString svg = head.Str();
  svg += writer_.Str();
  writer_.Clear();
  return svg;
}

// ---- Reading

TPictPicture::TPoint16 TPictPicture::ReadPoint() {
  TPoint16 p;
  p.V = r_.ReadI16BE();
  p.H = r_.ReadI16BE();
  return p;
}

TPictPicture::TRect16 TPictPicture::ReadRect() {
  TRect16 rect;
  rect.Top = r_.ReadI16BE();
  rect.Left = r_.ReadI16BE();
  rect.Bottom = r_.ReadI16BE();
  rect.Right = r_.ReadI16BE();
  return rect;
}

uint32_t TPictPicture::ReadRGB() {
  // Only the high byte of each 16-bit component is kept, and alpha is opaque: 0xFFFF, 0x8000,
  // 0x0000 gives 0xFFFF8000.
  const uint32_t red = r_.ReadU16BE() >> 8;
  const uint32_t green = r_.ReadU16BE() >> 8;
  const uint32_t blue = r_.ReadU16BE() >> 8;
  return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

// ---- Opcodes

namespace {

bool In(uint16_t op, uint16_t first, uint16_t last) { return op >= first && op <= last; }

// Whether `op` is one of the five verbs of the shape family starting at `family`.
bool InFamily(uint16_t op, uint16_t family) { return In(op, family, family + 4); }

// The three opcodes after a family's five verbs, reserved.
bool AfterFamily(uint16_t op, uint16_t family) { return In(op, family + 5, family + 7); }

// Opcodes that carry no data: NOP, the reserved ones of that kind, the same-region family (a
// region is never drawn) and the version opcode of version 2 pictures.
bool WithoutData(uint16_t op) {
  return op == PictNop || In(op, 0x0017, 0x0019) || op == PictHiliteMode || op == PictDefHilite ||
         AfterFamily(op, PictFrameSameRect) || AfterFamily(op, PictFrameSameRRect) ||
         AfterFamily(op, PictFrameSameOval) || AfterFamily(op, PictFrameSamePoly) ||
         In(op, PictFrameSameRgn, PictFrameSameRgn + 7) || In(op, 0x00B0, 0x00CF) ||
         op == PictVersion || op == 0x80FF;
}

// Reserved opcodes followed by a 16-bit data length.
bool ReservedWithDataLength(uint16_t op) {
  return In(op, 0x0024, 0x0027) || op == PictGlyphState || op == 0x002F ||
         AfterFamily(op, PictFramePoly) || AfterFamily(op, PictFrameRgn) ||
         In(op, 0x0092, 0x0097) || In(op, 0x009C, 0x009F) || In(op, 0x00A2, 0x00AF);
}

}  // namespace

bool TPictPicture::Opcode(uint16_t op) {
  // WithoutData runs before the family readers because some of its opcodes lie in the ranges those
  // readers test. Any opcode that no reader takes throws.
  if (op == PictOpEndPic) return false;
  if (WithoutData(op)) return true;
  if (StateOpcode(op) || LineOpcode(op) || TextOpcode(op) || ShapeOpcode(op) || PixelOpcode(op) ||
      SkippedOpcode(op))
    return true;
  throw EPictOpcode("Opcode " + std::to_string(op));
}

bool TPictPicture::StateOpcode(uint16_t op) {
  switch (op) {
    case PictClip: {
      // The region's size word counts itself and the rectangle, so at least 10 bytes are passed
      // whatever the size says. Only the bounding rectangle is used, as a four-corner clip.
      EndPath();
      const int64_t start = r_.Position();
      const int64_t size = r_.ReadU16BE();
      const TRect16 b = ReadRect();
      Clip({{b.Top, b.Left}, {b.Top, b.Right}, {b.Bottom, b.Right}, {b.Bottom, b.Left}});
      r_.Seek(start + std::max<int64_t>(size, 10));
      return true;
    }
    case PictBkPat:
    case PictPnPat:
    case PictFillPat:
    case PictTxRatio: r_.Skip(8); return true;
    case PictTxFont: {
      textFont_ = r_.ReadI16BE();
      const int16_t f = textFont_;
      // Font numbers map to a fixed set of families, and any number outside the listed ranges
      // gives Arial. A later font name opcode replaces the choice.
      fontName_ = f >= 2 && f <= 12    ? u"Tahoma"
                  : f >= 13 && f <= 20 ? u"Times New Roman"
                  : f == 22            ? u"Segoe UI"
                                       : u"Arial";
      return true;
    }
    case PictTxFace: textFace_ = r_.ReadU8() & 7; return true;
    case PictTxMode:
    case PictPnMode:
    case PictPnLocHFrac:
    case PictChExtra:
    case PictVersionOp: r_.Skip(2); return true;
    case PictSpExtra: r_.Skip(4); return true;
    case PictPnSize:
      penSize_ = ReadPoint();
      // Pen size and colour changes end the open path, since its attributes were written when it
      // opened.
      EndPath();
      return true;
    case PictOvSize: ovalSize_ = ReadPoint(); return true;
    case PictOrigin: {
      const TPoint16 d = ReadPoint();
      // Origin deltas add up across opcodes.
      origin_.V += d.V;
      origin_.H += d.H;
      return true;
    }
    case PictTxSize: textSize_ = r_.ReadU16BE(); return true;
    case PictFgColor:
      foreColor_ = r_.ReadU32BE();
      EndPath();
      return true;
    case PictBkColor:
      backColor_ = r_.ReadU32BE();
      EndPath();
      return true;
    case PictBkPixPat:
    case PictPnPixPat:
    case PictFillPixPat: {
      const uint16_t type = r_.ReadU16BE();
      r_.Skip(8);
      // A type 2 pattern carries one RGB colour, used as the foreground. Other types carry a pixel
      // pattern, which PixelData reads past without drawing.
      if (type == 2) foreColor_ = ReadRGB();
      else PixelData(op);
      return true;
    }
    case PictRgbFgCol:
      foreColor_ = ReadRGB();
      EndPath();
      return true;
    case PictRgbBkCol:
      backColor_ = ReadRGB();
      EndPath();
      return true;
    case PictHiliteColor:
    case PictOpColor: r_.Skip(6); return true;
    default: return false;
  }
}

bool TPictPicture::LineOpcode(uint16_t op) {
  switch (op) {
    case PictLine: {
      const TPoint16 a = ReadPoint();
      const TPoint16 b = ReadPoint();
      // OpenPath does nothing while a path is open, so successive lines join into one path
      // element.
      OpenPath(false);
      PathPoint(u'M', a.H, a.V);
      PathPoint(u'L', b.H, b.V);
      return true;
    }
    case PictLineFrom: {
      const TPoint16 b = ReadPoint();
      OpenPath(false);
      PathPoint(u'L', b.H, b.V);
      return true;
    }
    case PictShortLine: {
      const TPoint16 a = ReadPoint();
      // Deltas are signed bytes: 0xFF steps back one pixel.
      const int dh = static_cast<int8_t>(r_.ReadU8());
      const int dv = static_cast<int8_t>(r_.ReadU8());
      OpenPath(false);
      PathPoint(u'M', a.H, a.V);
      PathPoint(u'L', a.H + dh, a.V + dv);
      return true;
    }
    case PictShortLineFrom: {
      const int dh = static_cast<int8_t>(r_.ReadU8());
      const int dv = static_cast<int8_t>(r_.ReadU8());
      OpenPath(false);
      PathPoint(u'L', penLocation_.H + dh, penLocation_.V + dv);
      return true;
    }
    default: return false;
  }
}

bool TPictPicture::TextOpcode(uint16_t op) {
  switch (op) {
    case PictLongText:
    case PictDHText:
    case PictDVText:
    case PictDHDVText: Text(op); return true;
    case PictFontName: {
      const int64_t length = r_.ReadU16BE();
      // end is taken before the skipped word and the name, so the final Seek passes any padding
      // after the name; the name length is capped at the bytes left before end.
      const int64_t end = r_.Position() + length;
      r_.Skip(2);
      const int64_t nameLength =
          std::min<int64_t>(r_.ReadU8(), std::max<int64_t>(0, end - r_.Position()));
      fontName_ = DecodeCodePage(r_.ReadBytes(nameLength), kMacRoman);
      r_.Seek(end);
      return true;
    }
    case PictLineJustify: r_.Skip(10); return true;
    default: return false;
  }
}

bool TPictPicture::ShapeOpcode(uint16_t op) {
  // The low three bits pick the verb, which VerbPaint turns into paint. The kind (0 rectangle, 1
  // rounded, 2 oval) follows from which family base op is at or past.
  const int verb = op & 7;
  // Rectangles, rounded rectangles and ovals with their own rectangle, or the last one again.
  if (InFamily(op, PictFrameRect) || InFamily(op, PictFrameRRect) || InFamily(op, PictFrameOval)) {
    EndPath();
    curRect_ = ReadRect();
    Shape(op, op >= PictFrameOval ? 2 : op >= PictFrameRRect ? 1 : 0);
    return true;
  }
  if (InFamily(op, PictFrameSameRect) || InFamily(op, PictFrameSameRRect) ||
      InFamily(op, PictFrameSameOval)) {
    EndPath();
    Shape(op, op >= PictFrameSameOval ? 2 : op >= PictFrameSameRRect ? 1 : 0);
    return true;
  }
  if (AfterFamily(op, PictFrameRect) || AfterFamily(op, PictFrameRRect) ||
      AfterFamily(op, PictFrameOval)) {
    r_.Skip(8);
    return true;
  }
  if (InFamily(op, PictFrameArc) || InFamily(op, PictFrameSameArc)) {
    EndPath();
    // Only the explicit arc opcodes carry a rectangle; the same-arc ones reuse curRect_.
    if (op < PictFrameSameArc) curRect_ = ReadRect();
    const int32_t start = r_.ReadI16BE();
    const int32_t extent = r_.ReadI16BE();
    Arc(verb, start, extent);
    return true;
  }
  if (AfterFamily(op, PictFrameArc)) {
    r_.Skip(12);
    return true;
  }
  if (AfterFamily(op, PictFrameSameArc)) {
    r_.Skip(4);
    return true;
  }
  if (InFamily(op, PictFramePoly)) {
    Polygon(verb);
    return true;
  }
  if (InFamily(op, PictFrameSamePoly)) {
    DrawPolygon(verb);
    return true;
  }
  return false;
}

bool TPictPicture::PixelOpcode(uint16_t op) {
  switch (op) {
    case PictBitsRect:
    case PictBitsRgn:
    case PictPackBitsRect:
    case PictPackBitsRgn:
    case PictDirectBitsRect:
    case PictDirectBitsRgn: PixelData(op); return true;
    default: return false;
  }
}

// Opcodes read past: comments, the version 2 header, and the reserved opcodes the table gives by
// their data size alone (written here by number, as the table has no name for them).
bool TPictPicture::SkippedOpcode(uint16_t op) {
  switch (op) {
    case PictShortComment:
    case 0x01FF: r_.Skip(2); return true;
    case PictLongComment:
      r_.Skip(2);
      r_.Skip(r_.ReadU16BE());
      return true;
    case 0x0BFE: r_.Skip(4); return true;
    case 0x0BFF: r_.Skip(22); return true;
    case PictHeaderOp: HeaderOpcode(); return true;
    case 0x7EFF: r_.Skip(24); return true;
    case 0x7FFF: r_.Skip(254); return true;
    case 0xFFFF: r_.Skip(r_.ReadU32BE()); return true;
    default: break;
  }
  if (ReservedWithDataLength(op)) {
    SkipDataLength();
    return true;
  }
  if (InFamily(op, PictFrameRgn)) {
    // A region's size counts its own two bytes.
    r_.Skip(std::max(0, r_.ReadU16BE() - 2));
    return true;
  }
  // Opcodes in this range carry a 32-bit data length.
  if (In(op, 0x00D0, 0x00FE)) {
    r_.Skip(r_.ReadU32BE());
    return true;
  }
  return false;
}

void TPictPicture::HeaderOpcode() {
  const int16_t version = r_.ReadI16BE();
  if (version == -1) {
    // The original version 2 header: the bounding box at 72 dpi as 16.16 fixed-point values
    // (left, top, right, bottom).
    r_.Skip(2);
    // The shift keeps the integer part of each 16.16 value. Other versions give the box as a plain
    // rectangle after ten bytes.
    viewBox_.Left = r_.ReadI32BE() >> 16;
    viewBox_.Top = r_.ReadI32BE() >> 16;
    viewBox_.Right = r_.ReadI32BE() >> 16;
    viewBox_.Bottom = r_.ReadI32BE() >> 16;
    r_.Skip(4);
    return;
  }
  r_.Skip(10);
  viewBox_ = ReadRect();
  r_.Skip(4);
}

// ---- Paths and shapes

void TPictPicture::OpenPath(bool filled) {
  // A filled path gets a fill and no stroke. An unfilled one gets a stroke in the fore colour,
  // with the pen's vertical size as its width.
  if (inPath_) return;
  writer_.AppendAscii("\r\n<path ");
  if (filled) writer_.AppendAscii("fill=\"") << HtColorToCSS(foreColor_);
  if (filled) writer_.AppendAscii("\" ");
  else writer_.AppendAscii("fill=\"none\" ");
  if (!filled) {
    writer_.AppendAscii("stroke=\"") << HtColorToCSS(foreColor_);
    writer_.AppendAscii("\" stroke-width=\"").AppendInt(penSize_.V).AppendAscii("\" ");
  } else {
    writer_.AppendAscii("stroke=\"none\" ");
  }
  writer_.AppendAscii("d=\"");
  inPath_ = true;
}

void TPictPicture::EndPath() {
  if (!inPath_) return;
  writer_.AppendAscii("\"/>");
  inPath_ = false;
}

void TPictPicture::PathPoint(char16_t command, double x, double y) {
  // A line without a current point starts where the pen is.
  if (command == u'L' && writer_.Str().back() == u'"')
    PathPoint(u'M', penLocation_.H, penLocation_.V);
  writer_ << command;
  AppendNum(writer_, x, 2);
  writer_.Append(u' ');
  AppendNum(writer_, y, 2);
  writer_.Append(u' ');
  // Coordinates are clamped to the 32-bit range before truncation into the pen location, which
  // short line-from opcodes move from.
  penLocation_ = {static_cast<int32_t>(FiniteValue(y)), static_cast<int32_t>(FiniteValue(x))};
}

bool TPictPicture::VerbPaint(int verb, UString& paint) const {
  // Verb 0 strokes, 1 and 2 fill with the fore colour, and 4 fills with the back colour. Verb 3
  // and any other value return false, so the caller draws nothing.
  switch (verb) {
    case 0:
      paint = u"fill=\"none\" stroke=\"" + HtColorToCSS(foreColor_) + u"\" stroke-width=\"" +
              IntToStrU(penSize_.V) + u"\"";
      return true;
    case 1:
    case 2: paint = u"fill=\"" + HtColorToCSS(foreColor_) + u"\" stroke=\"none\""; return true;
    case 4: paint = u"fill=\"" + HtColorToCSS(backColor_) + u"\" stroke=\"none\""; return true;
    default: return false;
  }
}

void TPictPicture::Shape(uint16_t op, int kind) {
  UString paint;
  if (!VerbPaint(op & 7, paint)) return;
  // Corners may come in either order; the box is normalised so width and height are never
  // negative.
  const double left = std::min(curRect_.Left, curRect_.Right);
  const double top = std::min(curRect_.Top, curRect_.Bottom);
  const double width = std::abs(curRect_.Right - curRect_.Left);
  const double height = std::abs(curRect_.Bottom - curRect_.Top);
  if (kind == 2) {
    AppendEllipse(writer_, left, top, left + width, top + height);
  } else {
    writer_.AppendAscii("<rect x=\"");
    AppendNum(writer_, left, 2);
    writer_.AppendAscii("\" y=\"");
    AppendNum(writer_, top, 2);
    writer_.AppendAscii("\" width=\"");
    AppendNum(writer_, width, 2);
    writer_.AppendAscii("\" height=\"");
    AppendNum(writer_, height, 2);
    writer_.AppendAscii("\"");
    if (kind == 1) {
      // Corner radii come from the last oval size opcode, with its vertical part as rx.
      writer_.AppendAscii(" rx=\"").AppendInt(std::abs(ovalSize_.V)).AppendAscii("\" ry=\"");
      writer_.AppendInt(std::abs(ovalSize_.H)).AppendAscii("\"");
    }
  }
  writer_.Append(u' ') << paint;
  writer_.AppendAscii("/>");
}

void TPictPicture::Arc(int verb, int32_t start, int32_t extent) {
  UString paint;
  if (!VerbPaint(verb, paint)) return;
  // A negative extent becomes a positive one ending where it began: start 90 with extent -45
  // becomes start 45 with extent 45.
  if (extent < 0) {
    start += extent;
    extent = -extent;
  }
  extent = std::min(extent, 360);
  const double cx = (static_cast<double>(curRect_.Left) + curRect_.Right) / 2;
  const double cy = (static_cast<double>(curRect_.Top) + curRect_.Bottom) / 2;
  const double rx = std::abs(curRect_.Right - curRect_.Left) / 2.0;
  const double ry = std::abs(curRect_.Bottom - curRect_.Top) / 2.0;
  // Angles run clockwise from twelve o'clock.
  auto at = [&](double degrees, double& x, double& y) {
    // At 0 degrees the point is at the top centre, and at 90 at the right, in y-down coordinates.
    const double a = degrees * 3.14159265358979323846 / 180;
    x = cx + rx * std::sin(a);
    y = cy - ry * std::cos(a);
  };
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  at(start, x1, y1);
  // The end point uses at most 359 degrees because an SVG arc with equal endpoints draws nothing;
  // 360 still sets the large-arc flag.
  at(start + std::min(extent, 359), x2, y2);
  TFastString& w = writer_;
  w.AppendAscii("<path d=\"");
  // Filled verbs draw a wedge from the centre, closed with z; the frame verb draws only the open
  // arc.
  if (verb != 0) {
    w.AppendAscii("M");
    AppendNum(w, cx, 2);
    w.Append(u' ');
    AppendNum(w, cy, 2);
    w.AppendAscii(" L");
  } else {
    w.AppendAscii("M");
  }
  AppendNum(w, x1, 2);
  w.Append(u' ');
  AppendNum(w, y1, 2);
  w.AppendAscii(" A");
  AppendNum(w, rx, 2);
  w.Append(u' ');
  AppendNum(w, ry, 2);
  // The large-arc flag is set past 180 degrees, and sweep flag 1 follows the clockwise angles.
  w.AppendAscii(extent > 180 ? " 0 1 1 " : " 0 0 1 ");
  AppendNum(w, x2, 2);
  w.Append(u' ');
  AppendNum(w, y2, 2);
  if (verb != 0) w.AppendAscii(" z");
  w.AppendAscii("\" ") << paint;
  w.AppendAscii("/>");
}

void TPictPicture::Polygon(int verb) {
  const int64_t size = r_.ReadU16BE();
  // The size word counts itself, and the count is also capped at the four-byte points actually
  // left.
  const int64_t count = std::min<int64_t>(std::max<int64_t>(0, size - 2) / 4, r_.Remaining() / 4);
  polygon_.clear();
  polygon_.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) polygon_.push_back(ReadPoint());
  // Skip what the size says beyond the points that were there.
  r_.Seek(std::max(r_.Position(), r_.Position() + (size - 2) % 4));
  DrawPolygon(verb);
}

void TPictPicture::DrawPolygon(int verb) {
  // A painted polygon in a black fore colour becomes a clip group from its vertices instead of
  // being drawn. The first two stored points are not used as vertices, here or below.
  if (foreColor_ == 0xFF000000u && verb == 1) {
    if (polygon_.size() > 2) Clip(std::vector<TPoint16>(polygon_.begin() + 2, polygon_.end()));
    return;
  }
  EndPath();
  // Verb 3 draws nothing, and a polygon needs at least one point past the first two.
  if (verb == 3 || polygon_.size() <= 2) return;
  OpenPath(verb != 0);
  for (size_t i = 2; i < polygon_.size(); ++i)
    PathPoint(i == 2 ? u'M' : u'L', polygon_[i].H, polygon_[i].V);
  if (verb != 0) writer_.AppendAscii("z");
  EndPath();
}

void TPictPicture::Clip(const std::vector<TPoint16>& points) {
  EndPath();
  // Each clip ends the previous clip group instead of nesting in it. Ids cl1, cl2 and so on come
  // from clipCount_, and the definitions are gathered separately for Finish to write at the end.
  if (inClip_) writer_.AppendAscii("</g>");
  UString d;
  for (size_t i = 0; i < points.size(); ++i) {
    d += i == 0 ? u'M' : u'L';
    d += NumText(points[i].H, 2) + u' ' + NumText(points[i].V, 2);
  }
  d += u'z';
  ++clipCount_;
  const UString id = u"cl" + IntToStrU(clipCount_);
  clipDefs_ += u"<clipPath id=\"" + id + u"\"><path d=\"" + d + u"\"/></clipPath>";
  writer_.AppendAscii("<g clip-path=\"url(#") << id;
  writer_.AppendAscii(")\">");
  inClip_ = true;
}

// ---- Text

void TPictPicture::Text(uint16_t op) {
  EndPath();
  switch (op) {
    case PictLongText: textLocation_ = ReadPoint(); break;
    // DH and DV offsets are unsigned bytes added to the last text location, so each such text lies
    // right of or below the previous one.
    case PictDHText: textLocation_.H += r_.ReadU8(); break;
    case PictDVText: textLocation_.V += r_.ReadU8(); break;
    default:
      textLocation_.H += r_.ReadU8();
      textLocation_.V += r_.ReadU8();
      break;
  }
  const int64_t count = r_.ReadU8();
  // Mac text: the high half of the bytes is Mac Roman.
  const UString text = DecodeCodePage(r_.ReadBytes(std::min(count, r_.Remaining())), kMacRoman);
  const double x = textLocation_.H;
  const double y = textLocation_.V;
  // Whitespace between text elements is not drawn, so a blank goes before a text that starts a
  // separate label.
  if (textPlacement_.Separates(x, y, 0, textSize_)) writer_.Append(u' ');
  writer_.AppendAscii("<text x=\"");
  AppendNum(writer_, x, 2);
  writer_.AppendAscii("\" y=\"");
  AppendNum(writer_, y, 2);
  writer_.AppendAscii("\" text-anchor=\"start\" style=\"font-family: '")
      << FamilyInStyle(fontName_);
  writer_.AppendAscii("';font-size:").AppendInt(textSize_).AppendAscii("px;fill:")
      << HtColorToCSS(foreColor_);
  writer_.AppendAscii(";\">").AppendHTMLEncoded(text).AppendAscii("</text>");
  // The advance is estimated at half an em per character: 12 px text of 5 characters advances 30
  // px.
  textPlacement_.End(x, y, TTextPlacement::EstimatedAdvance(textSize_, text.size()), false);
}

// ---- Pixel data

namespace {

// One PackBits row into `out` (at most out.size() bytes), units of `unit` bytes.
void UnpackRow(std::span<const uint8_t> in, int unit, std::span<uint8_t> out) {
  size_t i = 0, o = 0;
  while (i < in.size() && o < out.size()) {
    const uint8_t flag = in[i++];
    // A flag under 128 copies flag + 1 literal units. A flag over 128 repeats the next unit 257 -
    // flag times (0xFE gives 3), and 128 is passed over alone. Input missing from a repeat is
    // written as zero.
    if (flag < 128) {
      const size_t n = (static_cast<size_t>(flag) + 1) * unit;
      for (size_t k = 0; k < n && i < in.size() && o < out.size(); ++k) out[o++] = in[i++];
    } else if (flag > 128) {
      const size_t n = 257 - flag;
      const size_t from = i;
      i += unit;
      for (size_t k = 0; k < n; ++k)
        for (int u = 0; u < unit && o < out.size(); ++u)
          out[o++] = from + u < in.size() ? in[from + u] : 0;
    }
  }
}

}  // namespace

void TPictPicture::PixelData(uint16_t op) {
  // Pattern opcodes count as direct and packed, but they carry no source or destination
  // rectangles, so they are never decoded into an image.
  const bool pattern = op >= PictBkPixPat && op <= PictFillPixPat;
  const bool direct = pattern || op == PictDirectBitsRect || op == PictDirectBitsRgn;
  const bool rects = !pattern;
  const bool mask = op == PictBitsRgn || op == PictPackBitsRgn || op == PictDirectBitsRgn;
  const bool packed = op == PictPackBitsRect || op == PictPackBitsRgn || direct;
  if (direct) r_.Skip(4);  // base address
  const uint16_t rowBytesField = r_.ReadU16BE();
  const TRect16 bounds = ReadRect();
  uint16_t packType = 0;
  uint16_t pixelSize = 1;
  uint16_t componentCount = 1;
  std::vector<uint32_t> palette = {0xFFFFFFFFu, 0xFF000000u};
  // A high bit in the row bytes marks a pixel map header with packing type, pixel size, component
  // count and, for indexed maps and patterns, a colour table. Plain bitmaps keep the white and
  // black palette.
  if ((rowBytesField & 0x8000) != 0) {
    r_.Skip(2);
    packType = r_.ReadU16BE();
    r_.Skip(4 + 8 + 2);
    pixelSize = r_.ReadU16BE();
    componentCount = r_.ReadU16BE();
    r_.Skip(2 + 12);
    if (!direct || pattern) {
      r_.Skip(6);
      // Each entry is eight bytes, so the entry count is capped by what is left.
      const int64_t entries = std::min<int64_t>(int64_t{r_.ReadU16BE()} + 1, r_.Remaining() / 8);
      palette.assign(256, 0xFF000000u);
      for (int64_t i = 0; i < entries; ++i) {
        const uint16_t value = r_.ReadU16BE();
        const uint32_t color = ReadRGB();
        // Entries past 256 are read past, not kept.
        if (i < 256) palette[static_cast<size_t>(value < 256 ? value : i)] = color;
      }
    }
  }
  TRect16 dest = bounds;
  if (rects) {
    ReadRect();
    dest = ReadRect();
    r_.Skip(2);  // mode
  }
  // A mask region's size counts its own two bytes.
  if (mask) r_.Skip(std::max(0, r_.ReadU16BE() - 2));

  const int64_t rowBytes = rowBytesField & 0x3FFF;
  const int64_t height = std::max(0, bounds.Bottom - bounds.Top);
  const int64_t width = std::max(0, bounds.Right - bounds.Left);
  // 32-bit pixels with packing type 0 are read as component planes.
  if (pixelSize == 32 && packType == 0) packType = 4;
  // Rows as they are stored: packed unless narrow or stored plainly.
  const bool packedRows = packed && rowBytes >= 8 && packType != 1 && packType != 2;
  // Type 3 packs 16-bit units. Type 2 stores three bytes per pixel unpacked, so its plain row may
  // be longer than rowBytes.
  const int unit = packType == 3 ? 2 : 1;
  const int64_t plainRow = packType == 2 ? width * 3 : rowBytes;
  const int64_t rowSize = std::max(rowBytes, plainRow);
  // The bitmap is made only when the data can hold it: a packed byte pair unpacks to at most
  // 128 units.
  const int64_t stored = packedRows ? height * 2 : rowSize * height;
  const bool supported = pixelSize == 1 || pixelSize == 2 || pixelSize == 4 || pixelSize == 8 ||
                         pixelSize == 16 || pixelSize == 24 || pixelSize == 32;
  // Nothing is decoded when Images is off, for patterns, for unlisted pixel sizes, for empty or
  // oversized bounds, or when the data left cannot hold the rows.
  const bool decode = Images && rects && supported && width > 0 && height > 0 &&
                      width * height <= kMaxBitmapPixels && stored <= r_.Remaining() &&
                      rowSize * height <= 256 * r_.Remaining();
  std::vector<uint8_t> rows;
  if (decode) rows.assign(static_cast<size_t>(rowSize * height), 0);
  // Rows are read even when not decoded, so the reader ends after the pixel data. A packed row's
  // byte count is two bytes wide when rowBytes exceeds 250.
  for (int64_t y = 0; y < height && r_.Remaining() > 0; ++y) {
    std::span<const uint8_t> row;
    if (packedRows) {
      const int64_t count = rowBytes > 250 ? r_.ReadU16BE() : r_.ReadU8();
      row = r_.ReadBytes(std::min(count, r_.Remaining()));
      if (decode)
        UnpackRow(row, unit,
                  std::span<uint8_t>(rows).subspan(static_cast<size_t>(y * rowSize),
                                                   static_cast<size_t>(rowSize)));
    } else {
      row = r_.ReadBytes(std::min(plainRow, r_.Remaining()));
      if (decode) std::copy(row.begin(), row.end(), rows.begin() + y * rowSize);
    }
  }
  // Packed data can end on an odd byte.
  if (packedRows && (r_.Position() & 1) != 0) r_.Skip(1);
  if (!decode) return;

  TRGBABitmap bitmap;
  bitmap.Width = static_cast<int32_t>(width);
  bitmap.Height = static_cast<int32_t>(height);
  // Every byte starts at 255, so alpha stays opaque and pixels that a short row cannot supply stay
  // white.
  bitmap.Pixels.assign(static_cast<size_t>(width * height * 4), 255);
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* in = rows.data() + y * rowSize;
    for (int64_t x = 0; x < width; ++x) {
      uint32_t color = 0xFF000000u;
      if (pixelSize <= 8) {
        const int64_t bit = x * pixelSize;
        if (bit / 8 >= rowSize) break;
        // Indexed pixels are packed from the high bit: with 2-bit pixels, x = 1 gives bit 2, a
        // shift of 4 and a mask of 3.
        const uint32_t index = (in[bit / 8] >> (8 - pixelSize - bit % 8)) & ((1u << pixelSize) - 1);
        color = palette[std::min<size_t>(index, palette.size() - 1)];
      } else if (pixelSize == 16) {
        if (x * 2 + 1 >= rowSize) break;
        const uint32_t v = (in[x * 2] << 8) | in[x * 2 + 1];
        // Five-bit components are widened to eight by repeating their top bits: 31 gives 255, and
        // 16 gives 132.
        auto widen = [](uint32_t c) { return (c << 3) | (c >> 2); };
        color = 0xFF000000u | (widen((v >> 10) & 31) << 16) | (widen((v >> 5) & 31) << 8) |
                widen(v & 31);
      } else if (packType == 4) {
        // Each component is a plane of width bytes in the row. With four components, the first
        // plane is passed over as alpha, leaving red, green and blue.
        const int64_t planes = std::max<int64_t>(3, componentCount);
        const int64_t first = planes - 3;  // an alpha plane comes first
        if ((first + 2) * width + x >= rowSize) break;
        color = 0xFF000000u | (uint32_t{in[first * width + x]} << 16) |
                (uint32_t{in[(first + 1) * width + x]} << 8) | in[(first + 2) * width + x];
      } else {
        const int64_t bytes = packType == 2 ? 3 : 4;
        // Four-byte pixels skip their first byte.
        const int64_t at = x * bytes + (bytes == 4 ? 1 : 0);
        if (at + 2 >= rowSize) break;
        color = 0xFF000000u | (uint32_t{in[at]} << 16) | (uint32_t{in[at + 1]} << 8) | in[at + 2];
      }
      uint8_t* out = bitmap.Pixels.data() + (y * width + x) * 4;
      out[0] = static_cast<uint8_t>(color >> 16);
      out[1] = static_cast<uint8_t>(color >> 8);
      out[2] = static_cast<uint8_t>(color);
    }
  }
  const std::vector<uint8_t> png = EncodePNG(bitmap);
  if (png.empty()) return;
  hasImages_ = true;
  // The image fills the normalised destination rectangle, stretched by preserveAspectRatio none;
  // hasImages_ makes Finish declare the xlink namespace.
  writer_.AppendAscii("<image x=\"")
      .AppendInt(std::min(dest.Left, dest.Right))
      .AppendAscii("\" y=\"");
  writer_.AppendInt(std::min(dest.Top, dest.Bottom))
      .AppendAscii("\" width=\"")
      .AppendInt(std::abs(dest.Right - dest.Left));
  writer_.AppendAscii("\" height=\"").AppendInt(std::abs(dest.Bottom - dest.Top));
  writer_.AppendAscii("\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,")
      << Base64Encode(png);
  writer_.AppendAscii("\"/>");
}
