// Arbitrary bytes through the XML tree parse, paths, the serialiser and the streaming text pass.
// Every input is parsed twice, as the readers parse it (the strict scan, expat where the scan
// gives up) and through expat alone: the two trees, with the hooks' calls and where a hook stopped
// the parse, or the two error messages must be the same. A tree that parsed must serialise to XML
// that parses again to the same markup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/XMLNode.h"
#include "platform/XMLTextReader.h"
#include "tests/platform/xml_tree_dump.h"

namespace {

// Records its hooks' calls and stops the parse once an element has as many children as the
// input's length says (or never).
struct THookLog {
  std::string Calls;
  size_t StopAt = 0;
};

class THookNode : public THtXMLNode {
 public:
  THtXMLNodeClass GetElementClass(const UString&) const override {
    return XMLNodeClassOf<THookNode>;
  }
  void ElementParsed() override { Log().Calls += "e" + Utf16ToUtf8(Tag()) + ";"; }
  bool ChildParsed(THtXMLNode& child) override {
    Log().Calls += "c" + Utf16ToUtf8(child.Tag()) + ";";
    return Log().StopAt == 0 || ChildCount() < Log().StopAt;
  }
  THookLog& Log() const { return *static_cast<THookLog*>(TagObject()); }
};

// The tree and the hooks' calls, or the error, of one parse.
std::string Outcome(std::string_view bytes, bool expatOnly, bool hooks, THtXMLNode& root) {
  std::optional<TXMLExpatOnly> only;
  if (expatOnly) only.emplace();
  THookLog log;
  log.StopAt = bytes.size() % 4;
  if (hooks) root.SetTagObject(&log);
  try {
    root.Parse(bytes);
  } catch (const EHtXML& e) {
    return "error " + Utf16ToUtf8(e.Message()) + " after " + log.Calls;
  }
  return DumpXMLTree(root) + " hooks " + log.Calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    TFastString out(0);
    THtSAXXMLParser::ExtractText(bytes, out);
  } catch (const EHtXML&) {
  }
  {
    THookNode fast, expat;
    if (Outcome(bytes, false, true, fast) != Outcome(bytes, true, true, expat)) std::abort();
  }
  THtXMLNode root, expat;
  const std::string outcome = Outcome(bytes, false, false, root);
  if (outcome != Outcome(bytes, true, false, expat)) std::abort();
  if (outcome.rfind("error ", 0) == 0) return 0;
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
