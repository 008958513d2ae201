// What the HTML readers test tag names and characters with: a name among a few names, the
// elements that stop an end tag from closing past them, and the white space of HTML (between a
// tag's attributes, and what running text collapses).
#pragma once

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "platform/UString.h"

namespace html_names {

inline bool IsOneOf(UStringView name, std::initializer_list<UStringView> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The HTML elements an end tag of another name does not close through, in code-unit order: the
// ones the tree's parser stops at, which does not count `main` among them.
inline constexpr UStringView kEndTagStops[] = {
    u"address", u"applet",     u"area",     u"article",    u"aside",     u"base",     u"basefont",
    u"bgsound", u"blockquote", u"body",     u"br",         u"button",    u"caption",  u"center",
    u"col",     u"colgroup",   u"dd",       u"details",    u"dir",       u"div",      u"dl",
    u"dt",      u"embed",      u"fieldset", u"figcaption", u"figure",    u"footer",   u"form",
    u"frame",   u"frameset",   u"h1",       u"h2",         u"h3",        u"h4",       u"h5",
    u"h6",      u"head",       u"header",   u"hgroup",     u"hr",        u"html",     u"iframe",
    u"img",     u"input",      u"isindex",  u"li",         u"link",      u"listing",  u"marquee",
    u"menu",    u"menuitem",   u"meta",     u"nav",        u"noembed",   u"noframes", u"noscript",
    u"object",  u"ol",         u"p",        u"param",      u"plaintext", u"pre",      u"script",
    u"section", u"select",     u"source",   u"style",      u"summary",   u"table",    u"tbody",
    u"td",      u"template",   u"textarea", u"tfoot",      u"th",        u"thead",    u"title",
    u"tr",      u"track",      u"ul",       u"wbr",        u"xmp"};
static_assert(std::is_sorted(std::begin(kEndTagStops), std::end(kEndTagStops)));

// Whether an open HTML element of this lower-case name stops an end tag of another name: the end
// tag then closes nothing beyond it.
inline bool StopsEndTag(UStringView name) {
  return std::binary_search(std::begin(kEndTagStops), std::end(kEndTagStops), name);
}

// The MathML and SVG elements whose content is HTML again, by the lower-case name the parse gives
// them.
inline bool HoldsHtml(UStringView name) {
  return IsOneOf(name, {u"foreignobject", u"desc", u"title", u"mi", u"mo", u"mn", u"ms", u"mtext",
                        u"annotation-xml"});
}

// Space, tab, line feed, carriage return and form feed; no other character.
inline bool IsHtmlSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

}  // namespace html_names
