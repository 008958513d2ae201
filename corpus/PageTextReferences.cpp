// Character references decoded through the parser, a snippet at a time, with the answers kept.
#include "corpus/PageTextReferences.h"

#include <gumbo.h>

#include <string>
#include <utility>

namespace {

const GumboNode* Body(const GumboOutput* output) {
  const GumboNode* root = output ? output->root : nullptr;
  if (!root || root->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboVector& top = root->v.element.children;
  for (unsigned i = 0; i < top.length; ++i) {
    const auto* node = static_cast<const GumboNode*>(top.data[i]);
    if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY) return node;
  }
  return nullptr;
}

}  // namespace

namespace page_text {

const UString& TReferences::Decode(UStringView snippet) {
  UString key(snippet);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  if (cache_.size() > 4096) cache_.clear();
  // Read in the body, where a reference that gives a space, tab or line end is text too; before
  // the body the parser would drop it as space between elements.
  const std::string utf8 = "<body>" + Utf16ToUtf8(snippet);
  UString text;
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
  if (const GumboNode* body = Body(output)) {
    const GumboVector& kids = body->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
      const auto* node = static_cast<const GumboNode*>(kids.data[i]);
      if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE)
        text += Utf8ToUtf16(node->v.text.text);
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return cache_.emplace(std::move(key), std::move(text)).first->second;
}

UString TReferences::DecodeAttribute(UStringView raw) {
  UString quoted = u"<div a=\"";
  for (char16_t c : raw) {
    if (c == u'"') {
      quoted += u"&quot;";
    } else {
      quoted.push_back(c);
    }
  }
  quoted += u"\">";
  // Converted whole, so that a character outside the first plane keeps both its halves.
  const std::string source = Utf16ToUtf8(quoted);
  UString value;
  GumboOutput* output =
      gumbo_parse_with_options(&kGumboDefaultOptions, source.data(), source.size());
  if (const GumboNode* body = Body(output)) {
    const GumboVector& kids = body->v.element.children;
    if (kids.length > 0) {
      const auto* div = static_cast<const GumboNode*>(kids.data[0]);
      if (div->type == GUMBO_NODE_ELEMENT && div->v.element.attributes.length > 0)
        value = Utf8ToUtf16(static_cast<GumboAttribute*>(div->v.element.attributes.data[0])->value);
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return value;
}

}  // namespace page_text
