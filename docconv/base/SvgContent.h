// What the HTML parser does with SVG inside a reader's markup, for the writers that must hand a
// walk what the parse of that markup gives without parsing it.
#pragma once

#include <string_view>

#include "platform/UString.h"

// SVG elements whose start tag ends the SVG content (or may: `font`), and those whose content is
// read as HTML.
inline bool LeavesSvg(UStringView tag) {
  static constexpr std::u16string_view kTags[] = {
      u"b",       u"big",  u"blockquote", u"body",  u"br",    u"center",
      u"code",    u"dd",   u"div",        u"dl",    u"dt",    u"em",
      u"embed",   u"h1",   u"h2",         u"h3",    u"h4",    u"h5",
      u"h6",      u"head", u"hr",         u"i",     u"img",   u"li",
      u"listing", u"menu", u"meta",       u"nobr",  u"ol",    u"p",
      u"pre",     u"ruby", u"s",          u"small", u"span",  u"strong",
      u"strike",  u"sub",  u"sup",        u"table", u"tt",    u"u",
      u"ul",      u"var",  u"font",       u"desc",  u"title", u"foreignobject",
      u"math"};
  const UString lower = AsciiLowerCase(tag);
  for (std::u16string_view t : kTags)
    if (lower == t) return true;
  return false;
}
