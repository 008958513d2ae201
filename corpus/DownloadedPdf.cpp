#include "corpus/DownloadedPdf.h"

#include <memory>

#include "docconv/base/DocumentConverter.h"
#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"

TPageText ConvertDownloadedPdf(std::span<const uint8_t> bytes, TPdfWalkOptions options) {
  return WithOwnExceptions([&] {
    const auto converter = THtDocumentConverter::GetConverter(u"PDF");
    if (!converter) throw EHtException("No converter for PDF files is available.");
    // One reader gives both the text and the metadata, so the file is read once.
    const std::unique_ptr<TPDFDocument> document = PdfReaderOf(*converter);
    TMemoryViewStream stream(bytes);
    document->LoadFromStream(stream);
    TPdfRuns runs = CollectPdfRuns(*document);
    options.Joining = TPdfRunJoining::LinePerParagraph;
    TPageText text;
    text.Notice = std::move(runs.Notice);
    text.Lines = WalkPdfRuns(std::move(runs), options);
    bool empty = true;
    for (const UString& line : text.Lines)
      if (!Trim(ReplaceAll(line, u"<p/>", u"")).empty()) empty = false;
    if (empty) throw EHtException("There was no text found in this file.");
    const UString keywords = document->Keywords == document->Title ? UString() : document->Keywords;
    text.TextMetadata = MetadataLines(document->Title, keywords);
    text.ProducerMetadata = MetadataLines(document->Author, {});
    return text;
  });
}
