// Widths and names of PDF fonts: the built-in widths of the standard fonts, the /W widths of
// composite fonts, the advance of a line of codes, the ascent and descent of a font descriptor
// brought to a 1000-unit em, and the family name the output writes for a font.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/UString.h"

class TPDFArray;

// Widths of a standard font named by /BaseFont (compared exactly) for codes 30..255, in
// thousandths of the text size; empty for a font the program has no widths for. Helvetica and
// Times styles (with "Arial" and "Times" for the plain ones), every Courier style (600), Symbol
// and ZapfDingbats.
std::vector<int32_t> Standard14Widths(std::string_view baseFont);
constexpr int32_t kStandard14FirstChar = 30;
constexpr int32_t kStandard14LastChar = 255;

// One element of a /W array: a number or an array of numbers.
using TWidthsElement = std::variant<double, std::vector<double>>;

// A width table read as runs of indexes: a run gives its indexes one width, or the widths of a
// list, so a table spanning every CID with a few ranges holds a few runs. Indexes below size()
// that no run holds have the default width.
class TWidthRuns {
 public:
  TWidthRuns() = default;
  // The widths of indexes 0..widths.size() - 1, one each.
  explicit TWidthRuns(std::vector<int32_t> widths);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int32_t operator[](size_t i) const;
  size_t RunCount() const { return runs_.size(); }

  // Building: disjoint runs in any order, then Finish. A list's run has its widths, one per
  // index, appended by the caller to the vector AddListRun returns.
  void AddRun(uint32_t first, uint32_t last, int32_t width);
  std::vector<int32_t>& AddListRun(uint32_t first, uint32_t last);
  void Finish(size_t size, int32_t defaultWidth);

 private:
  struct TRun {
    uint32_t First, Last;
    int32_t Width;     // a run of one width
    int64_t ValuesAt;  // a list's run: the width of First at values_[ValuesAt]; -1 otherwise
  };
  std::vector<TRun> runs_;  // disjoint, by First
  std::vector<int32_t> values_;
  size_t size_ = 0;
  int32_t default_ = 0;
};

// Widths of a composite font indexed by CID from its /W array and /DW default. Entries between the
// CIDs that /W sets hold dw; CIDs above 65,535 and negative ones are ignored. firstWidthCID is
// the first CID set, -1 when none.
struct TCIDWidths {
  TWidthRuns Widths;
  int32_t FirstWidthCID = -1;
};
TCIDWidths ReadCIDWidths(std::span<const TWidthsElement> w, int32_t dw);
// The elements of a /W array object (references resolved; anything else reads as 0).
std::vector<TWidthsElement> WidthsElements(TPDFArray& w);
constexpr int64_t kMaxWidthCID = 65535;

// The advance of codes in text-space units: each code's width (widths[code - firstChar], or
// missingWidth where that is outside the array or 0) times size / 1000.
float LineWidth(std::span<const int32_t> widths, int32_t firstChar, int32_t missingWidth,
                std::span<const uint32_t> codes, float size);

// /Ascent and /Descent scaled so that ascent + |descent| is 1000 (unchanged when that sum is 0).
struct TAscentDescent {
  int32_t Ascent;
  int32_t Descent;
};
TAscentDescent NormalizeAscentDescent(int32_t ascent, int32_t descent);

// The family name a font is written under, and the bold and italic its name asks for.
// hasProgram: the font embeds its program (its name is then kept apart per font dictionary by
// the dictionary's object number). bold and italic come in with what the descriptor said.
UString NormalizeFontName(UStringView fontName, bool hasProgram, int64_t objectNumber, bool& bold,
                          bool& italic);
