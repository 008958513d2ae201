// What the PDF interpreter reports while it reads a document's pages, and the interface of what
// takes it: a device. The interpreter (TPDFProcessor over a page's TPDFPageState) lays the text
// out into runs, follows the graphics state and the clips and reads the annotations; a device only
// turns what it is told into its output. The page markup (TPDFHtmlOutput: HTML, SVG and the style
// sheet) is one device; a reader of the text alone (the corpus walk's run collector) is another,
// and writes no markup. Every event has an empty default: a device takes what it needs, and the
// base class itself is a device that takes nothing.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Matrix.h"
#include "platform/SvgPath.h"
#include "platform/UString.h"

class TPDFPage;

// A finished run of text: characters that stand on one baseline in one look.
struct TPDFTextRun {
  // The characters as the page shows them, from left to right, and after each the displacement
  // (in pixels) before the next one, besides its advance; the last offset is unused.
  UStringView Chars;
  std::span<const float> Offsets;
  // What the run reads as, where that is not Chars (right-to-left script, which the page shows in
  // visual order; substitute characters that select glyphs; Latin ligatures); null otherwise.
  const UString* Reading = nullptr;
  // The run's look: its number in the document's TPDFStyles.
  uint32_t Style = 0;
  // Where the first character stands. A transformed run (rotated, mirrored, skewed or stretched
  // text) is placed by the whole matrix; any other by its translation, f being the baseline.
  THtMatrixData Matrix;
  bool Transformed = false;
  // The area the run covers on the page.
  TRectF Box;

  // The baseline as the page gives it, to a tenth of a pixel (the page markup writes it so, and
  // whatever compares runs must compare the same numbers). Only for a run that is not transformed.
  double Baseline() const;
};

// How a path is painted: filled with FillColor, stroked in a stroke look of TPDFStyles, or both.
struct TPDFPaint {
  bool Fill = false;
  bool EvenOdd = false;
  bool Stroke = false;
  uint32_t FillColor = 0;
  uint32_t StrokeStyle = 0;
};

// Where a link leads: a URI the page may carry (SafeLinkTarget), or one of the document's pages.
struct TPDFLinkTarget {
  UString Uri;
  int32_t Page = -1;
};

// A form field of the page's annotations.
struct TPDFFormField {
  enum class TKind : uint8_t { Text, Button };
  TKind Kind = TKind::Text;
  UString Name;
  // A text field's value; a button's caption.
  UString Value;
  TRectF Box;
  // The field's default appearance (its /DA), when it has one: the font size (0 for none) and the
  // text colour it sets.
  bool HasAppearance = false;
  double FontSize = 0;
  uint32_t Color = 0;
};

class TPDFDevice {
 public:
  virtual ~TPDFDevice() = default;

  // A page starts (its contents loaded, in ContentBytes) and ends (after its annotations).
  virtual void BeginPage(TPDFPage&) {}
  virtual void EndPage(TPDFPage&) {}
  virtual void TextRun(const TPDFTextRun&) {}
  // A painted path, in page pixels.
  virtual void Path(const TPDFPaint&, const THtCustomPath&) {}
  // A clip group opens, of the clip path with this path data (page pixels, as
  // THtCustomPath::AsString writes it), and a clip group ends. Groups nest; a page ends them all.
  virtual void BeginClip(const UString&) {}
  virtual void EndClip() {}
  // A link annotation over `box`; free text shown in a box; a form field.
  virtual void Link(const TRectF&, const TPDFLinkTarget&) {}
  virtual void FreeText(const TRectF&, const UString&) {}
  virtual void FormField(const TPDFFormField&) {}
  // After the pages: what the user is told about what was not read (the document's notices,
  // joined by blanks).
  virtual void Notice(const UString&) {}
};
