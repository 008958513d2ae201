// Small DOCX and EPUB packages built in memory for the reader tests: entries given as text, a
// DOCX body wrapped in its document element.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ZipPackage.h"

namespace packagetest {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline std::vector<uint8_t> Zip(const Entries& entries) {
  auto writer = TZipWriter::ToMemory();
  for (const auto& [name, text] : entries)
    writer->Add(Utf8ToUtf16(name), std::vector<uint8_t>(text.begin(), text.end()),
                TZipCompression::Deflated);
  return writer->Close();
}

inline std::string WordDocument(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body>" +
         body + "</w:body></w:document>";
}

inline std::string WordPart(const std::string& root, const std::string& inner) {
  return "<" + root + " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         inner + "</" + root + ">";
}

inline std::string Paragraph(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

}  // namespace packagetest
