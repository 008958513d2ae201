// Character references of a page read as the parser reads them: the streaming page-text walk
// (PageTextStream.cpp) takes the snippet its tokenizer found and has it decoded by the parser
// itself, so that both readings agree on every named and numeric reference.
#pragma once

#include <unordered_map>

#include "platform/UString.h"

namespace page_text {

// Decodes one character reference as the parser does (the snippet is "&" and the name or
// number the tokenizer took), through the parser itself, with the answers kept.
class TReferences {
 public:
  const UString& Decode(UStringView snippet);
  // An attribute value as written, decoded as the parser decodes attribute values.
  UString DecodeAttribute(UStringView raw);

 private:
  std::unordered_map<UString, UString> cache_;
};

}  // namespace page_text
