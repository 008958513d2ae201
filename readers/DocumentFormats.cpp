/*
 * Holds the table of every format the program knows and the three ways the rest of the program
 * reads it. Each row names an upper-case type, a factory for its converter, its item road, a
 * function that reads its properties with a fresh reader, its list intake and its open dialog
 * entry. DocumentFormats hands out the whole table, FindDocumentFormat scans it for one type, and
 * OpenDialogFilter walks it in order to build the dialog's filter. Row order matters to the
 * filter: rows that share a dialog entry are merged only when they stand next to each other.
 */
#include "readers/DocumentFormats.h"

#include "docconv/docx/DOCXDocument.h"
#include "docconv/epub/EPUBDocument.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "officebin/rtf/RTFDocument.h"
#include "officebin/word/WordDocument.h"
#include "pdf/PDFDocument.h"
#include "presentation/pictures/PictImage.h"
#include "presentation/pptx/PPTXDocument.h"

namespace {

template <class T>
std::shared_ptr<IHtDocumentConverter> MakeConverter() {
  // Each call makes a new converter object, so every row's factory can be called again for a new
  // one.
  return std::make_shared<TConverterOf<T>>();
}

// A fresh reader of T that has read the properties of `file` alone (its property parts, streams,
// header or trailer: THtOfficeDocument::PropertiesOnly); the body is not read.
template <class T>
std::unique_ptr<T> PropertiesLoaded(const std::filesystem::path& file) {
  auto document = std::make_unique<T>();
  // The flag is set before LoadFromFile because it is that load it limits.
  document->PropertiesOnly = true;
  document->LoadFromFile(file);
  return document;
}

template <class T>
TDocumentProperties PropertyParts(const std::filesystem::path& file) {
  // The reader is a temporary: its properties are copied out by value before it is destroyed at
  // the end of the statement.
  return PropertiesOf(*PropertiesLoaded<T>(file));
}

TDocumentProperties DocxProperties(const std::filesystem::path& file) {
  // The reader is kept in a named pointer because two reads are made of it: the shared properties,
  // then the subject, which PropertiesOf leaves empty.
  const auto document = PropertiesLoaded<TDOCXDocument>(file);
  TDocumentProperties properties = PropertiesOf(*document);
  properties.Subject = document->GetSubject();
  return properties;
}

TDocumentProperties PdfProperties(const std::filesystem::path& file) {
  // The PDF row goes through PdfPropertiesOf, so keywords that only repeat the title never reach
  // the list.
  return PdfPropertiesOf(*PropertiesLoaded<TPDFDocument>(file));
}

using enum TItemRoad;
using enum TListIntake;

// DOCX and DOC share this entry, and so do PPTX and PPT with the next one, so the dialog offers
// each pair under one name: "...|*.DOCX;*.DOC".
constexpr std::u16string_view kWordEntry = u"Word documents (*.DOCX/DOC)";
constexpr std::u16string_view kPowerPointEntry = u"PowerPoint presentations (*.PPTX/PPT)";

// PICT and PCT are registered for embedded objects' pictures only: nothing loads them as items.
constexpr TDocumentFormat kFormats[] = {
    {u"TXT", nullptr, u"", PlainText, nullptr, Document, u"Text files (*.TXT)"},
    {u"UTF-8", nullptr, u"", PlainText, nullptr, Document, u""},
    {u"PDF", MakeConverter<TPDFDocument>, u"PDF document", PdfRuns, PdfProperties, Document,
     u"PDF documents (*.PDF)"},
    {u"DOCX", MakeConverter<TDOCXDocument>, u"Word document", DocxTree, DocxProperties, Document,
     kWordEntry},
    {u"DOC", MakeConverter<TWordDocument>, u"Word 97-2003 document", WordStream,
     PropertyParts<TWordDocument>, Document, kWordEntry},
    {u"RTF", MakeConverter<TRTFDocument>, u"Rich Text Format", RtfStream,
     PropertyParts<TRTFDocument>, Document, u"Rich Text (*.RTF)"},
    {u"PPTX", MakeConverter<TPPTXDocument>, u"Presentation", SlideStream,
     PropertyParts<TPPTXDocument>, Document, kPowerPointEntry},
    {u"PPT", MakeConverter<TPowerPointDocument>, u"PowerPoint 97-2003 presentation", SlideStream,
     PropertyParts<TPowerPointDocument>, Document, kPowerPointEntry},
    {u"EPUB", MakeConverter<TEPUBDocument>, u"EPUB book", EpubTree, PropertyParts<TEPUBDocument>,
     Document, u"Ebooks (*.EPUB)"},
    {u"XML", nullptr, u"", PlainText, nullptr, Document, u"XML files (*.XML)"},
    {u"XLSX", nullptr, u"", NotAnItem, nullptr, Workbook, u"Excel list of files or urls (*.XLSX)"},
    {u"XLS", nullptr, u"", NotAnItem, nullptr, Workbook, u"Excel list of files or urls (*.XLS)"},
    {u"PICT", MakeConverter<TPictImage>, u"QuickDraw picture", NotAnItem, nullptr, NotTaken, u""},
    {u"PCT", MakeConverter<TPictImage>, u"QuickDraw picture", NotAnItem, nullptr, NotTaken, u""},
};

}  // namespace

// The span views the static array, so it and any row pointer taken from it stay valid for the
// whole run.
std::span<const TDocumentFormat> DocumentFormats() { return kFormats; }

// The comparison is exact, so "pdf" finds nothing; the first matching row is returned.
const TDocumentFormat* FindDocumentFormat(UStringView type) {
  for (const TDocumentFormat& format : kFormats)
    if (format.Type == type) return &format;
  return nullptr;
}

UString OpenDialogFilter() {
  UString supported;
  UString entries;
  // It starts empty, and rows with an empty entry are skipped before the comparison, so an empty
  // entry never merges rows.
  std::u16string_view entry;  // the entry being written
  for (const TDocumentFormat& format : kFormats) {
    if (format.DialogEntry.empty()) continue;
    const UString pattern = u"*." + UString(format.Type);
    if (format.List == TListIntake::Document)
      supported += (supported.empty() ? u"" : u";") + pattern;
    // A row whose entry equals the previous written one adds only its pattern; the same entry on a
    // row further down would open a second entry.
    if (format.DialogEntry == entry) {
      entries += u";" + pattern;
    } else {
      entry = format.DialogEntry;
      entries += u"|" + UString(entry) + u"|" + pattern;
    }
  }
  // Traced: TXT gives "|Text files (*.TXT)|*.TXT", DOCX then DOC give "|Word documents
  // (*.DOCX/DOC)|*.DOCX;*.DOC"; XLSX and XLS get entries but stay out of "supported", as they are
  // workbooks.
  return u"All supported files|" + supported + entries + u"|All files (*.*)|*.*";
}
