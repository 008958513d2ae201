/*
 * Turns one w:num and its abstract definition into per-level list state for paragraph writing. The
 * constructor takes, for each w:lvl, the matching w:lvlOverride level when there is one, and
 * records the format, start, level text and paragraph properties. For each numbered level it adds
 * a li::marker CSS rule to the document. It then copies the counters of the first other cached
 * numbering over the same abstract id. Advance moves a level on and writes the new value into
 * every cached numbering sharing that id. Marker reads the counters to spell a marker inline.
 */
#include "docconv/docx/DOCXNumbering.h"

#include <algorithm>
#include <limits>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXMeasures.h"
#include "docconv/docx/DOCXRunNodes.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/XMLNode.h"

namespace {

// Word continues letters past "z" by repeating them; beyond this many repeats a counter is damage.
constexpr int64_t kMaxLetterRepeats = 30;

// Text that does not parse as an integer gives the fallback, so a missing attribute behaves like
// its default.
int64_t IntOr(const UString& text, int64_t fallback) {
  int64_t value = 0;
  return TryParseInt(text, value) ? value : fallback;
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int32_t ClampInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Only these six w:numFmt names are recognised. Any other name, or an empty one, gives lstNone,
// which is neither a bullet nor numbered.
TListStyleType FormatOf(const UString& name) {
  if (name == u"bullet") return lstCircle;
  if (name == u"decimal") return lstDecimal;
  if (name == u"lowerLetter") return lstLowerAlpha;
  if (name == u"lowerRoman") return lstLowerRoman;
  if (name == u"upperLetter") return lstUpperAlpha;
  if (name == u"upperRoman") return lstUpperRoman;
  return lstNone;
}

// Relies on the numbered formats lying between lstDecimal and lstUpperRoman in the enum. lstCircle
// and lstNone fall outside that range.
bool IsNumbered(TListStyleType format) { return format >= lstDecimal && format <= lstUpperRoman; }

const char16_t* CSSListType(TListStyleType format) {
  switch (format) {
    case lstDecimal: return u"decimal";
    case lstLowerAlpha: return u"lower-alpha";
    case lstUpperAlpha: return u"upper-alpha";
    case lstLowerLatin: return u"lower-latin";
    case lstUpperLatin: return u"upper-latin";
    case lstLowerRoman: return u"lower-roman";
    default: return u"upper-roman";
  }
}

// The marker content of a numbered level: the level text around the CSS counter that stands for
// the level's own placeholder; a level text without that placeholder is shown as it is.
UString MarkerContent(const UString& levelText, int level, TListStyleType format) {
  // A level with no text gets a quoted blank, so the marker still takes up space.
  if (levelText.empty()) return u"\" \"";
  const UString counter = u"counter(list-item, " + UString(CSSListType(format)) + u")";
  const UString placeholder = u"%" + IntToStrU(level + 1);
  const UString quoted = CSSQuoted(levelText, u'"');
  // The closing quote is replaced by two spaces and a quote, which puts room between the marker
  // and the item text. When the quoted text is "%1." this gives "%1.  ".
  const UString q = quoted.substr(0, quoted.size() - 1) + u"  \"";
  // Only the first occurrence of this level's own placeholder (%1 for level 0) becomes the CSS
  // counter.
  const size_t at = q.find(placeholder);
  if (at == UString::npos) return q;
  const UString after = q.substr(at + placeholder.size());
  // When the placeholder opens the string, nothing precedes the counter. Level 0 with "%1." gives
  // counter(list-item, decimal) ".  ".
  if (at == 1) return counter + u" \"" + after;
  return q.substr(0, at) + u"\" " + counter + u" \"" + after;
}

}  // namespace

UString LetterNumber(int64_t number, bool upper) {
  // Clamped to 1..780 (26 letters times 30 repeats), so 0 or a negative counter prints "a".
  number = std::clamp<int64_t>(number, 1, 26 * kMaxLetterRepeats);
  const auto letter = static_cast<char16_t>((upper ? u'A' : u'a') + (number - 1) % 26);
  // The letter repeats once per full pass of the alphabet. For 28: (28-1)%26 = 1 gives 'b', and
  // (28-1)/26+1 = 2 copies gives "bb".
  return UString(static_cast<size_t>((number - 1) / 26 + 1), letter);
}

TDOCXNumbering::TDOCXNumbering(const THtXMLNode* numNode, const TDOCXNumberingList& cache,
                               TDOCXDocument& document)
    : Num(numNode), FCache(cache) {
  // Levels that the abstract definition does not describe stay bullets.
  Format.fill(lstCircle);
  if (numNode && document.NumberingPart) {
    const UString& abstractId = numNode->Value(u"w:abstractNumId/@w:val");
    // Looked up only when the document has a numbering part and the w:num has a w:abstractNumId
    // child. Otherwise AbstractNum stays null and every level keeps its defaults.
    if (numNode->NodebyName(u"w:abstractNumId")) AbstractNum = document.FindAbstractNum(abstractId);
  }
  if (AbstractNum) {
    AbstractNumId = IntOr(AbstractNum->GetAttribute(u"w:abstractNumId"), 0);
    for (size_t i = 0; i < AbstractNum->ChildCount(); ++i) {
      const THtXMLNode* lvl = AbstractNum->Child(i);
      if (lvl->Tag() != u"w:lvl") continue;
      const int64_t l = IntOr(lvl->GetAttribute(u"w:ilvl"), 0);
      // Levels outside the 21 that lists have are left out rather than written past the arrays.
      if (!ValidLevel(l)) continue;
      const auto level = static_cast<size_t>(l);
      for (size_t j = 0; j < numNode->ChildCount(); ++j) {
        const THtXMLNode* over = numNode->Child(j);
        // A missing w:ilvl on the override parses as -1, which matches no valid level. Only the
        // first matching override is considered, and one without a w:lvl leaves the abstract level
        // in place.
        if (over->Tag() == u"w:lvlOverride" && IntOr(over->GetAttribute(u"w:ilvl"), -1) == l) {
          if (const THtXMLNode* overLvl = over->NodebyName(u"w:lvl")) lvl = overLvl;
          break;
        }
      }
      LevelPPr[level] = lvl->NodebyName(u"w:pPr");
      Format[level] = FormatOf(lvl->Value(u"w:numFmt/@w:val"));
      Start[level] = ClampInt32(IntOr(lvl->Value(u"w:start/@w:val"), 1));
      // One below the start, so the first Advance reaches the start value: with start 5 the
      // counter is 4, and the first item is 5. The widening to int64 keeps start INT32_MIN from
      // overflowing.
      Counter[level] = ClampInt32(int64_t{Start[level]} - 1);
      LevelText[level] = lvl->Value(u"w:lvlText/@w:val");
      // A bullet in the Symbol or Wingdings font is the character that font shows; a symbol
      // font's private-use bullet in any other font is Symbol's.
      if (Format[level] == lstCircle) {
        if (const THtXMLNode* runProps = lvl->NodebyName(u"w:rPr")) {
          TCSSStyleSet font;
          TDOCXNode::ParseStyle(*runProps, font, &document, false);
          if (const TCSSProperty* family = font.Find(u"font-family"))
            LevelText[level] =
                SymbolFontTextToUnicode(DOCXSymbolFontOf(family->Value), LevelText[level]);
        }
        // Applies whether or not an rPr font was found, so the private-use bullet of a symbol font
        // is mapped in every bullet level text.
        LevelText[level] = WithoutSymbolPrivateUse(LevelText[level]);
      }
      if (IsNumbered(Format[level])) {
        // The selector's class ends in an underscore and the level number, the same form as the
        // class OpenList in the paragraph code writes on the ol.
        document.AddCSS(u".lfm" + StyleClassName(numNode->GetAttribute(u"w:numId")).substr(2) +
                        u"_" + IntToStrU(l) + u" li::marker {content:" +
                        MarkerContent(LevelText[level], static_cast<int>(l), Format[level]) + u"}");
      }
    }
  }
  // The counters are copied from the first earlier numbering over the same abstract id, so a w:num
  // that reuses an abstract definition carries on its count.
  for (const auto& other : FCache) {
    if (other.get() != this && other->AbstractNumId == AbstractNumId) {
      Counter = other->Counter;
      break;
    }
  }
}

UString TDOCXNumbering::Marker(int level, bool markup) const {
  if (!ValidLevel(level)) return {};
  auto numberText = [this](int i, UString& text) {
    // A counter that has not yet moved (0 or below) is shown as 1. Formats other than decimal and
    // letters leave the text as it was.
    const int64_t n = std::max<int64_t>(Counter[static_cast<size_t>(i)], 1);
    switch (Format[static_cast<size_t>(i)]) {
      case lstDecimal: text = IntToStrU(n); break;
      case lstLowerAlpha: text = LetterNumber(n, false); break;
      case lstUpperAlpha: text = LetterNumber(n, true); break;
      default: break;
    }
  };
  UString result;
  const TListStyleType format = Format[static_cast<size_t>(level)];
  if (format == lstCircle || format == lstDisk)
    result = markup ? UString(u"&#9679;") : UString(u"\u25CF");
  else numberText(level, result);
  // A non-empty level text replaces the bullet or number. Each %k from %1 to this level's own
  // placeholder is filled with level k-1's number. For level 1 with counters 3 and 2 and text
  // "%1.%2.", the result is "3.2.".
  if (!LevelText[static_cast<size_t>(level)].empty()) {
    UString number = result;
    result = markup ? HtHTMLEncode(LevelText[static_cast<size_t>(level)])
                    : LevelText[static_cast<size_t>(level)];
    for (int i = 0; i <= level; ++i) {
      numberText(i, number);
      result = ReplaceAll(result, u"%" + IntToStrU(i + 1), number);
    }
  }
  return result + u" ";
}

UString TDOCXNumbering::MarkerText(int level) const { return Marker(level, true); }

UString TDOCXNumbering::MarkerPlainText(int level) const { return Marker(level, false); }

void TDOCXNumbering::Advance(int level) {
  if (!ValidLevel(level)) return;
  const auto l = static_cast<size_t>(level);
  // Saturates at INT32 max rather than wrapping.
  if (Counter[l] < std::numeric_limits<int32_t>::max()) ++Counter[l];
  // Bullet levels count on their own and restart neither the deeper levels nor the other
  // numberings.
  if (!IsNumbered(Format[l])) return;
  auto follow = [&](TDOCXNumbering& other) {
    other.Counter[l] = Counter[l];
    // Deeper levels drop to 0, so after moving level 0 from 2 to 3, level 1 starts again and its
    // next Advance makes it 1.
    for (size_t j = l + 1; j < kLevels; ++j) other.Counter[j] = 0;
  };
  // Applied to this numbering too, which is what resets its own deeper levels.
  follow(*this);
  for (const auto& other : FCache) {
    if (other.get() != this && other->AbstractNumId == AbstractNumId) follow(*other);
  }
}
