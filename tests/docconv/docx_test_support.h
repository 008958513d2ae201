// DOCX packages built in memory, read back to the reader's HTML, for the DOCX reader tests.
#pragma once

#include <string>

#include "docconv/DOCXDocument.h"
#include "package_builder.h"

namespace packagetest {

inline std::string DocxHtml(const Entries& parts) {
  TDOCXDocument document;
  document.LoadFromBytes(Zip(parts));
  return Utf16ToUtf8(document.GetHTML());
}

// A document whose body is `body`, with the `extra` entries beside it.
inline std::string DocxBodyHtml(const std::string& body, const Entries& extra = {}) {
  Entries parts = extra;
  parts.push_back({"word/document.xml", WordDocument(body)});
  return DocxHtml(parts);
}

}  // namespace packagetest
