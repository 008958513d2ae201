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
  return std::make_shared<TConverterOf<T>>();
}

using enum TFormatWalk;
using enum TListIntake;

constexpr std::u16string_view kWordEntry = u"Word documents (*.DOCX/DOC)";
constexpr std::u16string_view kPowerPointEntry = u"PowerPoint presentations (*.PPTX/PPT)";

// PICT and PCT are registered for embedded objects' pictures only: nothing loads them as items.
constexpr TDocumentFormat kFormats[] = {
    {u"TXT", nullptr, u"", PlainText, Document, u"Text files (*.TXT)"},
    {u"UTF-8", nullptr, u"", PlainText, Document, u""},
    {u"PDF", MakeConverter<TPDFDocument>, u"PDF document", PdfRuns, Document,
     u"PDF documents (*.PDF)"},
    {u"DOCX", MakeConverter<TDOCXDocument>, u"Word document", DocxMarkup, Document, kWordEntry},
    {u"DOC", MakeConverter<TWordDocument>, u"Word 97-2003 document", WordParts, Document,
     kWordEntry},
    {u"RTF", MakeConverter<TRTFDocument>, u"Rich Text Format", RtfMarkup, Document,
     u"Rich Text (*.RTF)"},
    {u"PPTX", MakeConverter<TPPTXDocument>, u"Presentation", SlideParts, Document,
     kPowerPointEntry},
    {u"PPT", MakeConverter<TPowerPointDocument>, u"PowerPoint 97-2003 presentation", SlideParts,
     Document, kPowerPointEntry},
    {u"EPUB", MakeConverter<TEPUBDocument>, u"EPUB book", EpubMarkup, Document, u"Ebooks (*.EPUB)"},
    {u"XML", nullptr, u"", PlainText, Document, u"XML files (*.XML)"},
    {u"XLSX", nullptr, u"", NotAnItem, Workbook, u"Excel list of files or urls (*.XLSX)"},
    {u"XLS", nullptr, u"", NotAnItem, Workbook, u"Excel list of files or urls (*.XLS)"},
    {u"PICT", MakeConverter<TPictImage>, u"QuickDraw picture", NotAnItem, NotTaken, u""},
    {u"PCT", MakeConverter<TPictImage>, u"QuickDraw picture", NotAnItem, NotTaken, u""},
};

}  // namespace

std::span<const TDocumentFormat> DocumentFormats() { return kFormats; }

const TDocumentFormat* FindDocumentFormat(UStringView type) {
  for (const TDocumentFormat& format : kFormats)
    if (format.Type == type) return &format;
  return nullptr;
}

bool IsReaderWalk(TFormatWalk walk) {
  return walk != TFormatWalk::NotAnItem && walk != TFormatWalk::PlainText;
}

UString OpenDialogFilter() {
  UString supported;
  UString entries;
  std::u16string_view entry;  // the entry being written
  for (const TDocumentFormat& format : kFormats) {
    if (format.DialogEntry.empty()) continue;
    const UString pattern = u"*." + UString(format.Type);
    if (format.List == TListIntake::Document)
      supported += (supported.empty() ? u"" : u";") + pattern;
    if (format.DialogEntry == entry) {
      entries += u";" + pattern;
    } else {
      entry = format.DialogEntry;
      entries += u"|" + UString(entry) + u"|" + pattern;
    }
  }
  return u"All supported files|" + supported + entries + u"|All files (*.*)|*.*";
}
