// The content-stream interpreter: reads a page's (or form's) content stream token by token and
// runs each operator on the graphics and text state, sending text runs, clip paths and (with
// pictures on) paths to the page's TPDFOutput. Damaged streams never fail the page: an unknown
// operator, one with too few operands, a Q without its q, a colour or function that cannot be
// evaluated are skipped or defaulted (black) and reading goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pdf/PDFFont.h"
#include "pdf/PDFObjects.h"
#include "platform/CommandTable.h"
#include "platform/Matrix.h"
#include "platform/SvgPath.h"

class TPDFDocument;
class TPDFPage;
class TPDFOutput;
class TPDFFont;
class TPDFProcessor;

using TPDFCommandRec = TCommandRecOf<TPDFProcessor>;

// The operator entry of a keyword: the first four bytes decide ("Langx" is "Lang"); null for an
// unknown keyword.
const TPDFCommandRec* FindPDFOperator(int32_t key);

struct TPDFState {
  THtMatrixData CTM;
  THtMatrixData TextMatrix;
  THtMatrixData ClipMatrix;
  THtMatrixData LineMatrix{0, 0, 0, 0, 0, 0, TMatrixKind::Identity};
  TRectF ClipRect;
  uint32_t StrokeColor = 0xFF000000;
  uint32_t FillColor = 0xFF000000;
  double FontSize = 0;
  double LineWidth = 1;
  uint8_t DashKind = 0;
  std::vector<float> DashArray;
  double Leading = 0;  // stored negated: TL 12 gives -12
  double CharSpacing = 0;
  double HorizScale = 1;
  double WordSpacing = 0;
  uint8_t StrokeSpaceKind = 0, FillSpaceKind = 0;  // 1 RGB, 2 Gray, 3 CMYK, 4 Pattern, 0 other
  TPDFObject* StrokeSpace = nullptr;
  TPDFObject* FillSpace = nullptr;
  std::string BlendMode;
  bool Overprint = false;
  int OverprintMode = 0;
  TPDFObject* Pattern = nullptr;
  TPDFObject* SoftMask = nullptr;
  TPDFFont* Font = nullptr;
  int RenderMode = 0;
  int32_t SavedDepth = 0;
};

class TPDFColorSpace;

class TPDFProcessor {
 public:
  // The caller keeps `contents` alive while the processor runs. `resources` may be null.
  TPDFProcessor(std::span<const uint8_t> contents, TPDFPage* page, TPDFDictionary* resources,
                TPDFOutput& output, int depth = 0);
  // Interprets the whole content stream with `matrix` as the starting CTM.
  void Run(const THtMatrixData& matrix);

  std::vector<TPDFState> StateStack;
  std::string FontName;
  float GlyphWidth = 0;
  bool StyleChanged = false;
  bool InPattern = false;
  TPDFLine Line;
  TPDFTokenizer Tokenizer;
  TPDFState State;
  TPDFDocument& Document;
  TPDFPage* Page;
  TPDFDictionary* Resources;
  TPDFDictionary* FontResources = nullptr;
  TPDFOutput& Output;
  THtCustomPath Path;
  THtCustomPath ClipPath;
  // Forms and patterns nest at most this deep; a deeper one (or one that calls itself) is skipped.
  static constexpr int kMaxNesting = 32;
  // Operands kept for one operator: past kMaxOperands the oldest go, but never those of the array
  // being read (a TJ array is the text it shows) until it holds kMaxArrayOperands elements.
  static constexpr int kMaxOperands = 1 << 16;
  static constexpr int kMaxArrayOperands = 1'000'000;
  int Depth;
  // The form this processor runs and the processor that runs it (null on the page).
  const TPDFStreamObject* RunningForm = nullptr;
  const TPDFProcessor* Caller = nullptr;

  // ---- Operand access: `n` counts operands (the operator excluded); Arg(1) is the last.
  int OperandCount() { return Tokenizer.TokenCount - 1; }
  TPDFToken& Arg(int fromEnd) { return Tokenizer.TokenAt(-fromEnd); }
  double Num(int fromEnd) { return Arg(fromEnd).RealValue; }
  std::string Text(int fromEnd) { return Tokenizer.TokenText(Arg(fromEnd)); }

  // ---- Handlers used from the operator table.
  void Save();
  void Restore();
  void ConcatMatrix();
  void SetDash();
  void ExtGState();
  void SelectFont();
  void MoveText(bool setLeading);
  void SetTextMatrix();
  void NextLine();
  void SetColorSpace(bool fill);
  void SetDeviceColor(bool fill, int components);
  void SetSpaceColor(bool fill);
  void ShowStrings();
  void ShowQuote();
  void ShowDoubleQuote();
  void MoveTo();
  void LineTo();
  void CurveTo(int kind);
  void Rectangle();
  void PaintPath(char16_t op, bool evenOdd);
  void Clip();
  void DoXObject();
  void InlineImage();
  void SetRenderMode();
  void GlyphMetrics(bool d1);

  uint32_t StrokeColorFromOperands();
  uint32_t FillColorFromOperands();

 private:
  bool CountOperand();
  // Arrays among the operands: the nesting of the open one, and where the "[" of the last
  // outermost array (open or closed) stands in the token history (-1 when there is none).
  int arrayDepth_ = 0;
  int arrayStart_ = -1;
  void RunOperators();
  void RunTextOnly();
  void TextOnlyLineBreak();
  void ShowText();
  void ShowTextOnly();
  UString UpdateStyleClass(double scale);
  void RunForm(TPDFStreamObject& stream);
  uint32_t ColorFromOperands(TPDFObject* space, uint8_t kind, bool fill);
  // The colour spaces last used for stroking [0] and filling [1], so that colour operators do
  // not build their space (palette, tint function) again each time.
  struct TSpaceCache {
    TPDFObject* Object = nullptr;
    uint8_t Kind = 0;
    std::shared_ptr<TPDFColorSpace> Space;
  };
  TSpaceCache spaceCache_[2];
  bool PathMeetsClip();
};
