#include "platform/StyleIndexer.h"

#include <iterator>

#include "platform/CSSStyleSet.h"
#include "platform/FastString.h"
#include "platform/Numbers.h"

namespace {

// The run-level properties that ClassForStyleSet moves into a class, in name order so the class
// text reads like TCSSStyleSet::AsString.
constexpr const char16_t* kRunProperties[] = {u"background-color", u"color", u"font-family",
                                              u"font-size", u"line-height"};

void AppendHexEscape(TFastString& out, char16_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.Append(u'\\');
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const int digit = (c >> shift) & 0xF;
    if (digit != 0 || started || shift == 0) {
      out.Append(static_cast<char16_t>(kHex[digit]));
      started = true;
    }
  }
  out.Append(u' ');
}

// A class name as a CSS identifier: letters, digits, "-", "_" and non-ASCII characters stand for
// themselves; other ASCII characters are escaped; a leading digit is escaped by its code.
void AppendSelectorName(TFastString& out, UStringView name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    const bool digit = c >= u'0' && c <= u'9';
    if (letter || c == u'-' || c == u'_' || c >= 0x80 || (digit && i > 0)) {
      out.Append(c);
    } else if (digit || c <= u' ' || c == 0x7F || c == u'<') {
      AppendHexEscape(out, c);
    } else {
      out.Append(u'\\');
      out.Append(c);
    }
  }
}

void AppendDeclarations(TFastString& out, UStringView text) {
  for (char16_t c : text) {
    if (c == u'<') {
      AppendHexEscape(out, c);
    } else {
      out.Append(c);
    }
  }
}

}  // namespace

bool TStyleIndexer::NameTaken(const UString& name) const {
  return byName_.count(name) != 0 || aliases_.count(name) != 0;
}

UString TStyleIndexer::NextGeneratedName() {
  for (;;) {
    UString name = u"f" + IntToStrU(static_cast<int64_t>(generated_++));
    if (!NameTaken(name)) return name;
  }
}

UString TStyleIndexer::ClassForStyle(UStringView declarations, UStringView preferredName) {
  // Looked up before anything is copied: most texts of a long document were seen before.
  auto found = byDeclarations_.find(declarations);
  if (found != byDeclarations_.end()) {
    const UString& name = classes_[found->second].Name;
    if (!preferredName.empty()) {
      const UString preferred(preferredName);
      if (!NameTaken(preferred)) aliases_.emplace(preferred, name);
    }
    return name;
  }
  const UString preferred(preferredName);
  UString name = (!preferred.empty() && !NameTaken(preferred)) ? preferred : NextGeneratedName();
  const size_t index = classes_.size();
  classes_.push_back(TClass{name, UString(declarations)});
  const TClass& added = classes_.back();
  byDeclarations_.emplace(added.Declarations, index);
  byName_.emplace(added.Name, index);
  return name;
}

UString TStyleIndexer::MappedName(UStringView name) const {
  const UString key(name);
  auto alias = aliases_.find(key);
  if (alias != aliases_.end()) return alias->second;
  return key;
}

UString TStyleIndexer::ClassForStyleSet(TCSSStyleSet& style) {
  // One walk over the set, which is kept in name order like kRunProperties: this runs for every
  // run of a document.
  UString& text = setText_;
  text.clear();
  const char16_t* found[std::size(kRunProperties)];
  size_t count = 0;
  size_t next = 0;
  for (const TCSSProperty& p : style.Properties()) {
    while (next < std::size(kRunProperties) && UStringView(kRunProperties[next]) < UStringView(p.Name)) ++next;
    if (next == std::size(kRunProperties)) break;
    if (UStringView(kRunProperties[next]) != UStringView(p.Name)) continue;
    found[count++] = kRunProperties[next];
    if (IsBlankCSSValue(p.Value)) continue;
    text += p.Name;
    text += u':';
    text += p.Value;
    text += u';';
  }
  if (text.empty()) return UString();
  for (size_t i = 0; i < count; ++i) style.SetValue(found[i], u"");
  return ClassForStyle(text);
}

void TStyleIndexer::WriteCSS(TFastString& out) const {
  for (const TClass& c : classes_) {
    out.Append(u'.');
    AppendSelectorName(out, c.Name);
    out.Append(u'{');
    AppendDeclarations(out, c.Declarations);
    out.AppendAscii("}\r\n");
  }
}

UString TStyleIndexer::CSS() const {
  TFastString out(1024);
  WriteCSS(out);
  return out.Take();
}
