// TOfficeArtShape as HTML: colours, gradients, lines and shadows as CSS on an absolutely
// positioned div; preset geometry, freeform paths and metafile pictures as inline SVG; the text as
// one element per paragraph with a span per character run.
#include <algorithm>
#include <cmath>
#include <map>
#include <typeinfo>

#include "docconv/base/FontEmbedding.h"
#include "docconv/base/OfficeArtPicture.h"
#include "docconv/base/OfficeDocument.h"
#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/PictureConversion.h"
#include "docconv/base/ShapeGeometry.h"
#include "officebin/officeart/OfficeArtShape.h"
#include "platform/CSSColor.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/XMLNode.h"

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

// The document's picture options; an owner without a document embeds nothing.
struct TPictureOptions {
  bool Images = false;
  bool Embed = false;
  UString Prefix;
};

// The document of the owner; null without an owner, or for an owner that belongs to none.
THtOfficeDocument* OwnerDocument(TOfficeObject* owner) {
  if (!owner) return nullptr;
  try {
    return &owner->GetDocument();
  } catch (const std::bad_cast&) {
    return nullptr;
  }
}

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

uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | (b[at + 1] << 8)) : 0;
}
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                  (static_cast<uint32_t>(b[at + 3]) << 24)
                            : 0;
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

}  // namespace

UString PresetShapeName(int32_t shapeType) {
  static const char16_t* const kNames[] = {u"",
                                           u"",
                                           u"roundRect",
                                           u"ellipse",
                                           u"diamond",
                                           u"triangle",
                                           u"rtTriangle",
                                           u"parallelogram",
                                           u"trapezoid",
                                           u"hexagon",
                                           u"octagon",
                                           u"mathPlus",
                                           u"star5",
                                           u"rightArrow",
                                           u"",
                                           u"homePlate",
                                           u"cube",
                                           u"wedgeRoundRectCallout",
                                           u"star16",
                                           u"curvedConnector2",
                                           u"straightConnector1",
                                           u"plaque",
                                           u"can",
                                           u"donut",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"straightConnector1",
                                           u"bentConnector2",
                                           u"bentConnector3",
                                           u"bentConnector4",
                                           u"bentConnector5",
                                           u"curvedConnector2",
                                           u"curvedConnector3",
                                           u"curvedConnector4",
                                           u"curvedConnector5",
                                           u"callout1",
                                           u"callout2",
                                           u"callout3",
                                           u"accentCallout1",
                                           u"accentCallout2",
                                           u"accentCallout3",
                                           u"borderCallout1",
                                           u"borderCallout2",
                                           u"borderCallout3",
                                           u"accentBorderCallout1",
                                           u"accentBorderCallout2",
                                           u"accentBorderCallout3",
                                           u"ribbon",
                                           u"ribbon2",
                                           u"chevron",
                                           u"pentagon",
                                           u"noSmoking",
                                           u"star8",
                                           u"star16",
                                           u"star32",
                                           u"wedgeRectCallout",
                                           u"wedgeRoundRectCallout",
                                           u"wedgeEllipseCallout",
                                           u"wave",
                                           u"foldedCorner",
                                           u"leftArrow",
                                           u"downArrow",
                                           u"upArrow",
                                           u"leftRightArrow",
                                           u"upDownArrow",
                                           u"irregularSeal1",
                                           u"irregularSeal2",
                                           u"lightningBolt",
                                           u"heart",
                                           u"frame",
                                           u"quadArrow",
                                           u"leftArrowCallout",
                                           u"rightArrowCallout",
                                           u"upArrowCallout",
                                           u"downArrowCallout",
                                           u"leftRightArrowCallout",
                                           u"upDownArrowCallout",
                                           u"quadArrowCallout",
                                           u"bevel",
                                           u"leftBracket",
                                           u"rightBracket",
                                           u"leftBrace",
                                           u"rightBrace",
                                           u"leftUpArrow",
                                           u"bentUpArrow",
                                           u"bentArrow",
                                           u"star24",
                                           u"stripedRightArrow",
                                           u"notchedRightArrow",
                                           u"blockArc",
                                           u"smileyFace",
                                           u"verticalScroll",
                                           u"horizontalScroll",
                                           u"circularArrow",
                                           u"",
                                           u"uturnArrow",
                                           u"curvedRightArrow",
                                           u"curvedLeftArrow",
                                           u"curvedUpArrow",
                                           u"curvedDownArrow",
                                           u"cloudCallout",
                                           u"ellipseRibbon",
                                           u"ellipseRibbon2",
                                           u"flowChartProcess",
                                           u"flowChartDecision",
                                           u"flowChartInputOutput",
                                           u"flowChartPredefinedProcess",
                                           u"flowChartInternalStorage",
                                           u"flowChartDocument",
                                           u"flowChartMultidocument",
                                           u"flowChartTerminator",
                                           u"flowChartPreparation",
                                           u"flowChartManualInput",
                                           u"flowChartManualOperation",
                                           u"ellipse",
                                           u"flowChartPunchedCard",
                                           u"flowChartPunchedTape",
                                           u"flowChartSummingJunction",
                                           u"flowChartOr",
                                           u"flowChartCollate",
                                           u"flowChartSort",
                                           u"flowChartExtract",
                                           u"flowChartMerge",
                                           u"flowChartOfflineStorage",
                                           u"flowChartOnlineStorage",
                                           u"flowChartMagneticTape",
                                           u"flowChartMagneticDisk",
                                           u"flowChartMagneticDrum",
                                           u"flowChartDisplay",
                                           u"flowChartDelay",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"",
                                           u"flowChartAlternateProcess",
                                           u"flowChartOffpageConnector",
                                           u"accentCallout1",
                                           u"accentCallout2",
                                           u"borderCallout1",
                                           u"borderCallout2",
                                           u"leftRightUpArrow",
                                           u"sun",
                                           u"moon",
                                           u"bracketPair",
                                           u"bracePair",
                                           u"star4",
                                           u"doubleWave",
                                           u"actionButtonBlank",
                                           u"actionButtonHome",
                                           u"actionButtonHelp",
                                           u"actionButtonInformation",
                                           u"actionButtonForwardNext",
                                           u"actionButtonBackPrevious",
                                           u"actionButtonEnd",
                                           u"actionButtonBeginning",
                                           u"actionButtonReturn",
                                           u"actionButtonDocument",
                                           u"actionButtonSound",
                                           u"actionButtonMovie"};
  static_assert(std::size(kNames) == 201);
  return shapeType >= 0 && shapeType < static_cast<int32_t>(std::size(kNames))
             ? UString(kNames[shapeType])
             : UString();
}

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
  std::optional<TShapeGeometrySVG> drawn = ShapeGeometryToSVG(args, pictureCounter);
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

UString TOfficeArtShape::AsHTML(TOfficeObject* owner, int32_t& pictureCounter,
                                const UString& extraStyle, const TOfficeArtRect* anchor) {
  UString out;
  bool hasContent = !Text.empty();
  UString fillText, lineText, lineStyle;
  double lineWidth = 0;
  int dashKind = 0;
  bool geometry = false;
  const TOfficeArtProperty* geometryBooleans = Property(OfficeArtProp::GeometryBooleans);
  const uint32_t g = geometryBooleans ? static_cast<uint32_t>(geometryBooleans->Value) : 0;
  const TOfficeArtProperty* fillBooleans = Property(OfficeArtProp::FillStyleBooleans);
  const uint32_t f = fillBooleans ? static_cast<uint32_t>(fillBooleans->Value) : 0;
  const bool lineAllowed = !(g & 0x80000) || (g & 0x8);
  const bool fillAllowed = !(f & 0x100000) || (f & 0x10);
  const TPictureOptions pictures = PictureOptions(owner);

  // Fill colour, with scheme colours taken from the owner and the opacity as alpha.
  if (const TOfficeArtProperty* fill = Property(OfficeArtProp::fillColor)) {
    const auto raw = static_cast<uint32_t>(fill->Value);
    if ((raw >> 24) != 0xFF) {
      uint32_t color = ResolveColor(raw, owner);
      if ((raw & 0x08000000) && (raw & 0xFF) < 8) color = SchemeColor(owner, (raw & 0xFF) << 24);
      if (raw & 0x80000000) color = SchemeColor(owner, raw & 0xFFFF);
      if (const TOfficeArtProperty* opacity = Property(OfficeArtProp::fillOpacity)) {
        const double o = FixedToFloat(opacity->Value);
        if (o != 1)
          color =
              (color & 0xFFFFFF) |
              (static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfEven((color >> 24) * o), 0, 255))
               << 24);
      }
      fillText = Css(color);
    }
  }

  if (ClientAnchor.Width() == 0 && anchor) ClientAnchor = *anchor;
  TOfficeArtRect rect = RoundRect(GetRect());
  if (rect.Width() == 0) {
    if (const TOfficeArtProperty* r = Property(OfficeArtProp::fillRectRight))
      rect.Right = EMUToPixels(r->Value);
    if (const TOfficeArtProperty* b = Property(OfficeArtProp::fillRectBottom))
      rect.Bottom = EMUToPixels(b->Value);
  }

  if (const TOfficeArtProperty* shades = Property(OfficeArtProp::fillShadeColors)) {
    fillText.clear();
    const std::vector<uint8_t>& d = shades->ComplexData;
    const size_t n = U16At(d, 0);
    if (d.size() > 5 && n != 0 && d.size() >= n * 8 + 6) {
      fillText = u"linear-gradient(to bottom, ";
      for (size_t i = 0; i < n; ++i) {
        const uint32_t c = U32At(d, 6 + 8 * i);
        const double position = FixedToFloat(static_cast<int32_t>(U32At(d, 10 + 8 * i)));
        fillText += Css(0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)) +
                    u" " + FormatFloatU(position * 100, 1) + u"%,";
      }
      fillText.back() = u')';
    }
  } else if (const TOfficeArtProperty* type = Property(OfficeArtProp::fillType);
             type && type->Value == 7) {
    const TOfficeArtProperty* angle = Property(OfficeArtProp::fillAngle);
    const TOfficeArtProperty* back = Property(OfficeArtProp::fillBackColor);
    const TOfficeArtProperty* focus = Property(OfficeArtProp::fillFocus);
    const int32_t percent = focus ? focus->Value : 100;
    const UString first = fillText;
    fillText =
        u"linear-gradient(" +
        (angle ? Int(angle->Value / 300000) + u"deg," : UString(u"to bottom,")) + first + u" 0%, " +
        (back ? Css(ResolveColor(static_cast<uint32_t>(back->Value), owner))
              : UString(u"#ffffff00")) +
        u" " + Int(percent) + u"%" + (percent == 100 ? UString(u")") : u"," + first + u" 100%)");
  }

  const TOfficeArtProperty* rotation = Property(OfficeArtProp::rotation);
  const double angle = rotation && rotation->Value != 0 ? FixedToFloat(rotation->Value) : 0;
  const bool turned = Turned(angle);

  // A picture fill.
  int32_t fillPictureWidth = 0, fillPictureHeight = 0;
  if (const TOfficeArtProperty* blip = Property(OfficeArtProp::fillBlip);
      blip && blip->ComplexData.empty() && owner) {
    if (const TOfficeArtPicture* picture = owner->GetPicture(PictureIndex(blip->Value));
        picture && ChargePicture(owner, picture->Data.size())) {
      fillText.clear();
      fillPictureWidth = picture->Width;
      fillPictureHeight = picture->Height;
      out += u"<div style=\"position: absolute;overflow:hidden;";
      out += rect.Width() == 0 ? UString(u"left: 0px; top: 0px; width: 100%; height: 100%; ")
                               : BoxPosition(rect, turned);
      out += u"\">";
      const uint32_t noColour = 0;
      if (const auto svg = MetafileSVG(owner, *picture, &noColour, rect, !pictures.Images)) {
        out += *svg;
      } else if (pictures.Images) {
        std::vector<uint8_t> data = picture->Data;
        UString kind = picture->Kind;
        owner->MakeTransparent(data, kind, 0);
        const UString n = Int(PictureIndex(blip->Value));
        const TOfficeArtProperty* type = Property(OfficeArtProp::fillType);
        if (type && type->Value == 1) {
          fillText = pictures.Embed ? DataURI(*picture, data) : pictures.Prefix + n;
        } else if (pictures.Embed) {
          out += u"<img style=\"position: absolute;\" src=\"" + DataURI(*picture, data) +
                 u"\" width=\"100%\"/>";
        } else {
          out += u"<img style=\"position: absolute;\" loading=\"lazy\" src=\"" +
                 HtAttrEncode(pictures.Prefix + n) + u"\" width=\"100%\"/>";
        }
      }
      out += u"</div>";
      hasContent = true;
    }
  }
  if (!fillAllowed) fillText.clear();

  // The line.
  if (const TOfficeArtProperty* width = Property(OfficeArtProp::lineWidth);
      width && width->Value != 0)
    lineWidth = EMUToPixelsF(static_cast<float>(width->Value));
  if (lineAllowed && lineText.empty() && ShapeType != 75 && (geometryBooleans || WordDefaults)) {
    lineText = u"black";
    lineWidth = 1;
  }
  const TOfficeArtProperty* lineColor = Property(OfficeArtProp::lineColor);
  if (lineColor) {
    const auto raw = static_cast<uint32_t>(lineColor->Value);
    if ((raw >> 24) == 0xFF) lineText.clear();
    else if (raw & 0x08000000) lineText = Css(SchemeColor(owner, (raw & 0xFF) << 24));
    else lineText = Css(ResolveColor(raw, owner));
  }
  if (const TOfficeArtProperty* line = Property(OfficeArtProp::LineStyleBooleans);
      line && (line->Value & 0x80000) && !(line->Value & 0x8))
    lineText.clear();
  if (!lineText.empty()) {
    lineStyle = u"solid";
    const TOfficeArtProperty* dashing = Property(OfficeArtProp::lineDashing);
    const int32_t dash = dashing ? dashing->Value : 0;
    if (dash == 1 || dash == 3 || dash == 4 || (dash >= 6 && dash <= 10)) {
      lineStyle = u"dashed";
      dashKind = 1;
    } else if (dash == 2 || dash == 5) {
      lineStyle = u"dotted";
      dashKind = 2;
    }
  }
  if (!lineAllowed) {
    lineWidth = 0;
    lineText.clear();
  }

  // Rounded corners, or a preset geometry drawn in front with the text in its text rectangle.
  UString radius;
  if (ShapeType == 2) {
    radius = u" border-radius: 20px;";
  } else if (ShapeType == 3) {
    radius = u"border-radius: 50%;";
  } else if (ShapeType != 0 && ShapeType != 1 && ShapeType != 75 && ShapeType != 202) {
    if (const UString name = PresetShapeName(ShapeType); !name.empty()) {
      TRectF textRect = FloatRect(rect);
      UString svg = DrawGeometry(name, fillText, lineText, dashKind, pictureCounter, textRect);
      if (!svg.empty()) {
        out.insert(0, svg);
        // The text rectangle is relative to the shape's box.
        const TOfficeArtRect box = rect;
        rect = RoundRect(textRect);
        rect.Left += box.Left;
        rect.Right += box.Left;
        rect.Top += box.Top;
        rect.Bottom += box.Top;
        hasContent = geometry = true;
      }
    }
  }
  TRectF geometryRect = FloatRect(rect);
  if (const TOfficeArtProperty* p = Property(OfficeArtProp::geoLeft)) geometryRect.Left = p->Value;
  if (const TOfficeArtProperty* p = Property(OfficeArtProp::geoTop)) geometryRect.Top = p->Value;
  if (const TOfficeArtProperty* p = Property(OfficeArtProp::geoRight))
    geometryRect.Right = p->Value;
  if (const TOfficeArtProperty* p = Property(OfficeArtProp::geoBottom))
    geometryRect.Bottom = p->Value;

  const bool list = std::any_of(ParagraphRuns.begin(), ParagraphRuns.end(),
                                [](const TOfficeTextRun& run) { return IsListPrefix(run.Prefix); });

  // The shape's element and its style.
  const TOfficeArtProperty* wrap = Property(OfficeArtProp::WrapText);
  out += u"<div shape-id=\"" + Int(ShapeId) + u"\"";
  if (IsGroup()) out += u" isgroup=\"true\"";
  out += u" style=\"";
  out += wrap && wrap->Value == 2 ? u"white-space: nowrap;" : u"white-space: pre-line;";
  out += HtAttrEncode(extraStyle) + radius;
  UString transform;
  if (IsFlipH() && IsFlipV()) transform = u" scale(-1, -1)";
  else if (IsFlipH()) transform = u" scale(-1, 1)";
  else if (IsFlipV()) transform = u" scale(1, -1)";
  if (rotation && rotation->Value != 0) transform += u" rotate(" + FormatFloatU(angle, 1) + u"deg)";
  if (!transform.empty()) out += u"transform: " + transform + u";";
  const TOfficeArtProperty* vertices = Property(OfficeArtProp::pVertices);
  if (!geometry) geometry = vertices != nullptr;
  if (!geometry) {
    if (!fillText.empty() && !((f & 0x20000) && (f & 0x2)))
      out += UStringView(fillText).starts_with(u"data:")
                 ? u" background: url('" + HtAttrEncode(fillText) + u"');"
                 : u" background: " + HtAttrEncode(fillText) + u";";
    if (const TOfficeArtProperty* shadow = Property(OfficeArtProp::shadowColor)) {
      const TOfficeArtProperty* opacity = Property(OfficeArtProp::shadowOpacity);
      const auto alpha = static_cast<uint32_t>(
          opacity ? std::clamp<int64_t>(RoundHalfEven(FixedToFloat(opacity->Value) * 255), 0, 255)
                  : 255);
      const uint32_t color =
          (alpha << 24) | (ResolveColor(static_cast<uint32_t>(shadow->Value), owner) & 0xFFFFFF);
      const TOfficeArtProperty* dx = Property(OfficeArtProp::shadowOffsetX);
      const TOfficeArtProperty* dy = Property(OfficeArtProp::shadowOffsetY);
      const int32_t x = dx ? EMUToPixels(dx->Value) : 2;
      const int32_t y = dy ? dy->Value / 9525 : 2;
      const TOfficeArtProperty* style = Property(OfficeArtProp::ShadowStyleBooleans);
      if (style && ((style->Value & 0x2) || !(style->Value & 0x20000)))
        out += u"box-shadow: " + Int(x) + u"px " + Int(y) + u"px 2px " + Css(color) + u";";
    }
    if (lineColor && !lineText.empty()) {
      if (lineWidth == 0) lineWidth = 1;
      const UString color = Css(ResolveColor(static_cast<uint32_t>(lineColor->Value), owner));
      for (const char16_t* side : {u"top", u"left", u"bottom", u"right"})
        out += UString(u"border-") + side + u": " + lineStyle + u" " + color + u" " +
               FormatFloatU(lineWidth, 2) + u"px;";
      hasContent = true;
    } else if (!lineText.empty() && ShapeType > 0 && rect.Width() > 0) {
      out +=
          u" border: " + lineStyle + u" " + lineText + u" " + FormatFloatU(lineWidth, 2) + u"px;";
      hasContent = true;
    }
  }
  const TOfficeArtProperty* anchorText = Property(OfficeArtProp::anchorText);
  const int32_t textAnchor = anchorText ? anchorText->Value : 0;
  const bool middle = textAnchor == 1 || textAnchor == 4;
  const bool bottom = textAnchor == 2 || textAnchor == 5 || textAnchor == 7 || textAnchor == 9;
  out += geometry || rect.Width() != 0
             ? u" " + BoxPosition(rect, turned)
             : UString(u" left: 0px; top: 0px; width: 100%; height: 100%; ");
  out += u"\">";

  // Pictures.
  for (const TOfficeArtProperty& p : Properties) {
    if (p.Id != OfficeArtProp::pib || !owner) continue;
    const TOfficeArtPicture* picture = owner->GetPicture(PictureIndex(p.Value));
    if (!picture || !ChargePicture(owner, picture->Data.size())) continue;
    hasContent = true;
    const TOfficeArtProperty* transparent = Property(OfficeArtProp::pictureTransparent);
    const uint32_t colour = transparent ? static_cast<uint32_t>(transparent->Value) : 0;
    if (rect.Width() == 0) rect = RoundRect(GetRect());
    if (const auto svg =
            MetafileSVG(owner, *picture, transparent ? &colour : nullptr, rect, !pictures.Images)) {
      out += *svg;
    } else if (pictures.Images) {
      std::vector<uint8_t> data = picture->Data;
      UString kind = picture->Kind;
      if (transparent) owner->MakeTransparent(data, kind, colour);
      const UString n = Int(PictureIndex(p.Value));
      out += u"<img index=\"" + n +
             u"\" style=\"position: absolute;left: 0px; top: 0px; \" src=\"" +
             (pictures.Embed ? DataURI(*picture, data) : HtAttrEncode(pictures.Prefix + n)) +
             u"\" loading=\"lazy\" width=\"" + Int(rect.Width()) + u"\"/>";
    }
  }
  if (ExObjRefId != 0 && owner)
    out += owner->GetOLEObjectHTML(
        ExObjRefId, static_cast<int32_t>(std::clamp<int64_t>(rect.Width(), INT32_MIN, INT32_MAX)),
        static_cast<int32_t>(std::clamp<int64_t>(rect.Height(), INT32_MIN, INT32_MAX)));
  if (middle)
    out +=
        u"<div style=\"position: absolute; top: 50%; width:100%; transform: translatey(-50%);\">";
  else if (bottom) out += u"<div style=\"position: absolute; bottom: 0;\">";
  if (list) out += u"<ul>";
  if (vertices) {
    out += FreeformSVG(fillText, lineText, FloatRect(rect), geometryRect, fillPictureWidth,
                       fillPictureHeight, pictureCounter);
    hasContent = true;
  }

  // The text.
  const TOfficeArtRect insets = GetTextRect(geometryRect);
  auto margin = [](const char16_t* name, int32_t value) {
    return value != 0 ? UString(name) + Int(value) + u"px;" : UString();
  };
  if (ParagraphRuns.empty()) {
    out += u"<div style=\"" + margin(u"margin-left: ", insets.Left) +
           margin(u"margin-right: ", insets.Right) + margin(u"margin-top: ", insets.Top) +
           margin(u"margin-bottom: ", insets.Bottom) + u"\">" +
           TextToHTML(Text, 1, static_cast<int64_t>(Text.size())) + u"</div>";
  } else {
    const TOfficeArtProperty* flow = Property(OfficeArtProp::txflTextFlow);
    const int32_t textFlow = flow ? flow->Value : 0;
    const UString rotate = textFlow == 1 || textFlow == 3 || textFlow == 5
                               ? UString(u"transform: rotate(90deg);")
                           : textFlow == 2 ? UString(u"transform: rotate(-90deg);")
                                           : UString();
    for (TOfficeTextRun& paragraph : ParagraphRuns) {
      const int64_t start = paragraph.Start, end = int64_t{paragraph.Start} + paragraph.Count - 1;
      const bool item = IsListPrefix(paragraph.Prefix);
      const UString tag = item || MasterTextLevel(paragraph.Start) > 0 ? u"li" : u"div";
      int64_t pos = start, stop = 0;
      do {
        // Each line of the run ends at its carriage return, and never past the run.
        stop = end;
        // Only the run's own characters are searched: a long text without breaks is not scanned to
        // its end for every run.
        if (const int64_t to = std::min<int64_t>(end, static_cast<int64_t>(Text.size()));
            pos >= 1 && pos <= to)
          if (const size_t cr =
                  UStringView(Text)
                      .substr(static_cast<size_t>(pos - 1), static_cast<size_t>(to - pos + 1))
                      .find(u'\r');
              cr != UStringView::npos)
            stop = std::min<int64_t>(stop, pos + static_cast<int64_t>(cr));
        if (!CharacterRuns.empty()) {
          const UString size = CharacterRuns.front().Style.GetValue(u"font-size");
          if (size.empty()) paragraph.Style.Remove(u"font-size");
          else paragraph.Style.SetValue(u"font-size", size);
        }
        out += u"<" + tag + u" style=\"" + HtAttrEncode(paragraph.Style.AsString()) +
               u"position:relative;" + rotate + margin(u"margin-left: ", insets.Left) +
               margin(u"margin-right: ", insets.Right) + u"\">";
        // The first character run reaching this line; runs are in text order.
        const auto first = std::partition_point(
            CharacterRuns.begin(), CharacterRuns.end(),
            [&](const TOfficeTextRun& run) { return int64_t{run.Start} + run.Count - 1 < pos; });
        if (first == CharacterRuns.end()) {
          if (pos == start && !item) out += paragraph.Prefix;
          out += TextToHTML(Text, pos, stop);
        } else {
          for (auto run = first; run != CharacterRuns.end() && run->Start <= stop; ++run) {
            const int64_t s = std::max<int64_t>(run->Start, pos);
            const int64_t e = std::min<int64_t>(int64_t{run->Start} + run->Count - 1, stop);
            out += u"<span style=\"" + HtAttrEncode(RunStyle(*run, owner)) + u"\">";
            if (s == pos && !item) out += paragraph.Prefix;
            out += TextToHTML(Text, s, e) + u"</span>";
          }
        }
        out += u"</" + tag + u">";
        pos = stop + 1;
      } while (stop < end);
    }
  }

  if (Children) {
    hasContent = true;
    for (const auto& child : *Children)
      out += child->AsHTML(owner, pictureCounter, u"position: absolute;", nullptr);
  }
  if (list) out += u"</ul>";
  if (middle || bottom) out += u"</div>";
  out += u"</div>";
  if (!hasContent && fillText.empty()) return {};
  return out;
}
