#include "platform/CSSStyleSet.h"

#include <algorithm>

#include "platform/FastString.h"
#include "platform/HtmlEncode.h"
#include "platform/OutputBudget.h"

bool IsBlankCSSValue(UStringView value) {
  for (char16_t c : value) {
    if (c > u' ') return false;
  }
  return true;
}

namespace {

bool NameLess(const TCSSProperty& a, const TCSSProperty& b) { return a.Name < b.Name; }

bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'-' || c == u'_';
}

bool IsLowerName(UStringView name) {
  for (char16_t c : name) {
    if (c >= u'A' && c <= u'Z') return false;
  }
  return true;
}

bool IsIdentifier(UStringView name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), IsNameChar);
}

// Removes a trailing "!important" (any case, blanks allowed after the "!").
UString StripImportant(UString value) {
  const size_t bang = value.rfind(u'!');
  if (bang == UString::npos) return value;
  if (SameTextAscii(Trim(UStringView(value).substr(bang + 1)), u"important")) {
    return TrimRight(UStringView(value).substr(0, bang));
  }
  return value;
}

}  // namespace

size_t TCSSStyleSet::LowerBound(UStringView name) const {
  auto it = std::lower_bound(
      properties_.begin(), properties_.end(), name,
      [](const TCSSProperty& p, UStringView n) { return UStringView(p.Name) < n; });
  return static_cast<size_t>(it - properties_.begin());
}

UString TCSSStyleSet::GetValue(UStringView name) const {
  const TCSSProperty* p = Find(name);
  return p ? p->Value : UString();
}

bool TCSSStyleSet::Has(UStringView name) const { return Find(name) != nullptr; }

void TCSSStyleSet::SetValue(UStringView name, UStringView value) {
  // Names are nearly always given in lower case already: only a name with capitals is copied.
  UString lowered;
  const UStringView key = IsLowerName(name) ? name : UStringView(lowered = AsciiLowerCase(name));
  const size_t i = LowerBound(key);
  if (i < properties_.size() && properties_[i].Name == key) {
    properties_[i].Value.assign(value);
    return;
  }
  properties_.insert(properties_.begin() + static_cast<std::ptrdiff_t>(i),
                     TCSSProperty{UString(key), UString(value)});
}

void TCSSStyleSet::Remove(UStringView name) {
  if (const TCSSProperty* p = Find(name))
    properties_.erase(properties_.begin() + (p - properties_.data()));
}

const TCSSProperty* TCSSStyleSet::Find(UStringView name) const {
  UString lowered;
  const UStringView key = IsLowerName(name) ? name : UStringView(lowered = AsciiLowerCase(name));
  const size_t i = LowerBound(key);
  if (i < properties_.size() && properties_[i].Name == key) return &properties_[i];
  return nullptr;
}

UString TCSSStyleSet::AsString() const {
  UString out;
  for (const TCSSProperty& p : properties_) {
    if (IsBlankCSSValue(p.Value)) continue;
    out += p.Name;
    out += u':';
    out += p.Value;
    out += u';';
  }
  // Style text is output: a run's style is written for every run that has it.
  ChargeOutput(out.size());
  return out;
}

UString TCSSStyleSet::AsStyleAttr() const {
  const UString text = AsString();
  if (text.empty()) return text;
  UString out = u" style=\"";
  HtAttrEncodeTo(out, text);
  out += u'"';
  ChargeOutput(out.size() - text.size());
  return out;
}

void TCSSStyleSet::WriteStyleAttr(TFastString& out) const {
  bool opened = false;
  for (const TCSSProperty& p : properties_) {
    if (IsBlankCSSValue(p.Value)) continue;
    if (!opened) out.AppendAscii(" style=\"");
    opened = true;
    out.AppendAttrEncoded(p.Name);
    out.Append(u':');
    out.AppendAttrEncoded(p.Value);
    out.Append(u';');
  }
  if (opened) out.Append(u'"');
}

void TCSSStyleSet::ParseDeclarations(UStringView text) {
  // One pass that cuts the text into declarations at top-level semicolons. Strings and parentheses
  // are tracked only to know where a semicolon belongs; comments vanish.
  std::vector<TCSSProperty> parsed;
  UString current;
  char16_t quote = 0;
  size_t parens = 0;
  bool brokenString = false;
  auto finish = [&]() {
    if (!brokenString) {
      const size_t colon = current.find(u':');
      if (colon != UString::npos) {
        const UString name = Trim(UStringView(current).substr(0, colon));
        const UString value = StripImportant(Trim(UStringView(current).substr(colon + 1)));
        if (IsIdentifier(name) && !IsBlankCSSValue(value))
          parsed.push_back({AsciiLowerCase(name), value});
      }
    }
    current.clear();
    brokenString = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (quote != 0) {
      current += c;
      if (c == u'\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == quote) {
        quote = 0;
      } else if (c == u'\n' || c == u'\r') {
        // A line break ends a string unclosed: the declaration is invalid, as in a browser.
        quote = 0;
        brokenString = true;
      }
      continue;
    }
    if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
      const size_t end = text.find(u"*/", i + 2);
      if (end == UStringView::npos) break;
      i = end + 1;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'(') {
      ++parens;
    } else if (c == u')') {
      if (parens > 0) --parens;
    } else if (c == u';' && parens == 0) {
      finish();
      continue;
    }
    current += c;
  }
  // A string still open at the end is closed there, as a browser closes it at the end of input.
  finish();
  // Of several declarations of one name the last wins.
  std::stable_sort(parsed.begin(), parsed.end(), NameLess);
  std::vector<TCSSProperty> unique;
  unique.reserve(parsed.size());
  for (TCSSProperty& p : parsed) {
    if (!unique.empty() && unique.back().Name == p.Name) unique.back() = std::move(p);
    else unique.push_back(std::move(p));
  }
  MergeSorted(std::move(unique), true);
}

double TCSSStyleSet::GetLength(UStringView name, const TMeasureBase& base) const {
  return TMeasure::Parse(GetValue(name)).ToPixels(base);
}

void TCSSStyleSet::AddMissing(const TCSSStyleSet& other) { MergeSorted(other.properties_, false); }

void TCSSStyleSet::Merge(const TCSSStyleSet& other) { MergeSorted(other.properties_, true); }

// One pass over both sorted lists: adding entries one at a time would move the later entries on
// every insertion, quadratic in a long style attribute.
void TCSSStyleSet::MergeSorted(std::vector<TCSSProperty> sorted, bool replace) {
  std::vector<TCSSProperty> out;
  out.reserve(properties_.size() + sorted.size());
  auto own = properties_.begin();
  auto added = sorted.begin();
  while (own != properties_.end() || added != sorted.end()) {
    if (added == sorted.end() || (own != properties_.end() && NameLess(*own, *added))) {
      out.push_back(std::move(*own++));
    } else if (own == properties_.end() || NameLess(*added, *own)) {
      out.push_back(std::move(*added++));
    } else {
      out.push_back(std::move(replace ? *added : *own));
      ++own;
      ++added;
    }
  }
  properties_ = std::move(out);
}
