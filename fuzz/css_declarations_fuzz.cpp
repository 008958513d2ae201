// Style attribute text from documents: declarations parsed into a set, its lengths read, the
// element style computed from it and the run declarations moved into a class.
#include <cstddef>
#include <cstdint>

#include "platform/CSSStyleSet.h"
#include "platform/ElementStyle.h"
#include "platform/StyleIndexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const UString text = Utf8ToUtf16(bytes);
  TCSSStyleSet set(text);
  for (const TCSSProperty& p : set.Properties()) set.GetLength(p.Name);
  const TBaseElementStyle parent = TBaseElementStyle::Compute(u"div", set, nullptr);
  TBaseElementStyle::Compute(u"td", set, &parent);
  TStyleIndexer indexer;
  indexer.ClassForStyle(set.AsString(), text.substr(0, 16));
  indexer.ClassForStyleSet(set);
  indexer.CSS();
  return 0;
}
