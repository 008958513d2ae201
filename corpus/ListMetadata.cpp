#include "corpus/ListMetadata.h"

#include <exception>
#include <vector>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/epub/EPUBDocument.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "officebin/rtf/RTFDocument.h"
#include "officebin/word/WordDocument.h"
#include "pdf/PDFDocument.h"
#include "presentation/pptx/PPTXDocument.h"

namespace {

UString Joined(const std::vector<UString>& values) {
  UString result;
  for (const UString& value : values) {
    if (value.empty()) continue;
    if (!result.empty()) result += u"\r\n";
    result += value;
  }
  return result;
}

}  // namespace

TMetadataReaderFactory DefaultMetadataReaders() {
  return [](const UString& extension) -> std::unique_ptr<THtOfficeDocument> {
    if (extension == u".PDF") return std::make_unique<TPDFDocument>();
    if (extension == u".EPUB") return std::make_unique<TEPUBDocument>();
    if (extension == u".RTF") return std::make_unique<TRTFDocument>();
    std::unique_ptr<THtOfficeDocument> document;
    if (extension == u".DOCX") document = std::make_unique<TDOCXDocument>();
    else if (extension == u".PPTX") document = std::make_unique<TPPTXDocument>();
    else if (extension == u".DOC") document = std::make_unique<TWordDocument>();
    else if (extension == u".PPT") document = std::make_unique<TPowerPointDocument>();
    else return nullptr;
    // Their property parts hold every value the list takes: the body is not read.
    document->PropertiesOnly = true;
    return document;
  };
}

TListMetadata ReadListMetadata(const std::filesystem::path& file,
                               const TMetadataReaderFactory& readers) {
  TListMetadata cells;
  const UString extension = AsciiUpperCase(Utf8ToUtf16(file.extension().string()));
  std::unique_ptr<THtOfficeDocument> reader = readers ? readers(extension) : nullptr;
  if (!reader) return cells;
  try {
    reader->LoadFromFile(file);
    UString keywords = reader->Keywords;
    UString lastModifiedBy = reader->LastModifiedBy;
    if (lastModifiedBy == reader->Author) lastModifiedBy.clear();
    if (extension == u".PDF") {
      if (keywords == reader->Title) keywords.clear();
      cells.Text = Joined({reader->Title, keywords});
      cells.Producer = reader->Author;
    } else if (auto* docx = dynamic_cast<TDOCXDocument*>(reader.get())) {
      UString subject = docx->GetSubject();
      if (keywords == subject) keywords.clear();
      if (subject == reader->Title) subject.clear();
      cells.Text = Joined({reader->Title, subject, keywords});
      cells.Producer = Joined({reader->Author, lastModifiedBy});
    } else {
      cells.Text = Joined({reader->Title, keywords});
      cells.Producer = Joined({reader->Author, lastModifiedBy});
    }
  } catch (const std::exception&) {
    // A file that cannot be read keeps its row without metadata; the intake goes on.
    return {};
  }
  return cells;
}
