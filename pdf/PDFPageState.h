// What the content-stream processors of one page share: the open run of text, the clip levels,
// the page's work budgets and the device that takes what they report (pdf/PDFDevice.h). Text is
// gathered into the open run glyph by glyph; a run ends where the text moves off its line or
// changes its look, and goes to the device whole, with its characters as shown and, where they do
// not read as shown (right-to-left script, which stands in visual order; substitutes that select
// the glyphs of a font; Latin ligatures), the text it reads as. After the content stream the
// page's annotations are read and reported: links, free text and form fields.
//
// Text-only mode has no device: its runs become plain text in TextBuffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdf/PDFDevice.h"
#include "pdf/PDFFont.h"
#include "platform/FastString.h"
#include "platform/Matrix.h"
#include "platform/SvgPath.h"
#include "platform/UString.h"

class TPDFDocument;
class TPDFPage;
class TPDFArray;
class TPDFDictionary;
class TPDFFont;

// The text of an annotation string: a byte-order mark selects UTF-8 or UTF-16, without one the
// bytes are Windows-1252; NUL becomes a space.
UString DecodeAnnotationText(std::span<const uint8_t> bytes);

// The text content of rich-text markup: tags dropped, character references decoded.
UString RichTextToPlain(UStringView html);

// A link target the page may carry: http, https, ftp and mailto URIs and the reader's own page
// anchors; anything else (javascript:, file:, data: ...) gives "".
UString SafeLinkTarget(const UString& href);

// Whether text holds a Latin presentation-form ligature (U+FB00..U+FB06), which the reading text
// gives as its letters.
bool HasLigatureLetters(UStringView text);

class TPDFPageState {
 public:
  // `device` outlives the state; `page` may be null (text drawn outside any page).
  TPDFPageState(TPDFDocument& document, TPDFPage* page, TPDFDevice& device);

  TPDFDocument& Document;
  TPDFPage* Page;
  TPDFDevice& Device;
  // Text-only mode: the page's plain text, lines ended by CR.
  TFastString TextBuffer{1 << 10};

  // ---- Clip levels: each q that sets a clip path adds one. The newest clip path is pending until
  // something is drawn under it (or another clip is set), and only then opens a group.
  int32_t ClipDepth = 0;
  UString PendingClip;
  bool LastClipIsRect = false;
  TRectF LastClipRect;

  // ---- The open run. RunOffsets[k] is the extra displacement between character k and k + 1.
  std::u16string RunChars;
  std::vector<float> RunOffsets;
  float RunLead = 0;
  float RunSize = 0;
  float RunAdvance = 0;
  bool PendingSpace = false;
  // The run's look (TPDFStyles), once it has one.
  uint32_t RunStyle = 0;
  bool RunStyled = false;
  bool RunTransformed = false;
  THtMatrixData RunMatrix;
  const TPDFFont* RunFont = nullptr;
  TPointF RunEnd;
  // Under a rectangular clip, the run is shown only where it meets the clip's rectangle.
  bool RunHasClip = false;
  TRectF RunClipRect;
  size_t RunCount() const { return RunChars.size(); }
  void AppendRunChar(char16_t c, float offset) {
    RunChars.push_back(c);
    RunOffsets.push_back(offset);
    if (RunHasActual) AppendActualPart(UStringView(&c, 1));
  }
  // A shown character that reads as `actual` (Line.ActualPart). Runs whose characters all read
  // as themselves and hold no right-to-left script keep no actual text.
  void AppendRunChar(char16_t c, float offset, UStringView actual) {
    if (!RunHasActual && (actual.size() != 1 || actual[0] != c || IsRightToLeftUnit(c)))
      StartRunActual();
    RunChars.push_back(c);
    RunOffsets.push_back(offset);
    if (RunHasActual) AppendActualPart(actual);
  }
  // The run's text as it reads: each glyph's actual text, right-to-left script (which pages
  // show in visual order) turned into reading order. With gapSpaces, a space follows each
  // character whose offset is a word gap (as the text-only mode writes runs).
  // Latin ligatures (U+FB00..U+FB06) read as their letters.
  UString RunReadingText(bool gapSpaces) const;

  // The open run's actual text, kept once it differs from RunChars: RunActualEnds[k] is where
  // character k's part of RunActual ends.
  bool RunHasActual = false;
  UString RunActual;
  std::vector<uint32_t> RunActualEnds;
  // Starts the actual text with the characters of the run so far, each reading as itself.
  void StartRunActual();
  void AppendActualPart(UStringView part) {
    RunActual.append(part);
    RunActualEnds.push_back(uint32_t(RunActual.size()));
  }
  void ClearRunActual() {
    RunHasActual = false;
    RunActual.clear();
    RunActualEnds.clear();
  }
  // Takes the open run's last character back (an accent that goes onto the letter after it).
  void PopRunChar() {
    RunChars.pop_back();
    RunOffsets.pop_back();
    if (RunHasActual && !RunActualEnds.empty()) {
      RunActualEnds.pop_back();
      RunActual.resize(RunActualEnds.empty() ? 0 : RunActualEnds.back());
    }
  }

  // Operators the page's processors may still run (forms that multiply stop there).
  int64_t Budget = 20'000'000;
  // Forms and pattern cells the page may still run: forms that call each other several times
  // each would otherwise multiply beyond any time limit before reaching the depth limit.
  int32_t FormBudget = 10000;

  // Ends the open run: it goes to the device (when the document's run budget can pay for it and
  // it meets the rectangle it is clipped to), and the next run starts empty.
  void FinishRun();
  // The plain text of the open run (text-only mode).
  void FlushTextOnly();
  void SetClipPath(const THtCustomPath& path);
  // Opens the pending clip's group, after the open run.
  void OpenClipGroup();
  // A painted path, under `matrix`.
  void AddPath(const TPDFPaint& paint, THtCustomPath path, const THtMatrixData& matrix);
  // Closes the clip levels above `depth` (restoring a saved state).
  void CloseClipLevels(int32_t depth);
  // Ends the page: the open run, the clip levels, the annotations.
  void FinishPage();
  void AddAnnotations(TPDFArray& annots, const THtMatrixData& pageMatrix);

 private:
  void AddLink(TPDFDictionary& annot, const TRectF& box);
  void AddFormField(TPDFDictionary& annot, const TRectF& box);
  // The font size and colour a form field's default appearance sets.
  void ReadAppearance(std::span<const uint8_t> da, TPDFFormField& field);
  void ClearRun();
};
