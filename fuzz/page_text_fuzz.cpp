// Walks arbitrary bytes as a captured web page: parse, metadata, the line walk and the Web Skip
// test, as the browser tab does with a page's markup.
#include <cstddef>
#include <cstdint>

#include "corpus/PageText.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const UString html = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    TWebSkipKeys blocked = {u"example.org/|Subscribe now"};
    const TPageText text = ExtractPageText(html, u"example.org/", blocked);
    (void)JoinPageLines(text.Lines);
  } catch (const EHtException&) {
  }
  return 0;
}
