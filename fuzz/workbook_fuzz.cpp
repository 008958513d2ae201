// Reads arbitrary bytes as a workbook. Input that starts like a ZIP package is read as an XLSX
// package, input that starts like a compound file as an XLS workbook; any other input is cut at
// "\n--\n" into the sheet, shared strings, styles and comments parts of a fixed package, so that
// the mutations reach the XML readers instead of the inflater.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/PackageParts.h"
#include "platform/Exceptions.h"
#include "platform/ZipPackage.h"
#include "worker/workbook/WorkbookReader.h"

namespace {

std::vector<uint8_t> PackageFromParts(std::string_view input) {
  const std::vector<std::string_view> parts = CutFuzzParts(input, 4);
  auto zip = TZipWriter::ToMemory();
  zip->Add(
      u"xl/workbook.xml",
      FuzzBytes(
          "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"),
      TZipCompression::Stored);
  zip->Add(
      u"xl/_rels/workbook.xml.rels",
      FuzzBytes(
          "<Relationships><Relationship Id=\"rId1\" Type=\"t/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"t/sharedStrings\" Target=\"sharedStrings.xml\"/>"
          "<Relationship Id=\"rId3\" Type=\"t/styles\" Target=\"styles.xml\"/></Relationships>"),
      TZipCompression::Stored);
  zip->Add(
      u"xl/worksheets/_rels/sheet1.xml.rels",
      FuzzBytes(
          "<Relationships><Relationship Id=\"rId1\" Type=\"t/comments\" Target=\"../comments1.xml\"/></Relationships>"),
      TZipCompression::Stored);
  zip->Add(u"xl/worksheets/sheet1.xml", FuzzBytes(parts[0]), TZipCompression::Stored);
  zip->Add(u"xl/sharedStrings.xml", FuzzBytes(parts[1]), TZipCompression::Stored);
  zip->Add(u"xl/styles.xml", FuzzBytes(parts[2]), TZipCompression::Stored);
  zip->Add(u"xl/comments1.xml", FuzzBytes(parts[3]), TZipCompression::Stored);
  return zip->Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    if (input.starts_with("PK")) {
      ReadXlsxWorkbook(std::span<const uint8_t>(data, size));
    } else if (input.starts_with("\xD0\xCF\x11\xE0")) {
      ReadXlsWorkbook(std::span<const uint8_t>(data, size));
    } else {
      const std::vector<uint8_t> package = PackageFromParts(input);
      ReadXlsxWorkbook(package);
    }
  } catch (const EHtException&) {
  }
  return 0;
}
