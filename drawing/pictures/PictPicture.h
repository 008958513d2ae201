// QuickDraw pictures (PICT, version 2) to one SVG element: lines as paths, rectangles, ovals,
// arcs and polygons by their drawing verb, clip groups, and text in its font, so that the text of
// a picture embedded as an object's preview reaches the document. Pixel data is parsed always
// (to find the opcodes after it) and becomes a PNG image only with pictures on. All numbers are
// big-endian; every size is bounded by the bytes left.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drawing/pictures/MetafileNumbers.h"
#include "platform/BinaryReader.h"
#include "platform/FastString.h"
#include "platform/Matrix.h"
#include "platform/UString.h"

// The size of the header a PICT file carries before the picture.
inline constexpr int64_t kPictFileHeaderSize = 512;

class TPictPicture {
 public:
  // The picture (starting with its size word, without the 512-byte file header) as an `svg`
  // element; never raises. A fault or an opcode it does not know ends the picture there, closed,
  // with what was converted before it.
  static UString PictToSVG(std::span<const uint8_t> data, float left, float top, float right,
                           float bottom, const UString& style, bool skipDrawing);

  // Converts the picture (starting with its size word) to one `svg` element. With Strict, an
  // opcode it does not know raises "Opcode <n>" and damaged data raises; otherwise either ends
  // the picture there.
  UString Convert(std::vector<uint8_t> bytes);

  // Target size in pixels (0 when none) and CSS text of the svg element.
  TRectF DestRect;
  UString Style;
  // Pixel data becomes PNG images; without, it is only read past.
  bool Images = false;
  // False: an unknown opcode or damaged data ends the picture instead of raising.
  bool Strict = true;

 private:
  struct TPoint16 {
    int32_t V = 0;
    int32_t H = 0;
  };
  struct TRect16 {
    int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
  };

  void Run();
  // Reads one opcode's data and acts on it; false at the end of the picture. Each family below
  // answers false for an opcode that is not its own.
  bool Opcode(uint16_t op);
  bool StateOpcode(uint16_t op);
  bool LineOpcode(uint16_t op);
  bool TextOpcode(uint16_t op);
  bool ShapeOpcode(uint16_t op);
  bool PixelOpcode(uint16_t op);
  // Comments, the header and the reserved opcodes of known length: read past.
  bool SkippedOpcode(uint16_t op);
  void HeaderOpcode();
  UString Finish();

  TPoint16 ReadPoint();
  TRect16 ReadRect();
  uint32_t ReadRGB();
  void SkipDataLength() { r_.Skip(r_.ReadU16BE()); }

  void OpenPath(bool filled);
  void EndPath();
  void PathPoint(char16_t command, double x, double y);
  void Shape(uint16_t op, int kind);  // kind: 0 rect, 1 rounded rect, 2 oval
  void Arc(int verb, int32_t start, int32_t extent);
  void Polygon(int verb);
  void DrawPolygon(int verb);
  void Clip(const std::vector<TPoint16>& points);
  void Text(uint16_t op);
  void PixelData(uint16_t op);
  // Fill and stroke attributes of a shape by its verb; false when the verb draws nothing.
  bool VerbPaint(int verb, UString& paint) const;

  TBinaryReader r_{nullptr, 0, TPastEnd::Zero};
  std::vector<uint8_t> bytes_;
  TFastString writer_{4096};
  int16_t textFont_ = 0;
  uint16_t textSize_ = 0;
  uint8_t textFace_ = 0;
  TPoint16 penSize_{1, 1};  // QuickDraw's pen starts one pixel square
  TPoint16 ovalSize_;
  TPoint16 origin_;
  uint32_t foreColor_ = 0;
  uint32_t backColor_ = 0;
  UString fontName_;
  bool inPath_ = false;
  bool inClip_ = false;
  UString clipDefs_;
  int32_t clipCount_ = 0;
  TRect16 curRect_;
  std::vector<TPoint16> polygon_;
  TRect16 viewBox_;
  TPoint16 textLocation_;
  TPoint16 penLocation_;
  bool hasImages_ = false;
  TTextPlacement textPlacement_;
};
