// The file formats the program knows, one row each: the converter the registry gets for it, the
// road by which item loading turns a file of it into text lines, how its properties are read for
// the list's metadata, whether the list takes it in, and the open dialog's entry that offers it.
// The converter registration (InitializeDocumentReaders), item loading (corpus/ItemLoading.cpp),
// list metadata (corpus/ListMetadata.cpp), the list's intake (corpus/ListRules.cpp), the open
// dialog's filter and quorlin-convert's folder listing are all made from this one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "docconv/base/DocumentConverter.h"
#include "platform/UString.h"
#include "readers/DocumentProperties.h"

// The road by which item loading reads a file of the format: as plain text, or through its
// converter into the walk of the format in corpus/walks/. Item loading holds one loading per road
// (corpus/ItemLoading.cpp). Every road through a reader but the PDF runs has a second road, for
// tests: the reader's markup, parsed and walked (TLoadOptions::ThroughMarkup), which gives the
// same lines.
enum class TItemRoad : uint8_t {
  // Not an item format (a list workbook, a picture type registered for embedded objects): item
  // loading reads such a file as it reads any extension it does not know, as plain text.
  NotAnItem,
  PlainText,    // decoded in the chosen encoding; no reader
  DocxTree,     // the reader's walk input built into a tree, walked whole by the DOCX walk
  EpubTree,     // the reader's walk input built into a tree, walked whole by the EPUB walk
  RtfStream,    // the reader's walk input read as it comes by the RTF walk, no tree
  SlideStream,  // the reader's walk input read as it comes by the slide walk, no tree (PPTX, PPT)
  WordStream,   // the reader's walk input read as it comes by the Word walk, no tree (DOC)
  PdfRuns,      // the runs of the pages collected as the reader reads them, no markup (PDF)
};
// The number of roads: TItemRoad's values are 0 to kItemRoads - 1.
inline constexpr size_t kItemRoads = size_t(TItemRoad::PdfRuns) + 1;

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
  TItemRoad Road;
  // Reads the properties of a file of the format with a fresh reader, no more of it than they
  // need; raises what the reader raises. None for a format whose properties the list does not
  // show: plain text, and what is not a document.
  TDocumentProperties (*ReadProperties)(const std::filesystem::path& file);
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
constexpr bool IsReaderRoad(TItemRoad road) {
  return road != TItemRoad::NotAnItem && road != TItemRoad::PlainText;
}

// The open dialog's filter: "All supported files" with every document type the dialog offers,
// each entry with its patterns, then "All files (*.*)"; entries are "name|patterns" joined by "|".
UString OpenDialogFilter();
