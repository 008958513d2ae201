// DOCX packages built in memory, read back to the reader's HTML, for the DOCX reader tests.
#pragma once

#include <string>

#include "docconv/docx/DOCXDocument.h"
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

// A numbering part: list 1 is decimal with two levels ("1.", "1.1."), list 2 a bullet list.
inline const std::string kListNumbering = WordPart(
    "w:numbering",
    R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/>)"
    R"(<w:lvlText w:val="%1."/></w:lvl><w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="decimal"/>)"
    R"(<w:lvlText w:val="%1.%2."/></w:lvl></w:abstractNum>)"
    R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="*"/></w:lvl></w:abstractNum>)"
    R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)");

// The namespaces of DrawingML objects in a document, to declare on a `w:drawing`.
inline const std::string kDrawingNamespaces =
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")"
    R"( xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape")"
    R"( xmlns:wpg="http://schemas.microsoft.com/office/word/2010/wordprocessingGroup")";

// A paragraph of list `numId` at `level` holding `text`.
inline std::string ListItem(int numId, int level, const std::string& text) {
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" +
         std::to_string(numId) + "\"/></w:numPr></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

}  // namespace packagetest
