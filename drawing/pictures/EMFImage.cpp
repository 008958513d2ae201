/*
 * Converts a WMF or EMF metafile into an SVG body. The constructor recognises the format from the
 * header and sets the record range. Run resets the drawing state, replays the records through
 * ReadWMFRecords or ReadEMFRecords, draws the pending path and gathers bounds, frame and
 * definitions; Place then wraps the body in an svg element. Drawing state lives in state_ and is
 * saved and restored on a bounded stack, while path segments build up in path_ until FlushPath
 * writes them to output_ with the fill and stroke of the selected brush and pen. Points pass
 * through the world transform first, then the window-to-viewport mapping.
 */
#include "drawing/pictures/EMFImage.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "drawing/pictures/MetafileNumbers.h"
#include "platform/CSSColor.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"

namespace {

// Colours here carry alpha in the top byte, and a colour of 0 means none.
constexpr uint32_t kOpaque = 0xFF000000u;

constexpr const char16_t* kSvgOpen = u"<svg xmlns=\"http://www.w3.org/2000/svg\"";

// Callers take differences of 32-bit edges in int64, so the extreme edge values do not overflow.
int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

// ---- Construction and rendering

THtEMFImage::THtEMFImage(std::span<const uint8_t> data, int depth)
    : data_(data, TPastEnd::Zero), depth_(depth), output_(4096), header_(108, 0) {
  const int64_t size = data_.Size();
  const int64_t s = 0;
  // The first 108 bytes are kept in header_, and Run reads the EMF bounds from it.
  const std::span<const uint8_t> head = data_.Bytes(s, 108);
  std::copy(head.begin(), head.end(), header_.begin());
  int64_t wmfHeader = -1;
  // A first byte of 0xD7 takes the placeable branch, whose 22-byte header comes before the WMF
  // header.
  if (size >= 1 && header_[0] == 0xD7) {
    // Placeable: key, handle, the frame in metafile units, units per inch, reserved, checksum.
    if (size < 22 + 18) return;
    uint32_t inch = data_.U16LE(s + 14);
    // A units-per-inch of 0 falls back to 1440, which also keeps the division below from dividing
    // by zero.
    if (inch == 0) inch = 1440;
    // With 1440 units per inch, 2880 units become 2880 × 96 / 1440 = 192 pixels.
    auto toPixels = [&](int16_t v) { return RoundToInt32(v * 96.0 / inch); };
    frame_ = {toPixels(data_.I16LE(s + 6)), toPixels(data_.I16LE(s + 8)),
              toPixels(data_.I16LE(s + 10)), toPixels(data_.I16LE(s + 12))};
    wmfHeader = s + 22;
  } else if (size >= 18 && header_[0] == 1 && data_.U16LE(s + 4) == 0x0300) {
    wmfHeader = s;
  }
  if (wmfHeader >= 0) {
    isWMF_ = true;
    std::fill(header_.begin(), header_.end(), 0);
    const int64_t headerWords = data_.U16LE(wmfHeader + 2);
    const int64_t sizeWords = data_.U32LE(wmfHeader + 6);
    // The header and file sizes count 16-bit words: a header of 9 words starts the records at byte
    // 18, and endPos_ never passes the end of the data.
    startPos_ = wmfHeader + headerWords * 2;
    endPos_ = std::min(size, wmfHeader + sizeWords * 2);
    headerUsable_ = true;
    return;
  }
  // Enhanced metafile: the header record's size, its bounds, the size of the whole picture and
  // the number of handles the object table needs.
  if (size < 88) return;
  const int64_t headerSize = data_.U32LE(s + 4);
  if (headerSize < 88) return;
  startPos_ = s + headerSize;
  // The picture size at offset 48 ends the record range, clipped to the data.
  endPos_ = std::min(size, s + static_cast<int64_t>(data_.U32LE(s + 48)));
  frame_ = {data_.I32LE(s + 8), data_.I32LE(s + 12), data_.I32LE(s + 16), data_.I32LE(s + 20)};
  const uint32_t handles = data_.U16LE(s + 56);
  // A handle count of 0 leaves maxObjects_ at its default.
  if (handles != 0) maxObjects_ = handles;
  headerUsable_ = true;
}

UString THtEMFImage::MetafileToSVG(std::span<const uint8_t> data, const TIntRect& rect,
                                   const UString& style, bool skipDrawing, int depth) {
  // The depth limit stops metafiles embedded in metafiles from recursing without bound.
  if (depth > kMaxNesting) return {};
  try {
    THtEMFImage image(data, depth);
    if (!image.HeaderUsable()) return {};
    image.SkipDrawing = skipDrawing;
    return image.RenderSVG(rect, style);
  } catch (...) {
    // Nothing escapes a picture: a document that embeds it converts without it.
    return {};
  }
}

std::optional<TConvertedMetafile> THtEMFImage::Convert(std::span<const uint8_t> data,
                                                       bool skipDrawing) {
  try {
    THtEMFImage image(data, 0);
    if (!image.HeaderUsable()) return std::nullopt;
    image.SkipDrawing = skipDrawing;
    return image.Run();
  } catch (...) {
    return std::nullopt;
  }
}

void THtEMFImage::CheckOutput() const {
  // Nested pictures get a smaller share, so four levels together stay bounded.
  if (output_.Length() > (kMaxOutput >> (2 * depth_)))
    throw EHtOfficeException("Incorrect EMF: picture too large");
}

UString THtEMFImage::RenderSVG(const TIntRect& rect, const UString& style) {
  return Run().Place(rect, style);
}

TConvertedMetafile THtEMFImage::Run() {
  // Every run starts from the default state: a clip rectangle that covers everything, font height
  // 16 and text vertical alignment 1.
  state_ = TEMFState{};
  state_.ClipRect = {0, 0, 2147483647, 2147483647};
  state_.FontHeight = 16;
  state_.TextVAlign = 1;
  plusTransform_ = THtMatrixData::Identity();
  try {
    if (isWMF_) ReadWMFRecords(endPos_);
    else ReadEMFRecords(endPos_);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // A damaged record ends the picture; what was converted before it stays.
  }
  // A path still open when the records end is drawn with both stroke and fill.
  FlushPath(true, true);

  TConvertedMetafile picture;
  if (!isWMF_) {
    TBinaryReader head(header_, TPastEnd::Zero);
    picture.Bounds = {head.I32LE(8), head.I32LE(12), head.I32LE(16), head.I32LE(20)};
  }
  // Bounds with no positive width, such as those of a WMF, which reads none from the header, fall
  // back to the window extent.
  if (picture.Bounds.Right <= picture.Bounds.Left)
    picture.Bounds = {0, 0, state_.WindowExt.X, state_.WindowExt.Y};
  picture.Frame = frame_;
  picture.HasImages = hasImages_;
  // Definitions collected during the replay go into one defs element before the body.
  if (defs_.empty()) {
    picture.Body = output_.Take();
  } else {
    TFastString body(output_.Length() + defs_.size() + 16);
    body.AppendAscii("<defs>").Append(defs_).AppendAscii("</defs>").Append(output_.Str());
    output_.Clear();
    picture.Body = body.Take();
  }
  return picture;
}

UString TConvertedMetafile::Place(const TIntRect& rect, const UString& style) const {
  TIntRect frame = Frame, bounds = Bounds;
  // A caller rectangle with a width replaces the frame. Empty bounds take the frame, and a frame
  // empty in both directions takes the bounds.
  if (rect.Right != rect.Left) frame = rect;
  if (bounds.Right == bounds.Left || bounds.Bottom == bounds.Top) bounds = frame;
  if (frame.Right == frame.Left && frame.Bottom == frame.Top) frame = bounds;

  TFastString out(Body.size() + style.size() + 256);
  out << kSvgOpen;
  // When the style already holds "width:", no width or height attributes are written, and the CSS
  // decides the size.
  if (style.find(u"width:") == UString::npos) {
    out.AppendAscii(" width=\"").AppendInt(Abs64(int64_t{frame.Right} - frame.Left));
    out.AppendAscii("\" height=\"").AppendInt(Abs64(int64_t{frame.Bottom} - frame.Top));
    out.AppendAscii("\"");
  }
  // Pictures are written with xlink:href, which a standalone SVG must declare.
  if (HasImages) out.AppendAscii(" xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
  out.AppendAscii(" viewbox=\"").AppendInt(bounds.Left).Append(u' ').AppendInt(bounds.Top);
  out.Append(u' ').AppendInt(Abs64(int64_t{bounds.Right} - bounds.Left)).Append(u' ');
  out.AppendInt(Abs64(int64_t{bounds.Bottom} - bounds.Top));
  // The style is the caller's own CSS text, put in as it stands.
  out.AppendAscii("\" style=\"").Append(style).AppendAscii("\">");
  out.Append(Body);
  out.AppendAscii("</svg>");
  return out.Take();
}

// ---- Coordinate pipeline

TIntPoint THtEMFImage::MapPointNoWorld(double x, double y) const {
  const TEMFState& s = state_;
  TIntPoint p;
  // When either extent of an axis is 0, that axis only shifts by the origins. With window origin
  // 0, window extent 1000, viewport extent 100 and viewport origin 0, x = 500 maps to 50.
  if (s.ViewportExt.X != 0 && s.WindowExt.X != 0)
    p.X = RoundToInt32((x - s.WindowOrg.X) * s.ViewportExt.X / s.WindowExt.X + s.ViewportOrg.X);
  else p.X = RoundToInt32(x - s.WindowOrg.X + s.ViewportOrg.X);
  if (s.ViewportExt.Y != 0 && s.WindowExt.Y != 0)
    p.Y = RoundToInt32((y - s.WindowOrg.Y) * s.ViewportExt.Y / s.WindowExt.Y + s.ViewportOrg.Y);
  else p.Y = RoundToInt32(y - s.WindowOrg.Y + s.ViewportOrg.Y);
  return p;
}

TIntPoint THtEMFImage::MapPoint(double x, double y) const {
  const THtMatrixData& m = state_.WorldTransform;
  // Single precision, as the device context computes the world transform.
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  const float x1 = fx * m.a + fy * m.c + m.e;
  const float y1 = fx * m.b + fy * m.d + m.f;
  // The transformed point is rounded to whole units before the viewport mapping.
  return MapPointNoWorld(RoundToInt32(x1), RoundToInt32(y1));
}

float THtEMFImage::MapSize(float s) const {
  // Sizes scale by the transform's d and then by the horizontal viewport ratio only, whichever
  // axis they measure.
  float size = s * state_.WorldTransform.d;
  if (state_.ViewportExt.X != 0 && state_.WindowExt.X != 0)
    size =
        static_cast<float>(static_cast<double>(size) * state_.ViewportExt.X / state_.WindowExt.X);
  return size;
}

float THtEMFImage::MapModeToPixels(float s) const {
  // In mode 2, 254 units give 254 × 9.6 / 25.4 = 96 pixels; mode 6 divides by 15, and modes not
  // listed pass the value through.
  switch (state_.MapMode) {
    case 2: return s * 9.6f / 25.4f;
    case 3: return s * 9.6f / 254.0f;
    case 4: return s * 96.0f / 100.0f;
    case 5: return s * 96.0f / 1000.0f;
    case 6: return s / 15.0f;
    default: return s;
  }
}

// ---- Colours

uint32_t THtEMFImage::BlendColors(uint32_t a, uint32_t b, float f) {
  // Each byte, alpha included, is blended with weight f for `a` and 1 − f for `b`: 200 and 100 at
  // 0.5 give 150.
  const float g = 1.0f - f;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float v =
        static_cast<float>((a >> shift) & 0xFF) * f + static_cast<float>((b >> shift) & 0xFF) * g;
    out |= static_cast<uint32_t>(std::min(255, RoundToInt32(v))) << shift;
  }
  return out;
}

uint32_t THtEMFImage::HatchedColor(int32_t hatch, uint32_t color) const {
  // Text and background colours go through SwapRedBlue before they are combined with the hatch
  // colour.
  const uint32_t text = SwapRedBlue(state_.TextColor);
  const uint32_t back = SwapRedBlue(state_.BkColor);
  // Background modes below 2 count as transparent, and those hatches then get half alpha (0x80)
  // instead of a blend with the background.
  const bool transparent = state_.BkMode < 2;
  switch (hatch) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
      return transparent ? (color & 0xFFFFFFu) | 0x80000000u
                         : BlendColors(back | kOpaque, color, 0.5f);
    case 8: return text | kOpaque;
    case 9:
      return transparent ? text | 0x80000000u : BlendColors(text | kOpaque, back | kOpaque, 0.5f);
    case 10: return back | kOpaque;
    case 11: return transparent ? back | 0x80000000u : back | kOpaque;
    // Any other hatch, including the -1 that stock selections set, keeps the colour as it is.
    default: return color;
  }
}

uint32_t THtEMFImage::EffectiveBrushColor() const {
  return HatchedColor(state_.BrushHatch, state_.BrushColor);
}

uint32_t THtEMFImage::EffectivePenColor() const {
  // A pen with both colour 0 and width 0 has no colour, whatever its hatch.
  if (state_.PenColor == 0 && state_.PenWidth == 0) return 0;
  return HatchedColor(state_.PenHatch, state_.PenColor);
}

UString THtEMFImage::FillValue() const {
  const uint32_t c = EffectiveBrushColor();
  // A brush colour of 0 writes fill "none".
  return c != 0 ? HtColorToCSS(c) : UString(u"none");
}

UString THtEMFImage::FillAttribute() const { return u" fill=\"" + FillValue() + u"\" "; }

namespace {

const char16_t* DashArray(uint8_t style) {
  switch (style) {
    // Dash patterns in user units for pen styles 1 to 4; every other style draws solid.
    case 1: return u" stroke-dasharray=\"8\"";
    case 2: return u" stroke-dasharray=\"1\"";
    case 3: return u" stroke-dasharray=\"8,1,1,1\"";
    case 4: return u" stroke-dasharray=\"8,1,1,1,1,1\"";
    default: return u"";
  }
}

}  // namespace

UString THtEMFImage::StrokeAttributes() {
  // Unlike ShapeStroke, this tests the raw pen colour, and for a zero-width pen it stores width 1
  // in the state, so later strokes also see 1.
  if (state_.PenColor == 0 || state_.PenStyle == 5) return u" stroke=\"none\" ";
  if (state_.PenWidth == 0) state_.PenWidth = 1;
  return u" stroke=\"" + HtColorToCSS(EffectivePenColor()) + u"\"  stroke-width=\"" +
         NumText(state_.PenWidth, 1) + u"\"" + DashArray(state_.PenStyle);
}

UString THtEMFImage::ShapeStroke() const {
  const uint32_t color = EffectivePenColor();
  if (color == 0 || state_.PenStyle == 5) return u"stroke=\"none\"";
  // A zero width is drawn as 1 without changing the state, and the width is written with two
  // decimals here instead of one.
  const float width = state_.PenWidth == 0 ? 1.0f : state_.PenWidth;
  return u"stroke=\"" + HtColorToCSS(color) + u"\" stroke-width=\"" + NumText(width, 2) + u"\"" +
         DashArray(state_.PenStyle);
}

// ---- Paths

void THtEMFImage::EnsurePath() {
  // A path is started only when none is open; clearing the flags keeps a new path from being
  // filled before it is closed.
  if (hasPath_) return;
  hasPath_ = true;
  path_.clear();
  pathHasFigure_ = false;
  pathEndsClosed_ = false;
}

namespace {

void AppendPoint(UString& d, TIntPoint p) {
  d += IntToStrU(p.X);
  d += u' ';
  d += IntToStrU(p.Y);
}

}  // namespace

void THtEMFImage::PathMoveTo(TIntPoint p) {
  EnsurePath();
  path_ += u'M';
  AppendPoint(path_, p);
  path_ += u' ';
  pathCurrent_ = p;
  pathHasFigure_ = true;
  pathEndsClosed_ = false;
}

void THtEMFImage::PathLineTo(TIntPoint p) {
  EnsurePath();
  // A line that changes both coordinates marks the path as diagonal, and FlushPath then leaves out
  // crispEdges; curves and arcs always set the mark.
  if (p.X != pathCurrent_.X && p.Y != pathCurrent_.Y) diagonal_ = true;
  path_ += u'L';
  AppendPoint(path_, p);
  path_ += u' ';
  pathCurrent_ = p;
  pathEndsClosed_ = false;
}

void THtEMFImage::PathCurveTo(TIntPoint p1, TIntPoint p2, TIntPoint p3) {
  EnsurePath();
  path_ += u'C';
  AppendPoint(path_, p1);
  path_ += u',';
  AppendPoint(path_, p2);
  path_ += u',';
  AppendPoint(path_, p3);
  path_ += u' ';
  pathCurrent_ = p3;
  diagonal_ = true;
  pathEndsClosed_ = false;
}

void THtEMFImage::PathArcTo(double rx, double ry, double rotation, bool large, bool sweep,
                            TIntPoint p) {
  EnsurePath();
  path_ += u'A';
  path_ +=
      NumText(std::fabs(rx), 2) + u' ' + NumText(std::fabs(ry), 2) + u' ' + NumText(rotation, 2);
  path_ += large ? u" 1 " : u" 0 ";
  path_ += sweep ? u"1 " : u"0 ";
  AppendPoint(path_, p);
  path_ += u' ';
  pathCurrent_ = p;
  diagonal_ = true;
  pathEndsClosed_ = false;
}

void THtEMFImage::PathClose() {
  // z is added only to a path that has segments; FlushPath fills a path only when it ends closed.
  if (!hasPath_ || path_.empty()) return;
  path_ += u"z ";
  pathEndsClosed_ = true;
}

void THtEMFImage::FlushPath(bool stroke, bool fill) {
  if (!hasPath_) {
    diagonal_ = false;
    return;
  }
  if (!path_.empty()) {
    output_.AppendAscii("<path ");
    if (!diagonal_) output_.AppendAscii("style=\"shape-rendering: crispEdges\" ");
    // Only a path whose last step is a close gets the brush fill, with nonzero for winding fill
    // and evenodd otherwise; every other path gets fill "none".
    if (fill && pathEndsClosed_) {
      output_ << FillAttribute();
      output_.AppendAscii(state_.WindingFill ? " fill-rule=\"nonzero\" "
                                             : " fill-rule=\"evenodd\" ");
    } else {
      output_.AppendAscii("fill=\"none\" ");
    }
    if (stroke) output_ << StrokeAttributes();
    output_.AppendAscii(" d=\"") << path_;
    output_.AppendAscii("\"/>");
  }
  // Flushing ends the path, so the next segment starts a new path element.
  hasPath_ = false;
  path_.clear();
  moveOrigin_ = {};
  diagonal_ = false;
}

// ---- State and objects

void THtEMFImage::SaveState() {
  // An open path is drawn before the state is saved or restored, so it uses the state it was built
  // with.
  FlushPath(true, true);
  // Saves beyond kMaxSavedStates are only counted in droppedSaves_, which keeps the stack bounded.
  if (stateStack_.size() >= kMaxSavedStates) {
    ++droppedSaves_;
    return;
  }
  stateStack_.push_back(state_);
}

void THtEMFImage::RestoreState(int64_t level) {
  FlushPath(true, true);
  const int64_t depth = static_cast<int64_t>(stateStack_.size() + droppedSaves_);
  // Only negative levels restore, counting both kept and dropped saves. With 3 kept and 2 dropped,
  // level -1 gives target 4, past the kept saves, so droppedSaves_ becomes 1 and the state stays;
  // level -3 gives target 2 and restores stateStack_[2].
  if (level >= 0 || level < -depth) return;
  const size_t target = static_cast<size_t>(depth + level);  // saves below the one restored
  if (target >= stateStack_.size()) {
    // The save restored was past the kept limit: only counted, so the current state stays.
    droppedSaves_ = target - stateStack_.size();
    return;
  }
  droppedSaves_ = 0;
  state_ = std::move(stateStack_[target]);
  stateStack_.resize(target);
}

TEMFObject* THtEMFImage::ObjectAt(int64_t index) {
  // `index` is 0-based; the table never grows past the handle count the header announces.
  if (index < 0 || index >= static_cast<int64_t>(maxObjects_)) return nullptr;
  // Slots are created on first use, up to the announced limit.
  if (static_cast<size_t>(index) >= objects_.size())
    objects_.resize(static_cast<size_t>(index) + 1);
  return &objects_[static_cast<size_t>(index)];
}

void THtEMFImage::SelectObject(int64_t index) {
  // Indices 1 to 0x7FFFFFFF name table slots counted from 1, and an index past the table is
  // ignored. Every other value, 0 included, selects a stock object.
  if (index > 0 && index < 0x80000000LL) {
    if (index - 1 >= static_cast<int64_t>(objects_.size())) return;
    const TEMFObject& o = objects_[static_cast<size_t>(index - 1)];
    switch (o.Kind) {
      case 1: {
        const THtMatrixData& m = state_.WorldTransform;
        state_.PenColor = o.PenColor;
        // The pen width is scaled by the world transform when the pen is selected: width 2 with a
        // = 1.5 and b = 0 becomes 3.
        state_.PenWidth = o.PenWidth * (std::fabs(m.a) + std::fabs(m.b));
        state_.PenStyle = o.PenStyle;
        state_.PenHatch = o.PenHatch;
        break;
      }
      case 2:
        state_.BrushColor = o.BrushColor;
        state_.BrushHatch = o.BrushHatch;
        break;
      case 6:
        state_.FontName = o.FontName;
        state_.FontHeight = o.FontHeight;
        state_.FontStyle = o.FontStyle;
        state_.FontCharset = static_cast<int16_t>(o.FontCharset);
        state_.FontAngle = o.FontAngle;
        break;
      default: break;
    }
    return;
  }
  // A stock object: the index without its top bit (also reached by index 0).
  static constexpr uint32_t kStockBrushes[] = {0xFFFFFF, 0xAAAAAA, 0x808080, 0x666666, 0x000000};
  const uint32_t stock = static_cast<uint32_t>(index) & 0x7FFFFFFFu;
  // Stock values 0 to 4 set an opaque brush from the table, 5 clears the brush, 6 and 7 set a pen
  // one unit wide, and 8 clears the pen; any other value only resets the hatch.
  if (stock <= 4) {
    state_.BrushColor = SwapRedBlue(kStockBrushes[stock]) | kOpaque;
  } else if (stock == 5) {
    state_.BrushColor = 0;
  } else if (stock == 6 || stock == 7) {
    state_.PenColor = SwapRedBlue(stock == 6 ? 0xFFFFFFu : 0u) | kOpaque;
    state_.PenWidth = 1;
    state_.PenHatch = -1;
  } else if (stock == 8) {
    state_.PenColor = 0;
    state_.PenWidth = 0;
  }
  // Each stock selection, stock pens included, resets the brush hatch to -1.
  state_.BrushHatch = -1;
}

// ---- Text separation

void THtEMFImage::SeparateText(double x, double y, double angle, double size) {
  // A space goes between text runs when textPlacement_ reports that the run at this position,
  // angle and size does not continue the previous one.
  if (textPlacement_.Separates(x, y, angle, size)) output_.Append(u' ');
}

void THtEMFImage::EndText(double x, double y, double advance, bool exactAdvance) {
  // Records where the run ended and its advance, which the next Separates check compares against.
  textPlacement_.End(x, y, advance, exactAdvance);
}
