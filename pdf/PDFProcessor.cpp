// The content-stream interpreter. In this file: the operator table; small helpers of text
// (accents, word gaps, matrices); the operator loop and its budget; the graphics state; colour;
// paths and clips; forms and inline images; showing text, in named steps (placing a string on the
// page, taking back an accent, joining the open run or starting a new one, appending the glyphs);
// and the text-only mode, which gathers plain text without a device.
#include "pdf/PDFProcessor.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "pdf/PDFColorSpace.h"
#include "pdf/PDFDocument.h"
#include "pdf/PDFPageState.h"
#include "pdf/PDFStyles.h"
#include "platform/CSSColor.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/WorkMeter.h"

namespace {

using P = TPDFProcessor;

struct TOperatorEntry {
  TPDFCommandRec Rec;
  int MinOperands;
};

void NoEffect(P&) {}

// Registration order; ID and EI are consumed by BI itself.
const TOperatorEntry kOperators[] = {
    {{"q", [](P& p) { p.Save(); }}, 0},
    {{"Q", [](P& p) { p.Restore(); }}, 0},
    {{"m", [](P& p) { p.MoveTo(); }}, 2},
    {{"l", [](P& p) { p.LineTo(); }}, 2},
    {{"c", [](P& p) { p.CurveTo('c'); }}, 6},
    {{"v", [](P& p) { p.CurveTo('v'); }}, 4},
    {{"y", [](P& p) { p.CurveTo('y'); }}, 4},
    {{"h", [](P& p) { p.Path.Close(); }}, 0},
    {{"re", [](P& p) { p.Rectangle(); }}, 4},
    {{"s", [](P& p) { p.PaintPath('s', false); }}, 0},
    {{"S", [](P& p) { p.PaintPath('S', false); }}, 0},
    {{"f", [](P& p) { p.PaintPath('f', false); }}, 0},
    {{"F", [](P& p) { p.PaintPath('f', false); }}, 0},
    {{"f*", [](P& p) { p.PaintPath('f', true); }}, 0},
    {{"n", [](P& p) { p.Path.Clear(); }}, 0},
    {{"sh", NoEffect}, 0},
    {{"b", [](P& p) { p.PaintPath('b', false); }}, 0},
    {{"b*", [](P& p) { p.PaintPath('b', true); }}, 0},
    {{"B", [](P& p) { p.PaintPath('B', false); }}, 0},
    {{"B*", [](P& p) { p.PaintPath('B', true); }}, 0},
    {{"W*", [](P& p) { p.Clip(); }}, 0},
    {{"W", [](P& p) { p.Clip(); }}, 0},
    {{"cm", [](P& p) { p.ConcatMatrix(); }}, 6},
    {{"Tm", [](P& p) { p.SetTextMatrix(); }}, 6},
    {{"Tc", [](P& p) { p.State.CharSpacing = p.Num(1); }}, 1},
    {{"TL", [](P& p) { p.State.Leading = -p.Num(1); }}, 1},
    {{"Tz", [](P& p) { p.State.HorizScale = std::fabs(p.Num(1)) / 100; }}, 1},
    {{"Tw", [](P& p) { p.State.WordSpacing = p.Num(1); }}, 1},
    {{"T*", [](P& p) { p.NextLine(); }}, 0},
    {{"Do", [](P& p) { p.DoXObject(); }}, 1},
    {{"Td", [](P& p) { p.MoveText(false); }}, 2},
    {{"TD", [](P& p) { p.MoveText(true); }}, 2},
    {{"Tf", [](P& p) { p.SelectFont(); }}, 2},
    {{"RG", [](P& p) { p.SetDeviceColor(false, 3); }}, 3},
    {{"rg", [](P& p) { p.SetDeviceColor(true, 3); }}, 3},
    {{"K", [](P& p) { p.SetDeviceColor(false, 4); }}, 4},
    {{"k", [](P& p) { p.SetDeviceColor(true, 4); }}, 4},
    {{"G", [](P& p) { p.SetDeviceColor(false, 1); }}, 1},
    {{"g", [](P& p) { p.SetDeviceColor(true, 1); }}, 1},
    {{"SC", [](P& p) { p.SetSpaceColor(false); }}, 1},
    {{"sc", [](P& p) { p.SetSpaceColor(true); }}, 1},
    {{"SCN", [](P& p) { p.SetSpaceColor(false); }}, 1},
    {{"scn", [](P& p) { p.SetSpaceColor(true); }}, 1},
    {{"CS", [](P& p) { p.SetColorSpace(false); }}, 1},
    {{"cs", [](P& p) { p.SetColorSpace(true); }}, 1},
    {{"BT",
      [](P& p) {
        p.State.TextMatrix = THtMatrixData::Identity();
        p.State.LineMatrix = THtMatrixData::Identity();
      }},
     0},
    {{"ET", NoEffect}, 0},
    {{"BI", [](P& p) { p.InlineImage(); }}, 0},
    {{"gs", [](P& p) { p.ExtGState(); }}, 1},
    {{"Lang", NoEffect}, 0},
    {{"ActualText", NoEffect}, 0},
    {{"d", [](P& p) { p.SetDash(); }}, 0},
    {{"Tj", [](P& p) { p.ShowStrings(); }}, 1},
    {{"TJ", [](P& p) { p.ShowStrings(); }}, 1},
    {{"'", [](P& p) { p.ShowQuote(); }}, 1},
    {{"\"", [](P& p) { p.ShowDoubleQuote(); }}, 2},
    {{"w", [](P& p) { p.State.LineWidth = std::max(p.Num(1), 0.1); }}, 1},
    {{"j", NoEffect}, 0},
    {{"J", NoEffect}, 0},
    {{"M", NoEffect}, 0},
    {{"i", NoEffect}, 0},
    {{"Tr", [](P& p) { p.SetRenderMode(); }}, 1},
    {{"MP", NoEffect}, 0},
    {{"DP", NoEffect}, 0},
    {{"BMC", NoEffect}, 0},
    {{"BDC", NoEffect}, 0},
    {{"EMC", NoEffect}, 0},
    {{"BX", NoEffect}, 0},
    {{"EX", NoEffect}, 0},
    {{"ri", NoEffect}, 0},
    {{"Ts", NoEffect}, 0},
    {{"d0", [](P& p) { p.GlyphMetrics(false); }}, 2},
    {{"d1", [](P& p) { p.GlyphMetrics(true); }}, 6},
};

const TOperatorEntry* FindEntry(int32_t key) {
  static const std::unordered_map<int32_t, const TOperatorEntry*> table = [] {
    TUnmeteredWork unmetered;  // shared by every document: charged to none
    std::unordered_map<int32_t, const TOperatorEntry*> map;
    for (const TOperatorEntry& entry : kOperators) map.emplace(PDFKey(entry.Rec.Name), &entry);
    return map;
  }();
  auto found = table.find(key);
  return found == table.end() ? nullptr : found->second;
}

bool NearZero(double x) { return std::fabs(x) <= 0.0001; }

// The combining mark of a spacing accent that a font draws as a glyph of its own, or 0. TeX sets
// "ö" in its older fonts as the accent "¨" and then "o", moved back under it; math accents (a
// tilde over u) come the same way.
char16_t CombiningAccent(char16_t c) {
  switch (c) {
    case u'`': return u'\u0300';
    case u'\u00B4': return u'\u0301';
    case u'^':
    case u'\u02C6': return u'\u0302';
    case u'~':
    case u'\u02DC': return u'\u0303';
    case u'\u00AF':
    case u'\u02C9': return u'\u0304';
    case u'\u02D8': return u'\u0306';
    case u'\u02D9': return u'\u0307';
    case u'\u00A8': return u'\u0308';
    case u'\u02DA': return u'\u030A';
    case u'\u02DD': return u'\u030B';
    case u'\u02C7': return u'\u030C';
    case u'\u00B8': return u'\u0327';
    case u'\u02DB': return u'\u0328';
    default: return 0;
  }
}

// Appends base carrying the combining mark: the precomposed character where there is one, else
// the base and the mark. A dotless i or j (which TeX puts under accents) gets its dot back first.
void AppendAccented(TPDFPageState& out, char16_t base, char16_t mark, float offset) {
  if (base == u'\u0131') base = u'i';
  if (base == u'\u0237') base = u'j';
  UErrorCode error = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
  const UChar32 composed = U_SUCCESS(error) ? nfc->composePair(base, mark) : U_SENTINEL;
  if (composed > 0 && composed <= 0xFFFF) {
    out.AppendRunChar(char16_t(composed), offset);
  } else {
    out.AppendRunChar(base, 0);
    out.AppendRunChar(mark, offset);
  }
}

// Whether an accent drawn over c goes onto it: letters only (not a surrogate half, a space or a
// digit).
bool CarriesAccent(char16_t c) { return !U16_IS_SURROGATE(c) && u_isalpha(c); }

// The smallest gap between words at a size: a sixth of it (a thin space), less one hundredth for
// files that write positions rounded (TeX's thin space is exactly a sixth, and written to three
// decimals it falls just short).
double WordGap(double size) { return size / 6 * 0.99; }

bool IsWordChar(char16_t c) {
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER: return true;
    default: return false;
  }
}

// Numbers from the file can be anything; single-precision fields take them clamped, so that a
// huge operand or a product of many matrices stays a (large) number instead of overflowing.
double Clamped(double v) { return v == v ? std::clamp(v, -1e30, 1e30) : 0.0; }
float F(double v) { return float(Clamped(v)); }

THtMatrixData SafeMake(double a, double b, double c, double d, double e, double f) {
  return THtMatrixData::Make(Clamped(a), Clamped(b), Clamped(c), Clamped(d), Clamped(e),
                             Clamped(f));
}

// The matrix that applies `first` and then `outer`.
THtMatrixData Mul(const THtMatrixData& outer, const THtMatrixData& first) {
  const double ta = outer.a, tb = outer.b, tc = outer.c, td = outer.d, te = outer.e, tf = outer.f;
  const double fa = first.a, fb = first.b, fc = first.c, fd = first.d, fe = first.e, ff = first.f;
  return SafeMake(ta * fa + tc * fb, tb * fa + td * fb, ta * fc + tc * fd, tb * fc + td * fd,
                  ta * fe + tc * ff + te, tb * fe + td * ff + tf);
}

// The advance of a decoded line in text-space units. Type 3 widths are in glyph space, which the
// font matrix maps to text space.
double LineAdvance(const TPDFFont& font, const TPDFLine& line, double size) {
  double width = font.LineWidth(line, F(std::fabs(size)));
  if (font.FontKind == pfkType3 && font.FontMatrix.a != 0)
    width *= double(font.FontMatrix.a) * 1000;
  return width;
}

// Whether a line reads as right-to-left script (its glyphs stand in visual order).
bool ReadsRightToLeft(const TPDFLine& line) {
  const UStringView text = line.HasActual ? UStringView(line.Actual)
                                          : UStringView(line.Text).substr(0, size_t(line.Length));
  return HasRightToLeft(text);
}

void Translate(THtMatrixData& m, double advance) {
  m.e = F(m.e + advance * m.a);
  m.f = F(m.f + advance * m.b);
  if (m.Kind == TMatrixKind::Identity) m.Kind = TMatrixKind::Translation;
}

}  // namespace

const TPDFCommandRec* FindPDFOperator(int32_t key) {
  const TOperatorEntry* entry = FindEntry(key);
  return entry ? &entry->Rec : nullptr;
}

TPDFProcessor::TPDFProcessor(std::span<const uint8_t> contents, TPDFPage* page,
                             TPDFDictionary* resources, TPDFPageState& pageState, int depth)
    : Tokenizer(contents),
      Document(pageState.Document),
      Page(page),
      Resources(resources),
      PageState(pageState),
      Depth(depth) {}

void TPDFProcessor::Run(const THtMatrixData& matrix) {
  if (Tokenizer.Size() == 0) return;
  if (Resources) {
    if (TPDFObject* fonts = Resources->GetItem("Font")) FontResources = fonts->AsDictionary();
  }
  State.CTM = matrix;
  Tokenizer.NextToken();
  if (Document.TextOnly) RunTextOnly();
  else RunOperators();
}

bool TPDFProcessor::NextContentPart() {
  while (nextPart_ < moreParts_.size()) {
    Tokenizer.SetData(moreParts_[nextPart_++]);
    arrayDepth_ = 0;
    arrayStart_ = -1;
    if (Tokenizer.NextToken()) return true;
  }
  return false;
}

bool TPDFProcessor::CountOperand() {
  // Operands cost work like operators, so a stream of numbers without an operator (or a form
  // that draws such a stream over and over) ends with the page's budget; and the operands kept
  // for the next operator are capped, the oldest dropped.
  if (--PageState.Budget < 0) return false;
  const uint8_t kind = Tokenizer.Current().Kind;
  if (Tokenizer.TokenCount == 1) arrayDepth_ = 0, arrayStart_ = -1;
  if (kind == ptArrayStart) {
    if (arrayDepth_++ == 0) arrayStart_ = Tokenizer.TokenCount - 1;
  } else if (kind == ptArrayEnd && arrayDepth_ > 0) {
    --arrayDepth_;
  }
  if (Tokenizer.TokenCount > kMaxOperands) {
    if (arrayStart_ > 0) {
      Tokenizer.DropOldest(arrayStart_);
      arrayStart_ = 0;
    } else if (arrayStart_ < 0 || Tokenizer.TokenCount > kMaxArrayOperands) {
      // Elements of an array this long are lost: the user is told.
      if (arrayStart_ == 0) Document.NoteBudgetCut(TPDFDocument::TBudgetCut::Operands);
      Tokenizer.KeepCurrentOnly();
      arrayDepth_ = 0;
      arrayStart_ = -1;
    }
  }
  Tokenizer.NextToken();
  return true;
}

void TPDFProcessor::RunOperators() {
  while (!Tokenizer.EndOfData || NextContentPart()) {
    CheckWork();
    TPDFToken& token = Tokenizer.Current();
    if (token.Kind != ptOperator) {
      if (!CountOperand()) return;
      continue;
    }
    if (--PageState.Budget < 0) return;
    // Unknown operators and operators without their operands are dropped with their operands.
    if (const TOperatorEntry* entry = FindEntry(token.Key);
        entry && OperandCount() >= entry->MinOperands) {
      try {
        entry->Rec.Handler(*this);
      } catch (const EHtException&) {
        // A damaged operand or resource costs this operator only.
      }
    }
    Tokenizer.TokenCount = 0;
    Tokenizer.NextToken();
  }
}

// ---- State

bool TPDFProcessor::MaySave() {
  if (StateStack.size() < kMaxSaveDepth) return true;
  ++ignoredSaves_;
  return false;
}

bool TPDFProcessor::ClosesIgnoredSave() {
  if (ignoredSaves_ == 0) return false;
  --ignoredSaves_;
  return true;
}

void TPDFProcessor::Save() {
  if (!MaySave()) return;
  State.SavedDepth = PageState.ClipDepth;
  StateStack.push_back(State);
}

void TPDFProcessor::Restore() {
  if (ClosesIgnoredSave()) return;
  // A Q without its q keeps the state: resetting it would drop the page matrix and the font.
  if (StateStack.empty()) return;
  TPDFState old = std::move(State);
  State = std::move(StateStack.back());
  StateStack.pop_back();
  if (State.Font != old.Font || State.FontSize != old.FontSize ||
      State.FillColor != old.FillColor || State.RenderMode != old.RenderMode)
    StyleChanged = true;
  if (StyleChanged) FontName.clear();
  PageState.CloseClipLevels(State.SavedDepth);
}

void TPDFProcessor::ConcatMatrix() {
  THtMatrixData m = SafeMake(Num(6), Num(5), Num(4), Num(3), Num(2), Num(1));
  if (!m.IsIdentity()) State.CTM = Mul(State.CTM, m);
}

void TPDFProcessor::SetDash() {
  const int n = Tokenizer.TokenCount;
  State.DashArray.reset();
  if (n <= 4) {
    State.DashKind = 0;
    return;
  }
  auto dashes = std::make_shared<std::vector<float>>();
  const int count = std::min(n - 4, kMaxDashValues);
  dashes->reserve(size_t(count));
  for (int i = 1; i <= count; ++i) dashes->push_back(F(Tokenizer.TokenAt(i - n + 1).RealValue));
  State.DashKind = n == 5 ? 1 : (*dashes)[0] == (*dashes)[1] ? 1 : 3;
  State.DashArray = std::move(dashes);
}

void TPDFProcessor::ExtGState() {
  if (!Resources) return;
  TPDFDictionary* states = Resources->GetDictionary("ExtGState");
  TPDFDictionary* g = states ? states->GetDictionary(Text(1)) : nullptr;
  if (!g) return;
  if (std::string bm = g->GetString("BM"); !bm.empty())
    State.BlendMode = std::make_shared<const std::string>(std::move(bm));
  if (std::string op = g->GetString("op"); !op.empty()) State.Overprint = op == "true";
  if (std::string opm = g->GetString("OPM"); !opm.empty()) {
    int64_t value = 0;
    State.OverprintMode = TryParseInt(opm, value) ? int(value) : 0;
  }
  State.SoftMask = g->GetItem("SMask");
  if (State.SoftMask && State.SoftMask->IsName()) {
    std::string name = State.SoftMask->GetText();
    for (char& c : name) c = char(std::tolower(uint8_t(c)));
    if (name == "none") State.SoftMask = nullptr;
  }
}

void TPDFProcessor::SelectFont() {
  if (!FontResources) return;
  const std::string name = Text(2);
  if (name != FontName) {
    FontName = name;
    TPDFObject* dict = FontResources->GetItem(name);
    TPDFDictionary* fontDict = dict ? dict->AsDictionary() : nullptr;
    if (fontDict) {
      TPDFFont* font = FindFont(Document, *fontDict);
      if (!font) {
        try {
          font = CreatePDFFont(Document, *fontDict);
        } catch (const EHtException&) {
          font = nullptr;  // the font stays as it was
        }
      }
      if (font) {
        if (font != State.Font) StyleChanged = true;
        State.Font = font;
      }
    }
  }
  const double size = Num(1);
  if (std::fabs(size - State.FontSize) >
      1e-12 * std::max(std::fabs(size), std::fabs(State.FontSize)))
    StyleChanged = true;
  State.FontSize = size;
}

void TPDFProcessor::MoveText(bool setLeading) {
  const double tx = Num(2), ty = Num(1);
  THtMatrixData& m = State.LineMatrix;
  m.e = F(m.e + tx * m.a + ty * m.c);
  m.f = F(m.f + tx * m.b + ty * m.d);
  if (m.Kind == TMatrixKind::Identity) m.Kind = TMatrixKind::Translation;
  State.TextMatrix = m;
  if (setLeading) State.Leading = ty;
}

void TPDFProcessor::SetTextMatrix() {
  const THtMatrixData old = State.TextMatrix;
  State.TextMatrix = SafeMake(Num(6), Num(5), Num(4), Num(3), Num(2), Num(1));
  State.LineMatrix = State.TextMatrix;
  const THtMatrixData& m = State.TextMatrix;
  if (!SameSingle(m.a, old.a) || !SameSingle(m.b, old.b) || !SameSingle(m.c, old.c) ||
      !SameSingle(m.d, old.d))
    StyleChanged = true;
}

void TPDFProcessor::NextLine() {
  THtMatrixData& m = State.LineMatrix;
  const double leading = State.Leading;
  m.e = F(m.e + leading * m.c);
  m.f = F(m.f + leading * m.d);
  if (leading != 0 && m.Kind == TMatrixKind::Identity) m.Kind = TMatrixKind::Translation;
  State.TextMatrix = m;
}

void TPDFProcessor::SetRenderMode() {
  const int mode = int(std::clamp<int64_t>(Arg(1).IntValue, -1000, 1000));
  if (mode != State.RenderMode) StyleChanged = true;
  State.RenderMode = mode;
}

void TPDFProcessor::GlyphMetrics(bool d1) {
  if (!d1) GlyphWidth = F(Num(2));
  else GlyphWidth = F(std::max(Num(6), 0.0) * State.TextMatrix.a);
}

// ---- Colour

void TPDFProcessor::SetColorSpace(bool fill) {
  const std::string name = Text(1);
  TPDFObject*& space = fill ? State.FillSpace : State.StrokeSpace;
  space = nullptr;
  std::string family = name;
  if (Resources) {
    if (TPDFDictionary* spaces = Resources->GetDictionary("ColorSpace")) {
      if (TPDFObject* entry = spaces->GetItem(name)) {
        space = entry;
        if (TPDFArray* array = entry->AsArray()) {
          TPDFObject* first = array->Count() ? array->GetItem(0) : nullptr;
          family = first && first->IsName() ? first->GetText() : name;
        } else if (entry->IsName()) {
          family = entry->GetText();
        }
      }
    }
  }
  const uint8_t kind = family == "DeviceRGB"    ? 1
                       : family == "DeviceGray" ? 2
                       : family == "DeviceCMYK" ? 3
                       : family == "Pattern"    ? 4
                                                : 0;
  (fill ? State.FillSpaceKind : State.StrokeSpaceKind) = kind;
}

void TPDFProcessor::SetDeviceColor(bool fill, int components) {
  uint32_t color;
  if (components == 4) {
    (fill ? State.FillSpaceKind : State.StrokeSpaceKind) = 3;
    (fill ? State.FillSpace : State.StrokeSpace) = nullptr;
    color = fill ? FillColorFromOperands() : StrokeColorFromOperands();
  } else {
    auto byte = [fill](double v) {
      v *= 255;
      if (!std::isfinite(v)) return 0u;
      v = std::clamp(v, -1e9, 1e9);
      return uint32_t(fill ? RoundHalfEven(v) : int64_t(v)) & 0xFF;
    };
    if (components == 1) {
      const uint32_t v = byte(Num(1));
      color = 0xFF000000 | v * 0x010101;
    } else {
      color = 0xFF000000 | (byte(Num(3)) << 16) | (byte(Num(2)) << 8) | byte(Num(1));
    }
    (fill ? State.FillSpaceKind : State.StrokeSpaceKind) = components == 1 ? 2 : 1;
    (fill ? State.FillSpace : State.StrokeSpace) = nullptr;
  }
  if (fill) {
    if (color != State.FillColor) StyleChanged = true;
    State.FillColor = color;
  } else {
    State.StrokeColor = color;
  }
}

void TPDFProcessor::SetSpaceColor(bool fill) {
  if (fill) {
    const uint32_t color = FillColorFromOperands();
    if (color != State.FillColor) StyleChanged = true;
    State.FillColor = color;
  } else {
    State.StrokeColor = StrokeColorFromOperands();
  }
}

uint32_t TPDFProcessor::StrokeColorFromOperands() {
  return ColorFromOperands(State.StrokeSpace, State.StrokeSpaceKind, false);
}

uint32_t TPDFProcessor::FillColorFromOperands() {
  if (State.FillSpaceKind == 4) {
    TPDFDictionary* patterns = Resources ? Resources->GetDictionary("Pattern") : nullptr;
    TPDFObject* pattern = patterns && Arg(1).Kind == ptName ? patterns->GetItem(Text(1)) : nullptr;
    if (!pattern) return 0xFFFFFFFF;
    State.Pattern = pattern;
  }
  return ColorFromOperands(State.FillSpace, State.FillSpaceKind, true);
}

// A colour that cannot be evaluated (a tint function that fails, a space that cannot be read) is
// opaque black.
uint32_t TPDFProcessor::ColorFromOperands(TPDFObject* spaceObject, uint8_t kind, bool fill) {
  try {
    std::shared_ptr<TPDFColorSpace> space;
    if (kind != 0 || spaceObject) {
      TSpaceCache& cached = spaceCache_[fill ? 1 : 0];
      if (!cached.Space || cached.Object != spaceObject || cached.Kind != kind) {
        cached.Space = nullptr;
        cached.Space = CreatePDFColorSpace(&Document, spaceObject, kind);
        cached.Object = spaceObject;
        cached.Kind = kind;
      }
      space = cached.Space;
    } else {
      const int count = Tokenizer.TokenCount;
      space = CreatePDFColorSpace(&Document, nullptr, count == 4 ? 1 : count == 5 ? 3 : 2);
    }
    const int available = OperandCount();
    auto c = [&](int fromEnd) -> uint32_t {
      if (fromEnd > available) return 0;
      double v = Arg(fromEnd).RealValue * 255;
      if (!std::isfinite(v)) return 0;
      return uint32_t(RoundHalfEven(std::clamp(v, -1e9, 1e9))) & 0xFF;
    };
    const int n = space->InComponentCount();
    uint32_t packed;
    if (n == 1) packed = PackRGBBytes(c(1), c(1), c(1)) | 0xFF000000;
    else if (n == 3) packed = PackRGBBytes(c(3), c(2), c(1)) | 0xFF000000;
    else if (n == 4) packed = PackComponents(c(4), c(3), c(2), c(1));
    else if (fill && n == 2) packed = PackRGBBytes(c(2), c(1), 0) | 0xFF000000;
    else packed = fill ? 0xFFFFFFFF : 0;
    return space->ConvertColor(packed);
  } catch (const EHtException&) {
    return 0xFF000000;
  }
}

// ---- Paths and clipping

void TPDFProcessor::MoveTo() {
  Path.MoveTo(Num(2), Num(1));
  const double scale =
      std::max<double>(std::fabs(State.TextMatrix.a) + std::fabs(State.TextMatrix.b), 0.01);
  Path.SetTolerance(0.04 / scale);
}

void TPDFProcessor::LineTo() { Path.LineTo(Num(2), Num(1)); }

void TPDFProcessor::CurveTo(int kind) {
  if (!Document.Images) return;
  if (kind == 'c') {
    Path.CurveTo(Num(6), Num(5), Num(4), Num(3), Num(2), Num(1));
  } else {
    TPointF current;
    if (!Path.Empty()) {
      const TPathSegment& last = Path.Segments().back();
      current = last.Command == TPathCommand::Curve ? last.P[2] : last.P[0];
    }
    if (kind == 'v') Path.CurveTo(current.X, current.Y, Num(4), Num(3), Num(2), Num(1));
    else Path.CurveTo(Num(4), Num(3), Num(2), Num(1), Num(2), Num(1));
  }
}

void TPDFProcessor::Rectangle() {
  if (Document.Images) Path.AddRect(Num(4), Num(3), Num(2), Num(1));
}

bool TPDFProcessor::PathMeetsClip() {
  const TRectF& clip = State.ClipRect;
  if (clip.Right - clip.Left <= 1) return true;
  const TRectF bounds = State.CTM.TransformRect(Path.GetBounds());
  return bounds.Left < clip.Right && clip.Left < bounds.Right && bounds.Top < clip.Bottom &&
         clip.Top < bounds.Bottom;
}

void TPDFProcessor::PaintPath(char16_t op, bool evenOdd) {
  if (Document.Images && !Path.Empty() && PathMeetsClip()) {
    if (op == 's' || op == 'b') Path.Close();
    TPDFPaint paint;
    paint.Fill = op != 'S' && op != 's' && State.FillColor != 0 && !State.SoftMask &&
                 State.FillSpaceKind != 4;
    paint.EvenOdd = evenOdd;
    paint.FillColor = State.FillColor;
    paint.Stroke = op != 'f';
    if (paint.Stroke) {
      const double width = std::sqrt(State.CTM.a * State.CTM.a + State.CTM.b * State.CTM.b) *
                           State.LineWidth / 1.3333;
      paint.StrokeStyle = Document.Styles.StrokeStyle(State.StrokeColor, width);
    }
    if (paint.Fill || paint.Stroke) PageState.AddPath(paint, Path, State.CTM);
  }
  Path.Clear();
}

void TPDFProcessor::Clip() {
  ClipPath = Path;
  State.ClipMatrix = State.CTM;
  if (Path.Empty()) return;
  const TRectF bounds = State.CTM.TransformRect(Path.GetBounds());
  State.ClipRect = {std::trunc(bounds.Left), std::trunc(bounds.Top), std::ceil(bounds.Right),
                    std::ceil(bounds.Bottom)};
  ClipPath.Transform(State.CTM);
  PageState.SetClipPath(ClipPath);
}

// ---- XObjects and inline images

void TPDFProcessor::DoXObject() {
  if (!Resources) return;
  TPDFDictionary* xobjects = Resources->GetDictionary("XObject");
  TPDFObject* entry = xobjects ? xobjects->GetItem(Text(1)) : nullptr;
  TPDFStreamObject* stream = entry ? entry->AsStream() : nullptr;
  if (!stream) return;
  if (stream->DictionaryOf()->GetString("Subtype") == "Form") RunForm(*stream);
}

void TPDFProcessor::RunForm(TPDFStreamObject& stream) {
  if (Depth + 1 >= kMaxNesting || PageState.FormBudget <= 0) return;
  for (const TPDFProcessor* running = this; running; running = running->Caller)
    if (running->RunningForm == &stream) return;
  --PageState.FormBudget;
  TPDFDictionary* dict = stream.DictionaryOf();
  THtMatrixData matrix = State.CTM;
  if (TPDFArray* formMatrix = dict->GetArray("Matrix"); formMatrix && formMatrix->Count() >= 6)
    matrix = Mul(matrix, SafeMake(formMatrix->GetNumberAt(0), formMatrix->GetNumberAt(1),
                                  formMatrix->GetNumberAt(2), formMatrix->GetNumberAt(3),
                                  formMatrix->GetNumberAt(4), formMatrix->GetNumberAt(5)));
  TPDFDictionary* resources = dict->GetDictionary("Resources");
  if (!resources) resources = Resources;
  // Decoding charges a form's bytes once; each further drawing charges them again.
  const bool reused = stream.Decoded;
  const TPDFBytes& bytes = stream.DecodedBytes();
  if (reused && !Document.ChargeReuse(bytes.size())) {
    PageState.Budget = -1;
    return;
  }
  TPDFProcessor nested(bytes, Page, resources, PageState, Depth + 1);
  nested.State = State;
  nested.InPattern = InPattern;
  nested.RunningForm = &stream;
  nested.Caller = this;
  const int32_t depth = PageState.ClipDepth;
  nested.Run(matrix);
  // Clip levels the form left open end with it.
  PageState.CloseClipLevels(depth);
}

void TPDFProcessor::InlineImage() {
  const std::span<const uint8_t> data = Tokenizer.Data();
  // The dictionary: key and value pairs up to ID.
  int64_t length = -1;
  Tokenizer.NextToken();
  while (!Tokenizer.EndOfData) {
    CheckWork();
    TPDFToken& token = Tokenizer.Current();
    if (token.Kind == ptOperator && token.IsKeyword("ID")) break;
    if (token.Kind != ptName) {
      Tokenizer.NextToken();
      continue;
    }
    const std::string key = token.Name;
    if (!Tokenizer.NextToken()) return;
    std::unique_ptr<TPDFObject> value = ParsePDFObject(Tokenizer, nullptr);
    if (value && value->IsNumber() && (key == "L" || key == "Length"))
      length = int64_t(std::clamp(value->GetNumber(), -1.0, 1e15));
    if (!value && Tokenizer.Current().Kind != ptName && !Tokenizer.Current().IsKeyword("ID"))
      Tokenizer.NextToken();
  }
  if (Tokenizer.EndOfData) return;
  // The data starts after one white-space byte (CR LF counts as one).
  size_t pos = Tokenizer.Position;
  if (pos < data.size() && data[pos] == '\r') ++pos;
  if (pos < data.size() && (data[pos] == '\n' || data[pos] == ' ' || data[pos] == '\t')) ++pos;
  auto isSpace = [](uint8_t c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0;
  };
  size_t from = pos;
  if (length >= 0 && uint64_t(length) <= data.size() - pos) from = pos + size_t(length);
  size_t end = data.size();
  for (size_t i = from; i + 1 < data.size(); ++i) {
    if (data[i] != 'E' || data[i + 1] != 'I') continue;
    if (i > pos && !isSpace(data[i - 1]) && i != from) continue;
    if (i + 2 < data.size() && !isSpace(data[i + 2])) continue;
    end = i + 2;
    break;
  }
  Tokenizer.Position = end;
  Tokenizer.TokenCount = 0;
}

// ---- Text

void TPDFProcessor::ShowStrings() {
  Line.Clear();
  if (!State.Font) return;
  TPDFFont& font = *State.Font;
  const int count = Tokenizer.TokenCount;
  for (int i = 0; i + 1 < count; ++i) {
    TPDFToken& token = Tokenizer.TokenAt(i - count + 1);
    if (token.Kind == ptString || token.Kind == ptHexString) {
      font.DecodeString(token.Data, Line);
    } else if (token.Kind == ptNumber) {
      if (Line.Adjustments.size() <= size_t(Line.Length))
        Line.Adjustments.resize(size_t(Line.Length) + 1, 0);
      Line.Adjustments[size_t(Line.Length)] +=
          int32_t(std::clamp<int64_t>(token.IntValue, -1000000, 1000000));
    }
  }
  if (Line.Length > 0 && !Document.ChargeText(size_t(Line.Length))) {
    // The document's text budget is spent: the read ends here.
    Line.Clear();
    PageState.Budget = -1;
    return;
  }
  if (Line.Adjustments.empty()) Line.Adjustments.push_back(0);
  if (Line.Length == 0) {
    // Only numbers: the pen moves, nothing is shown.
    Translate(State.TextMatrix, -Line.Adjustments[0] * State.FontSize / 1000 * State.HorizScale);
    return;
  }
  if (Line.Adjustments.size() <= size_t(Line.Length))
    Line.Adjustments.resize(size_t(Line.Length) + 1, 0);
  if (!font.GlyphSet.empty())
    for (int32_t i = 0; i < Line.Count; ++i) font.MarkGlyphUsed(Line.Codes[size_t(i)]);
  if (Document.TextOnly) ShowTextOnly();
  else ShowText();
}

void TPDFProcessor::ShowQuote() {
  NextLine();
  ShowStrings();
}

void TPDFProcessor::ShowDoubleQuote() {
  const int count = Tokenizer.TokenCount;
  State.WordSpacing = Tokenizer.TokenAt(1 - count).RealValue;
  State.CharSpacing = Tokenizer.TokenAt(2 - count).RealValue;
  if (count <= 3) return;
  // The two numbers are no longer operands: the entries after them move to the front.
  for (int i = 0; i + 2 < count; ++i)
    std::swap(Tokenizer.TokenAt(i + 1 - count), Tokenizer.TokenAt(i + 3 - count));
  Tokenizer.TokenCount = count - 2;
  ShowQuote();
}

uint32_t TPDFProcessor::UpdateStyle(double scale) {
  const uint32_t style = Document.Styles.TextStyle(std::fabs(State.FontSize * scale), *State.Font,
                                                   State.FillColor, State.RenderMode == 3);
  StyleChanged = !PageState.RunStyled || style != PageState.RunStyle;
  return style;
}

TPDFProcessor::TShownString TPDFProcessor::PlaceString() const {
  TShownString s;
  s.Font = State.Font;
  s.Size = State.FontSize;
  s.H = State.HorizScale;
  s.Tc = State.CharSpacing;
  s.Tw = State.WordSpacing;
  s.M = s.Size / 1000;
  THtMatrixData& R = s.R;
  R = Mul(State.CTM, State.TextMatrix);
  if (s.H != 0 && s.H != 1) R = Mul(R, SafeMake(s.H, 0, 0, 1, 0, 0));
  // Text that is not upright and unmirrored at an even scale is placed by its whole matrix,
  // turned so that the page's y axis (which grows downwards) does not mirror it.
  s.Transformed =
      R.Kind == TMatrixKind::General || R.a < 0 || std::fabs(std::fabs(R.a) - std::fabs(R.d)) > 0.1;
  if (s.Transformed) {
    s.Scale = 1;
    R = Mul(R, SafeMake(1, 0, 0, -1, 0, 0));
  } else {
    s.Scale = std::fabs(R.a) + std::fabs(R.b);
  }
  return s;
}

double TPDFProcessor::Adjustment(size_t k) const {
  return k < Line.Adjustments.size() && k <= size_t(Line.Length) ? Line.Adjustments[k] : 0;
}

TPDFProcessor::TRunLine TPDFProcessor::RunLineOf(const THtMatrixData& R, double& gap) const {
  const TPDFPageState& out = PageState;
  const double dx = R.e - out.RunEnd.X, dy = R.f - out.RunEnd.Y;
  if (NearZero(R.a) && NearZero(R.b)) return TRunLine::Degenerate;
  if (std::sqrt(dx * dx + dy * dy) > 64) return TRunLine::Off;
  bool on;
  if (NearZero(R.b)) {
    on = std::fabs(dy) <= 0.5;
    gap = dx / R.a;
  } else if (NearZero(R.a)) {
    on = std::fabs(dx) <= 0.5;
    gap = dy / R.b;
  } else {
    on = std::fabs(dx / R.a - dy / R.b) <= 0.5;
    gap = dx / R.a;
  }
  return on ? TRunLine::On : TRunLine::Off;
}

char16_t TPDFProcessor::TakeBackAccent(const TShownString& s) {
  // A spacing accent that ends the open run goes onto this string's first letter when the pen
  // was moved back under it (TeX draws "Ü" as "¨" and then "U" a little lower and to the left).
  // The letter then goes on from where the run stood before the accent. Characters that read as
  // other text (substitutes for the glyphs of repeated ToUnicode values) are never joined.
  TPDFPageState& out = PageState;
  const THtMatrixData& R = s.R;
  const bool plain = !Line.HasActual && !out.RunHasActual;
  if (!plain || out.RunCount() == 0 || Line.Length == 0 || s.Transformed || out.RunTransformed ||
      !NearZero(R.b) || !NearZero(out.RunMatrix.b) || !CarriesAccent(Line.Text[0]))
    return 0;
  const char16_t mark = CombiningAccent(out.RunChars.back());
  const double ahead = R.e - out.RunEnd.X, below = R.f - out.RunEnd.Y, size = out.RunSize;
  if (mark == 0 || ahead > -size / 4 || ahead <= -1.5 * size || std::fabs(below) >= size / 2)
    return 0;
  out.PopRunChar();
  out.RunEnd = R.TransformPoint(0, 0);
  return mark;
}

bool TPDFProcessor::JoinLoneSpace(const TShownString& s, double gap) {
  // A lone space in another style joins the run.
  TPDFPageState& out = PageState;
  const uint32_t spaceWidth = s.Font->SpaceWidth;
  if (!(Line.Length == 1 && Line.Text[0] == u' ') || !out.RunFont || spaceWidth == 0 ||
      spaceWidth != out.RunFont->SpaceWidth)
    return false;
  out.RunOffsets.back() += F(gap * s.Scale);
  const double v = s.Tw + s.Tc - Adjustment(1) * s.M;
  out.AppendRunChar(u' ', F(v * s.Scale));
  const double advance = v + spaceWidth * s.M;
  out.RunEnd = s.R.TransformPoint(advance, 0);
  Translate(State.TextMatrix, advance * (s.H != 0 ? s.H : 1));
  return true;
}

bool TPDFProcessor::ContinuesOpenRun(const TShownString& s, bool& spaced) const {
  // A run that starts less than a word gap after the open run's end, on its line or a little
  // above or below it, goes on with its text: it starts with U+2060 so that a word split by a
  // colour, font or baseline change (a link, a bold syllable, the full stop after a link, the
  // lowered E of a TeX logo) stays one word in the text. A raised or lowered run (a footnote
  // mark set a space after its word, the text after the mark) goes on with its line across a
  // word gap too, as that gap: the mark must not start a line, or a paragraph, of its own.
  const TPDFPageState& out = PageState;
  const THtMatrixData& R = s.R;
  spaced = false;
  if (out.RunCount() == 0 || s.Transformed || out.RunTransformed || !NearZero(R.b) ||
      !NearZero(out.RunMatrix.b))
    return false;
  const double ahead = R.e - out.RunEnd.X, below = R.f - out.RunEnd.Y;
  const double newSize = std::fabs(s.Size * (std::fabs(R.c) + std::fabs(R.d)));
  const double larger = std::max<double>(out.RunSize, newSize);
  // Raised or lowered and smaller, it may also tuck back under the run's last glyph (the small A
  // of the LaTeX logo).
  const double back =
      std::fabs(below) > 0.5 && newSize < 0.9 * out.RunSize ? out.RunSize / 2 : out.RunSize / 4;
  if (ahead < WordGap(out.RunSize) && ahead > -back && std::fabs(below) < out.RunSize / 2)
    return true;
  // Right-to-left text goes on to the left: a string that ends where the open run starts (a
  // number or a Latin word inside an Arabic or Hebrew line, the full stop after it) goes on with
  // it, when either holds right-to-left script or the open run goes on from another.
  const bool rightToLeft = ReadsRightToLeft(Line) || out.RunChars.front() == u'\u2060' ||
                           (out.RunHasActual && HasRightToLeft(out.RunActual));
  if (rightToLeft) {
    double width = LineAdvance(*s.Font, Line, s.Size) - Adjustment(0) * s.M;
    for (size_t i = 1; i <= size_t(Line.Length); ++i)
      width += (Line.Text[i - 1] == u' ' ? s.Tw : 0) - Adjustment(i) * s.M + s.Tc;
    const double behind = out.RunMatrix.e + out.RunLead * out.RunMatrix.a - (R.e + width * R.a);
    if (behind < WordGap(out.RunSize) && behind > -out.RunSize / 4 &&
        std::fabs(below) < out.RunSize / 2)
      return true;
  }
  if (ahead >= WordGap(out.RunSize) && ahead < larger && std::fabs(below) > 0.5 &&
      std::fabs(below) < larger / 2)
    return spaced = true;
  return false;
}

void TPDFProcessor::StartRun(const TShownString& s, double gap) {
  TPDFPageState& out = PageState;
  bool spaced = false;
  const bool continues = ContinuesOpenRun(s, spaced);
  // A word gap the file set by moving the pen ends the open run with a zero-width space, so the
  // words stay apart in the text.
  const int decodeMode = s.Font->DecodeMode;
  if ((decodeMode == 1 || decodeMode == 2) && out.RunCount() > 0 &&
      gap * s.Scale >= WordGap(out.RunSize) && IsWordChar(out.RunChars.back()))
    out.AppendRunChar(u'\u200B', 0);
  if (spaced && (out.RunChars.back() == u' ' || out.RunChars.back() == u'\u200B')) spaced = false;
  out.FinishRun();
  out.RunLead = 0;
  out.RunSize = F(std::fabs(s.Size * (std::fabs(s.R.c) + std::fabs(s.R.d))));
  out.RunAdvance = 0;
  out.RunMatrix = s.R;
  out.RunTransformed = s.Transformed;
  out.RunHasClip = out.ClipDepth > 0 && out.LastClipIsRect;
  if (out.RunHasClip) out.RunClipRect = out.LastClipRect;
  if (continues) out.AppendRunChar(u'\u2060', 0);
  if (spaced) out.AppendRunChar(u'\u200B', 0);
}

void TPDFProcessor::MarkWordGap(const TShownString& s, double adjustment) {
  // A TJ number that moves the next glyph by a word gap or more stands for a space the file does
  // not show (TeX and many others set word gaps this way): it gets a zero-width space so the
  // words stay apart in the text, as a gap between strings does.
  TPDFPageState& out = PageState;
  if (out.RunCount() > 0 && -adjustment * s.M * s.Scale >= WordGap(out.RunSize) &&
      out.RunChars.back() != u' ' && out.RunChars.back() != u'\u200B')
    out.AppendRunChar(u'\u200B', 0);
}

double TPDFProcessor::AppendShownChars(const TShownString& s, char16_t accent) {
  TPDFPageState& out = PageState;
  double advance = 0;
  if (out.RunCount() == 0) {
    out.RunLead = F(out.RunLead - Adjustment(0) * s.M);
  } else {
    out.RunOffsets.back() -= F(Adjustment(0) * s.M * s.Scale);
    MarkWordGap(s, Adjustment(0));
  }
  advance -= Adjustment(0) * s.M;
  const size_t n = size_t(Line.Length);
  // The advance of character k, in pixels, when each character comes from one code.
  const auto glyphAdvance = [&](size_t k) -> double {
    if (Line.Count != Line.Length || k >= size_t(Line.Count))
      return std::fabs(s.Size) * s.Scale / 2;
    TPDFLine glyph;
    glyph.Codes.push_back(Line.Codes[k]);
    glyph.Count = 1;
    return LineAdvance(*s.Font, glyph, s.Size) * s.Scale;
  };
  for (size_t i = 1; i <= n; ++i) {
    char16_t c = Line.Text[i - 1];
    if (c == u'\t') c = u'\u2005';
    const double w = c == u' ' ? s.Tw : 0;
    const double offset = w * s.Scale - Adjustment(i) * s.M * s.Scale + s.Tc * s.Scale;
    // An accent that the pen moved back from, by a quarter of the size or more, goes onto the
    // letter that follows, which stays where it stands: the gap before it is the gap from the
    // character before the accent (TeX sets the accent of a word's first letter a little after
    // the word gap, and the letter behind it).
    char16_t mark = i == 1 ? accent : 0;
    if (i > 1 && !Line.HasActual && !out.RunHasActual && CarriesAccent(c) &&
        out.RunChars.back() == Line.Text[i - 2] && CombiningAccent(out.RunChars.back()) != 0 &&
        out.RunOffsets.back() <= -std::fabs(s.Size) * s.Scale / 4) {
      mark = CombiningAccent(out.RunChars.back());
      const double shift = glyphAdvance(i - 2) + out.RunOffsets.back();
      out.PopRunChar();
      if (out.RunCount() == 0) {
        if (s.Scale != 0) out.RunLead = F(out.RunLead + shift / s.Scale);
      } else {
        out.RunOffsets.back() += F(shift);
        if (out.RunOffsets.back() >= WordGap(out.RunSize) && out.RunChars.back() != u' ' &&
            out.RunChars.back() != u'\u200B')
          out.AppendRunChar(u'\u200B', 0);
      }
    }
    if (mark != 0 && CarriesAccent(c)) AppendAccented(out, c, mark, F(offset));
    else
      out.AppendRunChar(c, F(offset),
                        Line.HasActual ? Line.ActualPart(int32_t(i - 1)) : UStringView(&c, 1));
    if (i < n) MarkWordGap(s, Adjustment(i));
    advance += w - Adjustment(i) * s.M + s.Tc;
  }
  return advance + LineAdvance(*s.Font, Line, s.Size);
}

void TPDFProcessor::ShowText() {
  TPDFPageState& out = PageState;
  const TShownString s = PlaceString();
  const char16_t accent = TakeBackAccent(s);
  bool same = out.RunCount() > 0 && s.R.SameAs(out.RunMatrix);
  double gap = 0;
  if (same) {
    const TRunLine line = RunLineOf(s.R, gap);
    if (line == TRunLine::Degenerate) return;
    same = line == TRunLine::On;
  }
  std::optional<uint32_t> style;
  if (StyleChanged || out.RunTransformed != s.Transformed || !out.RunStyled)
    style = UpdateStyle(s.Scale);
  if (same && StyleChanged && JoinLoneSpace(s, gap)) return;
  // A gap inside the run goes into its offsets.
  const int decodeMode = s.Font->DecodeMode;
  if (same && !s.Font->Widths.empty() && !NearZero(gap) && !StyleChanged && out.RunAdvance > -gap) {
    out.RunOffsets.back() += F(gap * s.Scale);
    out.RunAdvance = F(out.RunAdvance + gap);
    if ((decodeMode == 1 || decodeMode == 2) && gap * s.Scale >= WordGap(out.RunSize))
      out.AppendRunChar(u'\u200B', 0);
    gap = 0;
  }
  if (!same || StyleChanged || out.RunCount() == 0 || !NearZero(gap)) StartRun(s, gap);
  if (StyleChanged || !out.RunStyled) {
    if (!style) style = UpdateStyle(s.Scale);
    out.RunStyle = *style;
    out.RunStyled = true;
    out.RunFont = State.Font;
    StyleChanged = false;
  }
  const double advance = AppendShownChars(s, accent);
  out.RunAdvance = F(out.RunAdvance + advance);
  out.RunEnd = s.R.TransformPoint(advance, 0);
  Translate(State.TextMatrix, advance * s.H);
}

void TPDFProcessor::ShowTextOnly() {
  TPDFPageState& out = PageState;
  const TShownString s = PlaceString();
  bool same = out.RunCount() > 0;
  double gap = 0;
  if (same) {
    const TRunLine line = RunLineOf(s.R, gap);
    if (line == TRunLine::Degenerate) return;
    same = line == TRunLine::On;
  }
  StyleChanged = State.Font != out.RunFont;
  if (same && !s.Font->Widths.empty() && !NearZero(gap) && !StyleChanged && out.RunAdvance > -gap) {
    out.RunOffsets.back() += F(gap * s.Scale);
    out.RunAdvance = F(out.RunAdvance + gap);
    gap = 0;
  }
  if (!same || out.RunCount() == 0 || !NearZero(gap)) {
    const float previousSize = out.RunSize;
    out.FlushTextOnly();
    out.PendingSpace = std::fabs(gap * s.Scale) >= previousSize / 6;
    out.RunLead = 0;
    out.RunSize = F(std::fabs(s.Size * (std::fabs(s.R.c) + std::fabs(s.R.d))));
    out.RunAdvance = 0;
    out.RunMatrix = s.R;
  }
  if (StyleChanged) out.RunFont = State.Font;
  double advance = 0;
  if (out.RunCount() == 0) out.RunLead = F(out.RunLead - Adjustment(0) * s.M);
  else out.RunOffsets.back() -= F(Adjustment(0) * s.M * s.Scale);
  advance -= Adjustment(0) * s.M;
  for (size_t i = 1; i <= size_t(Line.Length); ++i) {
    const char16_t c = Line.Text[i - 1];
    const double w = c == u' ' ? s.Tw : 0;
    out.AppendRunChar(c, F(w * s.Scale - Adjustment(i) * s.M * s.Scale + s.Tc * s.Scale),
                      Line.ActualPart(int32_t(i - 1)));
    advance += w - Adjustment(i) * s.M + s.Tc;
  }
  advance += LineAdvance(*s.Font, Line, s.Size);
  out.RunAdvance = F(out.RunAdvance + advance);
  out.RunEnd = s.R.TransformPoint(advance, 0);
  Translate(State.TextMatrix, advance * s.H);
}

void TPDFProcessor::TextOnlyLineBreak() {
  PageState.FlushTextOnly();
  const UString& text = PageState.TextBuffer.Str();
  if (text.empty() || (text.back() != u'-' && text.back() != u'\u00AD'))
    PageState.TextBuffer << u'\r';
}

void TPDFProcessor::RunTextOnly() {
  while (!Tokenizer.EndOfData || NextContentPart()) {
    CheckWork();
    TPDFToken& token = Tokenizer.Current();
    if (token.Kind != ptOperator) {
      if (!CountOperand()) break;
      continue;
    }
    if (--PageState.Budget < 0) break;
    const int32_t key = token.Key;
    const int operands = OperandCount();
    try {
      switch (key) {
        case PDFKey("TL"):
          if (operands >= 1) State.Leading = -Num(1);
          break;
        case PDFKey("Tc"):
          if (operands >= 1) State.CharSpacing = Num(1);
          break;
        case PDFKey("Tw"):
          if (operands >= 1) State.WordSpacing = Num(1);
          break;
        case PDFKey("Tz"):
          if (operands >= 1) State.HorizScale = std::fabs(Num(1)) / 100;
          break;
        case PDFKey("Tf"):
          if (operands >= 2) SelectFont();
          break;
        case PDFKey("Q"): Restore(); break;
        case PDFKey("q"): {
          if (!MaySave()) break;
          TPDFState saved = State;
          StateStack.push_back(saved);
          TPDFState fresh;
          fresh.CTM = saved.CTM;
          fresh.Font = saved.Font;
          fresh.FontSize = saved.FontSize;
          fresh.CharSpacing = saved.CharSpacing;
          fresh.WordSpacing = saved.WordSpacing;
          fresh.TextMatrix = saved.TextMatrix;
          fresh.LineMatrix = saved.LineMatrix;
          State = fresh;
          break;
        }
        case PDFKey("T*"):
          PageState.FlushTextOnly();
          if (State.Leading != 0) TextOnlyLineBreak();
          NextLine();
          break;
        case PDFKey("'"):
          if (operands >= 1) {
            TextOnlyLineBreak();
            ShowQuote();
          }
          break;
        case PDFKey("\""):
          if (operands >= 2) {
            if (operands >= 3) TextOnlyLineBreak();
            ShowDoubleQuote();
          }
          break;
        case PDFKey("Td"):
        case PDFKey("TD"):
        case PDFKey("Tm"): {
          if (operands < (key == PDFKey("Tm") ? 6 : 2)) break;
          if (key == PDFKey("Tm")) SetTextMatrix();
          else MoveText(key == PDFKey("TD"));
          const THtMatrixData& t = State.TextMatrix;
          const double k = std::fabs(t.a) + std::fabs(t.b);
          if (PageState.RunCount() > 0 &&
              (std::fabs(PageState.RunEnd.Y - t.f) > 1 ||
               PageState.RunEnd.X < t.e - State.FontSize * k / 4 - State.CharSpacing * k))
            TextOnlyLineBreak();
          break;
        }
        case PDFKey("BT"):
          State.TextMatrix = THtMatrixData::Identity();
          State.LineMatrix = THtMatrixData::Identity();
          break;
        case PDFKey("Tj"):
        case PDFKey("TJ"):
          if (operands >= 1) ShowStrings();
          break;
        case PDFKey("BI"): InlineImage(); break;
        case PDFKey("Do"):
          if (operands >= 1) DoXObject();
          break;
        default: break;
      }
    } catch (const EHtException&) {
    }
    Tokenizer.TokenCount = 0;
    Tokenizer.NextToken();
  }
  PageState.FlushTextOnly();
}
