// The RTF reader. A load runs one TRTFProcessor over the file and writes what it collected: the
// first-page and numbered headers and footers, then the body's paragraphs (`p` elements, list
// items as `li` inside `ul`, tables), with a style sheet for the page and the paragraph classes.
// In text-only mode the body's paragraphs are written one a line, without markup of their own.
// Title, Author and Keywords come from the file's information group; with PropertiesOnly, the load
// reads the file's header and stops where the body's text begins.
#pragma once

#include <cstdint>
#include <vector>

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/OfficeDocument.h"

// The notice of a document whose groups nest deeper than the reader follows
// (TRTFProcessor::kMaxGroupDepth): what lies deeper is passed over.
inline constexpr UStringView kGroupsTooDeepNotice =
    u"the document nests groups too deep: what lies deeper was not read";

class TRTFDocument : public THtOfficeDocument {
 public:
  UString CSS;
  int32_t MarginTop = 48;
  int32_t MarginRight = 48;
  int32_t MarginBottom = 48;
  int32_t MarginLeft = 48;
  // Picture bytes; pictures are never read while they are switched off, as they are on every road
  // of this program.
  std::vector<std::vector<uint8_t>> Pictures;

  void Load() override;
  UString GetHTML() override;
  UString GetText(const THtTextCallback& onText = {}) override;
  bool SupportsTextOnly() const override { return true; }
  bool IsPagedMedia() const override { return false; }
  std::vector<uint8_t> ImageData(const UString& name) override;
  UString GetCSS() override { return CSS; }
  UString TakeHTMLWithStyle() override;
  void WriteWalkInput(TWalkInput& input) override;

 private:
  // Reads the information group alone (PropertiesOnly): the header up to the body's first text.
  void LoadProperties();
  // Reads the file for a walk, writing its paragraphs to `input` (no markup, style or CSS).
  void LoadForWalk(TWalkInput& input);
  // The body went to WalkInput as the load read it.
  bool wroteWalkInput_ = false;
};

using TRTFConverterInt = TConverterOf<TRTFDocument>;
