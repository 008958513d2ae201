// One picture of a binary Office document's picture store: its bytes, the kind they are in and,
// for metafiles and bitmaps, a size. The binary readers fill these; the reader base hands their
// bytes out by index (THtOfficeDocument::ImageData), which is why the record lives here.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/UString.h"

struct TOfficeArtPicture {
  std::vector<uint8_t> Data;
  UString Kind;       // "EMF", "WMF", "PICT", "JPEG", "PNG" or "GIF"
  int32_t Width = 0;  // EMU for metafiles, pixels for bitmaps, else 0
  int32_t Height = 0;
};
