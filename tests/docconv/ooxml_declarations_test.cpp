// A package part that declares attribute defaults in its DOCTYPE: expat would copy the default
// into every element that omits the attribute, so a few KB of package become gigabytes. Opening
// the part must end at once with the program's own exception, holding no more memory than the
// package.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "docconv/ooxml/OODocument.h"
#include "docconv/ooxml/OORelations.h"
#include "ooxml_test_support.h"
#include "platform/Exceptions.h"
#include "tests/TimeAllowance.h"

namespace ooxml_declarations_test {

namespace {

long PeakResidentKB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(OOXMLDeclarations, AttributeDefaultsInARelationshipsPartAreRefusedAtOnce) {
  // A 64 KB default copied into 60,000 relationships: 7.9 GB of attribute text once parsed, from
  // a package of about 2.5 KB.
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<!DOCTYPE Relationships [<!ATTLIST Relationship Note CDATA \"" +
      std::string(64 * 1024, 'A') +
      "\">]>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (int i = 0; i < 60000; ++i) rels += "<Relationship/>";
  rels += "</Relationships>";
  const ooxmltest::Bytes package =
      ooxmltest::ZipOf({{u"[Content_Types].xml", "<Types/>"},
                        {u"_rels/.rels", rels},
                        {u"word/document.xml", "<w:document><w:body/></w:document>"}});
  ASSERT_LT(package.size(), 3000u);
  rels.clear();
  rels.shrink_to_fit();

  TOODocument doc;
  doc.LoadFromBytes(package);
  const long peakBefore = PeakResidentKB();
  const auto start = std::chrono::steady_clock::now();
  std::string message;
  try {
    doc.GetXMLPart(u"_rels/.rels", XMLNodeClassOf<TOORelations>, &doc);
  } catch (const EHtException& e) {
    message = Utf16ToUtf8(e.Message());
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(message.rfind("XML attribute-list declarations are not allowed at line 2", 0), 0u)
      << message;
  EXPECT_LT(elapsed, TimeAllowance(1));
  EXPECT_LT(PeakResidentKB() - peakBefore, 64 * 1024);
}

}  // namespace

}  // namespace ooxml_declarations_test
