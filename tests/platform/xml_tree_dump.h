// A parsed XML tree written out whole, for comparing two parses: every element's tag, its
// attributes in order, its text and its children, plus the markup, which places each piece of text
// between the children it stands between.
#pragma once

#include <string>

#include "platform/UString.h"
#include "platform/XMLNode.h"

inline void DumpXMLNode(const THtXMLNode& node, UString& out) {
  out += u'(';
  out += node.Tag();
  for (size_t i = 0; i < node.AttributeCount(); ++i) {
    const THtXMLAttribute a = node.AttributeAt(i);
    out += u'\x01';
    out += a.Name;
    out += u'\x02';
    out += a.Value;
  }
  out += u'\x03';
  out += node.Text();
  for (size_t i = 0; i < node.ChildCount(); ++i) DumpXMLNode(*node.Child(i), out);
  out += u')';
}

inline std::string DumpXMLTree(const THtXMLNode& root) {
  UString out = root.XMLText();
  out += u'\x04';
  DumpXMLNode(root, out);
  return Utf16ToUtf8(out);
}
