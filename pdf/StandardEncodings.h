// The standard single-byte encodings of PDF simple fonts (StandardEncoding, WinAnsiEncoding,
// MacRomanEncoding, PDFDocEncoding) and the Symbol font's built-in encoding, as code maps whose
// records carry each code's glyph name. Built once on first use; the maps are shared and must not
// be changed.
#pragma once

#include <cstdint>

#include "pdf/CMap.h"

struct TStandardEncodingRow {
  uint16_t Unicode;
  const char* Name;
  uint8_t Std, Mac, Win, Pdf;  // 0: the encoding does not hold the glyph
};

struct TSymbolEncodingRow {
  uint16_t Unicode;
  uint8_t Code;
  const char* Name;
};

#include "pdf/EncodingTables.inc"

class TPDFEncoding {
 public:
  static const THtCMap& Standard();
  static const THtCMap& WinAnsi();
  static const THtCMap& MacRoman();
  static const THtCMap& PDFDoc();
  static const THtCMap& Symbol();
};
