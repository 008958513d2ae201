// Imports arbitrary HTML into a small template package, saves the package and reads it again:
// whatever the HTML holds, the written package must read back (well-formed parts, valid
// characters, the body's section properties kept), and its body may hold no more than the output
// budget of a fuzzed input allows a reader to write from it. The first byte chooses between HTML
// and corpus lines (one paragraph per line, or lines joined between "<p/>" lines).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXWriter.h"
#include "fuzz/PackageParts.h"
#include "fuzz/ReaderFuzz.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/TextLines.h"
#include "platform/ZipPackage.h"

namespace {

const std::vector<uint8_t>& Template() {
  static const std::vector<uint8_t> bytes = [] {
    auto zip = TZipWriter::ToMemory();
    zip->Add(
        u"[Content_Types].xml",
        FuzzBytes("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"),
        TZipCompression::Deflated);
    zip->Add(
        u"word/document.xml",
        FuzzBytes(
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>"
            "<w:p><w:pPr/></w:p><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>"),
        TZipCompression::Deflated);
    zip->Add(
        u"word/_rels/document.xml.rels",
        FuzzBytes(
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>"),
        TZipCompression::Deflated);
    zip->Add(
        u"word/numbering.xml",
        FuzzBytes(
            "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>"),
        TZipCompression::Deflated);
    zip->Add(
        u"docProps/core.xml",
        FuzzBytes(
            "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
            "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>"),
        TZipCompression::Deflated);
    return zip->Close();
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  const UString text = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  THtDocument html;
  if (mode == 0) {
    html.Parse(text);
  } else {
    html.Parse(u"<html><body></body></html>");
    THtNode* body = html.FindFirst(u"body");
    THtNode* open = nullptr;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != u'\n') continue;
      const UString line = text.substr(start, i - start);
      start = i + 1;
      if (line == kParagraphMark) {
        open = nullptr;
        continue;
      }
      if (mode == 1 || !open) open = body->AddElement(u"p");
      else open->AddElement(u"br");
      if (!line.empty()) open->AddText(line);
      if (mode == 1) open = nullptr;
    }
  }
  std::vector<uint8_t> saved;
  {
    TDOCXDocument document;
    document.LoadFromBytes(Template());
    TDOCXWriter writer(document);
    writer.ImportHTML(html);
    auto zip = TZipWriter::ToMemory();
    writer.WritePackage(*zip);
    saved = zip->Close();
  }
  // What was written must read again.
  TDOCXDocument again;
  try {
    again.LoadFromBytes(saved);
  } catch (const EHtOfficeException&) {
    std::abort();
  } catch (const EHtXML&) {
    std::abort();
  }
  (void)again.GetHTML();
  const int written = again.Package->IndexOf(u"word/document.xml");
  if (written >= 0) CheckOutputBudget(again.Package->Bytes(written, INT64_MAX).size(), size);
  const THtXMLNode* body = again.GetBody();
  if (!body || !body->LastChild() || body->LastChild()->Tag() != u"w:sectPr") std::abort();
  return 0;
}
