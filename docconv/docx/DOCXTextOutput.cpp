/*
 * Turns text lines into an HTML body of `p` elements and imports it into a DOCX document loaded
 * from a template. The result is then saved to a file or returned as bytes. Both entry points
 * share ImportText, which loads the template before the writer imports the HTML into its body.
 */
#include "docconv/docx/DOCXTextOutput.h"

#include <fstream>
#include <system_error>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXWriter.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/TextLines.h"
#include "platform/ZipPackage.h"

std::filesystem::path FindDocxTemplate() {
  std::error_code ec;
  // On Linux this link names the running executable; if reading it fails, `ec` is set and the
  // current folder is used instead.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path folder =
      ec ? std::filesystem::current_path(ec) : program.parent_path();
  const std::filesystem::path beside = folder / "empty.docx";
  const std::filesystem::path shared = folder.parent_path() / "share" / "quorlin" / "empty.docx";
  // The shared copy is chosen only when the one beside is missing and the shared one exists.
  if (!std::filesystem::exists(beside, ec) && std::filesystem::exists(shared, ec)) return shared;
  return beside;
}

namespace {

// The template loaded with the lines imported.
void ImportText(TDOCXDocument& document, const std::vector<UString>& lines, bool paragraphTags,
                const std::filesystem::path& templatePath) {
  // The paragraphs are built as elements, so that no line is read as markup.
  THtDocument html;
  html.Parse(u"<html><body></body></html>");
  THtNode* body = html.FindFirst(u"body");
  THtNode* open = nullptr;
  for (const UString& line : lines) {
    // A mark closes the open paragraph. With paragraphTags, "a", "b", mark, "c" gives
    // <p>a<br>b</p><p>c</p>; without it, each line is its own paragraph.
    if (line == kParagraphMark) {
      open = nullptr;
      continue;
    }
    if (!paragraphTags || !open) {
      open = body->AddElement(u"p");
    } else {
      open->AddElement(u"br");
    }
    // An empty line still yields an empty paragraph or a bare break.
    if (!line.empty()) open->AddText(line);
    if (!paragraphTags) open = nullptr;
  }

  std::ifstream in(templatePath, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
  // An empty template file is refused like an unreadable one.
  if (!in || bytes.empty())
    throw EHtOfficeException("The DOCX template \"empty.docx\" cannot be read: " +
                             templatePath.string());
  document.LoadFromBytes(std::move(bytes));
  if (!document.GetBody())
    throw EHtOfficeException("The DOCX template has no document body: " + templatePath.string());
  TDOCXWriter(document).ImportHTML(html);
}

}  // namespace

void SaveTextAsDocx(const std::vector<UString>& lines, bool paragraphTags,
                    const std::filesystem::path& templatePath,
                    const std::filesystem::path& target) {
  TDOCXDocument document;
  ImportText(document, lines, paragraphTags, templatePath);
  TDOCXWriter(document).SavePackage(target);
}

std::vector<uint8_t> TextAsDocxBytes(const std::vector<UString>& lines, bool paragraphTags,
                                     const std::filesystem::path& templatePath) {
  TDOCXDocument document;
  ImportText(document, lines, paragraphTags, templatePath);
  std::unique_ptr<TZipWriter> zip = TZipWriter::ToMemory();
  TDOCXWriter(document).WritePackage(*zip);
  return zip->Close();
}
