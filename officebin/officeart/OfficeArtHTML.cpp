// TOfficeArtShape as HTML: colours, gradients, lines and shadows as CSS on an absolutely
// positioned div; preset geometry, freeform paths and metafile pictures as inline SVG; the text as
// one element per paragraph with a span per character run.
//
// In this file, in order:
// - helpers: colours (system, scheme, COLORREF), rounding, the owner's picture options and
//   picture budget, metafile pictures converted once per document, box positions, TextToHTML;
// - RunStyle;
// - ResolveColor, GetRect, MasterTextLevel, GetTextRect: what the shape's properties resolve to;
// - DrawGeometry and FreeformSVG: preset and freeform geometry as SVG;
// - WriteHTML and its steps, in the order it takes them: fill colour, box, shaded fill, picture
//   fill, line, preset geometry, the shape's element and its decoration, pictures, text.
// The preset names are in OfficeArtPresetNames.cpp; the shape as a walk reads it, which takes
// the same steps up to the markup, in OfficeArtWalk.cpp.
#include <algorithm>
#include <cmath>
#include <map>
#include <typeinfo>

#include "docconv/base/OfficeArtPicture.h"
#include "docconv/base/OfficeDocument.h"
#include "docconv/base/OfficeHelpers.h"
#include "drawing/fonts/FontEmbedding.h"
#include "drawing/geometry/OOShapeLibrary.h"
#include "drawing/pictures/PictureConversion.h"
#include "officebin/officeart/OfficeArtShape.h"
#include "officebin/officeart/OfficeArtShapeState.h"
#include "platform/BinaryReader.h"
#include "platform/CSSColor.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/StyleIndexer.h"
#include "platform/XMLNode.h"

using namespace OfficeArtShapeType;
using namespace OfficeArtFillType;

namespace {

// The default Windows system colours (0x00RRGGBB) by index, for colours that name one.
constexpr uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,  // 0-7
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,  // 8-15
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,  // 16-23
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,            // 24-30
};

// Colour references resolve through other properties at most this deep (a property naming
// itself would otherwise never end).
constexpr int kMaxColorDepth = 4;

// A Windows COLORREF (0x00BBGGRR) as an opaque 0xAARRGGBB colour.
uint32_t FromColorRef(uint32_t bgr) {
  return 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

uint32_t SchemeColor(TOfficeObject* owner, uint32_t value) {
  return owner ? FromColorRef(owner->GetSchemeColor(static_cast<int32_t>(value))) : 0;
}

UString Css(uint32_t color) { return HtColorToCSS(color); }

UString Int(int64_t v) { return IntToStrU(v); }

int32_t Round(double v) {
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(v), INT32_MIN, INT32_MAX));
}

// The picture a pib or fillBlip value names: the store counts from 1. The lowest value has no
// predecessor and names no picture either way.
int32_t PictureIndex(int32_t value) { return value == INT32_MIN ? INT32_MIN : value - 1; }

TOfficeArtRect RoundRect(const TRectF& r) {
  return {Round(r.Left), Round(r.Top), Round(r.Right), Round(r.Bottom)};
}

TRectF FloatRect(const TOfficeArtRect& r) {
  return {static_cast<double>(r.Left), static_cast<double>(r.Top), static_cast<double>(r.Right),
          static_cast<double>(r.Bottom)};
}

// The document of the owner; null without an owner, or for an owner that belongs to none.
THtOfficeDocument* OwnerDocument(TOfficeObject* owner) {
  if (!owner) return nullptr;
  try {
    return &owner->GetDocument();
  } catch (const std::bad_cast&) {
    return nullptr;
  }
}

// Charges a picture's bytes to the owner's document; false once the document's budget is spent
// (the shape then keeps its place without the picture). An owner without a document has no budget.
bool ChargePicture(TOfficeObject* owner, size_t bytes) {
  THtOfficeDocument* document = OwnerDocument(owner);
  if (!document) return true;
  if (static_cast<int64_t>(bytes) > document->PictureBytesLeft) {
    document->PictureBytesLeft = 0;
    return false;
  }
  document->PictureBytesLeft -= static_cast<int64_t>(bytes);
  return true;
}

// The SVG of a metafile picture made transparent (`transparent`, when given) and drawn into the
// box: converted once per picture, colour and box in the owner's document, so that a picture many
// shapes show is converted once. Null when the picture is no metafile, and the caller reads its
// bytes itself.
std::shared_ptr<const UString> MetafileSVG(TOfficeObject* owner, const TOfficeArtPicture& picture,
                                           const uint32_t* transparent, const TOfficeArtRect& rect,
                                           bool skipDrawing) {
  if (picture.Kind != u"EMF" && picture.Kind != u"WMF") return nullptr;
  THtOfficeDocument* document = OwnerDocument(owner);
  TMetafileSVGCache* cache = document ? &document->MetafileSVGs : nullptr;
  const int32_t left = rect.Left, top = rect.Top, right = rect.Right, bottom = rect.Bottom;
  UString key;
  if (cache) {
    const UString name = IntToStrU(static_cast<int64_t>(reinterpret_cast<uintptr_t>(&picture))) +
                         u":" + (transparent ? IntToStrU(*transparent) : UString(u"-"));
    key = TMetafileSVGCache::Key(name, left, top, right, bottom, {}, skipDrawing);
    if (auto svg = cache->Find(key)) return svg;
  }
  std::vector<uint8_t> data = picture.Data;
  UString kind = picture.Kind;
  if (transparent) owner->MakeTransparent(data, kind, *transparent);
  if (kind != u"EMF" && kind != u"WMF") return nullptr;
  UString svg = MetafileToSVG(data, left, top, right, bottom, {}, skipDrawing);
  if (cache) return cache->Add(std::move(key), std::move(svg));
  return std::make_shared<const UString>(std::move(svg));
}

UString DataURI(const TOfficeArtPicture& picture, const std::vector<uint8_t>& data) {
  return u"data:image/" + AsciiLowerCase(picture.Kind) + u";base64," + Base64Encode(data);
}

// Whether a box turned by the angle shows its width as height.
bool Turned(double angle) {
  double a = std::fmod(angle, 360.0);
  if (a < 0) a += 360;
  return (a > 45 && a < 135) || (a > 225 && a < 315);
}

// "left: ..px; top: ..px; width: ..px; height: ..px;", with width and height exchanged about the
// centre for a turned box.
UString BoxPosition(const TOfficeArtRect& r, bool turned) {
  const int64_t w = r.Width(), h = r.Height();
  if (turned) {
    const int64_t l = r.Left + (w - h) / 2, t = r.Top - (w - h) / 2;
    return u"left: " + Int(l) + u"px; top: " + Int(t) + u"px; height: " + Int(w) + u"px; width: " +
           Int(h) + u"px;";
  }
  return u"left: " + Int(r.Left) + u"px; top: " + Int(r.Top) + u"px; width: " + Int(w) +
         u"px; height: " + Int(h) + u"px;";
}

// A field cut off by the end of its property's data reads as zero.
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
  return TBinaryReader(b, TPastEnd::ZeroWhole).U16LE(static_cast<int64_t>(at));
}
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return TBinaryReader(b, TPastEnd::ZeroWhole).U32LE(static_cast<int64_t>(at));
}

// The text of 1-based positions first..last (cut to the text) with #11 and #13 as "<br>"; a
// text of nothing but blanks starts with "&nbsp;".
UString TextToHTML(const UString& text, int64_t first, int64_t last) {
  first = std::max<int64_t>(first, 1);
  last = std::min<int64_t>(last, static_cast<int64_t>(text.size()));
  UString out;
  if (first > last) return out;
  const UStringView part = UStringView(text).substr(static_cast<size_t>(first - 1),
                                                    static_cast<size_t>(last - first + 1));
  size_t start = 0;
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == 0x0B || part[i] == 0x0D) {
      HtHTMLEncodeTo(out, part.substr(start, i - start));
      out += u"<br>";
      start = i + 1;
    }
  }
  HtHTMLEncodeTo(out, part.substr(start));
  if (!out.empty() && std::all_of(out.begin(), out.end(), [](char16_t c) { return c <= 0x20; }))
    out.replace(0, 1, u"&nbsp;");
  return out;
}

// An element's declarations: a class of the style sheet when the writer keeps one, so that a style
// many elements share is written once, else a style attribute. `declarations` is CSS text as it
// stands; the attribute encodes it.
void WriteStyle(TFastString& out, TStyleIndexer* classes, UStringView declarations) {
  if (classes) out.AppendAscii(" class=\"") << classes->ClassForStyle(declarations) << u'"';
  else out.AppendAscii(" style=\"").AppendAttrEncoded(declarations) << u'"';
}

}  // namespace

namespace office_art {

TPictureOptions PictureOptions(TOfficeObject* owner) {
  TPictureOptions options;
  if (!owner) return options;
  options.Images = owner->GetImages();
  if (const THtOfficeDocument* document = OwnerDocument(owner)) {
    options.Embed = document->EmbedImages;
    options.Prefix = document->ImagePrefix;
  }
  return options;
}

}  // namespace office_art

UString RunStyle(const TOfficeTextRun& run, TOfficeObject* owner) {
  UString out = run.Style.AsString();
  if (owner && run.Color != 0)
    out += u"color: " + Css(SchemeColor(owner, static_cast<uint32_t>(run.Color))) + u";";
  if (owner && run.FontIndex != -1)
    out += u"font-family: '" + owner->GetFontName(run.FontIndex) + u"';";
  return out;
}

uint32_t TOfficeArtShape::ResolveColor(uint32_t value, TOfficeObject* owner, int depth) const {
  if ((value >> 24) == 0xFF) return 0;
  if (value & 0x10000000) {
    const uint32_t index = value & 0xFFFF;
    if (index < 0xF0)
      return 0xFF000000u | (index < std::size(kSystemColors) ? kSystemColors[index] : 0);
    auto follow = [&](uint16_t id) -> uint32_t {
      const TOfficeArtProperty* p = Property(id);
      return p && depth < kMaxColorDepth
                 ? ResolveColor(static_cast<uint32_t>(p->Value), owner, depth + 1)
                 : 0;
    };
    auto either = [&](uint16_t first, uint16_t second) {
      return follow(Property(first) ? first : second);
    };
    switch (index) {
      case 0xF0: return follow(OfficeArtProp::fillColor);
      case 0xF1: return either(OfficeArtProp::lineColor, OfficeArtProp::fillColor);
      case 0xF3: return follow(OfficeArtProp::shadowColor);
      case 0xF5: return follow(OfficeArtProp::fillBackColor);
      case 0xF6: return follow(OfficeArtProp::lineBackColor);
      case 0xF7: return either(OfficeArtProp::fillColor, OfficeArtProp::lineColor);
      default: break;
    }
  } else if (value & 0x08000000) {
    return SchemeColor(owner, value & 0xFF);
  }
  return 0xFF000000u | ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

TRectF TOfficeArtShape::GetRect() const {
  if (ClientAnchor.Width() != 0) return FloatRect(ClientAnchor);
  TRectF r = FloatRect(ChildAnchor);
  if (Parent && Parent->GroupRect.Width() != 0 && Parent->GroupRect.Height() != 0) {
    const TRectF p = Parent->GetRect();
    const TRectF g = FloatRect(Parent->GroupRect);
    const double sx = p.Width() / g.Width(), sy = p.Height() / g.Height();
    r = {p.Left + (r.Left - g.Left) * sx, p.Top + (r.Top - g.Top) * sy,
         p.Left + (r.Right - g.Left) * sx, p.Top + (r.Bottom - g.Top) * sy};
  }
  return r;
}

int32_t TOfficeArtShape::MasterTextLevel(int32_t position) const {
  if (MasterTextRuns.empty()) return 0;
  if (masterLevelsRuns_ != MasterTextRuns.size()) {
    // The runs follow each other from position 1; a negative count (a damaged atom) steps back
    // and covers nothing, so later runs may cover positions earlier ones hold. `taken` keeps the
    // positions held so far as disjoint spans (first -> last); each run adds the gaps it fills.
    masterLevels_.clear();
    std::map<int64_t, int64_t> taken;
    int64_t start = 1;
    for (const TMasterTextRun& run : MasterTextRuns) {
      const int64_t first = start, last = start + run.Count;
      start = last;
      if (last < first) continue;
      auto at = taken.upper_bound(first);
      if (at != taken.begin() && std::prev(at)->second >= first) --at;
      int64_t from = first, joinedFirst = first, joinedLast = last;
      while (at != taken.end() && at->first <= last) {
        if (at->first > from) masterLevels_.push_back({from, at->first - 1, run.Level});
        from = std::max(from, at->second + 1);
        joinedFirst = std::min(joinedFirst, at->first);
        joinedLast = std::max(joinedLast, at->second);
        at = taken.erase(at);
      }
      if (from <= last) masterLevels_.push_back({from, last, run.Level});
      taken.emplace(joinedFirst, joinedLast);
    }
    std::sort(
        masterLevels_.begin(), masterLevels_.end(),
        [](const TMasterLevelSpan& a, const TMasterLevelSpan& b) { return a.First < b.First; });
    masterLevelsRuns_ = MasterTextRuns.size();
  }
  const auto after =
      std::upper_bound(masterLevels_.begin(), masterLevels_.end(), int64_t{position},
                       [](int64_t p, const TMasterLevelSpan& span) { return p < span.First; });
  if (after == masterLevels_.begin() || std::prev(after)->Last < position) return 0;
  return std::prev(after)->Level;
}

TOfficeArtRect TOfficeArtShape::GetTextRect(const TRectF& geometry) const {
  TOfficeArtRect insets;
  const TOfficeArtProperty* inscribe = Property(OfficeArtProp::pInscribe);
  if (inscribe && geometry.Width() != 0 && geometry.Height() != 0 &&
      inscribe->ComplexData.size() >= 6 && U16At(inscribe->ComplexData, 0) != 0 &&
      inscribe->ComplexData.size() >= 6 + 16) {
    const std::vector<uint8_t>& d = inscribe->ComplexData;
    const double w = ClientAnchor.Width(), h = ClientAnchor.Height();
    const double gw = geometry.Width(), gh = geometry.Height();
    const auto at = [&](size_t i) {
      return static_cast<double>(static_cast<int32_t>(U32At(d, 6 + 4 * i)));
    };
    insets.Left = Round(at(0) * w / gw);
    insets.Top = Round(at(1) * h / gh);
    insets.Right = Round(w - Round(at(2) * w / gw));
    insets.Bottom = Round(h - Round(at(3) * h / gh));
  }
  const TOfficeArtProperty* right = Property(OfficeArtProp::dxTextRight);
  const TOfficeArtProperty* left = Property(OfficeArtProp::dxTextLeft);
  // An inscribed rectangle far outside the anchor already fills the inset's range.
  auto widen = [](int32_t& inset, int32_t margin) {
    inset =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{inset} + margin, INT32_MIN, INT32_MAX));
  };
  widen(insets.Right, EMUToPixels(right ? right->Value : 91440));
  widen(insets.Left, EMUToPixels(left ? left->Value : 91440));
  if (insets.Top == 0) insets.Top = 5;
  if (insets.Bottom == 0) insets.Bottom = 5;
  return insets;
}

UString TOfficeArtShape::DrawGeometry(const UString& presetName, const UString& fill,
                                      const UString& stroke, int dashKind, int32_t& pictureCounter,
                                      TRectF& rect) {
  TShapeGeometryArgs args;
  args.PresetName = presetName;
  // The shape's adjust values as the preset's guides adj1..adj8.
  UString guides;
  for (int n = 1; n <= 8; ++n)
    if (const TOfficeArtProperty* p =
            Property(static_cast<uint16_t>(OfficeArtProp::adjustValue + n - 1)))
      guides += u"<a:gd name=\"adj" + Int(n) + u"\" fmla=\"val " + Int(p->Value) + u"\"/>";
  THtXMLNode adjust;
  if (!guides.empty()) {
    adjust.ParseText(u"<a:avLst>" + guides + u"</a:avLst>");
    args.AdjustValues = &adjust;
  }
  UString transform;
  if (IsFlipH() && IsFlipV()) transform = u" scale(-1, -1)";
  else if (IsFlipH()) transform = u"  scale(-1, 1)";
  else if (IsFlipV()) transform = u" scale(1, -1)";
  if (const TOfficeArtProperty* rotation = Property(OfficeArtProp::rotation);
      rotation && rotation->Value != 0)
    transform += u"rotate(" + FormatFloatU(FixedToFloat(rotation->Value), 1) + u"deg)";
  if (!transform.empty()) transform = u"transform: " + transform + u";";
  const TOfficeArtRect box = RoundRect(GetRect());
  args.Rect = {0, 0, static_cast<double>(box.Width()), static_cast<double>(box.Height())};
  args.Fill = fill;
  args.Stroke = stroke;
  args.StrokeWidth = u"1px";
  args.Style = u"position: absolute; left: " + Int(box.Left) + u"px; top: " + Int(box.Top) +
               u"px;" + transform;
  args.Dash = static_cast<uint8_t>(dashKind);
  std::optional<TShapeGeometrySVG> drawn = DrawShapeGeometry(args, pictureCounter);
  if (!drawn || drawn->SVG.empty()) return {};
  const TRectF& t = drawn->TextRect;
  rect = {static_cast<double>(Round(t.Left)), static_cast<double>(Round(t.Top)),
          static_cast<double>(Round(t.Right)), static_cast<double>(Round(t.Bottom))};
  return std::move(drawn->SVG);
}

UString TOfficeArtShape::FreeformSVG(UString& fill, UString& stroke, const TRectF& rect,
                                     const TRectF& geometry, int32_t pictureWidth,
                                     int32_t pictureHeight, int32_t& pictureCounter) const {
  if (stroke.empty()) stroke = u"none";
  if (fill.empty()) fill = u"none";
  UString out = u"<svg width=\"" + Int(Round(rect.Width())) + u"\" height=\"" +
                Int(Round(rect.Height())) + u"\" style=\"position: absolute\">";
  if (UStringView(fill).starts_with(u"data:")) {
    const UString id = Int(pictureCounter++);
    out += u"<defs><pattern id=\"img" + id + u"\" patternUnits=\"userSpaceOnUse\" width=\"" +
           Int(pictureWidth) + u"\" height=\"" + Int(pictureHeight) + u"\"><image xlink:href=\"" +
           HtAttrEncode(fill) + u"\"/></pattern></defs>";
    fill = u"url(#img" + id + u")";
  }
  out += u"<path stroke=\"" + HtAttrEncode(stroke) + u"\"  fill=\"" + HtAttrEncode(fill) + u"\"";
  if (const TOfficeArtProperty* width = Property(OfficeArtProp::lineWidth))
    out += u" stroke-width=\"" + FormatFloatU(EMUToPixelsF(static_cast<float>(width->Value)), 2) +
           u"\"";
  out += u" d=\"";

  // The points: two 16-bit values each for elements of 4 bytes (0xFFF0 says so too), two 32-bit
  // values for elements of 8.
  std::vector<std::pair<double, double>> points;
  const std::vector<uint8_t>& v = Property(OfficeArtProp::pVertices)->ComplexData;
  const uint16_t cbElem = U16At(v, 4);
  const size_t size = cbElem == 8 ? 8 : (cbElem == 4 || cbElem == 0xFFF0) ? 4 : 0;
  if (v.size() >= 6 && size != 0) {
    const size_t count = std::min<size_t>(U16At(v, 0), (v.size() - 6) / size);
    const double gw = geometry.Width(), gh = geometry.Height();
    const double sx = gw != 0 ? rect.Width() / gw : 0, sy = gh != 0 ? rect.Height() / gh : 0;
    for (size_t i = 0; i < count; ++i) {
      const size_t at = 6 + i * size;
      const double x =
          size == 8 ? static_cast<int32_t>(U32At(v, at)) : static_cast<int16_t>(U16At(v, at));
      const double y = size == 8 ? static_cast<int32_t>(U32At(v, at + 4))
                                 : static_cast<int16_t>(U16At(v, at + 2));
      points.emplace_back(x * sx, y * sy);
    }
  }
  auto xy = [&](size_t i) {
    return FormatFloatU(points[i].first, 4) + u" " + FormatFloatU(points[i].second, 4);
  };
  if (!points.empty()) {
    const TOfficeArtProperty* info = Property(OfficeArtProp::pSegmentInfo);
    if (info && info->ComplexData.size() > 6) {
      const std::vector<uint8_t>& s = info->ComplexData;
      size_t index = 0;
      for (size_t at = 6; at + 2 <= s.size() && index < points.size(); at += 2) {
        const uint16_t word = U16At(s, at);
        const unsigned count = word & 0x1FFF;
        switch (word >> 13) {
          case 0:  // lines
            for (unsigned i = 0; i < count && index < points.size(); ++i)
              out += u"L " + xy(index++) + u" ";
            break;
          case 1:  // cubic curves of three points each
            for (unsigned i = 0; i < count && index + 2 < points.size(); ++i, index += 3)
              out += u"C " + xy(index) + u"," + xy(index + 1) + u"," + xy(index + 2) + u" ";
            break;
          case 2: out += u"M " + xy(index++) + u" "; break;
          default: break;
        }
      }
    } else {
      out += u"M " + xy(0) + u" ";
      for (size_t i = 1; i < points.size(); ++i) out += u"L " + xy(i) + u" ";
    }
  }
  out += u"\"/></svg>";
  return out;
}

// ---- The shape as HTML, step by step

UString TOfficeArtShape::AsHTML(TOfficeObject* owner, int32_t& pictureCounter,
                                const UString& extraStyle, const TOfficeArtRect* anchor) {
  TFastString out(0);
  WriteHTML(out, owner, pictureCounter, extraStyle, anchor);
  return out.Take();
}

bool TOfficeArtShape::WriteHTML(TFastString& out, TOfficeObject* owner, int32_t& pictureCounter,
                                const UString& extraStyle, const TOfficeArtRect* anchor,
                                TStyleIndexer* classes) {
  const size_t start = out.Length();
  THTMLState s;
  s.Owner = owner;
  s.Classes = classes;
  s.Pictures = office_art::PictureOptions(owner);
  // A picture fill is written before the shape's element, behind whatever the geometry draws.
  TFastString pictureFill(0);
  UString radius;
  const UString geometry = ResolveBox(s, anchor, pictureFill, pictureCounter, radius);
  out << geometry << pictureFill.Str();
  const TRectF geometryRect = GeometryRect(s.Rect);

  const bool list = std::any_of(ParagraphRuns.begin(), ParagraphRuns.end(),
                                [](const TOfficeTextRun& run) { return IsListPrefix(run.Prefix); });
  WriteShapeElement(out, s, extraStyle, radius);
  WritePictures(out, s);
  out << ObjectHTML(s);
  const int textAnchor = TextAnchor();
  const bool middle = textAnchor == 1, bottom = textAnchor == 2;
  if (middle || bottom) {
    out.AppendAscii("<div");
    WriteStyle(out, classes,
               middle ? u"position: absolute; top: 50%; width:100%; transform: translatey(-50%);"
                      : u"position: absolute; bottom: 0;");
    out << u'>';
  }
  if (list) out.AppendAscii("<ul>");
  if (Property(OfficeArtProp::pVertices) != nullptr && s.Pictures.Images) {
    out << FreeformSVG(s.Fill, s.Line, FloatRect(s.Rect), geometryRect, s.FillPictureWidth,
                       s.FillPictureHeight, pictureCounter);
    s.HasContent = true;
  }
  WriteText(out, owner, GetTextRect(geometryRect), classes);
  if (Children) {
    s.HasContent = true;
    for (const auto& child : *Children)
      child->WriteHTML(out, owner, pictureCounter, u"position: absolute;", nullptr, classes);
  }
  if (list) out.AppendAscii("</ul>");
  if (middle || bottom) out.AppendAscii("</div>");
  out.AppendAscii("</div>");
  if (!s.HasContent && s.Fill.empty()) {
    out.Truncate(start);
    return false;
  }
  return true;
}

TRectF TOfficeArtShape::GeometryRect(const TOfficeArtRect& box) const {
  TRectF rect = FloatRect(box);
  if (const TOfficeArtProperty* p = Property(OfficeArtProp::geoLeft)) rect.Left = p->Value;
  if (const TOfficeArtProperty* p = Property(OfficeArtProp::geoTop)) rect.Top = p->Value;
  if (const TOfficeArtProperty* p = Property(OfficeArtProp::geoRight)) rect.Right = p->Value;
  if (const TOfficeArtProperty* p = Property(OfficeArtProp::geoBottom)) rect.Bottom = p->Value;
  return rect;
}

UString TOfficeArtShape::ObjectHTML(THTMLState& s) const {
  if (ExObjRefId == 0 || !s.Owner) return {};
  // An embedded object's picture is what the shape shows, however plain its box.
  UString object = s.Owner->GetOLEObjectHTML(
      ExObjRefId, static_cast<int32_t>(std::clamp<int64_t>(s.Rect.Width(), INT32_MIN, INT32_MAX)),
      static_cast<int32_t>(std::clamp<int64_t>(s.Rect.Height(), INT32_MIN, INT32_MAX)));
  if (!object.empty()) s.HasContent = true;
  return object;
}

int TOfficeArtShape::TextAnchor() const {
  const TOfficeArtProperty* anchorText = Property(OfficeArtProp::anchorText);
  const int32_t value = anchorText ? anchorText->Value : 0;
  if (value == 1 || value == 4) return 1;
  if (value == 2 || value == 5 || value == 7 || value == 9) return 2;
  return 0;
}

UString TOfficeArtShape::ResolveBox(THTMLState& s, const TOfficeArtRect* anchor,
                                    TFastString& pictureFill, int32_t& pictureCounter,
                                    UString& radius) {
  s.HasContent = !Text.empty();
  if (const TOfficeArtProperty* p = Property(OfficeArtProp::GeometryBooleans))
    s.GeometryFlags = static_cast<uint32_t>(p->Value);
  if (const TOfficeArtProperty* p = Property(OfficeArtProp::FillStyleBooleans))
    s.FillFlags = static_cast<uint32_t>(p->Value);
  s.LineAllowed = !(s.GeometryFlags & 0x80000) || (s.GeometryFlags & 0x8);
  s.FillAllowed = !(s.FillFlags & 0x100000) || (s.FillFlags & 0x10);
  ResolveFillColor(s);
  PlaceBox(s, anchor);
  ResolveShadedFill(s);
  WritePictureFill(pictureFill, s);
  if (!s.FillAllowed) s.Fill.clear();
  ResolveLine(s);
  return PresetGeometry(s, pictureCounter, radius);
}

void TOfficeArtShape::ResolveFillColor(THTMLState& s) const {
  // Scheme colours are taken from the owner; the opacity becomes the alpha.
  const TOfficeArtProperty* fill = Property(OfficeArtProp::fillColor);
  if (!fill) return;
  const auto raw = static_cast<uint32_t>(fill->Value);
  if ((raw >> 24) == 0xFF) return;
  uint32_t color = ResolveColor(raw, s.Owner);
  if ((raw & 0x08000000) && (raw & 0xFF) < 8) color = SchemeColor(s.Owner, (raw & 0xFF) << 24);
  if (raw & 0x80000000) color = SchemeColor(s.Owner, raw & 0xFFFF);
  if (const TOfficeArtProperty* opacity = Property(OfficeArtProp::fillOpacity)) {
    const double o = FixedToFloat(opacity->Value);
    if (o != 1)
      color = (color & 0xFFFFFF) |
              (static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfEven((color >> 24) * o), 0, 255))
               << 24);
  }
  s.Fill = Css(color);
}

void TOfficeArtShape::PlaceBox(THTMLState& s, const TOfficeArtRect* anchor) {
  if (ClientAnchor.Width() == 0 && anchor) ClientAnchor = *anchor;
  s.Rect = RoundRect(GetRect());
  if (s.Rect.Width() == 0) {
    // A shape without a box of its own takes the size of its fill.
    if (const TOfficeArtProperty* r = Property(OfficeArtProp::fillRectRight))
      s.Rect.Right = EMUToPixels(r->Value);
    if (const TOfficeArtProperty* b = Property(OfficeArtProp::fillRectBottom))
      s.Rect.Bottom = EMUToPixels(b->Value);
  }
  const TOfficeArtProperty* rotation = Property(OfficeArtProp::rotation);
  s.Angle = rotation && rotation->Value != 0 ? FixedToFloat(rotation->Value) : 0;
  s.Turned = Turned(s.Angle);
}

void TOfficeArtShape::ResolveShadedFill(THTMLState& s) const {
  if (const TOfficeArtProperty* shades = Property(OfficeArtProp::fillShadeColors)) {
    // The shade colours as stops of a top-to-bottom gradient.
    s.Fill.clear();
    const std::vector<uint8_t>& d = shades->ComplexData;
    const size_t n = U16At(d, 0);
    if (d.size() > 5 && n != 0 && d.size() >= n * 8 + 6) {
      s.Fill = u"linear-gradient(to bottom, ";
      for (size_t i = 0; i < n; ++i) {
        const uint32_t c = U32At(d, 6 + 8 * i);
        const double position = FixedToFloat(static_cast<int32_t>(U32At(d, 10 + 8 * i)));
        s.Fill += Css(FromColorRef(c)) + u" " + FormatFloatU(position * 100, 1) + u"%,";
      }
      s.Fill.back() = u')';
    }
  } else if (const TOfficeArtProperty* type = Property(OfficeArtProp::fillType);
             type && type->Value == msofillShadeScale) {
    // A gradient from the fill colour to the back colour, at the focus percentage.
    const TOfficeArtProperty* angle = Property(OfficeArtProp::fillAngle);
    const TOfficeArtProperty* back = Property(OfficeArtProp::fillBackColor);
    const TOfficeArtProperty* focus = Property(OfficeArtProp::fillFocus);
    const int32_t percent = focus ? focus->Value : 100;
    const UString first = s.Fill;
    s.Fill =
        u"linear-gradient(" +
        (angle ? Int(angle->Value / 300000) + u"deg," : UString(u"to bottom,")) + first + u" 0%, " +
        (back ? Css(ResolveColor(static_cast<uint32_t>(back->Value), s.Owner))
              : UString(u"#ffffff00")) +
        u" " + Int(percent) + u"%" + (percent == 100 ? UString(u")") : u"," + first + u" 100%)");
  }
}

void TOfficeArtShape::WritePictureFill(TFastString& out, THTMLState& s) const {
  const TOfficeArtProperty* blip = Property(OfficeArtProp::fillBlip);
  TOfficeObject* owner = s.Owner;
  if (!blip || !blip->ComplexData.empty() || !owner) return;
  const TOfficeArtPicture* picture = owner->GetPicture(PictureIndex(blip->Value));
  if (!picture || !ChargePicture(owner, picture->Data.size())) return;
  s.Fill.clear();
  s.FillPictureWidth = picture->Width;
  s.FillPictureHeight = picture->Height;
  const uint32_t noColour = 0;
  if (s.ForWalk) {
    // Of a fill a walk reads a metafile's drawing, or the image of another picture. A pattern is
    // the box's background; its data stands for the drawing only as what it starts with.
    s.FillShown = s.HasContent = true;
    s.FillSVG = MetafileSVG(owner, *picture, &noColour, s.Rect, !s.Pictures.Images);
    if (s.FillSVG || !s.Pictures.Images) return;
    const TOfficeArtProperty* type = Property(OfficeArtProp::fillType);
    if (type && type->Value == msofillPattern)
      s.Fill = s.Pictures.Embed ? u"data:" : s.Pictures.Prefix + Int(PictureIndex(blip->Value));
    else s.FillImage = true;
    return;
  }
  out.AppendAscii("<div");
  WriteStyle(out, s.Classes,
             u"position: absolute;overflow:hidden;" +
                 (s.Rect.Width() == 0 ? UString(u"left: 0px; top: 0px; width: 100%; height: 100%; ")
                                      : BoxPosition(s.Rect, s.Turned)));
  out << u'>';
  if (const auto svg = MetafileSVG(owner, *picture, &noColour, s.Rect, !s.Pictures.Images)) {
    out << *svg;
  } else if (s.Pictures.Images) {
    std::vector<uint8_t> data = picture->Data;
    UString kind = picture->Kind;
    owner->MakeTransparent(data, kind, 0);
    const UString n = Int(PictureIndex(blip->Value));
    const TOfficeArtProperty* type = Property(OfficeArtProp::fillType);
    if (type && type->Value == msofillPattern) {
      // A pattern is the shape's background, tiled.
      s.Fill = s.Pictures.Embed ? DataURI(*picture, data) : s.Pictures.Prefix + n;
    } else if (s.Pictures.Embed) {
      out.AppendAscii("<img style=\"position: absolute;\" src=\"") << DataURI(*picture, data);
      out.AppendAscii("\" width=\"100%\"/>");
    } else {
      out.AppendAscii("<img style=\"position: absolute;\" loading=\"lazy\" src=\"");
      out.AppendAttrEncoded(s.Pictures.Prefix + n).AppendAscii("\" width=\"100%\"/>");
    }
  }
  out.AppendAscii("</div>");
  s.HasContent = true;
}

void TOfficeArtShape::ResolveLine(THTMLState& s) const {
  if (const TOfficeArtProperty* width = Property(OfficeArtProp::lineWidth);
      width && width->Value != 0)
    s.LineWidth = EMUToPixelsF(static_cast<float>(width->Value));
  // Word draws a black line round a shape that may have one and names no colour for it.
  if (s.LineAllowed && s.Line.empty() && ShapeType != msosptPictureFrame &&
      (Property(OfficeArtProp::GeometryBooleans) || WordDefaults)) {
    s.Line = u"black";
    s.LineWidth = 1;
  }
  if (const TOfficeArtProperty* lineColor = Property(OfficeArtProp::lineColor)) {
    const auto raw = static_cast<uint32_t>(lineColor->Value);
    if ((raw >> 24) == 0xFF) s.Line.clear();
    else if (raw & 0x08000000) s.Line = Css(SchemeColor(s.Owner, (raw & 0xFF) << 24));
    else s.Line = Css(ResolveColor(raw, s.Owner));
  }
  if (const TOfficeArtProperty* line = Property(OfficeArtProp::LineStyleBooleans);
      line && (line->Value & 0x80000) && !(line->Value & 0x8))
    s.Line.clear();
  if (!s.Line.empty()) {
    s.LineStyle = u"solid";
    const TOfficeArtProperty* dashing = Property(OfficeArtProp::lineDashing);
    const int32_t dash = dashing ? dashing->Value : 0;
    if (dash == 1 || dash == 3 || dash == 4 || (dash >= 6 && dash <= 10)) {
      s.LineStyle = u"dashed";
      s.DashKind = 1;
    } else if (dash == 2 || dash == 5) {
      s.LineStyle = u"dotted";
      s.DashKind = 2;
    }
  }
  if (!s.LineAllowed) {
    s.LineWidth = 0;
    s.Line.clear();
  }
}

UString TOfficeArtShape::PresetGeometry(THTMLState& s, int32_t& pictureCounter, UString& radius) {
  // Rounded rectangles and ellipses are boxes with rounded corners; other presets are drawn, and
  // the text goes into the preset's text rectangle.
  if (ShapeType == msosptRoundRectangle) {
    radius = u" border-radius: 20px;";
    return {};
  }
  if (ShapeType == msosptEllipse) {
    radius = u"border-radius: 50%;";
    return {};
  }
  if (ShapeType == msosptNotPrimitive || ShapeType == msosptRectangle ||
      ShapeType == msosptPictureFrame || ShapeType == msosptTextBox)
    return {};
  const UString name = PresetShapeName(ShapeType);
  if (name.empty()) return {};
  if (!s.Pictures.Images) {
    // With pictures off the outline is not drawn, as a metafile's drawing records are skipped:
    // the shape keeps its box and its text, which is what the text needs.
    s.Geometry = true;
    return {};
  }
  TRectF textRect = FloatRect(s.Rect);
  UString svg = DrawGeometry(name, s.Fill, s.Line, s.DashKind, pictureCounter, textRect);
  if (svg.empty()) return {};
  // The text rectangle is relative to the shape's box.
  const TOfficeArtRect box = s.Rect;
  s.Rect = RoundRect(textRect);
  s.Rect.Left += box.Left;
  s.Rect.Right += box.Left;
  s.Rect.Top += box.Top;
  s.Rect.Bottom += box.Top;
  s.HasContent = s.Geometry = true;
  return svg;
}

void TOfficeArtShape::WriteShapeElement(TFastString& out, THTMLState& s, const UString& extraStyle,
                                        const UString& radius) {
  const TOfficeArtProperty* wrap = Property(OfficeArtProp::WrapText);
  TFastString style(0);
  style.AppendAscii(wrap && wrap->Value == 2 ? "white-space: nowrap;" : "white-space: pre-line;");
  style << extraStyle << radius;
  UString transform;
  if (IsFlipH() && IsFlipV()) transform = u" scale(-1, -1)";
  else if (IsFlipH()) transform = u" scale(-1, 1)";
  else if (IsFlipV()) transform = u" scale(1, -1)";
  if (s.Angle != 0) transform += u" rotate(" + FormatFloatU(s.Angle, 1) + u"deg)";
  if (!transform.empty()) style.AppendAscii("transform: ") << transform << u';';
  if (!s.Geometry) s.Geometry = Property(OfficeArtProp::pVertices) != nullptr;
  if (!s.Geometry) WriteBoxDecoration(style, s);
  if (s.Geometry || s.Rect.Width() != 0) style << u' ' << BoxPosition(s.Rect, s.Turned);
  else style.AppendAscii(" left: 0px; top: 0px; width: 100%; height: 100%; ");
  out.AppendAscii("<div shape-id=\"").AppendInt(ShapeId).AppendAscii("\"");
  if (IsGroup()) out.AppendAscii(" isgroup=\"true\"");
  WriteStyle(out, s.Classes, style.Str());
  out << u'>';
}

void TOfficeArtShape::WriteBoxDecoration(TFastString& style, THTMLState& s) const {
  // The fill as the box's background, unless the fill is hidden.
  if (!s.Fill.empty() && !((s.FillFlags & 0x20000) && (s.FillFlags & 0x2))) {
    if (UStringView(s.Fill).starts_with(u"data:"))
      style.AppendAscii(" background: url('") << s.Fill << u"');";
    else style.AppendAscii(" background: ") << s.Fill << u';';
  }
  if (const TOfficeArtProperty* shadow = Property(OfficeArtProp::shadowColor)) {
    const TOfficeArtProperty* opacity = Property(OfficeArtProp::shadowOpacity);
    const auto alpha = static_cast<uint32_t>(
        opacity ? std::clamp<int64_t>(RoundHalfEven(FixedToFloat(opacity->Value) * 255), 0, 255)
                : 255);
    const uint32_t color =
        (alpha << 24) | (ResolveColor(static_cast<uint32_t>(shadow->Value), s.Owner) & 0xFFFFFF);
    const TOfficeArtProperty* dx = Property(OfficeArtProp::shadowOffsetX);
    const TOfficeArtProperty* dy = Property(OfficeArtProp::shadowOffsetY);
    const int32_t x = dx ? EMUToPixels(dx->Value) : 2;
    const int32_t y = dy ? dy->Value / 9525 : 2;
    const TOfficeArtProperty* shadowStyle = Property(OfficeArtProp::ShadowStyleBooleans);
    if (shadowStyle && ((shadowStyle->Value & 0x2) || !(shadowStyle->Value & 0x20000))) {
      style.AppendAscii("box-shadow: ").AppendInt(x).AppendAscii("px ").AppendInt(y);
      style.AppendAscii("px 2px ") << Css(color) << u';';
    }
  }
  if (!DrawsBorder(s)) return;
  s.HasContent = true;
  if (const TOfficeArtProperty* lineColor = Property(OfficeArtProp::lineColor)) {
    if (s.LineWidth == 0) s.LineWidth = 1;
    const UString color = Css(ResolveColor(static_cast<uint32_t>(lineColor->Value), s.Owner));
    const UString width = FormatFloatU(s.LineWidth, 2);
    for (const char* side : {"top", "left", "bottom", "right"}) {
      style.AppendAscii("border-").AppendAscii(side).AppendAscii(": ") << s.LineStyle << u' ';
      style << color << u' ' << width;
      style.AppendAscii("px;");
    }
  } else {
    style.AppendAscii(" border: ")
        << s.LineStyle << u' ' << s.Line << u' ' << FormatFloatU(s.LineWidth, 2);
    style.AppendAscii("px;");
  }
}

bool TOfficeArtShape::DrawsBorder(const THTMLState& s) const {
  // A line of its own colour, or the resolved line of a shape with a box.
  return !s.Line.empty() &&
         (Property(OfficeArtProp::lineColor) != nullptr || (ShapeType > 0 && s.Rect.Width() > 0));
}

void TOfficeArtShape::WritePictures(TFastString& out, THTMLState& s) {
  TOfficeObject* owner = s.Owner;
  if (!owner) return;
  const TOfficeArtProperty* transparent = Property(OfficeArtProp::pictureTransparent);
  const uint32_t colour = transparent ? static_cast<uint32_t>(transparent->Value) : 0;
  // A picture named by several of the shape's properties is shown once.
  std::vector<const TOfficeArtPicture*> shown;
  for (const TOfficeArtProperty& p : Properties) {
    if (p.Id != OfficeArtProp::pib) continue;
    const TOfficeArtPicture* picture = owner->GetPicture(PictureIndex(p.Value));
    if (!picture || std::find(shown.begin(), shown.end(), picture) != shown.end()) continue;
    shown.push_back(picture);
    if (!ChargePicture(owner, picture->Data.size())) continue;
    s.HasContent = true;
    if (s.Rect.Width() == 0) s.Rect = RoundRect(GetRect());
    if (auto svg = MetafileSVG(owner, *picture, transparent ? &colour : nullptr, s.Rect,
                               !s.Pictures.Images)) {
      if (s.ForWalk) s.PictureSVGs.push_back(std::move(svg));
      else out << *svg;
    } else if (s.Pictures.Images && s.ForWalk) {
      s.PictureSVGs.push_back(nullptr);
    } else if (s.Pictures.Images) {
      std::vector<uint8_t> data = picture->Data;
      UString kind = picture->Kind;
      if (transparent) owner->MakeTransparent(data, kind, colour);
      const UString n = Int(PictureIndex(p.Value));
      out.AppendAscii("<img index=\"") << n;
      out.AppendAscii("\" style=\"position: absolute;left: 0px; top: 0px; \" src=\"");
      if (s.Pictures.Embed) out << DataURI(*picture, data);
      else out.AppendAttrEncoded(s.Pictures.Prefix + n);
      out.AppendAscii("\" loading=\"lazy\" width=\"").AppendInt(s.Rect.Width()).AppendAscii("\"/>");
    }
  }
}

void TOfficeArtShape::WriteText(TFastString& out, TOfficeObject* owner,
                                const TOfficeArtRect& insets, TStyleIndexer* classes) {
  TFastString style(0);
  auto margin = [&style](const char* name, int32_t value) {
    if (value != 0) style.AppendAscii(name).AppendInt(value).AppendAscii("px;");
  };
  if (ParagraphRuns.empty()) {
    margin("margin-left: ", insets.Left);
    margin("margin-right: ", insets.Right);
    margin("margin-top: ", insets.Top);
    margin("margin-bottom: ", insets.Bottom);
    out.AppendAscii("<div");
    WriteStyle(out, classes, style.Str());
    out << u'>' << TextToHTML(Text, 1, static_cast<int64_t>(Text.size()));
    out.AppendAscii("</div>");
    return;
  }
  const TOfficeArtProperty* flow = Property(OfficeArtProp::txflTextFlow);
  const int32_t textFlow = flow ? flow->Value : 0;
  const char* rotate = textFlow == 1 || textFlow == 3 || textFlow == 5 ? "transform: rotate(90deg);"
                       : textFlow == 2 ? "transform: rotate(-90deg);"
                                       : "";
  for (TOfficeTextRun& paragraph : ParagraphRuns) {
    const int64_t start = paragraph.Start, end = int64_t{paragraph.Start} + paragraph.Count - 1;
    const bool item = IsListPrefix(paragraph.Prefix);
    const char* tag = item || MasterTextLevel(paragraph.Start) > 0 ? "li" : "div";
    int64_t pos = start, stop = 0;
    do {
      stop = LineStop(pos, end);
      if (!CharacterRuns.empty()) {
        const UString size = CharacterRuns.front().Style.GetValue(u"font-size");
        if (size.empty()) paragraph.Style.Remove(u"font-size");
        else paragraph.Style.SetValue(u"font-size", size);
      }
      style.Clear();
      style << paragraph.Style.AsString();
      style.AppendAscii("position:relative;").AppendAscii(rotate);
      margin("margin-left: ", insets.Left);
      margin("margin-right: ", insets.Right);
      out << u'<';
      out.AppendAscii(tag);
      WriteStyle(out, classes, style.Str());
      out << u'>';
      // The first character run reaching this line; runs are in text order.
      const auto first = std::partition_point(
          CharacterRuns.begin(), CharacterRuns.end(),
          [&](const TOfficeTextRun& run) { return int64_t{run.Start} + run.Count - 1 < pos; });
      if (first == CharacterRuns.end()) {
        if (pos == start && !item) out << paragraph.Prefix;
        out << TextToHTML(Text, pos, stop);
      } else {
        for (auto run = first; run != CharacterRuns.end() && run->Start <= stop; ++run) {
          const int64_t s = std::max<int64_t>(run->Start, pos);
          const int64_t e = std::min<int64_t>(int64_t{run->Start} + run->Count - 1, stop);
          out.AppendAscii("<span");
          WriteStyle(out, classes, RunStyle(*run, owner));
          out << u'>';
          if (s == pos && !item) out << paragraph.Prefix;
          out << TextToHTML(Text, s, e);
          out.AppendAscii("</span>");
        }
      }
      out.AppendAscii("</").AppendAscii(tag).AppendAscii(">");
      pos = stop + 1;
    } while (stop < end);
  }
}

int64_t TOfficeArtShape::LineStop(int64_t pos, int64_t end) const {
  // Only the run's own characters are searched: a long text without breaks is not scanned to its
  // end for every run.
  if (const int64_t to = std::min<int64_t>(end, static_cast<int64_t>(Text.size()));
      pos >= 1 && pos <= to)
    if (const size_t cr =
            UStringView(Text)
                .substr(static_cast<size_t>(pos - 1), static_cast<size_t>(to - pos + 1))
                .find(u'\r');
        cr != UStringView::npos)
      return std::min<int64_t>(end, pos + static_cast<int64_t>(cr));
  return end;
}
