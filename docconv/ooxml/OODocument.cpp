/*
 * Opens the Office Open XML package, parses its parts on demand, and turns DrawingML colours,
 * theme style references and theme font names into CSS values. Load reads the first four bytes: a
 * compound-file signature means an encrypted package, which is decrypted into memory that the ZIP
 * reader then reads from, so the destructor releases Package before DecryptedPackage. A missing
 * part parses as a one-element tree, so callers always get a node. DrawingMLElementColor picks a
 * base colour from the colour element's tag, then ApplyDrawingMLColorModifiers applies the
 * element's children in document order. The theme and settings parts, when loaded, steer scheme
 * names, fill and line style references and font names.
 */
#include "docconv/ooxml/OODocument.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/cfb/CompoundFile.h"
#include "docconv/ooxml/OOEncryption.h"
#include "platform/CSSColor.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"

namespace {

// A modifier's `val` as a fraction (100,000 is 1); 0 when it is not a number.
double Fraction(const THtXMLNode& node) {
  int64_t value = 0;
  return TryParseInt(node.GetAttribute(u"val"), value) ? static_cast<double>(value) / 100000.0 : 0;
}

// An attribute in 1000ths of a percent as a fraction clamped to 0..1; 0 when it is not a number.
double UnitAttribute(const THtXMLNode& node, UStringView name) {
  // Out-of-range values are clamped, not rejected: 120000 reads as 1 and -5000 as 0.
  int64_t value = 0;
  return TryParseInt(node.GetAttribute(name), value)
             ? std::clamp(static_cast<double>(value) / 100000.0, 0.0, 1.0)
             : 0;
}

// Each fraction is scaled to 255, rounded half to even and clamped, then packed as 0xRRGGBB with
// no alpha byte; callers OR in 0xFF000000 for an opaque colour. So 0.5 gives 127.5, which rounds
// to 128.
TColor32 RGBFractions(double r, double g, double b) {
  auto channel = [](double part) {
    return static_cast<TColor32>(std::clamp<int64_t>(RoundHalfEven(part * 255), 0, 255));
  };
  return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// `a:scrgbClr`: linear red, green and blue, brought to the sRGB curve CSS colours use.
TColor32 ScRGBColor(const THtXMLNode& color) {
  // The sRGB transfer curve, linear below 0.0031308: a linear 0.5 becomes about 0.735, channel
  // 188.
  auto gamma = [](double c) {
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  };
  return RGBFractions(gamma(UnitAttribute(color, u"r")), gamma(UnitAttribute(color, u"g")),
                      gamma(UnitAttribute(color, u"b")));
}

// `a:hslClr`: hue in 60000ths of a degree, saturation and luminance.
TColor32 HSLColor(const THtXMLNode& color) {
  int64_t angle = 0;
  TryParseInt(color.GetAttribute(u"hue"), angle);
  // The hue as a fraction of a turn. fmod keeps the sign, so -5400000 (-90 degrees) gives -0.25,
  // and the next line lifts it to 0.75.
  double hue = std::fmod(static_cast<double>(angle) / 60000.0 / 360.0, 1.0);
  if (hue < 0) hue += 1;
  const double s = UnitAttribute(color, u"sat"), l = UnitAttribute(color, u"lum");
  // q and p are the upper and lower channel levels; with lum 0.5 and sat 1, q is 1 and p is 0.
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
  // The inputs are at most a third of a turn outside 0..1, so one step of wrapping is enough.
  auto part = [p, q](double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  // Red takes the hue a third of a turn ahead and blue a third behind. Hue 0, sat 1, lum 0.5 gives
  // red part(1/3) = q = 1, green part(0) = p = 0 and blue part(2/3) = p = 0, so pure red.
  return RGBFractions(part(hue + 1.0 / 3), part(hue), part(hue - 1.0 / 3));
}

// Hue in degrees, saturation and value 0..100.
void RGBToHSV(TColor32 color, double& hue, double& saturation, double& value) {
  // The alpha byte is ignored; hue is 0..360, saturation and value 0..100.
  const double r = ((color >> 16) & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0,
               b = (color & 0xFF) / 255.0;
  const double max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
  hue = 0;
  if (d > 0) {
    // When red and another channel tie for the maximum, the red branch wins. A negative result (g
    // below b) is lifted by 360. Pure red gives hue 0, saturation 100 and value 100.
    if (max == r) hue = 60 * std::fmod((g - b) / d, 6.0);
    else if (max == g) hue = 60 * ((b - r) / d + 2);
    else hue = 60 * ((r - g) / d + 4);
    if (hue < 0) hue += 360;
  }
  saturation = max > 0 ? d / max * 100 : 0;
  value = max * 100;
}

// The inverse of RGBToHSV: h is the 60-degree sector and picks which of c and x goes to which
// channel. Hue 120 with saturation and value 100 gives c = 1, h = 2, x = 0, so pure green.
TColor32 HSVToRGB(double hue, double saturation, double value) {
  const double v = std::clamp(value, 0.0, 100.0) / 100,
               s = std::clamp(saturation, 0.0, 100.0) / 100;
  const double c = v * s, h = std::fmod(hue, 360.0) / 60,
               x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = c;
      g = x;
      break;
    case 1:
      r = x;
      g = c;
      break;
    case 2:
      g = c;
      b = x;
      break;
    case 3:
      g = x;
      b = c;
      break;
    case 4:
      r = x;
      b = c;
      break;
    // Sector 5 and any other sector value end here.
    default:
      r = c;
      b = x;
      break;
  }
  // m lifts every channel by the same amount, so the largest one reaches the value.
  const double m = v - c;
  return RGBFractions(r + m, g + m, b + m);
}

// The first child with that tag. Tags taken from the document are compared, never made part of
// a path, so any name only misses.
const THtXMLNode* ChildWithTag(const THtXMLNode& parent, UStringView tag) {
  for (size_t i = 0; i < parent.ChildCount(); ++i)
    if (parent.Child(i)->Tag() == tag) return parent.Child(i);
  return nullptr;
}

// The caller must make sure at + count is within the text; ParseW3CDateTime checks the length
// first. On a non-digit the result is false and value holds the digits read so far.
bool ReadDigits(UStringView text, size_t at, size_t count, int& value) {
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
  }
  return true;
}

bool IsColorElement(const UString& tag) {
  return tag == u"a:srgbClr" || tag == u"a:schemeClr" || tag == u"a:sysClr" ||
         tag == u"a:prstClr" || tag == u"a:scrgbClr" || tag == u"a:hslClr";
}

}  // namespace

// The index belongs to the tree it was built from: when TableStylesPart now points to another
// tree, or on first use, it is reset so that TChildIndex never answers for a stale parent.
const THtXMLNode* TOODocument::TableStyle(UStringView styleId) {
  if (tableStylesIndexed_ != TableStylesPart.get()) {
    tableStyles_.Reset();
    tableStylesIndexed_ = TableStylesPart.get();
  }
  return tableStyles_.Find(TableStylesPart.get(), styleId);
}

TOODocument::~TOODocument() {
  // The package reads from DecryptedPackage, so it goes first.
  Package.reset();
  MainPart.reset();
  StylesPart.reset();
  TableStylesPart.reset();
  MainRelations.reset();
  ThemePart.reset();
  SettingsPart.reset();
  ThemeRelations.reset();
  FontTablePart.reset();
  FontTableRelations.reset();
  DecryptedPackage.reset();
}

// The first four bytes are only a peek: seeking back hands the decrypter or the ZIP reader the
// stream from where it began. A stream shorter than four bytes goes to the ZIP reader.
void TOODocument::Load() {
  WithOwnExceptions([this] {
    uint8_t signature[4] = {};
    const int64_t start = Stream->Position();
    const size_t got = Stream->Read(signature, sizeof signature);
    Stream->Seek(start);
    if (got == sizeof signature && std::equal(signature, signature + 4, cfb::kSignature)) {
      DecryptedPackage = std::make_unique<TMemoryStream>(DecryptPackage(*Stream, *this));
      Package = TZipFile::OpenMemory(DecryptedPackage->Bytes());
    } else {
      Package = TZipFile::OpenStream(*Stream);
    }
  });
}

// Without a package or with no such part, the result is a tree parsed from a lone empty element,
// so queries on it find nothing instead of failing on null.
std::unique_ptr<THtXMLNode> TOODocument::GetXMLPart(UStringView partName, THtXMLNodeClass nodeClass,
                                                    void* tagObject) {
  const int index = Package ? Package->IndexOf(partName) : -1;
  if (index >= 0) return GetXMLPartByIndex(index, nodeClass, tagObject);
  std::unique_ptr<THtXMLNode> node = nodeClass();
  node->SetTagObject(tagObject);
  node->Parse("<dummy/>");
  return node;
}

std::unique_ptr<THtXMLNode> TOODocument::GetXMLPartByIndex(int index, THtXMLNodeClass nodeClass,
                                                           void* tagObject) {
  return WithOwnExceptions([&] {
    const std::vector<uint8_t> bytes = Package->Bytes(index);
    std::unique_ptr<THtXMLNode> node = nodeClass();
    node->SetTagObject(tagObject);
    node->Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return node;
  });
}

// Only the exact 20-character UTC form is accepted. The result counts days from 1899-12-30 with
// the time of day as a fraction, so 1900-01-01T12:00:00Z gives 2.5.
bool ParseW3CDateTime(UStringView text, double& days) {
  // yyyy-mm-ddThh:nn:ssZ
  if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' ||
      text[13] != u':' || text[16] != u':' || text[19] != u'Z')
    return false;
  int year, month, day, hour, minute, second;
  if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 5, 2, month) ||
      !ReadDigits(text, 8, 2, day) || !ReadDigits(text, 11, 2, hour) ||
      !ReadDigits(text, 14, 2, minute) || !ReadDigits(text, 17, 2, second))
    return false;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // ok() rejects dates such as the 30th of February or month 13; a leap second of 60 is rejected
  // too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return false;
  constexpr std::chrono::sys_days kEpoch = std::chrono::year_month_day{
      std::chrono::year(1899), std::chrono::December, std::chrono::day(30)};
  const auto whole = (std::chrono::sys_days(date) - kEpoch).count();
  days = static_cast<double>(whole) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  return true;
}

void TOODocument::ReadCoreProperties(const THtXMLNode& core) {
  Author = core.Value(u"dc:creator");
  Title = core.Value(u"dc:title");
  Keywords = core.Value(u"cp:keywords");
  LastModifiedBy = core.Value(u"cp:lastModifiedBy");
  // Each date on its own: a damaged creation date leaves the modification date readable.
  double days = 0;
  if (ParseW3CDateTime(core.Value(u"dcterms:created"), days)) Created = days;
  if (ParseW3CDateTime(core.Value(u"dcterms:modified"), days)) Modified = days;
}

// Here any chart part at any size renders as an empty string.
UString TOODocument::RenderChart(UStringView, int32_t, int32_t) { return {}; }

UString TOODocument::OLEPartToSVG(UStringView partName, int32_t width, int32_t height,
                                  const UString& style) {
  const int index = Package->IndexOf(partName);
  if (index < 0) {
    TMemoryStream stream(Package->Bytes(partName));
    return OLEPresentationToSVG(stream, stream.Size(), width, height, style);
  }
  // The part is read once per package index: its picture, or the EHtException it raised, is kept,
  // so later calls with other sizes convert the same picture again or rethrow the same error
  // without rereading. Other exceptions pass through and leave nothing cached.
  auto part = oleParts_.find(index);
  if (part == oleParts_.end()) {
    TOLEPart read;
    try {
      TMemoryStream stream(Package->Bytes(partName));
      read.Picture = ReadOLEPresentation(stream);
    } catch (const EHtException&) {
      read.Error = std::current_exception();
    }
    part = oleParts_.emplace(index, std::move(read)).first;
  }
  if (part->second.Error) std::rethrow_exception(part->second.Error);
  return OLEPictureToSVG(part->second.Picture, width, height, style);
}

// The settings part's clrSchemeMapping can rename the name through its w:-prefixed attribute (an
// empty attribute keeps the name). Long names are then shortened to the theme's form, so light1
// becomes lt1 and dark2 becomes dk2. tx2 falls back to dk2 and bg1 to lt1. The colour comes from
// the element's first child, with lastClr ahead of val. Without a theme, scheme or element, the
// result is black.
UString TOODocument::ResolveSchemeColor(UStringView name) {
  UString result = u"#000000";
  UString n(name);
  if (SettingsPart) {
    if (const THtXMLNode* mapping = SettingsPart->SelectNode(u"//w:clrSchemeMapping")) {
      n = mapping->GetAttribute(u"w:" + UString(name));
      if (n.empty()) n = name;
    }
  }
  const THtXMLNode* scheme =
      ThemePart ? ThemePart->NodebyName(u"a:themeElements/a:clrScheme") : nullptr;
  if (!scheme) return result;
  if (n.size() == 6 && n.starts_with(u"light")) n = u"lt" + n.substr(5, 1);
  else if (n.size() == 5 && n.starts_with(u"dark")) n = u"dk" + n.substr(4, 1);
  const THtXMLNode* element = ChildWithTag(*scheme, u"a:" + n);
  if (!element && n == u"tx2") element = ChildWithTag(*scheme, u"a:dk2");
  if (!element && n == u"bg1") element = ChildWithTag(*scheme, u"a:lt1");
  if (element && element->FirstChild()) {
    const THtXMLNode* color = element->FirstChild();
    result = HexColorToCSS(color->HasAttribute(u"lastClr") ? color->GetAttribute(u"lastClr")
                                                           : color->GetAttribute(u"val"));
  }
  return result;
}

// Fill references: idx 0 and 1000 mean no fill and give an empty result. 1 to 999 index
// fillStyleLst from 0, and 1001 up index bgFillStyleLst, so idx 1002 names its second child. A
// gradient style resolves the reference's own colour with an empty placeholder. Line references
// with a solid fill take their colour from the theme style, where phClr stands for the reference's
// own scheme colour. Passing true for inStyleReference on the inner call keeps it from following
// the reference again.
UString TOODocument::ResolveDrawingMLColor(const THtXMLNode& node, const UString& placeholderColor,
                                           bool inStyleReference, bool passthrough) {
  const THtXMLNode* holder = &node;
  UString placeholder = placeholderColor;
  if (!inStyleReference && node.Tag() == u"a:fillRef" && node.HasAttribute(u"idx")) {
    int64_t idx = 0;
    TryParseInt(node.GetAttribute(u"idx"), idx);
    if (idx == 0 || idx == 1000) return {};
    const THtXMLNode* list =
        ThemePart
            ? ThemePart->NodebyName(idx <= 1000 ? u"a:themeElements/a:fmtScheme/a:fillStyleLst"
                                                : u"a:themeElements/a:fmtScheme/a:bgFillStyleLst")
            : nullptr;
    const int64_t entry = idx <= 1000 ? idx - 1 : idx - 1001;
    const THtXMLNode* style =
        list && entry >= 0 ? list->Child(static_cast<size_t>(entry)) : nullptr;
    if (style && style->Tag() == u"a:gradFill")
      return ResolveDrawingMLColor(node, UString(), true, passthrough);
  } else if (!inStyleReference && node.Tag() == u"a:lnRef" && node.HasAttribute(u"idx")) {
    int64_t idx = 0;
    TryParseInt(node.GetAttribute(u"idx"), idx);
    if (idx == 0) return {};
    const THtXMLNode* list =
        ThemePart ? ThemePart->NodebyName(u"a:themeElements/a:fmtScheme/a:lnStyleLst") : nullptr;
    const THtXMLNode* style =
        list && idx >= 1 ? list->Child(static_cast<size_t>(idx - 1)) : nullptr;
    if (const THtXMLNode* fill = style ? style->NodebyName(u"a:solidFill") : nullptr) {
      if (node.NodebyName(u"a:schemeClr"))
        placeholder = ResolveDrawingMLColor(node, UString(), true, false);
      holder = fill;
    }
  }

  // No colour child gives an empty string, which callers read as no colour.
  const THtXMLNode* color = FirstDrawingMLColor(*holder);
  if (!color) return {};
  return DrawingMLElementColor(
      *color,
      [&](const UString& val) { return val == u"phClr" ? placeholder : ResolveSchemeColor(val); },
      false);
}

// Only the minor and major Latin aliases are mapped; any other name comes back unchanged. The
// a:latin typeface is preferred, else the first child's typeface, which may be empty.
UString TOODocument::GetThemeFontName(const UString& name) {
  UStringView path;
  if (name == u"+mn-lt" || name == u"minorHAnsi")
    path = u"a:themeElements/a:fontScheme/a:minorFont";
  else if (name == u"+mj-lt" || name == u"majorHAnsi")
    path = u"a:themeElements/a:fontScheme/a:majorFont";
  else return name;
  const THtXMLNode* font = ThemePart ? ThemePart->NodebyName(path) : nullptr;
  if (!font || !font->FirstChild()) return name;
  const THtXMLNode* latin = font->NodebyName(u"a:latin");
  return (latin ? latin : font->FirstChild())->GetAttribute(u"typeface");
}

// Exactly six hexadecimal digits, case kept, so 1F4E79 gives #1F4E79. Anything else, such as FFF,
// gives black.
UString HexColorToCSS(UStringView hex) {
  if (hex.size() != 6) return u"#000000";
  for (char16_t c : hex)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
      return u"#000000";
  return u"#" + UString(hex);
}

// DrawingML shortens preset names, so dkBlue becomes darkBlue before the CSS look-up. The
// letters-only check means only a plain name, never # or function syntax, reaches the CSS parser.
// Empty or unknown names give black.
UString PresetColorToCSS(UStringView name) {
  UString css;
  if (name.starts_with(u"dk")) css = u"dark" + UString(name.substr(2));
  else if (name.starts_with(u"lt")) css = u"light" + UString(name.substr(2));
  else if (name.starts_with(u"med")) css = u"medium" + UString(name.substr(3));
  else css = name;
  for (char16_t c : css)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return u"#000000";
  TColor32 color = 0;
  if (css.empty() || !TryParseCSSColor(css, color)) return u"#000000";
  return CSSColorToString(color);
}

// Children apply in document order, each to the result so far; unknown children, lumOff among
// them, are skipped. a:alpha replaces the alpha byte: 50000 gives 128. a:lumMod works on the HSV
// value from 0 to 100. With no a:lumOff the value is multiplied by the fraction. A negative offset
// o multiplies it by 1 + o. A positive o gives v*(1-o) + 100*o, so 40 with lumOff 25000 becomes
// 55. The original alpha byte is kept.
UString ApplyDrawingMLColorModifiers(const THtXMLNode& color, UString result) {
  for (size_t i = 0; i < color.ChildCount(); ++i) {
    const THtXMLNode& modifier = *color.Child(i);
    const UString& name = modifier.Tag();
    const double f = Fraction(modifier);
    if (name == u"a:tint") {
      result = TintColor(result, f);
    } else if (name == u"a:satMod") {
      result = SaturateColor(result, f);
    } else if (name == u"a:shade") {
      result = ShadeColor(result, f);
    } else if (name == u"a:alpha") {
      const TColor32 rgb = ParseCSSColor(result) & 0xFFFFFF;
      const auto alpha = static_cast<TColor32>(std::clamp<int64_t>(RoundHalfEven(f * 255), 0, 255));
      result = CSSColorToString(alpha << 24 | rgb);
    } else if (name == u"a:lumMod") {
      const THtXMLNode* offsetNode = color.NodebyName(u"a:lumOff");
      const double o = offsetNode ? Fraction(*offsetNode) : 0;
      const TColor32 parsed = ParseCSSColor(result);
      double h, s, v;
      RGBToHSV(parsed, h, s, v);
      if (o == 0) v *= f;
      else if (o < 0) v *= 1 + o;
      else v = v * (1 - o) + (100 - (1 - o) * 100);
      result = CSSColorToString((parsed & 0xFF000000) | HSVToRGB(h, s, v));
    }
  }
  return result;
}

// Only the six colour tags count; any other child, such as an extension list, is passed over.
const THtXMLNode* FirstDrawingMLColor(const THtXMLNode& holder) {
  for (size_t i = 0; i < holder.ChildCount(); ++i)
    if (IsColorElement(holder.Child(i)->Tag())) return holder.Child(i);
  return nullptr;
}

// The scheme callback lets each caller resolve scheme names against its own theme;
// ResolveDrawingMLColor's callback also turns phClr into its placeholder. With lookUpNames false,
// system and preset names pass through as plain words. A system colour prefers its lastClr hex.
// scRGB and HSL colours are made opaque, and an unknown tag starts from black before the modifiers
// apply.
UString DrawingMLElementColor(const THtXMLNode& color,
                              const std::function<UString(const UString& val)>& scheme,
                              bool lookUpNames) {
  // A colour name as CSS: looked up, or kept as it is when it is a plain word.
  auto name = [lookUpNames](const UString& val) {
    if (lookUpNames) return PresetColorToCSS(val);
    const bool word = !val.empty() && std::all_of(val.begin(), val.end(), [](char16_t c) {
      return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
    return word ? val : UString(u"#000000");
  };
  UString result;
  const UString& tag = color.Tag();
  if (tag == u"a:srgbClr") {
    result = HexColorToCSS(color.GetAttribute(u"val"));
  } else if (tag == u"a:schemeClr") {
    result = scheme(color.GetAttribute(u"val"));
  } else if (tag == u"a:sysClr") {
    result = color.GetAttribute(u"lastClr").empty() ? name(color.GetAttribute(u"val"))
                                                    : HexColorToCSS(color.GetAttribute(u"lastClr"));
  } else if (tag == u"a:prstClr") {
    result = name(color.GetAttribute(u"val"));
  } else if (tag == u"a:scrgbClr") {
    result = CSSColorToString(0xFF000000 | ScRGBColor(color));
  } else if (tag == u"a:hslClr") {
    result = CSSColorToString(0xFF000000 | HSLColor(color));
  } else {
    result = u"#000000";
  }
  return ApplyDrawingMLColorModifiers(color, std::move(result));
}
