// The record loop of enhanced metafiles: state, objects, paths and text in both modes, shapes,
// bitmaps and gradients only when drawing. Every handler reads inside its own record.
// - ReadEMFRecords: the loop, one case per record type the converter acts on;
// - Objects: pens, brushes and fonts created into the object table;
// - Text: the text-out records as text elements, separated where labels stand apart;
// - Drawing: polylines, polygons, Bézier curves, ellipses, rectangles, arcs, chords and pies,
//   bit-block transfers and stretched bitmaps, gradient fills.
#include <algorithm>
#include <cmath>

#include "drawing/fonts/FontEmbedding.h"
#include "drawing/pictures/DIBImage.h"
#include "drawing/pictures/EMFImage.h"
#include "drawing/pictures/MetafileNumbers.h"
#include "drawing/pictures/MetafileRecords.h"
#include "platform/CSSColor.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/WorkMeter.h"

namespace {

// Alpha byte ORed into the pen, brush, text and gradient colours read from records, so each of
// them comes out fully opaque; a brush colour of 0 set for style 1 skips this and stays fully
// transparent.
constexpr uint32_t kOpaque = 0xFF000000u;

// The operation index (the high word) of the ternary raster operations the bitmap records name.
enum TRasterOperation : uint32_t {
  Blackness = 0x00,
  // SrcAnd and SrcPaint let EMFStretchDIBits join a bitmap pair into one masked image. The other
  // four pick a solid fill in EMFBitBlt when the record carries no bitmap.
  SrcAnd = 0x88,
  SrcPaint = 0xEE,
  PatCopy = 0xF0,
  PatPaint = 0xFB,
  Whiteness = 0xFF,
};

}  // namespace

// Each record has its type at +0, its byte size at +4 and its parameters from +8. Handlers get
// either p (the parameters) or pos (the record start) for records whose offsets count from the
// record start, and all get end to bound their reads.
void THtEMFImage::ReadEMFRecords(int64_t endPos) {
  int64_t pos = startPos_;
  while (pos < endPos) {
    CheckWork();
    const uint32_t type = data_.U32LE(pos);
    const int64_t size = data_.U32LE(pos + 4);
    // A type of all ones stops the loop at once, before the size is checked.
    if (type == 0xFFFFFFFFu) break;
    // Rejecting sizes under 8 makes pos grow by at least the header on every pass, so a zero size
    // cannot loop forever on the same record.
    if (size < 8) throw EHtOfficeException("Incorrect EMF: zero length record");
    const int64_t p = pos + 8;
    // The end is the lesser of the record end and the buffer end. Handlers that derive counts from
    // it stay inside the data even when a record claims more bytes than remain.
    const int64_t end = std::min(pos + size, data_.Size());
    switch (type) {
      // These setters store the two 32-bit values as given, with no check; a zero or negative
      // extent is kept as is.
      case EmrSetWindowExtEx: state_.WindowExt = {data_.I32LE(p), data_.I32LE(p + 4)}; break;
      case EmrSetWindowOrgEx: state_.WindowOrg = {data_.I32LE(p), data_.I32LE(p + 4)}; break;
      case EmrSetViewportExtEx: state_.ViewportExt = {data_.I32LE(p), data_.I32LE(p + 4)}; break;
      case EmrSetViewportOrgEx: state_.ViewportOrg = {data_.I32LE(p), data_.I32LE(p + 4)}; break;
      case EmrSetBrushOrgEx: state_.BrushOrg = {data_.I32LE(p), data_.I32LE(p + 4)}; break;
      case EmrSetMapMode: state_.MapMode = data_.I32LE(p); break;
      case EmrSetBkMode: state_.BkMode = data_.I32LE(p); break;
      // Only modes 1 and 2 change the fill rule; any other value keeps the earlier one.
      case EmrSetPolyFillMode: {
        const uint32_t mode = data_.U32LE(p);
        if (mode == 1) state_.WindingFill = false;
        if (mode == 2) state_.WindingFill = true;
        break;
      }
      case EmrSetTextAlign: {
        const uint32_t f = data_.U32LE(p);
        // With f = 0x18 the vertical value is 0 (no dy), with f = 8 it is 2 (dy -0.2 of the size),
        // and with f = 0 it is 1 (dy 0.8 of the size). For horizontal alignment, bits 6 give 5
        // (middle anchor), bit 2 alone gives 4 (end anchor), and anything else gives 3 (no anchor
        // written).
        state_.TextVAlign = (f & 0x18) == 0x18 ? 0 : (f & 8) != 0 ? 2 : 1;
        state_.TextHAlign = (f & 6) == 6 ? 5 : (f & 2) != 0 ? 4 : 3;
        break;
      }
      case EmrSetTextColor: {
        const uint32_t color = data_.U32LE(p);
        // The value 0x1FFFFFFF is replaced by 0, which EMFTextElement writes as opaque black.
        state_.TextColor = color == 0x1FFFFFFFu ? 0 : color;
        break;
      }
      case EmrSetBkColor: state_.BkColor = data_.U32LE(p); break;
      case EmrMoveToEx: PathMoveTo(MapPoint(data_.I32LE(p), data_.I32LE(p + 4))); break;
      case EmrIntersectClipRect: {
        const TIntRect r{data_.I32LE(p), data_.I32LE(p + 4), data_.I32LE(p + 8),
                         data_.I32LE(p + 12)};
        // Empty or inverted rectangles are ignored. Otherwise the clip shrinks to the overlap. For
        // example, a clip of {0,0,100,100} and r {50,-10,200,40} give {50,0,100,40}. A disjoint r
        // can leave an inverted clip.
        if (r.Left < r.Right && r.Top < r.Bottom) {
          TIntRect& c = state_.ClipRect;
          c = {std::max(c.Left, r.Left), std::max(c.Top, r.Top), std::min(c.Right, r.Right),
               std::min(c.Bottom, r.Bottom)};
        }
        break;
      }
      case EmrSaveDC: SaveState(); break;
      // The saved-state index is read only when the record holds 4 parameter bytes; otherwise -1
      // is passed.
      case EmrRestoreDC: RestoreState(end - p >= 4 ? data_.I32LE(p) : -1); break;
      case EmrSetWorldTransform:
      case EmrModifyWorldTransform: {
        // The pending path is flushed before the matrix changes, so points collected so far are
        // not mixed with points mapped under the new matrix. The path cases show that FlushPath's
        // first flag strokes and its second fills.
        FlushPath(true, true);
        const THtMatrixData x =
            THtMatrixData::Make(data_.F32LE(p), data_.F32LE(p + 4), data_.F32LE(p + 8),
                                data_.F32LE(p + 12), data_.F32LE(p + 16), data_.F32LE(p + 20));
        THtMatrixData& world = state_.WorldTransform;
        if (type == EmrSetWorldTransform) {
          world = x;
        } else {
          switch (data_.U32LE(p + 24)) {
            case MwtIdentity: world = THtMatrixData::Identity(); break;
            case MwtLeftMultiply: world = world.Multiply(x); break;  // the new one applies first
            case MwtRightMultiply: world = x.Multiply(world); break;
            // An unknown modify mode acts like a plain set.
            default: world = x; break;
          }
        }
        break;
      }
      case EmrSelectObject:
        // The open path is stroked, without fill, before another pen, brush or font is selected.
        FlushPath(true, false);
        SelectObject(data_.U32LE(p));
        break;
      case EmrCreatePen: EMFCreatePen(p); break;
      case EmrCreateBrushIndirect: EMFCreateBrush(p); break;
      case EmrSetArcDirection: state_.ArcDirection = data_.I32LE(p); break;
      // While inPath_ is set, EMFPoly, EMFPolyBezier and EMFArc add to the path without writing
      // it. The figure is drawn only by a later fill or stroke record; EndPath merely clears the
      // flag.
      case EmrBeginPath:
        FlushPath(true, true);
        EnsurePath();
        inPath_ = true;
        break;
      case EmrEndPath: inPath_ = false; break;
      case EmrCloseFigure: PathClose(); break;
      // Filling closes the last figure; stroking alone leaves it open.
      case EmrFillPath:
        PathClose();
        FlushPath(false, true);
        break;
      case EmrStrokeAndFillPath:
        PathClose();
        FlushPath(true, true);
        break;
      case EmrStrokePath: FlushPath(true, false); break;
      case EmrComment: {
        // The first parameter is the comment's data size and the second is its identifier. The
        // embedded records are read from p+8, for at most dataSize-4 bytes and never past the
        // record end. For example, a data size of 100 with 60 bytes left gives 60. A data size
        // under 4 is ignored.
        const int64_t dataSize = data_.U32LE(p);
        if (data_.U32LE(p + 4) == kEmrCommentEmfPlus && dataSize >= 4)
          ReadEMFPlusRecords(p + 8, std::min(dataSize - 4, end - (p + 8)));
        break;
      }
      case EmrExtCreateFontIndirectW: EMFCreateFont(p, end); break;
      case EmrExtTextOutA:
      case EmrExtTextOutW: EMFExtTextOut(pos, end, type); break;
      case EmrExtCreatePen: EMFExtCreatePen(p); break;
      case EmrSmallTextOut: EMFSmallTextOut(p, end); break;
      // Only the value 1 sets right-to-left layout; any other value clears it.
      case EmrSetLayout: state_.RTLLayout = data_.U32LE(p) == 1; break;
      default:
        // Shapes, bitmaps and gradients are handled only when drawing. The state, object, path and
        // text cases above run in both modes, so text keeps its fonts, alignment and transforms.
        if (!SkipDrawing) {
          switch (type) {
            case EmrPolyBezier:
            case EmrPolyBezierTo:
            case EmrPolyBezier16:
            case EmrPolyBezierTo16: EMFPolyBezier(p, end, type); break;
            case EmrPolygon:
            case EmrPolyline:
            case EmrPolylineTo:
            case EmrPolygon16:
            case EmrPolyline16:
            case EmrPolylineTo16: EMFPoly(p, end, type); break;
            case EmrPolyPolyline:
            case EmrPolyPolygon:
            case EmrPolyPolyline16:
            case EmrPolyPolygon16: EMFPolyPoly(p, end, type); break;
            case EmrEllipse: EMFEllipse(p); break;
            case EmrRectangle: EMFRectangle(p, false); break;
            case EmrRoundRect: EMFRectangle(p, true); break;
            case EmrArc:
            case EmrArcTo: EMFArc(p); break;
            case EmrChord: EMFChordPie(p, false); break;
            case EmrPie: EMFChordPie(p, true); break;
            // LineTo extends the current path without flushing it, so it joins whatever figure
            // came before.
            case EmrLineTo: PathLineTo(MapPoint(data_.I32LE(p), data_.I32LE(p + 4))); break;
            case EmrBitBlt: EMFBitBlt(pos, end, false); break;
            case EmrStretchBlt: EMFBitBlt(pos, end, true); break;
            case EmrStretchDIBits: EMFStretchDIBits(pos, end); break;
            case EmrGradientFill: EMFGradientFill(p, end); break;
            default: break;
          }
        }
        break;
    }
    // Output is checked after every record, before moving on to the next one.
    CheckOutput();
    pos += size;
  }
}

// ---- Objects

void THtEMFImage::EMFCreatePen(int64_t p) {
  // The index in the record is lowered by one before lookup, so an index of 0 becomes -1. When
  // ObjectAt returns null, the record changes nothing.
  TEMFObject* o = ObjectAt(int64_t{data_.U32LE(p)} - 1);
  if (o == nullptr) return;
  const uint32_t style = data_.U32LE(p + 4);
  const int32_t width = data_.I32LE(p + 8);
  o->Kind = 1;
  o->PenHatch = -1;
  // The colour is read at p+16; the four bytes after the width at p+8 are not read.
  o->PenColor = SwapRedBlue(data_.U32LE(p + 16)) | kOpaque;
  // A negative width marks the pen with style 5 and returns, leaving the width and any earlier
  // dash style as the slot had them.
  if (width < 0) {
    o->PenStyle = 5;
    return;
  }
  // A zero width becomes 1. A style above 5 keeps the slot's earlier dash style.
  o->PenWidth = width == 0 ? 1.0f : static_cast<float>(width);
  if (style <= 5) o->PenStyle = static_cast<uint8_t>(style);
}

void THtEMFImage::EMFExtCreatePen(int64_t p) {
  TEMFObject* o = ObjectAt(int64_t{data_.U32LE(p)} - 1);
  if (o == nullptr) return;
  // The pen's fields begin 20 bytes into the parameters: style, width, brush style, colour and
  // hatch, 4 bytes each.
  const int64_t pen = p + 20;
  const uint32_t style = data_.U32LE(pen);
  const int32_t width = data_.I32LE(pen + 4);
  o->Kind = 1;
  o->PenColor = SwapRedBlue(data_.U32LE(pen + 12)) | kOpaque;
  if (width < 0) {
    o->PenStyle = 5;
    return;
  }
  o->PenWidth = static_cast<float>(width);
  // Bit 0x10000 converts the width with MapModeToPixels. When neither that bit nor any of the low
  // three dash bits is set, the width is forced to 1. For example, style 0 with width 3 gives 1,
  // style 1 with width 3 gives 3, and style 0x10000 with width 3 gives the mapped 3.
  if ((style & 0x10000) != 0) o->PenWidth = MapModeToPixels(static_cast<float>(width));
  if ((style & 0x10007) == 0) o->PenWidth = 1;
  const uint32_t dash = style & 7;
  // Dash values 6 and 7 fall back to 0.
  o->PenStyle = dash <= 5 ? static_cast<uint8_t>(dash) : 0;
  // A hatch is kept only when the brush style field equals 2; otherwise -1 marks none.
  o->PenHatch = data_.U32LE(pen + 8) == 2 ? data_.I32LE(pen + 16) : -1;
}

void THtEMFImage::EMFCreateBrush(int64_t p) {
  TEMFObject* o = ObjectAt(int64_t{data_.U32LE(p)} - 1);
  if (o == nullptr) return;
  const uint32_t style = data_.U32LE(p + 4);
  o->Kind = 2;
  o->BrushHatch = -1;
  o->BrushColor = SwapRedBlue(data_.U32LE(p + 8)) | kOpaque;
  // Style 1 sets the colour to 0 with no alpha. Style 2 keeps the colour and adds the hatch index
  // read at p+12.
  if (style == 1) o->BrushColor = 0;
  if (style == 2) o->BrushHatch = data_.I32LE(p + 12);
}

void THtEMFImage::EMFCreateFont(int64_t p, int64_t end) {
  TEMFObject* o = ObjectAt(int64_t{data_.U32LE(p)} - 1);
  if (o == nullptr) return;
  const int64_t f = p + 4;
  o->Kind = 6;
  // The face name: up to 32 UTF-16 units inside the record, ended by the first zero.
  UString face = ReadUtf16Units(data_, f + 28, std::clamp<int64_t>((end - (f + 28)) / 2, 0, 32));
  // find returns npos when there is no zero, so the min keeps the whole name in that case.
  face.resize(std::min(face.size(), face.find(u'\0')));
  o->FontName = std::move(face);
  // The sign of the height is dropped; -24 and 24 both give 24.
  o->FontHeight = std::fabs(static_cast<float>(data_.I32LE(f)));
  const int32_t weight = data_.I32LE(f + 16);
  // Weight above 400 sets bit 1, and the bytes at f+20, f+21 and f+22 set bits 2, 4 and 8. For
  // example, weight 700 with the f+20 byte set gives 3. EMFTextElement turns these bits into bold,
  // italic, underline and line-through.
  o->FontStyle =
      static_cast<uint8_t>((weight > 400 ? 1 : 0) | (data_.U8(f + 20) != 0 ? 2 : 0) |
                           (data_.U8(f + 21) != 0 ? 4 : 0) | (data_.U8(f + 22) != 0 ? 8 : 0));
  o->FontCharset = 1;
  // The angle is stored in tenths of a degree, so 900 becomes 90.
  o->FontAngle = static_cast<float>(data_.I32LE(f + 12)) / 10.0f;
}

// ---- Text

void THtEMFImage::EMFExtTextOut(int64_t rec, int64_t end, uint32_t type) {
  // Reference point at p+28, character count at p+36, string offset at p+40, options at p+44,
  // spacing offset at p+64. Both offsets count from the record start.
  const int64_t p = rec + 8;
  const int64_t refX = data_.I32LE(p + 28);
  const int64_t refY = data_.I32LE(p + 32);
  int64_t count = data_.U32LE(p + 36);
  const int64_t offString = data_.U32LE(p + 40);
  const uint32_t options = data_.U32LE(p + 44);
  const int64_t offDx = data_.U32LE(p + 64);
  if (count == 0) return;
  // The string lies inside the record; a count beyond it is cut to what is there.
  const int64_t unit = type == EmrExtTextOutA ? 1 : 2;
  const int64_t at = rec + offString;
  // For example, with 10 bytes left after the string offset, a wide record claiming 8 characters
  // is cut to 5.
  count = std::min(count, std::max<int64_t>(0, end - at) / unit);
  UString text;
  if (type == EmrExtTextOutA) {
    text = DecodeCodePage(data_.Bytes(at, count), kSystemAnsiCodePage);
  } else {
    text = ReadUtf16Units(data_, at, count);
  }
  const TIntPoint pos = MapPoint(static_cast<double>(refX), static_cast<double>(refY));
  // The advance of the whole string, from the spacing array when the record has one.
  double advance = 0;
  bool exact = false;
  const int64_t step = (options & 0x2000) != 0 ? 8 : 4;  // ETO_PDY: x and y per character
  // The spacing array is used only when all count entries fit before end. Only the x entries are
  // summed; with 8-byte steps the y entries are skipped.
  if (offDx != 0 && count > 0 && rec + offDx >= rec && rec + offDx + count * step <= end) {
    int64_t sum = 0;
    for (int64_t i = 0; i < count; ++i) sum += data_.I32LE(rec + offDx + i * step);
    // The advance is the distance between the mapped reference point and the mapped point moved by
    // the summed spacing, so scaling and rotation apply. For example, spacing {10,12,10} sums to
    // 32, which a half-scale mapping turns into 16.
    const TIntPoint past = MapPoint(static_cast<double>(refX + sum), static_cast<double>(refY));
    advance = std::hypot(static_cast<double>(past.X) - pos.X, static_cast<double>(past.Y) - pos.Y);
    exact = true;
  }
  EMFTextElement(pos, text, false, advance, exact);
}

// Position, count, options and graphics mode sit at p to p+16. The characters follow 28 bytes in,
// or 44 bytes in when option bit 0x100 is clear. Bit 0x200 selects one byte per character instead
// of two.
void THtEMFImage::EMFSmallTextOut(int64_t p, int64_t end) {
  const int32_t x = data_.I32LE(p);
  const int32_t y = data_.I32LE(p + 4);
  int64_t count = data_.U32LE(p + 8);
  const uint32_t options = data_.U32LE(p + 12);
  const uint32_t graphicsMode = data_.U32LE(p + 16);
  if (count == 0) return;
  int64_t at = p + 28;
  if ((options & 0x100) == 0) at += 16;
  const bool bytes = (options & 0x200) != 0;
  count = std::min(count, std::max<int64_t>(0, end - at) / (bytes ? 1 : 2));
  const UString text = bytes ? DecodeCodePage(data_.Bytes(at, count), kSystemAnsiCodePage)
                             : ReadUtf16Units(data_, at, count);
  // Graphics mode 2 maps through MapPoint; every other mode uses MapPointNoWorld.
  const TIntPoint pos = graphicsMode == 2 ? MapPoint(x, y) : MapPointNoWorld(x, y);
  EMFTextElement(pos, text, true, 0, false);
}

void THtEMFImage::EMFTextElement(TIntPoint pos, const UString& text, bool small, double advance,
                                 bool exact) {
  // z is the font height in output units, rounded and made positive; it sets the font size and the
  // baseline shifts below.
  const int32_t z = std::abs(RoundToInt32(MapSize(std::fabs(state_.FontHeight))));
  const bool anchored = state_.TextHAlign == 5 || state_.TextHAlign == 4;
  // SeparateText runs before the element is written and EndText after it. Anchored text passes
  // -1e300 to EndText in place of an advance, so only start-anchored text reports its width.
  SeparateText(pos.X, pos.Y, state_.FontAngle, z);
  TFastString& out = output_;
  out.AppendAscii("<text x=\"")
      .AppendInt(pos.X)
      .AppendAscii("\" y=\"")
      .AppendInt(pos.Y)
      .AppendAscii("\" ");
  // The rotation turns by the negated font angle about the reference point; for example, 90 gives
  // rotate(-90, x, y).
  if (state_.FontAngle != 0) {
    out.AppendAscii("transform=\"rotate(");
    AppendNum(out, -state_.FontAngle, 0);
    out.AppendAscii(", ").AppendInt(pos.X).AppendAscii(", ").AppendInt(pos.Y).AppendAscii(")\"");
  }
  if (state_.TextHAlign == 5) out.AppendAscii("text-anchor=\"middle\"");
  if (state_.TextHAlign == 4) out.AppendAscii("text-anchor=\"end\"");
  // With z = 20, alignment 1 writes dy 16 and alignment 2 writes -4. Records from EMFSmallTextOut
  // round dy to whole numbers; others keep two decimals.
  if (state_.TextVAlign == 1) {
    out.AppendAscii(" dy=\"");
    if (small) out.AppendInt(RoundToInt32(z * 0.8));
    else AppendNum(out, z * 0.8, 2);
    out.AppendAscii("\"");
  } else if (state_.TextVAlign == 2) {
    out.AppendAscii(" dy=\"");
    if (small) out.AppendAscii("-").AppendInt(RoundToInt32(z * 0.2));
    else AppendNum(out, -z * 0.2, 2);
    out.AppendAscii("\"");
  }
  out.AppendAscii(" style=\"");
  if ((state_.FontStyle & 1) != 0) out.AppendAscii("font-weight:bold;");
  if ((state_.FontStyle & 2) != 0) out.AppendAscii("font-style:italic;");
  if ((state_.FontStyle & 4) != 0) out.AppendAscii("text-decoration:underline;");
  if ((state_.FontStyle & 8) != 0) out.AppendAscii("text-decoration:line-through;");
  out.AppendAscii("fill:") << HtColorToCSS(SwapRedBlue(state_.TextColor) | kOpaque);
  out.AppendAscii(";font-size: ").AppendInt(z).AppendAscii("px;font-family:'");
  out << FamilyInStyle(state_.FontName);
  out.AppendAscii("'\">").AppendHTMLEncoded(text).AppendAscii("</text>");
  // Without a spacing array, the advance is estimated from the font size and the number of UTF-16
  // units.
  if (!exact) advance = TTextPlacement::EstimatedAdvance(z, text.size());
  EndText(pos.X, pos.Y, anchored ? -1e300 : advance, exact);
}

// ---- Drawing

namespace {

// Reads one point as two 16-bit values (4 bytes) or two 32-bit values (8 bytes), returned as
// doubles ready for MapPoint.
struct TPointReader {
  const TBinaryReader& Data;
  bool Short;
  int64_t Size() const { return Short ? 4 : 8; }
  void Read(int64_t at, double& x, double& y) const {
    if (Short) {
      x = Data.I16LE(at);
      y = Data.I16LE(at + 2);
    } else {
      x = Data.I32LE(at);
      y = Data.I32LE(at + 4);
    }
  }
};

}  // namespace

void THtEMFImage::EMFPoly(int64_t p, int64_t end, uint32_t type) {
  // The 16-bit choice by type >= EmrPolygon16 relies on every 16-bit type passed here being
  // numbered above every 32-bit one.
  const TPointReader points{data_, type >= EmrPolygon16};
  // The point count is at p+16, after a 16-byte bounds rectangle, and the points start at p+20;
  // the count is cut to the points that fit in the record.
  const int64_t first = p + 20;
  const int64_t count =
      std::min<int64_t>(data_.U32LE(p + 16), std::max<int64_t>(0, end - first) / points.Size());
  if (count == 0) return;
  const bool lineTo = type == EmrPolylineTo || type == EmrPolylineTo16;
  const bool polygon = type == EmrPolygon || type == EmrPolygon16;
  double x = 0, y = 0;
  int64_t i = 0;
  // PolylineTo continues the current figure when a path with points exists; otherwise the first
  // point starts a new figure with a move.
  if (!(lineTo && hasPath_ && !path_.empty())) {
    points.Read(first, x, y);
    PathMoveTo(MapPoint(x, y));
    i = 1;
  }
  for (; i < count; ++i) {
    points.Read(first + i * points.Size(), x, y);
    PathLineTo(MapPoint(x, y));
  }
  if (polygon) PathClose();
  // Inside BeginPath the points stay in the path. Otherwise polygons are stroked and filled, and
  // polylines only stroked.
  if (!inPath_) FlushPath(true, polygon);
}

void THtEMFImage::EMFPolyPoly(int64_t p, int64_t end, uint32_t type) {
  const TPointReader points{data_, type >= EmrPolyPolyline16};
  const bool polygon = type == EmrPolyPolygon || type == EmrPolyPolygon16;
  // The figure count is at p+16, the total point count at p+20 is not read, and per-figure counts
  // start at p+24, followed by the points. For example, two 32-bit figures with counts {3,4} have
  // their points at p+40 and p+64.
  const int64_t polys =
      std::min<int64_t>(data_.U32LE(p + 16), std::max<int64_t>(0, end - (p + 24)) / 4);
  int64_t at = p + 24 + polys * 4;
  for (int64_t k = 0; k < polys; ++k) {
    const int64_t count = std::min<int64_t>(data_.U32LE(p + 24 + k * 4),
                                            std::max<int64_t>(0, end - at) / points.Size());
    for (int64_t i = 0; i < count; ++i, at += points.Size()) {
      double x = 0, y = 0;
      points.Read(at, x, y);
      if (i == 0) PathMoveTo(MapPoint(x, y));
      else PathLineTo(MapPoint(x, y));
    }
    if (count > 0 && polygon) PathClose();
  }
  FlushPath(true, polygon);
}

void THtEMFImage::EMFPolyBezier(int64_t p, int64_t end, uint32_t type) {
  const TPointReader points{data_, type >= EmrPolyBezier16};
  const int64_t first = p + 20;
  const int64_t count =
      std::min<int64_t>(data_.U32LE(p + 16), std::max<int64_t>(0, end - first) / points.Size());
  if (count == 0) return;
  const bool to = type == EmrPolyBezierTo || type == EmrPolyBezierTo16;
  auto point = [&](int64_t i) {
    double x = 0, y = 0;
    points.Read(first + i * points.Size(), x, y);
    return MapPoint(x, y);
  };
  EnsurePath();
  int64_t i = 0;
  // A plain Bézier moves to point 0 and takes curves in triples from index 1. The To form starts
  // its triples at index 0, moving to point 0 first only when the path is empty.
  if (!to) {
    PathMoveTo(point(0));
    i = 1;
  } else if (path_.empty()) {
    PathMoveTo(point(0));
  }
  // Points that do not complete a triple are dropped. For example, 7 points give curves (1,2,3)
  // and (4,5,6), and 5 points give only (1,2,3).
  for (; i + 2 < count; i += 3) PathCurveTo(point(i), point(i + 1), point(i + 2));
  if (!inPath_) FlushPath(true, false);
}

void THtEMFImage::EMFRectangle(int64_t p, bool round) {
  // The pending path is written first so it stays below the rectangle.
  FlushPath(true, true);
  const TIntPoint p1 = MapPoint(data_.I32LE(p), data_.I32LE(p + 4));
  const TIntPoint p2 = MapPoint(data_.I32LE(p + 8), data_.I32LE(p + 12));
  TFastString& out = output_;
  out.AppendAscii("<rect ");
  if (round) {
    // The corner sizes at p+16 and p+20 are written as they are, without MapPoint.
    out.AppendAscii("rx=\"").AppendInt(data_.I32LE(p + 16)).AppendAscii("\" ry=\"");
    out.AppendInt(data_.I32LE(p + 20)).AppendAscii("\" ");
  }
  out.AppendAscii(" x=\"").AppendInt(p1.X).AppendAscii("\" y=\"").AppendInt(p1.Y);
  // Width and height are taken as 64-bit differences, so subtracting two 32-bit coordinates cannot
  // overflow.
  out.AppendAscii("\" width=\"").AppendInt(int64_t{p2.X} - p1.X).AppendAscii("\" height=\"");
  out.AppendInt(int64_t{p2.Y} - p1.Y).AppendAscii("\" ") << ShapeStroke();
  out.AppendAscii(" fill=\"") << FillValue();
  out.AppendAscii("\"/>");
}

void THtEMFImage::WriteEllipse(TIntPoint p1, TIntPoint p2) {
  TFastString& out = output_;
  AppendEllipse(out, p1.X, p1.Y, p2.X, p2.Y);
  out.AppendAscii("  ") << ShapeStroke();
  out.AppendAscii(" fill=\"") << FillValue();
  out.AppendAscii("\"/>");
}

void THtEMFImage::EMFEllipse(int64_t p) {
  FlushPath(true, true);
  WriteEllipse(MapPoint(data_.I32LE(p), data_.I32LE(p + 4)),
               MapPoint(data_.I32LE(p + 8), data_.I32LE(p + 12)));
}

// The bounding box lies at p..p+15 and the start and end radial points at p+16..p+31. The function
// returns false for a box of zero width or height, and then callers draw nothing. rotation is
// always 0 here.
bool THtEMFImage::ArcGeometry(int64_t p, TIntPoint& start, TIntPoint& end, double& rx, double& ry,
                              double& rotation, bool& large, bool& sweep) {
  const TIntPoint b1 = MapPoint(data_.I32LE(p), data_.I32LE(p + 4));
  const TIntPoint b2 = MapPoint(data_.I32LE(p + 8), data_.I32LE(p + 12));
  const TIntPoint s = MapPoint(data_.I32LE(p + 16), data_.I32LE(p + 20));
  const TIntPoint e = MapPoint(data_.I32LE(p + 24), data_.I32LE(p + 28));
  rx = std::fabs(static_cast<double>(b2.X) - b1.X) / 2;
  ry = std::fabs(static_cast<double>(b2.Y) - b1.Y) / 2;
  if (rx == 0 || ry == 0) return false;
  const double cx = (static_cast<double>(b1.X) + b2.X) / 2;
  const double cy = (static_cast<double>(b1.Y) + b2.Y) / 2;
  // The arc runs between the points where the rays to the start and end points meet the ellipse.
  auto onEllipse = [&](TIntPoint q, double& angle) {
    angle = std::atan2(q.Y - cy, q.X - cx);
    // This is the polar radius of the ellipse at this angle. For rx=10 and ry=5, angle 0 gives
    // 50/5=10, and angle 90° gives 50/10=5.
    const double r = rx * ry / std::hypot(ry * std::cos(angle), rx * std::sin(angle));
    return TIntPoint{RoundToInt32(cx + r * std::cos(angle)),
                     RoundToInt32(cy + r * std::sin(angle))};
  };
  double a1 = 0, a2 = 0;
  start = onEllipse(s, a1);
  end = onEllipse(e, a2);
  // Angles grow clockwise on the y-down page; the picture draws counter-clockwise unless told.
  double clockwise = std::fmod((a2 - a1) * 180 / 3.14159265358979323846 + 720, 360);
  sweep = state_.ArcDirection == 2;
  const double degrees = sweep ? clockwise : std::fmod(360 - clockwise, 360);
  large = degrees >= 180;
  rotation = 0;
  return true;
}

void THtEMFImage::EMFArc(int64_t p) {
  TIntPoint start, end;
  double rx = 0, ry = 0, rotation = 0;
  bool large = false, sweep = false;
  if (!ArcGeometry(p, start, end, rx, ry, rotation, large, sweep)) return;
  // An arc joins an existing figure with a line to its start; with no points it starts a new
  // figure. Nothing is flushed, so the arc stays in the path.
  if (!hasPath_ || path_.empty()) PathMoveTo(start);
  else PathLineTo(start);
  PathArcTo(rx, ry, rotation, large, sweep, end);
}

void THtEMFImage::EMFChordPie(int64_t p, bool pie) {
  FlushPath(true, true);
  TIntPoint start, end;
  double rx = 0, ry = 0, rotation = 0;
  bool large = false, sweep = false;
  if (!ArcGeometry(p, start, end, rx, ry, rotation, large, sweep)) return;
  // A pie runs centre, start, arc, centre. A chord runs start, arc, back to start. Both are
  // closed, then stroked and filled.
  if (pie) {
    const TIntPoint b1 = MapPoint(data_.I32LE(p), data_.I32LE(p + 4));
    const TIntPoint b2 = MapPoint(data_.I32LE(p + 8), data_.I32LE(p + 12));
    const TIntPoint centre{RoundToInt32((static_cast<double>(b1.X) + b2.X) / 2),
                           RoundToInt32((static_cast<double>(b1.Y) + b2.Y) / 2)};
    PathMoveTo(centre);
    PathLineTo(start);
    PathArcTo(rx, ry, rotation, large, sweep, end);
    PathLineTo(centre);
  } else {
    PathMoveTo(start);
    PathArcTo(rx, ry, rotation, large, sweep, end);
    PathLineTo(start);
  }
  PathClose();
  FlushPath(true, true);
}

void THtEMFImage::EMFBitBlt(int64_t rec, int64_t end, bool stretch) {
  FlushPath(true, true);
  const int64_t p = rec + 8;
  // Destination x, y, width and height are at p+16..p+28 and the raster operation at p+32. The
  // bitmap header offset is at p+76, and the bits offset and size at p+84 and p+88, both counting
  // from the record start.
  const int32_t x = data_.I32LE(p + 16);
  const int32_t y = data_.I32LE(p + 20);
  const int32_t w = data_.I32LE(p + 24);
  const int32_t h = data_.I32LE(p + 28);
  const uint32_t rop = data_.U32LE(p + 32);
  const int64_t offBmi = data_.U32LE(p + 76);
  const int64_t offBits = data_.U32LE(p + 84);
  const int64_t cbBits = data_.U32LE(p + 88);
  (void)stretch;  // the source size only matters to a stretch the image element does itself
  // When a bitmap is attached it is drawn over the destination box, with its byte count cut to
  // what the record holds.
  if (offBmi != 0) {
    DIBToImage(rec + offBmi, rec + offBits,
               std::min(cbBits, std::max<int64_t>(0, end - (rec + offBits))), x, y, w, h, true);
    return;
  }
  uint32_t color = 0;
  switch (rop >> 16) {
    case Blackness: color = kOpaque; break;
    case PatCopy:
    case PatPaint: color = EffectiveBrushColor(); break;
    case Whiteness: color = 0xFFFFFFFFu; break;
    default: break;
  }
  // Other operations, or a brush colour of 0, draw nothing.
  if (color == 0) return;
  // min and abs normalise the box, so a negative width or height still gives a positive size.
  const TIntPoint p1 = MapPoint(x, y);
  const TIntPoint p2 = MapPoint(static_cast<double>(x) + w, static_cast<double>(y) + h);
  output_.AppendAscii("<rect x=\"").AppendInt(std::min(p1.X, p2.X)).AppendAscii("\" y=\"");
  output_.AppendInt(std::min(p1.Y, p2.Y))
      .AppendAscii("\" width=\"")
      .AppendInt(std::abs(int64_t{p2.X} - p1.X));
  output_.AppendAscii("\" height=\"")
      .AppendInt(std::abs(int64_t{p2.Y} - p1.Y))
      .AppendAscii("\"  fill=\"");
  output_ << HtColorToCSS(color);
  output_.AppendAscii("\"/>");
}

void THtEMFImage::WriteStretchDIB(int64_t rec, int64_t end, const std::vector<uint8_t>* mask) {
  const int64_t p = rec + 8;
  // Destination x and y are at p+16 and p+20, and the header offset, bits offset and bit size at
  // p+40, p+48 and p+52. The destination width and height are at p+64 and p+68. With no header
  // nothing is written.
  const int64_t offBmi = data_.U32LE(p + 40);
  const int64_t offBits = data_.U32LE(p + 48);
  const int64_t cbBits = data_.U32LE(p + 52);
  if (offBmi == 0) return;
  DIBToImage(rec + offBmi, rec + offBits,
             std::min(cbBits, std::max<int64_t>(0, end - (rec + offBits))), data_.I32LE(p + 16),
             data_.I32LE(p + 20), data_.I32LE(p + 64), data_.I32LE(p + 68), true, mask);
}

void THtEMFImage::EMFStretchDIBits(int64_t rec, int64_t end) {
  FlushPath(true, true);
  const int64_t p = rec + 8;
  const uint32_t rop = data_.U32LE(p + 60) >> 16;
  const int32_t destWidth = data_.I32LE(p + 64);
  // A SrcPaint bitmap is held pending until the next stretched bitmap. If that one is SrcAnd with
  // the same destination width, the two become one masked image. For example, a 100-wide paint
  // followed by a 100-wide and writes one image, while a following 80-wide and writes each one
  // alone.
  if (pendingPaint_ > 0) {
    const int64_t pending = pendingPaint_;
    const int64_t pendingEnd = pendingPaintEnd_;
    pendingPaint_ = -1;
    if (rop == SrcAnd && destWidth == pendingPaintWidth_) {
      // A mask pair: the pending bitmap, read as grey levels, is the alpha of this one.
      const int64_t q = pending + 8;
      TRGBABitmap maskBitmap;
      std::vector<uint8_t> alpha;
      const int64_t offBits = data_.U32LE(q + 48);
      if (data_.U32LE(q + 40) != 0 &&
          DecodeDIB(data_, pending + data_.U32LE(q + 40), pending + offBits,
                    std::min<int64_t>(data_.U32LE(q + 52),
                                      std::max<int64_t>(0, pendingEnd - (pending + offBits))),
                    maskBitmap)) {
        alpha.reserve(maskBitmap.Pixels.size() / 4);
        // The first byte of each four-byte pixel of the pending bitmap becomes the alpha.
        // DIBToImage applies it only when the pixel counts match.
        for (size_t i = 0; i + 3 < maskBitmap.Pixels.size(); i += 4)
          alpha.push_back(maskBitmap.Pixels[i]);
      }
      WriteStretchDIB(rec, end, alpha.empty() ? nullptr : &alpha);
      return;
    }
    WriteStretchDIB(pending, pendingEnd, nullptr);
  }
  if (rop == SrcPaint) {
    pendingPaint_ = rec;
    pendingPaintEnd_ = end;
    pendingPaintWidth_ = destWidth;
    return;
  }
  WriteStretchDIB(rec, end, nullptr);
}

void THtEMFImage::EMFGradientFill(int64_t p, int64_t end) {
  const int64_t vertexAt = p + 28;
  // Vertex count at p+16, rectangle count at p+20, mode at p+24, and 16-byte vertices from p+28,
  // followed by 8-byte pairs of vertex indices. Mode 2 records are skipped.
  const int64_t vertices =
      std::min<int64_t>(data_.U32LE(p + 16), std::max<int64_t>(0, end - vertexAt) / 16);
  const uint32_t mode = data_.U32LE(p + 24);
  if (mode == 2) return;
  const int64_t rectAt = vertexAt + vertices * 16;
  const int64_t rects =
      std::min<int64_t>(data_.U32LE(p + 20), std::max<int64_t>(0, end - rectAt) / 8);
  for (int64_t i = 0; i < rects; ++i) {
    const uint32_t a = data_.U32LE(rectAt + i * 8);
    const uint32_t b = data_.U32LE(rectAt + i * 8 + 4);
    // Pairs naming a vertex past the count read are skipped.
    if (a >= vertices || b >= vertices) continue;
    auto vertex = [&](uint32_t index, TIntPoint& point) {
      const int64_t v = vertexAt + int64_t{index} * 16;
      point = MapPoint(data_.I32LE(v), data_.I32LE(v + 4));
      // Single bytes at vertex offsets 8, 10 and 12 become the high, middle and low colour bytes,
      // with full alpha.
      return kOpaque | (uint32_t{data_.U8(v + 8)} << 16) | (uint32_t{data_.U8(v + 10)} << 8) |
             data_.U8(v + 12);
    };
    TIntPoint p1, p2;
    const uint32_t c1 = vertex(a, p1);
    const uint32_t c2 = vertex(b, p2);
    const int32_t id = NextGradientId();
    // Each rectangle gets its own gradient: mode 0 runs left to right, and any other mode runs top
    // to bottom.
    defs_ += u"<linearGradient id=\"grad" + IntToStrU(id) + u"\" x1=\"0\" y1=\"0\" x2=\"" +
             (mode == 0 ? u"1\" y2=\"0" : u"0\" y2=\"1") +
             u"\"> <stop offset=\"0%\" stop-color=\"" + HtColorToCSS(c1) +
             u"\"/><stop offset=\"100%\" stop-color=\"" + HtColorToCSS(c2) +
             u"\"/></linearGradient>";
    output_.AppendAscii("<rect x=\"").AppendInt(std::min(p1.X, p2.X)).AppendAscii("\" y=\"");
    output_.AppendInt(std::min(p1.Y, p2.Y))
        .AppendAscii("\" width=\"")
        .AppendInt(std::abs(int64_t{p2.X} - p1.X));
    output_.AppendAscii("\" height=\"").AppendInt(std::abs(int64_t{p2.Y} - p1.Y));
    output_.AppendAscii("\" fill=\"url(#grad").AppendInt(id).AppendAscii(")\" stroke=\"none\"/>");
    // The definitions grow with each rectangle, so their size is checked inside the loop.
    if (defs_.size() > kMaxOutput) throw EHtOfficeException("Incorrect EMF: picture too large");
  }
}

void THtEMFImage::DIBToImage(int64_t header, int64_t bits, int64_t bitsSize, int64_t x, int64_t y,
                             int64_t w, int64_t h, bool mapped,
                             const std::vector<uint8_t>* alphaMask) {
  const uint32_t compression = data_.U32LE(header + 16);
  std::vector<uint8_t> encoded;
  const char* format = "PNG";
  // Compression 4 and 5 pass the stored bytes through as JPEG or PNG. Other bitmaps are decoded,
  // given the mask's alpha when its length equals the pixel count, and encoded as PNG.
  if (compression == 4 || compression == 5) {
    // JPEG or PNG bits go out as the picture stores them.
    const std::span<const uint8_t> raw = data_.Bytes(bits, std::max<int64_t>(0, bitsSize));
    encoded.assign(raw.begin(), raw.end());
    if (compression == 4) format = "JPEG";
  } else {
    TRGBABitmap bitmap;
    if (!DecodeDIB(data_, header, bits, bitsSize, bitmap)) return;
    if (alphaMask != nullptr && alphaMask->size() * 4 == bitmap.Pixels.size())
      for (size_t i = 0; i < alphaMask->size(); ++i) bitmap.Pixels[i * 4 + 3] = (*alphaMask)[i];
    encoded = EncodePNG(bitmap);
  }
  if (encoded.empty()) return;
  // Unmapped corners are clamped to the 32-bit range; for example, x = INT32_MAX-10 with w = 20
  // puts the far corner at INT32_MAX. Mapped corners go through MapPoint as doubles.
  TIntPoint p1{static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
               static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX))};
  TIntPoint p2{static_cast<int32_t>(std::clamp<int64_t>(x + w, INT32_MIN, INT32_MAX)),
               static_cast<int32_t>(std::clamp<int64_t>(y + h, INT32_MIN, INT32_MAX))};
  if (mapped) {
    p1 = MapPoint(static_cast<double>(x), static_cast<double>(y));
    p2 = MapPoint(static_cast<double>(x + w), static_cast<double>(y + h));
  }
  hasImages_ = true;
  output_.AppendAscii("<image x=\"").AppendInt(std::min(p1.X, p2.X)).AppendAscii("\" y=\"");
  output_.AppendInt(std::min(p1.Y, p2.Y))
      .AppendAscii("\" width=\"")
      .AppendInt(std::abs(int64_t{p2.X} - p1.X));
  output_.AppendAscii("\" height=\"").AppendInt(std::abs(int64_t{p2.Y} - p1.Y));
  output_.AppendAscii("\" preserveAspectRatio=\"none\" xlink:href=\"data:image/")
      .AppendAscii(format);
  output_.AppendAscii(";base64,") << Base64Encode(encoded);
  output_.AppendAscii("\"/>");
}
