// The SVG of the picture converters read for a walk without the HTML parse. The converters write
// a small, regular markup: one `svg` element (blanks or text may stand around it), elements of a
// known few names nested in it, attribute values in quotes, and text through the HTML encoder.
// Inside `svg` the parse puts every element it meets as it is nested (SVG is foreign content
// there), so such markup is read by a tokenizer that keeps to the HTML rules for what it accepts
// and answers "not sure" for everything else: the caller then parses it.
//
// The markup is read twice: once to find whether all of it can be read so (nothing is written),
// then to write it, so that a fault found late never leaves half a picture written.
#include <array>
#include <string_view>
#include <vector>

#include "docconv/base/WalkInput.h"
#include "platform/HtDocument.h"
#include "platform/HtmlEncode.h"
#include "platform/HtmlNames.h"
#include "platform/OutputBudget.h"
#include "platform/WorkMeter.h"

namespace {

using html_names::IsHtmlSpace;

// The elements the converters write, by the name the parse gives them (the source tag in lower
// case). The first is the only one that may stand outside the others.
constexpr std::array<std::u16string_view, 11> kElements = {
    u"svg",  u"g",     u"defs",    u"clippath", u"lineargradient", u"stop", u"rect",
    u"path", u"image", u"ellipse", u"text"};

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool IsAlnum(char16_t c) { return IsLetter(c) || (c >= u'0' && c <= u'9'); }

// A text character the parse keeps as it is (the caller has already stopped at '<').
bool KeptAsIs(char16_t c) {
  if (c < 0x20) return c == u'\t' || c == u'\n' || c == u'\f';
  if (c < 0x7F) return c != u'&';
  if (c <= 0x9F || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFDD0 && c <= 0xFDEF)) return false;
  return c < 0xFFFE;
}

// A character reference's value that the parse gives as that character: the encoder's
// U+0001..U+0008, TAB, LF, FF and the printable characters, no noncharacter. The others (CR, C1
// controls, U+0000, surrogates) are replaced or mapped by rules of their own.
bool ReferenceReadsAsItself(char32_t c) {
  if (c < 0x20) return (c >= 0x01 && c <= 0x0A) || c == 0x0C;
  if (c < 0x7F) return true;
  if (c <= 0x9F || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
  return !HtIsNoncharacter(c);
}

// Appends to `out` what the parse reads of `raw`, text or an attribute value: character
// references with their semicolon, named ones among those the encoders write, decoded; CR LF and
// CR as LF; characters the parse replaces as U+FFFD. False for what it is not sure of: U+0000,
// the raw controls U+0001..U+0008, an ampersand that starts no such reference.
bool Decode(UStringView raw, UString& out) {
  const size_t n = raw.size();
  size_t i = 0;
  while (i < n) {
    size_t amp = raw.find(u'&', i);
    if (amp == UStringView::npos) amp = n;
    const UStringView run = raw.substr(i, amp - i);
    for (const char16_t c : run)
      if (c <= 0x08) return false;
    out += HtEncodedTextAsRead(run);
    if (amp == n) break;
    size_t k = amp + 1;
    if (k < n && raw[k] == u'#') {
      ++k;
      const bool hex = k < n && (raw[k] == u'x' || raw[k] == u'X');
      if (hex) ++k;
      const size_t first = k;
      char32_t value = 0;
      for (; k < n; ++k) {
        const char16_t c = raw[k];
        unsigned digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else break;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF) return false;
      }
      if (k == first || k >= n || raw[k] != u';' || !ReferenceReadsAsItself(value)) return false;
      if (value > 0xFFFF) {
        out += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
      } else {
        out += static_cast<char16_t>(value);
      }
    } else {
      const size_t first = k;
      while (k < n && IsAlnum(raw[k])) ++k;
      if (k == first || k >= n || raw[k] != u';') return false;
      const char16_t c = HtEncodedEntityChar(raw.substr(first, k - first));
      if (c == 0) return false;
      out += c;
    }
    i = k + 1;
  }
  return true;
}

// The SVG attribute names the parse gives in mixed case; it gives every other name in lower case.
// clang-format off
constexpr std::array<std::u16string_view, 58> kMixedCaseAttributes = {
    u"attributeName", u"attributeType", u"baseFrequency", u"baseProfile", u"calcMode",
    u"clipPathUnits", u"diffuseConstant", u"edgeMode", u"filterUnits", u"glyphRef",
    u"gradientTransform", u"gradientUnits", u"kernelMatrix", u"kernelUnitLength", u"keyPoints",
    u"keySplines", u"keyTimes", u"lengthAdjust", u"limitingConeAngle", u"markerHeight",
    u"markerUnits", u"markerWidth", u"maskContentUnits", u"maskUnits", u"numOctaves",
    u"pathLength", u"patternContentUnits", u"patternTransform", u"patternUnits", u"pointsAtX",
    u"pointsAtY", u"pointsAtZ", u"preserveAlpha", u"preserveAspectRatio", u"primitiveUnits",
    u"refX", u"refY", u"repeatCount", u"repeatDur", u"requiredExtensions", u"requiredFeatures",
    u"specularConstant", u"specularExponent", u"spreadMethod", u"startOffset", u"stdDeviation",
    u"stitchTiles", u"surfaceScale", u"systemLanguage", u"tableValues", u"targetX", u"targetY",
    u"textLength", u"viewBox", u"viewTarget", u"xChannelSelector", u"yChannelSelector",
    u"zoomAndPan"};
// clang-format on

// An attribute's name as the parse gives it on an SVG element.
UString ParsedAttributeName(UStringView written) {
  UString name = AsciiLowerCase(written);
  for (const std::u16string_view mixed : kMixedCaseAttributes)
    if (SameTextAscii(name, mixed)) return UString(mixed);
  return name;
}

// Whether Decode reads `raw`: as it stands (no reference, no raw control) or decoded into
// `scratch`.
bool Decodes(UStringView raw, UString& scratch) {
  bool plain = true;
  for (const char16_t c : raw)
    if (c == u'&' || c <= 0x08) {
      plain = false;
      break;
    }
  if (plain) return true;
  scratch.clear();
  return Decode(raw, scratch);
}

class TSVGReader {
 public:
  // With no input and no tree the markup is only looked through.
  TSVGReader(UStringView svg, TWalkInput* input) : s_(svg), input_(input) {}
  // Builds the nodes the parse makes of the markup under `tree`.
  TSVGReader(UStringView svg, THtNode& tree) : s_(svg), input_(nullptr), tree_(&tree) {}

  // False when the markup holds anything it is not sure of; it then stops where it found it.
  bool Read() {
    if (s_.find(u'\0') != UStringView::npos) return false;
    const size_t n = s_.size();
    while (at_ < n) {
      size_t lt = s_.find(u'<', at_);
      if (lt == UStringView::npos) lt = n;
      if (lt > at_ && !ReadText(s_.substr(at_, lt - at_))) return false;
      at_ = lt;
      if (at_ == n) break;
      if (input_ || tree_) CheckWork();
      if (!(at_ + 1 < n && s_[at_ + 1] == u'/' ? ReadEndTag() : ReadStartTag())) return false;
    }
    return open_.empty();
  }

 private:
  bool ReadText(UStringView raw) {
    bool plain = true;
    for (const char16_t c : raw)
      if (!KeptAsIs(c)) {
        plain = false;
        break;
      }
    if (plain) {
      if (input_) input_->Text(raw);
      if (tree_) tree_->AddText(UString(raw));
      return true;
    }
    text_.clear();
    if (!Decode(raw, text_)) return false;
    if (input_ && !text_.empty()) input_->Text(text_);
    if (tree_ && !text_.empty()) tree_->AddText(UString(text_));
    return true;
  }

  // A name of ASCII letters and digits from `k`, up to a blank, '/' or '>': its index among the
  // elements, or -1.
  int ElementName(size_t& k) const {
    const size_t first = k;
    if (k >= s_.size() || !IsLetter(s_[k])) return -1;
    while (k < s_.size() && !IsHtmlSpace(s_[k]) && s_[k] != u'/' && s_[k] != u'>') {
      if (!IsAlnum(s_[k])) return -1;
      ++k;
    }
    const UStringView name = s_.substr(first, k - first);
    for (size_t i = 0; i < kElements.size(); ++i)
      if (SameTextAscii(name, kElements[i])) return static_cast<int>(i);
    return -1;
  }

  bool ReadStartTag() {
    const size_t n = s_.size();
    size_t k = at_ + 1;
    const int element = ElementName(k);
    // Outside the picture only its `svg` may start: any other element would be an HTML one.
    if (element < 0 || (open_.empty() && element != 0)) return false;
    bool selfClosing = false, hasClass = false, hasId = false;
    cls_.clear();
    id_.clear();
    attributes_.clear();
    for (;;) {
      while (k < n && IsHtmlSpace(s_[k])) ++k;
      if (k >= n) return false;
      if (s_[k] == u'>') {
        ++k;
        break;
      }
      if (s_[k] == u'/') {
        if (k + 1 >= n || s_[k + 1] != u'>') return false;
        selfClosing = true;
        k += 2;
        break;
      }
      // An attribute's name; a value given without blanks after the one before starts it too.
      const size_t first = k;
      while (k < n && !IsHtmlSpace(s_[k]) && s_[k] != u'/' && s_[k] != u'>' && s_[k] != u'=') {
        const char16_t c = s_[k];
        if (c == u'"' || c == u'\'' || c == u'<') return false;
        ++k;
      }
      if (k == first) return false;  // a name that would start with '='
      const UStringView name = s_.substr(first, k - first);
      size_t after = k;
      while (after < n && IsHtmlSpace(s_[after])) ++after;
      UStringView value;
      if (after < n && s_[after] == u'=') {
        k = after + 1;
        while (k < n && IsHtmlSpace(s_[k])) ++k;
        if (k >= n) return false;
        const char16_t quote = s_[k];
        if (quote == u'"' || quote == u'\'') {
          const size_t end = s_.find(quote, k + 1);
          if (end == UStringView::npos) return false;
          value = s_.substr(k + 1, end - k - 1);
          k = end + 1;
        } else {
          const size_t from = k;
          while (k < n && !IsHtmlSpace(s_[k]) && s_[k] != u'>') {
            const char16_t c = s_[k];
            if (c == u'"' || c == u'\'' || c == u'<' || c == u'=' || c == u'`' || c == u'&')
              return false;
            ++k;
          }
          if (k == from) return false;
          value = s_.substr(from, k - from);
        }
      }
      // Every value is one Decode reads, also those the walk does not look at: the nodes built
      // hold them all, decoded once.
      if (tree_) {
        text_.clear();
        if (!Decode(value, text_)) return false;
        // The first of attributes of the same name counts.
        UString parsedName = ParsedAttributeName(name);
        bool seen = false;
        for (const auto& [had, unused] : attributes_) seen = seen || had == parsedName;
        if (!seen) attributes_.emplace_back(std::move(parsedName), text_);
      } else if (!Decodes(value, text_)) {
        return false;
      }
      if (!hasClass && SameTextAscii(name, u"class")) {
        hasClass = true;
        if (!Decode(value, cls_)) return false;
      } else if (!hasId && SameTextAscii(name, u"id")) {
        hasId = true;
        if (!Decode(value, id_)) return false;
      }
    }
    at_ = k;
    if (input_) input_->Open(kElements[static_cast<size_t>(element)], cls_, id_);
    THtNode* node = nullptr;
    if (tree_) {
      node = tree_->AddElement(UString(kElements[static_cast<size_t>(element)]));
      node->SetNamespace(THtNamespace::Svg);
      node->Attributes().Reserve(attributes_.size());
      for (auto& [name, value] : attributes_)
        node->Attributes().Append(std::move(name), std::move(value));
    }
    if (selfClosing) {
      if (input_) input_->Close();
    } else {
      open_.push_back(static_cast<uint8_t>(element));
      if (node) tree_ = node;
    }
    return true;
  }

  // An end tag must end the element open last.
  bool ReadEndTag() {
    size_t k = at_ + 2;
    const int element = ElementName(k);
    if (element < 0 || open_.empty() || open_.back() != element) return false;
    while (k < s_.size() && IsHtmlSpace(s_[k])) ++k;
    if (k >= s_.size() || s_[k] != u'>') return false;
    at_ = k + 1;
    open_.pop_back();
    if (input_) input_->Close();
    if (tree_) tree_ = tree_->Parent();
    return true;
  }

  UStringView s_;
  TWalkInput* input_;
  THtNode* tree_ = nullptr;  // where the nodes built go, the element open last
  size_t at_ = 0;
  std::vector<uint8_t> open_;  // the elements open, by index
  UString text_, cls_, id_;
  std::vector<std::pair<UString, UString>> attributes_;  // the element's, as the parse gives them
};

}  // namespace

bool ReadsSVGDirectly(UStringView svg) { return TSVGReader(svg, nullptr).Read(); }

bool WriteSVGAsWalkInput(UStringView svg, TWalkInput& input) {
  if (!ReadsSVGDirectly(svg)) {
    WriteMarkupAsWalkInput(svg, input);
    return false;
  }
  TSVGReader(svg, &input).Read();
  return true;
}

bool AppendSVGAsParsed(UStringView svg, THtNode& holder) {
  if (!ReadsSVGDirectly(svg)) return false;
  // Built apart and moved in whole, as a parse's nodes are: a picture the output budget cuts
  // short leaves nothing behind.
  std::unique_ptr<THtNode> built;
  {
    TUnchargedOutput uncharged;
    built = THtNode::NewElement(u"body");
  }
  // Charged as the parse is besides: its document's node (made with the document and again for
  // the parse) and the `html`, `head` and `body` elements.
  ChargeOutput(2 * UStringView(u"#document").size() + UStringView(u"html").size() +
               UStringView(u"head").size() + UStringView(u"body").size());
  // What was looked through is read alike; should it not be, the parse reads the markup.
  if (!TSVGReader(svg, *built).Read()) return false;
  std::vector<std::unique_ptr<THtNode>> nodes;
  nodes.reserve(built->ChildCount());
  while (built->ChildCount() > 0) nodes.push_back(built->RemoveChild(built->ChildCount() - 1));
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) holder.AppendChild(std::move(*it));
  return true;
}
