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

// A book of a title page and `chapters` chapter files after it, each a part of the book (a div of
// class chapter) holding the heading "Chapter N" and the paragraph "Text of chapter N".
inline Entries ChapterPartsBook(int chapters) {
  Entries entries = {
      {"META-INF/container.xml",
       "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>"}};
  std::string manifest, spine;
  for (int i = 0; i <= chapters; ++i) {
    const std::string n = std::to_string(i);
    manifest +=
        "<item id=\"c" + n + "\" href=\"c" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"c" + n + "\"/>";
    const std::string text = i == 0 ? "<p>Title page</p>"
                                    : "<div class=\"chapter\"><h1>Chapter " + n +
                                          "</h1><p>Text of chapter " + n + "</p></div>";
    entries.push_back({"c" + n + ".xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" +
                                               text + "</body></html>"});
  }
  entries.push_back({"content.opf", "<package><manifest>" + manifest + "</manifest><spine>" +
                                        spine + "</spine></package>"});
  return entries;
}

}  // namespace packagetest
