// Custom and preset DrawingML geometry through the shape geometry's ToSVG. The input is text:
// a first line of box size, fill kind and dash, then parts cut at "\n--\n": a geometry (an
// `a:custGeom` element, or a preset's name), and optionally the shape's own `a:avLst`. What is
// written must be one well-formed element whose numbers are finite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "drawing/geometry/OOShape.h"
#include "drawing/geometry/OOShapeLibrary.h"
#include "platform/Exceptions.h"
#include "platform/XMLNode.h"

namespace {

std::string_view NextPart(std::string_view& rest) {
  size_t cut = rest.find("\n--\n");
  std::string_view part = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 4);
  return part;
}

// The output parses, and path data holds only commands, separators and plain numbers.
void CheckOutput(const UString& svg) {
  THtXMLNode root;
  try {
    root.ParseText(svg);
  } catch (const EHtXML&) {
    std::abort();
  }
  if (root.Tag() != u"svg") std::abort();
  for (THtXMLNode* path : root.SelectNodes(u"path"))
    for (char16_t c : path->GetAttribute(u"d"))
      if (!((c >= u'0' && c <= u'9') || c == u' ' || c == u',' || c == u'.' || c == u'-' ||
            UStringView(u"MLAQCz").find(c) != UStringView::npos))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  size_t eol = rest.find('\n');
  std::istringstream header(std::string(rest.substr(0, eol)));
  rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
  double width = 100, height = 50;
  int fillKind = 0, dash = 0;
  header >> width >> height >> fillKind >> dash;
  const std::string_view geometry = NextPart(rest);
  const std::string_view adjust = NextPart(rest);

  static const UString kFills[] = {
      u"#4080c0", u"", u"data:image/png;base64,AA==",
      u"<linearGradient id=\"g\"><stop offset=\"0\"/></linearGradient>", u"url(#x)"};
  THtXMLNode avLst;
  try {
    if (!adjust.empty()) avLst.Parse(adjust);
    std::unique_ptr<TOOShape> shape;
    if (!geometry.empty() && geometry[0] != '<') {
      const THtXMLNode* preset = TOOShapeLibrary::ShapeLibrary().FindShape(Utf8ToUtf16(geometry));
      if (!preset) return 0;
      shape = std::make_unique<TOOShape>(*preset, u"");
    } else {
      shape = std::make_unique<TOOShape>(Utf8ToUtf16(geometry), u"a:");
    }
    if (!adjust.empty()) shape->AdjustValues = &avLst;
    int32_t counter = 0;
    const UString svg = shape->ToSVG(
        {0, 0, width, height}, kFills[static_cast<unsigned>(fillKind) % 5], u"#000000", u"1px",
        counter, {25000, 0, 0, 10000}, u"", u"<p>x</p>", static_cast<uint8_t>(dash));
    CheckOutput(svg);
  } catch (const EHtXML&) {
  } catch (const EHtOfficeException&) {
  }
  return 0;
}
