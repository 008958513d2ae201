// The looks of a document's text runs and stroked paths, numbered once per document in the order
// its pages first use them. Two looks are one when everything the page shows of them is: the
// size and the stroke width to a hundredth of a pixel, the font's family, weight and slant, the
// colour (invisible text has none). The interpreter starts a new run where the look changes; the
// page markup names a look's class after its number and writes its style from it; the corpus walk
// compares the numbers.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>

#include "platform/UString.h"

class THtBaseFont;

class TPDFStyles {
 public:
  struct TStyle {
    enum class TKind : uint8_t { Text, Stroke };
    TKind Kind = TKind::Text;
    bool Invisible = false;  // text drawn in render mode 3
    uint32_t Color = 0;      // ARGB: a text's fill, a stroke's colour
    // A text's font size or a stroke's width, in pixels.
    double Size = 0;
    // The font whose family, weight and slant a text look takes (the first font met of them).
    const THtBaseFont* Font = nullptr;
  };

  // The number of a text look: `size` in pixels, `font` (outlives the table), the fill colour.
  uint32_t TextStyle(double size, const THtBaseFont& font, uint32_t fill, bool invisible);
  // The number of a stroke look.
  uint32_t StrokeStyle(uint32_t color, double width);

  size_t Count() const { return styles_.size(); }
  const TStyle& operator[](size_t number) const { return styles_[number]; }
  void Clear();

 private:
  struct TKey {
    uint64_t Size;  // SizeKey
    uint64_t Look;  // kind, invisibility, family and colour
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    size_t operator()(const TKey& key) const;
  };
  uint32_t Number(const TKey& key, const TStyle& style);
  // The family of a font (its name, weight and slant), numbered as first met.
  uint32_t FamilyOf(const THtBaseFont& font);

  std::deque<TStyle> styles_;
  std::unordered_map<TKey, uint32_t, TKeyHash> numbers_;
  std::unordered_map<const THtBaseFont*, uint32_t> fontFamilies_;
  std::unordered_map<UString, uint32_t> families_;
};
