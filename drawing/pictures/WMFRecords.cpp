// The record loop of Windows metafiles (placeable and plain). WMF text keeps the record's own
// coordinates, is decoded through the font's character set and is written in Times New Roman
// (or Symbol); a record with a spacing array becomes one element per character.
#include <algorithm>
#include <cmath>

#include "drawing/fonts/FontText.h"
#include "drawing/pictures/EMFImage.h"
#include "drawing/pictures/MetafileNumbers.h"
#include "drawing/pictures/MetafileRecords.h"
#include "platform/CSSColor.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/WorkMeter.h"

namespace {

// ORed into colours read from records so the top byte always reads as fully opaque, whatever the
// record held there.
constexpr uint32_t kOpaque = 0xFF000000u;

}  // namespace

// Maps a font's character-set byte to the code page its text is decoded with: 0 and 1 both give
// 1252, and an unknown set gives 0. Charset 2 never reaches the decoder, since WMFTextOut maps it
// byte by byte through SymbolCharToUnicode.
int32_t CharsetToCodePage(int32_t charset) {
  switch (charset) {
    case 0:
    case 1: return 1252;
    case 2: return 2;
    case 77: return 10007;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 866;
    default: return 0;
  }
}

void THtEMFImage::ReadWMFRecords(int64_t endPos) {
  int64_t pos = startPos_;
  while (pos < endPos) {
    CheckWork();
    // The record size counts 16-bit words and includes the 6-byte header, so parameters start at
    // pos + 6 and the next record at pos + 2 * words; for example, 5 words give 4 bytes of
    // parameters.
    const int64_t words = data_.U32LE(pos);
    const uint16_t function = data_.U16LE(pos + 4);
    if (function == MetaEof) break;
    // Fewer than 3 words cannot hold the header, and a size of 0 would keep pos from ever
    // advancing.
    if (words < 3) throw EHtOfficeException("Incorrect WMF: zero length record");
    const int64_t p = pos + 6;
    // Clipping end to the data keeps every parameter limit below inside the buffer.
    const int64_t end = std::min(pos + 2 * words, data_.Size());
    // WMF stores y before x, so x is read at p + 2 and y at p.
    auto yx = [&](TIntPoint& point) { point = {data_.I16LE(p + 2), data_.I16LE(p)}; };
    switch (function) {
      case MetaSaveDC: SaveState(); break;
      case MetaSetBkMode: state_.BkMode = data_.U16LE(p); break;
      case MetaSetPolyFillMode: {
        const uint16_t mode = data_.U16LE(p);
        if (mode == 1) state_.WindingFill = false;
        if (mode == 2) state_.WindingFill = true;
        break;
      }
      case MetaRestoreDC: {
        // A positive level names a save by its number (the first is 1), a negative one counts back.
        int64_t level = end - p >= 2 ? data_.I16LE(p) : -1;
        // A positive level becomes a count back from the current depth; with two saves held and
        // none dropped, level 1 becomes 1 - 3 = -2.
        if (level > 0) level -= static_cast<int64_t>(stateStack_.size() + droppedSaves_) + 1;
        RestoreState(level);
        break;
      }
      case MetaSelectObject: SelectObject(int64_t{data_.I16LE(p)} + 1); break;
      case MetaSetTextAlign: {
        const uint16_t f = data_.U16LE(p);
        // Flags 0x18 (baseline) give 0, bit 8 alone (bottom) gives 2, and anything else (top)
        // gives 1. For example, 0x18 gives 0, 0x08 gives 2 and 0 gives 1; WMFTextOut turns 1 into
        // a downward dy and 2 into "-0".
        state_.TextVAlign = (f & 0x18) == 0x18 ? 0 : (f & 8) != 0 ? 2 : 1;
        break;
      }
      case MetaSetLayout: state_.RTLLayout = data_.U16LE(p) == 1; break;
      case MetaDeleteObject: {
        const uint16_t index = data_.U16LE(p);
        // Freeing the slot lets WMFNewObject reuse it for the next created object; an index past
        // the table is ignored.
        if (index < objects_.size()) objects_[index].InUse = false;
        break;
      }
      case MetaSetTextColor: {
        const uint32_t color = data_.U32LE(p);
        state_.TextColor = color == 0x1FFFFFFFu ? 0 : color;
        break;
      }
      case MetaSetWindowOrg: yx(state_.WindowOrg); break;
      case MetaSetWindowExt: yx(state_.WindowExt); break;
      case MetaSetViewportOrg: yx(state_.ViewportOrg); break;
      case MetaSetViewportExt: yx(state_.ViewportExt); break;
      case MetaLineTo: WMFLineTo(p); break;
      case MetaMoveTo: {
        // The move also sets moveOrigin_, which WMFTextOut adds to the unmapped coordinates of
        // ExtTextOut.
        const TIntPoint point = MapPoint(data_.I16LE(p + 2), data_.I16LE(p));
        currentPos_ = point;
        moveOrigin_ = point;
        break;
      }
      case MetaCreatePenIndirect: WMFCreatePen(p); break;
      case MetaCreateFontIndirect: WMFCreateFont(p, end); break;
      case MetaCreateBrushIndirect: WMFCreateBrush(p); break;
      case MetaIntersectClipRect: {
        // The parameters run bottom, right, top, left, so they are read from the end backwards. An
        // empty or inverted rectangle is ignored, and an accepted one can only shrink the clip.
        const TIntRect r{data_.I16LE(p + 6), data_.I16LE(p + 4), data_.I16LE(p + 2),
                         data_.I16LE(p)};
        if (r.Left < r.Right && r.Top < r.Bottom) {
          TIntRect& c = state_.ClipRect;
          c = {std::max(c.Left, r.Left), std::max(c.Top, r.Top), std::min(c.Right, r.Right),
               std::min(c.Bottom, r.Bottom)};
        }
        break;
      }
      case MetaEllipse: WMFEllipse(p); break;
      case MetaRectangle: WMFRectangle(p); break;
      case MetaFrameRegion: FlushPath(true, false); break;
      case MetaTextOut: WMFTextOut(p, end, false); break;
      case MetaExtTextOut: WMFTextOut(p, end, true); break;
      default:
        // Pictures are drawing too: no raster reaches the output with drawing skipped.
        if (!SkipDrawing) {
          switch (function) {
            case MetaPolygon: WMFPoly(p, end, true); break;
            case MetaPolyline: WMFPoly(p, end, false); break;
            case MetaPolyPolygon: WMFPolyPolygon(p, end); break;
            case MetaDibBitBlt: WMFDIBBitBlt(p, end); break;
            case MetaDibStretchBlt: WMFStretchDIB(p, end, false); break;
            case MetaStretchDib: WMFStretchDIB(p, end, true); break;
            default: break;
          }
        }
        break;
    }
    // The loop advances by the declared size even when end was clipped, so a record that overruns
    // the data ends the loop at the next test.
    CheckOutput();
    pos += 2 * words;
  }
}

// Reuses the first free slot, as WMF numbers objects from the lowest free index, and otherwise
// appends up to maxObjects_. Null means the table is full, and the create methods then drop the
// record.
TEMFObject* THtEMFImage::WMFNewObject() {
  for (TEMFObject& o : objects_) {
    if (!o.InUse) {
      o.InUse = true;
      return &o;
    }
  }
  if (objects_.size() >= maxObjects_) return nullptr;
  objects_.emplace_back();
  objects_.back().InUse = true;
  return &objects_.back();
}

// The pen record holds the style at p, the width at p + 2 and the colour at p + 6; the colour word
// keeps red in its low byte, which SwapRedBlue reorders.
void THtEMFImage::WMFCreatePen(int64_t p) {
  TEMFObject* o = WMFNewObject();
  if (o == nullptr) return;
  const uint16_t style = data_.U16LE(p);
  o->Kind = 1;
  o->PenColor = SwapRedBlue(data_.U32LE(p + 6)) | kOpaque;
  o->PenWidth = data_.I16LE(p + 2);
  o->PenHatch = -1;
  if (style <= 5) o->PenStyle = static_cast<uint8_t>(style);
}

void THtEMFImage::WMFCreateBrush(int64_t p) {
  TEMFObject* o = WMFNewObject();
  if (o == nullptr) return;
  o->Kind = 2;
  o->BrushColor = SwapRedBlue(data_.U32LE(p + 2)) | kOpaque;
  o->BrushHatch = -1;
  // Brush style 1 draws nothing, so its colour is set to 0, which also clears the opaque byte.
  if (data_.U16LE(p) == 1) o->BrushColor = 0;
}

void THtEMFImage::WMFCreateFont(int64_t p, int64_t end) {
  TEMFObject* o = WMFNewObject();
  if (o == nullptr) return;
  // The face name is at most 32 bytes, limited by the record end, and is cut at its first zero
  // byte.
  std::span<const uint8_t> face = data_.Bytes(p + 18, std::clamp<int64_t>(end - (p + 18), 0, 32));
  face = face.first(std::find(face.begin(), face.end(), 0) - face.begin());
  o->Kind = 6;
  o->FontName = DecodeCodePage(face, kSystemAnsiCodePage);
  o->FontHeight = data_.I16LE(p);
  o->FontCharset = data_.U8(p + 13);
  // Weight above 400 gives bold (1), and the italic, underline and strike-out bytes give 2, 4 and
  // 8; weight 700 with italic gives 3.
  o->FontStyle =
      static_cast<uint8_t>((data_.U16LE(p + 8) > 400 ? 1 : 0) | (data_.U8(p + 10) != 0 ? 2 : 0) |
                           (data_.U8(p + 11) != 0 ? 4 : 0) | (data_.U8(p + 12) != 0 ? 8 : 0));
  // The angle is stored in tenths of a degree, so 900 becomes 90.
  o->FontAngle = static_cast<float>(data_.I16LE(p + 6)) / 10.0f;
}

void THtEMFImage::WMFLineTo(int64_t p) {
  const TIntPoint point = MapPoint(data_.I16LE(p + 2), data_.I16LE(p));
  // A path always starts with a move, also from a current position on an axis.
  if (!hasPath_ || path_.empty()) PathMoveTo(currentPos_);
  PathLineTo(point);
  // Each line segment is flushed as its own stroked path, and only then does the current position
  // move to its end.
  FlushPath(true, false);
  currentPos_ = point;
}

void THtEMFImage::WMFTextOut(int64_t p, int64_t end, bool ext) {
  int64_t length = 0;
  int64_t at = 0;
  int16_t x = 0, y = 0;
  std::vector<int16_t> spacing;
  if (!ext) {
    // TextOut holds the count, then the string padded to an even length, then y and x. A count of
    // 5 puts y at at + 6.
    length = std::min<int64_t>(data_.U16LE(p), std::max<int64_t>(0, end - (p + 2)));
    if (length == 0) return;
    at = p + 2;
    const int64_t after = at + length + (length & 1);
    y = data_.I16LE(after);
    x = data_.I16LE(after + 2);
  } else {
    // ExtTextOut holds y, x, count and options first. Its coordinates get moveOrigin_ added but
    // are not mapped.
    y = static_cast<int16_t>(data_.I16LE(p) + moveOrigin_.Y);
    x = static_cast<int16_t>(data_.I16LE(p + 2) + moveOrigin_.X);
    const uint16_t options = data_.U16LE(p + 6);
    // Option bits 2 or 4 mean an 8-byte rectangle precedes the string.
    at = p + 8 + ((options & 6) != 0 ? 8 : 0);
    length = std::min<int64_t>(data_.U16LE(p + 4), std::max<int64_t>(0, end - at));
    int64_t dx = at + length + (length & 1);
    // The spacing array is used only when all of it fits before the record end; otherwise the text
    // is written as one element.
    if (length > 0 && end - (at + length) >= 2 * length) {
      spacing.reserve(static_cast<size_t>(length));
      for (int64_t i = 0; i < length; ++i, dx += 2) spacing.push_back(data_.I16LE(dx));
    }
  }
  const std::span<const uint8_t> bytes = data_.Bytes(at, length);
  UString text;
  if (state_.FontCharset == 2) {
    for (uint8_t b : bytes) text += SymbolCharToUnicode(b);
  } else {
    text = CodePageBytesToString(bytes, CharsetToCodePage(state_.FontCharset), 0, -1);
  }
  // A negative height is mapped through MapSize, and a positive one is used as it stands; both are
  // rounded and made positive.
  const int32_t z = state_.FontHeight < 0
                        ? std::abs(RoundToInt32(MapSize(std::fabs(state_.FontHeight))))
                        : std::abs(RoundToInt32(state_.FontHeight));
  // This assignment changes the state itself, so later text records also see Times New Roman.
  if (state_.FontName != u"Symbol") state_.FontName = u"Times New Roman";
  const UString color = HtColorToCSS(SwapRedBlue(state_.TextColor) | kOpaque);

  auto element = [&](int16_t ex, UStringView characters, bool perCharacter) {
    TFastString& out = output_;
    out.AppendAscii("<text x=\"")
        .AppendInt(ex)
        .AppendAscii("\" y=\"")
        .AppendInt(y)
        .AppendAscii("\" ");
    if (state_.FontAngle != 0) {
      out.AppendAscii("transform=\"rotate(");
      // GDI angles turn counterclockwise, while SVG rotate turns clockwise with y pointing down,
      // hence the negation around the anchor point.
      AppendNum(out, -state_.FontAngle, 0);
      out.AppendAscii(", ").AppendInt(ex).AppendAscii(", ").AppendInt(y).AppendAscii(")\"");
    }
    if (state_.TextVAlign == 1)
      out.AppendAscii(" dy=\"").AppendInt(RoundToInt32(z * 0.8)).AppendAscii("\"");
    if (state_.TextVAlign == 2) out.AppendAscii(" dy=\"-0\"");
    out.AppendAscii(" style=\"font-size: ").AppendInt(z);
    out.AppendAscii(perCharacter ? "px;font-family: '" : "px; font-family: '") << state_.FontName;
    out.AppendAscii("';fill:") << color;
    out.AppendAscii("\">").AppendHTMLEncoded(characters).AppendAscii("</text>");
  };

  SeparateText(x, y, state_.FontAngle, z);
  if (spacing.empty()) {
    element(x, text, false);
    EndText(x, y, TTextPlacement::EstimatedAdvance(z, text.size()), false);
    return;
  }
  int16_t cx = x;
  double advance = 0;
  // Each character sits at cx and advances by its own spacing entry, with missing entries adding
  // 0. With x 100 and spacing {10, 12}, characters sit at 100 and 110 and the advance is 22.
  for (size_t i = 0; i < text.size(); ++i) {
    element(cx, UStringView(text).substr(i, 1), true);
    const int16_t step = i < spacing.size() ? spacing[i] : 0;
    cx = static_cast<int16_t>(cx + step);
    advance += step;
  }
  EndText(x, y, advance, true);
}

void THtEMFImage::WMFRectangle(int64_t p) {
  // The parameters run bottom, right, top, left, so p1 is the left-top corner and p2 the
  // right-bottom one.
  const TIntPoint p1 = MapPoint(data_.I16LE(p + 6), data_.I16LE(p + 4));
  const TIntPoint p2 = MapPoint(data_.I16LE(p + 2), data_.I16LE(p));
  TFastString& out = output_;
  out.AppendAscii("<rect x=\"").AppendInt(p1.X).AppendAscii("\" y=\"").AppendInt(p1.Y);
  out.AppendAscii("\" width=\"").AppendInt(int64_t{p2.X} - p1.X).AppendAscii("\" height=\"");
  out.AppendInt(int64_t{p2.Y} - p1.Y).AppendAscii("\" ") << ShapeStroke();
  out.AppendAscii(" fill=\"") << FillValue();
  out.AppendAscii("\"/>");
}

void THtEMFImage::WMFEllipse(int64_t p) {
  WriteEllipse(MapPoint(data_.I16LE(p + 6), data_.I16LE(p + 4)),
               MapPoint(data_.I16LE(p + 2), data_.I16LE(p)));
}

void THtEMFImage::WMFPoly(int64_t p, int64_t end, bool polygon) {
  // The count is clipped to the 4-byte points that fit; each point is x then y.
  const int64_t count = std::min<int64_t>(data_.U16LE(p), std::max<int64_t>(0, end - (p + 2)) / 4);
  if (count == 0) return;
  for (int64_t i = 0; i < count; ++i) {
    const TIntPoint point = MapPoint(data_.I16LE(p + 2 + i * 4), data_.I16LE(p + 4 + i * 4));
    if (i == 0) PathMoveTo(point);
    else PathLineTo(point);
  }
  if (polygon) PathClose();
  // Both shapes are stroked, and the second argument is true only for the closed polygon.
  FlushPath(true, polygon);
}

void THtEMFImage::WMFPolyPolygon(int64_t p, int64_t end) {
  // The record holds the polygon count, then every polygon's point count, then all points in one
  // run. Each count is clipped to the bytes left, and all subpaths are flushed together as one
  // path.
  const int64_t polys = std::min<int64_t>(data_.U16LE(p), std::max<int64_t>(0, end - (p + 2)) / 2);
  int64_t at = p + 2 + polys * 2;
  for (int64_t k = 0; k < polys; ++k) {
    const int64_t count =
        std::min<int64_t>(data_.U16LE(p + 2 + k * 2), std::max<int64_t>(0, end - at) / 4);
    for (int64_t i = 0; i < count; ++i, at += 4) {
      const TIntPoint point = MapPoint(data_.I16LE(at), data_.I16LE(at + 2));
      if (i == 0) PathMoveTo(point);
      else PathLineTo(point);
    }
    if (count > 0) PathClose();
  }
  FlushPath(true, true);
}

namespace {

// Where the pixels of a packed DIB start: after its header, the bit-field masks of a 40-byte
// header and the colour table.
int64_t PackedBitsOffset(const TBinaryReader& data, int64_t header) {
  const int64_t headerSize = data.U32LE(header);
  const int bitCount = data.U16LE(header + 14);
  const uint32_t compression = data.U32LE(header + 16);
  int64_t colors = data.U32LE(header + 32);
  // For 8 bits or fewer, a used-colour count of 0 or above 1 << bitCount becomes the full table.
  // With a 40-byte header, 8 bits and a count of 0, pixels start at header + 40 + 1024.
  if (bitCount <= 8 && (colors == 0 || colors > (int64_t{1} << bitCount)))
    colors = int64_t{1} << bitCount;
  if (bitCount == 0 || bitCount > 8) colors = 0;
  int64_t offset = header + headerSize + colors * 4;
  // Compression 3 with a 40-byte header carries three 4-byte colour masks before the pixels.
  if (compression == 3 && headerSize == 40) offset += 12;
  return offset;
}

}  // namespace

void THtEMFImage::WMFDIBBitBlt(int64_t p, int64_t end) {
  // The form without a bitmap has a reserved word and nothing after the destination.
  if (end - p <= 18) return;
  const int64_t header = p + 16;
  const int bitCount = data_.U16LE(header + 14);
  const uint32_t compression = data_.U32LE(header + 16);
  const int64_t bits = PackedBitsOffset(data_, header);
  // Compressions 4 and 5 hold JPEG or PNG data and need no bit count; other compressions need 1 to
  // 32 bits.
  if (compression != 4 && compression != 5 && (bitCount < 1 || bitCount > 32)) return;
  // After the 4-byte raster operation come source y and x, then destination height, width, y and
  // x. Only the destination is passed, as x, y, width, height.
  DIBToImage(header, bits, std::max<int64_t>(0, end - bits), data_.I16LE(p + 14),
             data_.I16LE(p + 12), data_.I16LE(p + 10), data_.I16LE(p + 8), true);
}

void THtEMFImage::WMFStretchDIB(int64_t p, int64_t end, bool stretchDIB) {
  // The pending path is flushed first so the image lands above the shapes drawn before it.
  FlushPath(true, true);
  // StretchDIB has a usage word after the raster operation; both forms then hold the source
  // rectangle, which is not used.
  const int64_t fields = stretchDIB ? p + 14 : p + 12;  // destination height, width, y, x
  const int64_t header = fields + 8;
  const int64_t bits = PackedBitsOffset(data_, header);
  DIBToImage(header, bits, std::max<int64_t>(0, end - bits), data_.I16LE(fields + 6),
             data_.I16LE(fields + 4), data_.I16LE(fields + 2), data_.I16LE(fields), true);
}
