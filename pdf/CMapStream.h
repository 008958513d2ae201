// CMaps embedded in PDF files (a font's /Encoding or /ToUnicode stream), read into code-range
// maps: code space, bfchar, bfrange, cidchar and cidrange blocks, and usecmap of a predefined CMap.
#pragma once

#include <memory>
#include <span>

#include "pdf/CMap.h"

class TPDFStreamObject;

// The CMap held by the bytes (a decoded stream), sorted. Unknown operators are passed over; a
// block without its end keyword ends at the end of the data; text that holds no CMap gives an
// empty map.
std::unique_ptr<THtCMap> ParseCMapBytes(std::span<const uint8_t> bytes);

// The CMap of a stream object, read from its decoded bytes. The caller keeps the map with the
// stream, so that each stream is parsed once per document.
std::unique_ptr<THtCMap> ParseCMapStream(TPDFStreamObject& stream);
