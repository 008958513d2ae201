// What the HTML readers test tag names and characters with: a name among a few names, and the
// white space of HTML (between a tag's attributes, and what running text collapses).
#pragma once

#include <algorithm>
#include <initializer_list>

#include "platform/UString.h"

namespace html_names {

inline bool IsOneOf(UStringView name, std::initializer_list<UStringView> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Space, tab, line feed, carriage return and form feed; no other character.
inline bool IsHtmlSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

}  // namespace html_names
