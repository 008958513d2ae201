/*
 * Builds the escaped copy in one pass, one UTF-16 code unit at a time.
 */
#include "platform/XMLEscape.h"

UString XMLEscape(UStringView text) {
  UString out;
  // The output is never shorter than the input; each entity adds units beyond this reserve.
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&apos;"; break;
      default: out += c;
    }
  }
  return out;
}
