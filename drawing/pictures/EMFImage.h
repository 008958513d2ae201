// Windows metafile pictures to SVG: an enhanced metafile (EMF, with the EMF+ records its comment
// records may carry), a placeable WMF or a plain WMF becomes one `svg` element. Readers embed
// such pictures in Word, PowerPoint and RTF documents and in the previews of embedded objects;
// with drawing skipped (their own mode) only the state, object and text records run, so the SVG
// carries the picture's text as positioned `text` elements. One converter object lives for one
// picture; nothing is shared between calls, so pictures convert on several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "drawing/pictures/MetafileNumbers.h"
#include "platform/BinaryReader.h"
#include "platform/FastString.h"
#include "platform/Matrix.h"
#include "platform/UString.h"

struct TIntPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

struct TIntRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// One entry of the GDI object table.
struct TEMFObject {
  uint8_t Kind = 0;  // 0 empty, 1 pen, 2 brush, 6 font
  uint32_t BrushColor = 0;
  uint32_t PenColor = 0;
  int32_t BrushHatch = 0;
  int32_t PenHatch = 0;
  float PenWidth = 0;
  uint8_t PenStyle = 0;
  UString FontName;
  uint16_t FontCharset = 0;
  float FontHeight = 0;
  uint8_t FontStyle = 0;
  float FontAngle = 0;
  bool InUse = false;
};

// One entry of the EMF+ object table: the object's bytes, and the SVG of an image that is
// itself a metafile.
struct TEmfPlusObject {
  std::vector<uint8_t> Data;
  UString SVG;
  // With drawing skipped, a nested picture's SVG is its text alone: written at its first drawing,
  // not again for every drawing of it.
  bool TextWritten = false;
};

// The device-context state, saved and restored as a whole.
struct TEMFState {
  uint32_t TextColor = 0;   // COLORREF as read
  uint32_t BrushColor = 0;  // 0xAARRGGBB; 0 no fill
  uint32_t PenColor = 0;    // 0xAARRGGBB; 0 no stroke
  uint32_t BkColor = 0;     // COLORREF as read
  int32_t BrushHatch = 0;
  int32_t PenHatch = 0;
  float PenWidth = 0;
  uint8_t PenStyle = 0;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
  TIntPoint WindowExt, WindowOrg, ViewportExt, ViewportOrg;
  TIntRect ClipRect;
  UString FontName;
  float FontHeight = 0;
  int16_t FontCharset = 0;
  uint8_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
  bool RTLLayout = false;
  bool WindingFill = false;
  TIntPoint BrushOrg;
  THtMatrixData WorldTransform;
  float FontAngle = 0;
  uint8_t TextVAlign = 0;  // 0 baseline, 1 top, 2 bottom
  uint8_t TextHAlign = 0;  // 0 unset, 3 left, 4 right, 5 centre
  int32_t MapMode = 0;
  int32_t ArcDirection = 0;
  int32_t BkMode = 0;
};

// The code page a WMF font's character set decodes its text with (0: the system ANSI code page;
// 2, Symbol, is mapped character by character instead).
int32_t CharsetToCodePage(int32_t charset);

// A picture whose records ran once, ready to be placed into any number of rectangles: placing
// gives the same `svg` element as converting the picture for that rectangle.
struct TConvertedMetafile {
  // What goes between the svg element's tags: the definitions, then the drawing.
  UString Body;
  // The bounds the records gave (the header's, else the window extent; may be empty) and the
  // frame the picture's own header gives.
  TIntRect Bounds;
  TIntRect Frame;
  bool HasImages = false;

  // The `svg` element drawing the picture into `rect` ((0, 0, 0, 0) for the picture's own
  // frame), with `style` in its style attribute.
  UString Place(const TIntRect& rect, const UString& style) const;
  // The characters the picture holds for as long as it is kept.
  size_t Size() const { return Body.size(); }
};

class THtEMFImage {
 public:
  // EMF+ images that are metafiles convert through a nested converter, at most this deep.
  static constexpr int kMaxNesting = 4;
  // Output past this many code units ends the picture (a few small records can repeat a large
  // image or nested picture without end).
  static constexpr size_t kMaxOutput = size_t{32} << 20;
  // Saved states kept at most; saves past this are only counted, and the restores that match
  // them keep the current state (a run of save records would otherwise grow memory without end).
  static constexpr size_t kMaxSavedStates = 1024;

  // The picture as an `svg` element; never raises. A fault part-way ends the picture there and
  // keeps what was converted before it; "" only when the data has no usable header. `rect` is
  // the target in pixels ((0, 0, 0, 0) when unknown); `style` goes into the style attribute.
  static UString MetafileToSVG(std::span<const uint8_t> data, const TIntRect& rect,
                               const UString& style, bool skipDrawing, int depth = 0);
  // The records run once, for a picture that is placed more than once; empty when the data has
  // no usable header. Never raises, as MetafileToSVG.
  static std::optional<TConvertedMetafile> Convert(std::span<const uint8_t> data, bool skipDrawing);

  // Reads the headers; the data must outlive the object.
  THtEMFImage(std::span<const uint8_t> data, int depth);
  THtEMFImage(const THtEMFImage&) = delete;
  THtEMFImage& operator=(const THtEMFImage&) = delete;

  bool SkipDrawing = false;

  // False when the data has no header this converter can read.
  bool HeaderUsable() const { return headerUsable_; }
  // Runs the records and builds the `svg` element.
  UString RenderSVG(const TIntRect& rect, const UString& style);
  // Runs the records; what they drew moves into the result.
  TConvertedMetafile Run();

 private:
  // ---- Coordinate pipeline.
  TIntPoint MapPoint(double x, double y) const;
  TIntPoint MapPointNoWorld(double x, double y) const;
  float MapSize(float s) const;
  float MapModeToPixels(float s) const;

  // ---- Colours.
  static uint32_t BlendColors(uint32_t a, uint32_t b, float f);
  uint32_t HatchedColor(int32_t hatch, uint32_t color) const;
  uint32_t EffectiveBrushColor() const;
  uint32_t EffectivePenColor() const;
  UString FillValue() const;
  UString FillAttribute() const;
  UString StrokeAttributes();
  // Stroke of a shape that writes its own element.
  UString ShapeStroke() const;

  // ---- Paths.
  void EnsurePath();
  void PathMoveTo(TIntPoint p);
  void PathLineTo(TIntPoint p);
  void PathCurveTo(TIntPoint p1, TIntPoint p2, TIntPoint p3);
  void PathArcTo(double rx, double ry, double rotation, bool large, bool sweep, TIntPoint p);
  void PathClose();
  void FlushPath(bool stroke, bool fill);

  // ---- State and objects.
  void SaveState();
  // `level` counts back from the last save: -1 restores it, -2 the one before and drops the last,
  // and so on. A level that is not negative or reaches past the first save changes nothing.
  void RestoreState(int64_t level);
  void SelectObject(int64_t index);
  // Null for an index the table may not hold (≤ 0 after the 1-based adjustment, or above the cap).
  TEMFObject* ObjectAt(int64_t index);
  int32_t NextGradientId() { return ++gradientCount_; }

  // ---- Text: a blank between text elements that are separate labels.
  void SeparateText(double x, double y, double angle, double size);
  void EndText(double x, double y, double advance, bool exactAdvance);

  // ---- Record loops.
  void ReadEMFRecords(int64_t endPos);
  void ReadWMFRecords(int64_t endPos);
  void ReadEMFPlusRecords(int64_t start, int64_t length);
  void CheckOutput() const;

  // EMF handlers (the record starts at `rec`, its parameters at `rec` + 8, it ends at `end`).
  void EMFCreatePen(int64_t p);
  void EMFExtCreatePen(int64_t p);
  void EMFCreateBrush(int64_t p);
  void EMFCreateFont(int64_t p, int64_t end);
  void EMFExtTextOut(int64_t rec, int64_t end, uint32_t type);
  void EMFSmallTextOut(int64_t p, int64_t end);
  void EMFTextElement(TIntPoint pos, const UString& text, bool small, double advance, bool exact);
  void EMFPoly(int64_t p, int64_t end, uint32_t type);
  void EMFPolyPoly(int64_t p, int64_t end, uint32_t type);
  void EMFPolyBezier(int64_t p, int64_t end, uint32_t type);
  void EMFRectangle(int64_t p, bool round);
  void EMFEllipse(int64_t p);
  void WriteEllipse(TIntPoint p1, TIntPoint p2);
  bool ArcGeometry(int64_t p, TIntPoint& start, TIntPoint& end, double& rx, double& ry,
                   double& rotation, bool& large, bool& sweep);
  void EMFArc(int64_t p);
  void EMFChordPie(int64_t p, bool pie);
  void EMFBitBlt(int64_t rec, int64_t end, bool stretch);
  void EMFStretchDIBits(int64_t rec, int64_t end);
  void WriteStretchDIB(int64_t rec, int64_t end, const std::vector<uint8_t>* mask);
  void EMFGradientFill(int64_t p, int64_t end);
  // Writes the bitmap whose header starts at `header` (its bits at `bits`, at most `bitsSize`
  // bytes) into the rectangle; compressed JPEG/PNG bits go out as they are.
  void DIBToImage(int64_t header, int64_t bits, int64_t bitsSize, int64_t x, int64_t y, int64_t w,
                  int64_t h, bool mapped, const std::vector<uint8_t>* alphaMask = nullptr);

  // WMF handlers.
  TEMFObject* WMFNewObject();
  void WMFCreatePen(int64_t p);
  void WMFCreateBrush(int64_t p);
  void WMFCreateFont(int64_t p, int64_t end);
  void WMFLineTo(int64_t p);
  void WMFTextOut(int64_t p, int64_t end, bool ext);
  void WMFRectangle(int64_t p);
  void WMFEllipse(int64_t p);
  void WMFPoly(int64_t p, int64_t end, bool polygon);
  void WMFPolyPolygon(int64_t p, int64_t end);
  void WMFDIBBitBlt(int64_t p, int64_t end);
  void WMFStretchDIB(int64_t p, int64_t end, bool stretchDIB);

  // EMF+ handlers.
  TEmfPlusObject* PlusObjectAt(uint32_t id);
  TPointF PlusMap(double x, double y) const;
  uint32_t PlusBrush(uint16_t flags, uint32_t value);
  static uint32_t PlusBrushColor(const TEmfPlusObject& object);
  static UString PlusFontFamily(const TEmfPlusObject& object);
  static float PlusFontSize(const TEmfPlusObject& object);
  static int32_t PlusFontStyle(const TEmfPlusObject& object);
  void PlusObject(int64_t p, int64_t end, uint16_t flags);
  void PlusImageObject(TEmfPlusObject& object, int64_t p, int64_t end, int64_t n);
  void PlusFillRects(int64_t p, int64_t end, uint16_t flags);
  void PlusDrawRects(int64_t p, int64_t end, uint16_t flags);
  void PlusFillPolygon(int64_t p, int64_t end, uint16_t flags);
  void PlusFillEllipse(int64_t p, uint16_t flags);
  void PlusFillPath(int64_t p, uint16_t flags);
  void WritePlusPath(const UString& d, bool diagonal, uint32_t color);
  void PlusDrawImage(int64_t p, uint16_t flags);
  void PlusDrawImagePoints(int64_t p, uint16_t flags);
  void PlusDrawString(int64_t p, int64_t end, uint16_t flags);
  void PlusMultiply(const THtMatrixData& m, bool prepend);

  TBinaryReader data_;
  int depth_ = 0;
  bool headerUsable_ = false;
  std::vector<TEMFObject> objects_;
  std::vector<TEmfPlusObject> plusObjects_;
  std::vector<TEMFState> stateStack_;
  size_t droppedSaves_ = 0;  // saves past kMaxSavedStates, not kept
  TEMFState state_;
  THtMatrixData plusTransform_;
  TFastString output_;
  // The path being accumulated; `hasPath_` false means none.
  bool hasPath_ = false;
  UString path_;
  bool pathHasFigure_ = false;  // a move has started a figure since the last close
  bool pathEndsClosed_ = false;
  TIntPoint pathCurrent_;
  TIntPoint currentPos_;
  TIntPoint moveOrigin_;
  TIntRect frame_;
  bool diagonal_ = false;
  bool inPath_ = false;
  int64_t startPos_ = 0;
  int64_t endPos_ = 0;
  UString defs_;
  int32_t gradientCount_ = 0;
  // A stretch-DIB record with SRCPAINT waiting for its SRCAND partner: 0 none, -1 already
  // written, else the record's start.
  int64_t pendingPaint_ = 0;
  int64_t pendingPaintEnd_ = 0;
  int32_t pendingPaintWidth_ = 0;
  std::vector<uint8_t> header_;  // the EMF header record (108 bytes; zero for a WMF)
  bool isWMF_ = false;
  uint32_t maxObjects_ = 65535;
  // EMF+ dual picture: the EMF records carry the drawing and the text.
  bool plusDual_ = false;
  TTextPlacement textPlacement_;
  bool hasImages_ = false;
};
