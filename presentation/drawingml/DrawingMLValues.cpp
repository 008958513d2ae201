/*
 * Reads integer attributes leniently and writes an a:gradFill element as an SVG gradient element
 * or as a CSS gradient value. Both gradient writers use IsCircle to choose radial or linear, and
 * both walk the stops of a:gsLst. A stop's pos is read in thousandths of a percent, and the
 * caller's callback supplies each stop's colour.
 */
#include "presentation/drawingml/DrawingMLValues.h"

#include <algorithm>

#include "docconv/ooxml/DrawingMLFill.h"
#include "docconv/ooxml/OODocument.h"
#include "platform/Numbers.h"

int64_t IntAttr(const THtXMLNode& node, UStringView name, int64_t absent) {
  // 2^40 is 1099511627776, so a parsed 2^50 comes back as 2^40.
  constexpr int64_t kLimit = int64_t{1} << 40;
  int64_t value = 0;
  // A value that fails to parse returns `absent` as given, without clamping it.
  if (!TryParseInt(node.GetAttribute(name), value)) return absent;
  return std::clamp(value, -kLimit, kLimit);
}

int64_t IntAttrAt(const THtXMLNode* node, UStringView path, UStringView name) {
  // A null node and a missing element both give 0.
  const THtXMLNode* element = node ? node->NodebyName(path) : nullptr;
  return element ? IntAttr(*element, name) : 0;
}

namespace {

// Only a:path with path="circle" counts as radial; any other path value is drawn as a linear
// gradient.
bool IsCircle(const THtXMLNode& gradFill) {
  const THtXMLNode* path = gradFill.NodebyName(u"a:path");
  return path && path->GetAttribute(u"path") == u"circle";
}

}  // namespace

UString DrawingMLGradientToSVG(const THtXMLNode& gradFill, int32_t id,
                               const TGradientStopColor& stopColor) {
  const bool radial = IsCircle(gradFill);
  UString out = radial ? u"<radialGradient id=\"" : u"<linearGradient id=\"";
  out += IntToStrU(id) + u"\"";
  if (!radial) {
    // Only the four right angles set coordinates, and 0 runs bottom to top (y1=1 to y2=0). Any
    // other angle writes none, so the SVG default applies.
    switch (LinearGradientAngle(gradFill)) {
      case 0: out += u" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\""; break;
      case 90: out += u" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\""; break;
      case 180: out += u" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\""; break;
      case 270: out += u" x1=\"1\" y1=\"0\" x2=\"0\" y2=\"0\""; break;
      default: break;
    }
  }
  out += u">";
  if (const THtXMLNode* stops = gradFill.NodebyName(u"a:gsLst")) {
    for (size_t i = 0; i < stops->ChildCount(); ++i) {
      const THtXMLNode& stop = *stops->Child(i);
      // pos 50000 gives 50%, and 33333 truncates to 33%; a stop without pos sits at 0%.
      out += u"<stop offset=\"" + IntToStrU(IntAttr(stop, u"pos") / 1000) + u"%\" stop-color=\"" +
             stopColor(stop) + u"\"/>";
    }
  }
  out += radial ? u"</radialGradient>" : u"</linearGradient>";
  return out;
}

UString DrawingMLGradientToCSS(const THtXMLNode& gradFill, const TGradientStopColor& stopColor) {
  UString out;
  if (IsCircle(gradFill)) {
    out = u"radial-gradient(circle at ";
    if (const THtXMLNode* rect = gradFill.NodebyName(u"a:path/a:fillToRect")) {
      // A missing l or t defaults to 50000, which is the middle: 50%.
      out += IntToStrU(IntAttr(*rect, u"l", 50000) / 1000) + u"% " +
             IntToStrU(IntAttr(*rect, u"t", 50000) / 1000) + u"%,";
    } else {
      out += u"center,";
    }
  } else {
    out = u"linear-gradient(";
    const THtXMLNode* lin = gradFill.NodebyName(u"a:lin");
    // Without ang no direction is written, so the CSS default holds. Angle 90 becomes "to bottom";
    // any other adds 90, so 0 gives 90deg.
    if (lin && !lin->GetAttribute(u"ang").empty()) {
      const int32_t angle = LinearGradientAngle(gradFill);
      out += angle == 90 ? UString(u"to bottom,") : IntToStrU(angle + 90) + u"deg,";
    }
  }
  if (const THtXMLNode* stops = gradFill.NodebyName(u"a:gsLst")) {
    for (size_t i = 0; i < stops->ChildCount(); ++i) {
      const THtXMLNode& stop = *stops->Child(i);
      out += stopColor(stop) + u" " + IntToStrU(IntAttr(stop, u"pos") / 1000) + u"%,";
    }
  }
  // Every piece ends in a comma, so the last one is dropped before ")".
  if (out.ends_with(u',')) out.pop_back();
  out += u")";
  return out;
}
