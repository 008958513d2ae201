// The file formats the program knows, one row each: the converter the registry gets for it, how
// item loading turns a file of it into text lines, whether the list takes it in, and the open
// dialog's entry that offers it. The converter registration (InitializeDocumentReaders), item
// loading (corpus/ItemLoading.cpp), the list's intake (corpus/ListRules.cpp), the open dialog's
// filter and quorlin-convert's folder listing are all made from this one table.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "docconv/base/DocumentConverter.h"
#include "platform/UString.h"

// How item loading reads a file of the format: as plain text, or through its converter, handing
// the output to the walk of the format in corpus/walks/ as a whole, a part at a time or as the
// runs of its pages.
enum class TFormatWalk : uint8_t {
  // Not an item format (a list workbook, a picture type registered for embedded objects): item
  // loading reads such a file as it reads any extension it does not know, as plain text.
  NotAnItem,
  PlainText,    // decoded in the chosen encoding; no reader
  DocxMarkup,   // the walk markup whole, through the DOCX walk
  EpubMarkup,   // the walk markup whole, through the EPUB walk
  RtfMarkup,    // the walk markup whole, through the RTF walk
  SlideMarkup,  // the walk markup whole, through the slide walk
  SlideParts,   // a slide a part, each through the slide walk (PPTX, PPT)
  WordParts,    // the body a few blocks a part, the reader's own trees offered first (DOC)
  PdfRuns,      // the runs of the pages as the reader reads them, no markup (PDF)
};

// What the list's intake makes of a file of the format.
enum class TListIntake : uint8_t {
  NotTaken,  // not taken in
  Document,  // a document row
  Workbook,  // a workbook whose rows are imported
};

struct TDocumentFormat {
  std::u16string_view Type;  // the upper-case extension without its dot: "DOCX"
  // The converter and the registry's description of it; none for a format without a reader.
  std::shared_ptr<IHtDocumentConverter> (*MakeConverter)();
  std::u16string_view Description;
  TFormatWalk Walk;
  TListIntake List;
  // The open dialog's entry ("Word documents (*.DOCX/DOC)") whose patterns include this type;
  // rows of one entry stand together. Empty: the dialog offers it only under "All files".
  std::u16string_view DialogEntry;
};

// Every row, in the order of the open dialog's entries.
std::span<const TDocumentFormat> DocumentFormats();

// The row of an upper-case type ("PDF"; not "pdf"); null for a type without one.
const TDocumentFormat* FindDocumentFormat(UStringView type);

// Whether item loading reads the format through its converter and a walk.
bool IsReaderWalk(TFormatWalk walk);

// The open dialog's filter: "All supported files" with every document type the dialog offers,
// each entry with its patterns, then "All files (*.*)"; entries are "name|patterns" joined by "|".
UString OpenDialogFilter();
