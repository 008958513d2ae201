#include "corpus/DownloadedPdf.h"

#include "docconv/base/DocumentConverter.h"
#include "platform/Exceptions.h"
#include "platform/TextLines.h"

TPageText ConvertDownloadedPdf(std::span<const uint8_t> bytes, TPdfWalkOptions options,
                               TInstalledFontLookup installedFont) {
  return WithOwnExceptions([&] {
    const auto converter = THtDocumentConverter::GetConverter(u"PDF");
    if (!converter) throw EHtException("No converter for PDF files is available.");
    // One reader gives both the text and the metadata, so the file is read once; it is let go
    // before the walk.
    TPdfRead read = ReadPdf(*converter, bytes, installedFont);
    TPageText text;
    text.TextMetadata = MetadataLines(read.Properties.Title, read.Properties.Keywords);
    text.ProducerMetadata = MetadataLines(read.Properties.Author, {});
    options.Joining = TPdfRunJoining::LinePerParagraph;
    text.Notice = std::move(read.Runs.Notice);
    text.Lines = WalkPdfRuns(std::move(read.Runs), options);
    if (HoldsNoText(text.Lines)) throw EHtException("There was no text found in this file.");
    return text;
  });
}
