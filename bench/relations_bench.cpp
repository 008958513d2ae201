// Resolving every relationship of a part and finding each target among the package's entries, as
// the package readers do for pictures and sub-parts. Both look-ups are indexed, so the time per
// relationship stays flat as parts grow (the reported complexity should be linear).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "docconv/ooxml/OODocument.h"
#include "platform/ZipPackage.h"

namespace {

std::vector<uint8_t> PackageWith(int count) {
  std::string xml = "<Relationships>";
  auto writer = TZipWriter::ToMemory();
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    xml += "<Relationship Id=\"rId" + n + "\" Type=\"t\" Target=\"./media/image" + n + ".png\"/>";
    writer->Add(u"word/media/image" + AsciiToUtf16(n) + u".png", {}, TZipCompression::Stored);
  }
  xml += "</Relationships>";
  writer->Add(u"word/_rels/document.xml.rels", std::vector<uint8_t>(xml.begin(), xml.end()),
              TZipCompression::Deflated);
  return writer->Close();
}

void ResolveEveryRelationship(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<uint8_t> package = PackageWith(count);
  std::vector<UString> ids;
  for (int i = 0; i < count; ++i) ids.push_back(u"rId" + AsciiToUtf16(std::to_string(i)));
  for (auto _ : state) {
    TOODocument doc;
    doc.LoadFromBytes(package);
    auto part = doc.GetXMLPart(u"word/_rels/document.xml.rels", XMLNodeClassOf<TOORelations>);
    auto& rels = static_cast<TOORelations&>(*part);
    rels.BasePath = u"word/";
    int found = 0;
    for (const UString& id : ids) found += doc.Package->IndexOf(rels.GetFileName(id)) >= 0;
    if (found != count) state.SkipWithError("a relationship did not resolve");
  }
  state.SetComplexityN(count);
}

}  // namespace

BENCHMARK(ResolveEveryRelationship)
    ->RangeMultiplier(2)
    ->Range(5000, 40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
