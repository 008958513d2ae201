// The document properties a compound file keeps in its summary information stream
// ("\005SummaryInformation"): title, author, keywords and last author, as the binary Word
// and PowerPoint files store them in a property set. Strings come in the set's own code page
// (or UTF-16). The properties are an extra beside the document: a damaged or missing set gives
// the values that could be read and never stops the document's reading.
#pragma once

#include <cstdint>
#include <span>

#include "platform/UString.h"

class TCDFContainer;

struct TSummaryInformation {
  UString Title;
  UString Author;
  UString Keywords;
  UString LastAuthor;
};

// The summary information of a property set stream's bytes; empty values for what the bytes do
// not hold or hold damaged.
TSummaryInformation ParseSummaryInformation(std::span<const uint8_t> bytes);

// The summary information of the container's "\005SummaryInformation" stream; empty values when
// it has none.
TSummaryInformation ReadSummaryInformation(const TCDFContainer& container);
