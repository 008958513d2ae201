// The content-stream interpreter: reads a page's (or form's) content stream token by token and
// runs each operator on the graphics and text state, laying text out into the runs of the page's
// TPDFPageState, which reports them, the clips and (with pictures on) the painted paths to its
// device. Damaged streams never fail the page: an unknown
// operator, one with too few operands, a Q without its q, a colour or function that cannot be
// evaluated are skipped or defaulted (black) and reading goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/PDFFont.h"
#include "pdf/PDFObjects.h"
#include "platform/CommandTable.h"
#include "platform/Matrix.h"
#include "platform/SvgPath.h"

class TPDFDocument;
class TPDFPage;
class TPDFPageState;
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
  // The dash lengths and the blend mode can be long and change seldom: saved states share them
  // until one is set again, so that a q costs the same whatever they hold.
  std::shared_ptr<const std::vector<float>> DashArray;
  double Leading = 0;  // stored negated: TL 12 gives -12
  double CharSpacing = 0;
  double HorizScale = 1;
  double WordSpacing = 0;
  uint8_t StrokeSpaceKind = 0, FillSpaceKind = 0;  // 1 RGB, 2 Gray, 3 CMYK, 4 Pattern, 0 other
  TPDFObject* StrokeSpace = nullptr;
  TPDFObject* FillSpace = nullptr;
  std::shared_ptr<const std::string> BlendMode;
  bool Overprint = false;
  int OverprintMode = 0;
  TPDFObject* Pattern = nullptr;
  TPDFObject* SoftMask = nullptr;
  TPDFFont* Font = nullptr;
  int RenderMode = 0;
  int32_t SavedDepth = 0;

  size_t DashCount() const { return DashArray ? DashArray->size() : 0; }
  std::string_view Blend() const { return BlendMode ? std::string_view(*BlendMode) : ""; }
};

class TPDFColorSpace;

class TPDFProcessor {
 public:
  // The caller keeps `contents` alive while the processor runs. `resources` may be null.
  TPDFProcessor(std::span<const uint8_t> contents, TPDFPage* page, TPDFDictionary* resources,
                TPDFPageState& pageState, int depth = 0);
  // Interprets the whole content stream with `matrix` as the starting CTM.
  void Run(const THtMatrixData& matrix);
  // Content read after the first, in order, as one content with it: a stream the page names
  // again. Each part starts at a token; operands left without their operator before it are
  // dropped. The caller keeps the bytes alive while the processor runs.
  void AddContentPart(std::span<const uint8_t> part) { moreParts_.push_back(part); }

  std::vector<TPDFState> StateStack;
  // The saved states stay below this depth; a q past it is ignored and so is the Q that closes it.
  static constexpr size_t kMaxSaveDepth = 512;
  // A dash pattern keeps its first kMaxDashValues lengths.
  static constexpr int kMaxDashValues = 64;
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
  TPDFPageState& PageState;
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
  // Moves the tokenizer to the first token of the next content part; false when none is left.
  bool NextContentPart();
  std::vector<std::span<const uint8_t>> moreParts_;
  size_t nextPart_ = 0;
  // Whether q can save the state; counts the q ignored past kMaxSaveDepth when not.
  bool MaySave();
  // Whether Q closes an ignored q (and counts it off).
  bool ClosesIgnoredSave();
  size_t ignoredSaves_ = 0;
  // Arrays among the operands: the nesting of the open one, and where the "[" of the last
  // outermost array (open or closed) stands in the token history (-1 when there is none).
  int arrayDepth_ = 0;
  int arrayStart_ = -1;
  void RunOperators();
  void RunTextOnly();
  void TextOnlyLineBreak();
  // ---- Showing a string (Line), in steps.
  // Where the string stands: the text rendering matrix R (turned upright for a transformed run),
  // the scale from text space to page pixels, and the text state it is shown in.
  struct TShownString {
    THtMatrixData R;
    bool Transformed = false;
    double Scale = 1;
    TPDFFont* Font = nullptr;
    double Size = 0, H = 1, Tc = 0, Tw = 0;
    double M = 0;  // text space units per thousandth of the size
  };
  TShownString PlaceString() const;
  // The string's k-th TJ adjustment (before character k), in thousandths.
  double Adjustment(size_t k) const;
  // Where a string at R stands against the open run's line; `gap` is set to its distance from
  // the run's end along the line, in text space, unless it stands far off.
  enum class TRunLine : uint8_t { On, Off, Degenerate };
  TRunLine RunLineOf(const THtMatrixData& R, double& gap) const;
  // A spacing accent that ends the open run and that the pen moved back under: taken off the run
  // and answered, to go onto the string's first letter; 0 otherwise.
  char16_t TakeBackAccent(const TShownString& s);
  // A lone space in another look, on the run's line, joins the run: true when it did.
  bool JoinLoneSpace(const TShownString& s, double gap);
  // Whether a run starting at the string goes on from the open run (and, with `spaced`, after a
  // word gap).
  bool ContinuesOpenRun(const TShownString& s, bool& spaced) const;
  // Ends the open run and starts the string's.
  void StartRun(const TShownString& s, double gap);
  // A zero-width space at a TJ adjustment that stands for a word gap.
  void MarkWordGap(const TShownString& s, double adjustment);
  // The string's characters appended to the open run; answers the pen's advance in text space.
  double AppendShownChars(const TShownString& s, char16_t accent);
  void ShowText();
  void ShowTextOnly();
  // The number of the look the text state gives (TPDFStyles); sets StyleChanged against the open
  // run's.
  uint32_t UpdateStyle(double scale);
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
