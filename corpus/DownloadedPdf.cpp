#include "corpus/DownloadedPdf.h"

#include <memory>

#include "docconv/base/DocumentConverter.h"
#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "platform/TextLines.h"

TPageText ConvertDownloadedPdf(std::span<const uint8_t> bytes, TPdfWalkOptions options) {
  return WithOwnExceptions([&] {
    const auto converter = THtDocumentConverter::GetConverter(u"PDF");
    if (!converter) throw EHtException("No converter for PDF files is available.");
    // One reader gives both the text and the metadata, so the file is read once; it is let go
    // before the walk.
    TPageText text;
    TPdfRuns runs;
    {
      const std::unique_ptr<TPDFDocument> document = PdfReaderOf(*converter);
      TMemoryViewStream stream(bytes);
      document->LoadFromStream(stream);
      runs = CollectPdfRuns(*document);
      const UString& title = document->Title;
      const UString keywords = document->Keywords == title ? UString() : document->Keywords;
      text.TextMetadata = MetadataLines(title, keywords);
      text.ProducerMetadata = MetadataLines(document->Author, {});
    }
    options.Joining = TPdfRunJoining::LinePerParagraph;
    text.Notice = std::move(runs.Notice);
    text.Lines = WalkPdfRuns(std::move(runs), options);
    if (HoldsNoText(text.Lines)) throw EHtException("There was no text found in this file.");
    return text;
  });
}
