// Arbitrary bytes through the XML tree parse, paths, the serialiser and the streaming text pass.
// A tree that parsed must serialise to XML that parses again to the same markup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/XMLNode.h"
#include "platform/XMLTextReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    TFastString out(0);
    THtSAXXMLParser::ExtractText(bytes, out);
  } catch (const EHtXML&) {
  }
  THtXMLNode root;
  try {
    root.Parse(bytes);
  } catch (const EHtXML&) {
    return 0;
  }
  root.TextContent();
  for (THtXMLNode* n : root.SelectNodes(u"//*")) {
    n->Value(u"*/@a");
    n->LocalName();
  }
  const UString markup = root.XMLText();
  THtXMLNode again;
  again.Parse(root.SaveToBytes());
  if (again.XMLText() != markup) std::abort();
  return 0;
}
