// Walks arbitrary bytes as a captured web page: parse, metadata, the line walk and the Web Skip
// test, as the browser tab does with a page's markup. The reading as the markup streams past is
// checked against the walk over the parser's tree wherever the stream says it followed the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corpus/PageText.h"
#include "corpus/PageTextLines.h"
#include "platform/Exceptions.h"

namespace {

bool Same(const TPageText& a, const TPageText& b) {
  return a.Lines == b.Lines && a.TextMetadata == b.TextMetadata &&
         a.ProducerMetadata == b.ProducerMetadata;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const UString html = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    TWebSkipKeys blocked = {u"example.org/|Subscribe now"};
    const TPageText text = ExtractPageText(html, u"example.org/", blocked);
    (void)JoinPageLines(text.Lines);
    TPageText streamed;
    if (StreamPageText(html, u"example.org/", blocked, INT64_MAX, streamed) &&
        !Same(streamed, ExtractPageTextFromTree(html, u"example.org/", blocked)))
      std::abort();
  } catch (const EHtException&) {
  }
  return 0;
}
