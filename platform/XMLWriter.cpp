// Serialising THtXMLNode trees as XML text.
#include "platform/UString.h"
#include "platform/XMLNode.h"

namespace {

// Text and attribute values. CR is written as a reference in text too, since a parser turns a
// literal CR into LF; characters XML 1.0 forbids become U+FFFD.
void AppendEscaped(UString& out, UStringView text, bool attribute) {
  // Tab and line feed become references only in attribute values, where a parser would normalise
  // literal ones to blanks; '>' is escaped only in text.
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case u'&': out += u"&amp;"; continue;
      case u'<': out += u"&lt;"; continue;
      case u'>':
        if (attribute) out += c;
        else out += u"&gt;";
        continue;
      case u'"':
        if (attribute) out += u"&quot;";
        else out += c;
        continue;
      case u'\r': out += u"&#13;"; continue;
      case u'\t':
        if (attribute) out += u"&#9;";
        else out += c;
        continue;
      case u'\n':
        if (attribute) out += u"&#10;";
        else out += c;
        continue;
      default: break;
    }
    // A lone low surrogate, or a high one with no low after it, becomes U+FFFD; a valid pair is
    // copied as its two units.
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || IsLowSurrogate(c)) {
      out += char16_t(0xFFFD);
    } else if (IsHighSurrogate(c)) {
      if (i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        out += c;
        out += text[++i];
      } else {
        out += char16_t(0xFFFD);
      }
    } else {
      out += c;
    }
  }
}

}  // namespace

void THtXMLNode::WriteXML(UString& out) const {
  // A node with no children and no text of its own is written as "<tag/>", attributes included.
  auto empty = [](const THtXMLNode& n) { return n.FChildren.empty() && n.OwnText().empty(); };
  // The first callback writes a node's start tag and its own text, the second its end tag and then
  // its tail text; the tail of the node written from is skipped, since it lies outside that
  // element.
  Walk(
      [&](const THtXMLNode& n) {
        out += u'<';
        out += n.FTag.Str();
        for (const auto& a : n.FAttributes) {
          out += u' ';
          out += a.Name.Str();
          out += u"=\"";
          AppendEscaped(out, a.Value.Str(), true);
          out += u'"';
        }
        if (empty(n)) {
          out += u"/>";
        } else {
          out += u'>';
          AppendEscaped(out, n.OwnText(), false);
        }
      },
      [&](const THtXMLNode& n) {
        if (!empty(n)) {
          out += u"</";
          out += n.FTag.Str();
          out += u'>';
        }
        if (&n != this) AppendEscaped(out, n.TailText(), false);
      });
}

UString THtXMLNode::XMLText() const {
  UString out;
  WriteXML(out);
  return out;
}

std::string THtXMLNode::SaveToBytes() const {
  // The declaration names UTF-8, matching the conversion of the UTF-16 text below.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" +
         Utf16ToUtf8(XMLText());
}
