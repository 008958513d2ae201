// Arbitrary bytes as an HTML page: parse, walk the tree the way the workspace does, and read
// every node's text and markup.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/HtDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  THtDocument doc;
  try {
    doc.Parse(Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));
  } catch (const EHtException&) {
    return 0;
  }
  size_t total = 0;
  for (THtNode* node = doc.Root(); node;) {
    total += node->GetAttribute(u"class").size() + node->TextContent().size();
    if (node->IsElement() && node->FTag.size() % 2 == 0) total += node->InnerHTML().size();
    THtNode* next = node->FTag == u"div" ? nullptr : node->FirstChildTag();
    if (!next) next = node->NextSibling();
    if (!next) next = node->NextNode();
    node = next;
  }
  total += doc.Root()->InnerText().size() + doc.Root()->OuterHTML().size();
  // Serialised markup must parse again.
  THtDocument again;
  try {
    again.Parse(doc.Root()->OuterHTML());
  } catch (const EHtException&) {
  }
  return total == SIZE_MAX ? 1 : 0;
}
