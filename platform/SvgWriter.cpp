/*
 * Both stroke writers emit the same colour, width and dash list and differ only in attribute or
 * declaration syntax. The dash list is built once as ASCII and then widened.
 */
#include "platform/SvgWriter.h"

#include <string>

#include "platform/Numbers.h"

namespace {

constexpr int kDecimals = 2;

std::string DashList(uint8_t dashKind, const std::vector<float>& dashArray) {
  std::string out;
  // Empty for a solid pen or an empty array, so that no dasharray is written at all; otherwise the
  // values are joined by commas.
  if (dashKind == 0) return out;
  for (float v : dashArray) {
    if (!out.empty()) out += ',';
    out += FormatFloat(v, kDecimals);
  }
  return out;
}

}  // namespace

UString THtSVGWriter::StrokeStyle(TColor32 color, double width, uint8_t dashKind,
                                  const std::vector<float>& dashArray) {
  UString out = u"stroke=\"" + CSSColorToString(color) + u"\" stroke-width=\"" +
                FormatFloatU(width, kDecimals) + u"\"";
  const std::string dashes = DashList(dashKind, dashArray);
  if (!dashes.empty()) out += u" stroke-dasharray=\"" + AsciiToUtf16(dashes) + u"\"";
  return out;
}

UString THtSVGWriter::StrokeStyleCSS(TColor32 color, double width, uint8_t dashKind,
                                     const std::vector<float>& dashArray) {
  UString out = u"fill:none;stroke:" + CSSColorToString(color) + u";stroke-width:" +
                FormatFloatU(width, kDecimals);
  const std::string dashes = DashList(dashKind, dashArray);
  if (!dashes.empty()) out += u";stroke-dasharray:" + AsciiToUtf16(dashes);
  return out;
}
