// A QuickDraw picture file (PICT, PCT) read as a document: its one picture as an `svg` element.
// The conversion is the drawing library's (TPictPicture); this class gives it the reader base's
// loading, output and budget.
#pragma once

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/OfficeDocument.h"
#include "platform/Matrix.h"
#include "platform/UString.h"

class TPictImage : public THtOfficeDocument {
 public:
  // A picture's SVG is small: the output starts with room for 4096 characters, not a document's.
  TPictImage() : THtOfficeDocument(4096) {}

  // Reads the picture from the stream's position (after the 512-byte file header when the
  // document was loaded from a file). An opcode it does not know raises "Opcode <n>".
  void Load() override;
  bool IsPagedMedia() const override { return false; }

  // Target size in pixels (0 when none) and CSS text of the svg element.
  TRectF DestRect;
  UString Style;
  // False: an unknown opcode or damaged data ends the picture instead of raising.
  bool Strict = true;
};

// The converter of the "PICT" and "PCT" file types.
using TPictConverterInt = TConverterOf<TPictImage>;
