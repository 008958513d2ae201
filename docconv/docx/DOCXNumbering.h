// One numbering definition of a DOCX document (a `w:num` with its abstract definition and level
// overrides): list formats, start values and running counters for 21 levels, the list-marker CSS
// rules it adds to the document's style sheet, and the marker text written inline when a list is
// interrupted. Numberings over the same abstract definition continue each other's counters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ElementStyle.h"
#include "platform/UString.h"

class TDOCXDocument;
class THtXMLNode;
class TDOCXNumbering;

using TDOCXNumberingList = std::vector<std::unique_ptr<TDOCXNumbering>>;

class TDOCXNumbering {
 public:
  static constexpr int kLevels = 21;

  // `numNode` is the w:num element (null when the id has none); `cache` the numberings created
  // before this one, owned by the document. Adds the level's list-marker rules to `document`.
  TDOCXNumbering(const THtXMLNode* numNode, const TDOCXNumberingList& cache,
                 TDOCXDocument& document);

  // Whether a level number (w:ilvl) names one of the 21 levels; others mean "not numbered".
  static bool ValidLevel(int64_t level) { return level >= 0 && level < kLevels; }

  // The number text of a level with its level text ("%1.%2." -> "3.2.") and a trailing blank,
  // as HTML (the level text encoded, a bullet as a character reference); a level outside 0..20
  // gives "".
  UString MarkerText(int level) const;
  // The same marker as text, not markup.
  UString MarkerPlainText(int level) const;
  // Moves a level's counter on; numbered levels pass the count to every numbering over the same
  // abstract definition and restart the levels below.
  void Advance(int level);

  const THtXMLNode* Num = nullptr;
  const THtXMLNode* AbstractNum = nullptr;
  std::array<int32_t, kLevels> Start{};
  std::array<int32_t, kLevels> Counter{};
  std::array<TListStyleType, kLevels> Format{};
  std::array<const THtXMLNode*, kLevels> LevelPPr{};
  std::array<UString, kLevels> LevelText;
  bool Interrupted = false;
  int64_t AbstractNumId = 0;

 private:
  UString Marker(int level, bool markup) const;
  const TDOCXNumberingList& FCache;
};

// A list number as letters: 1 -> "a", 26 -> "z", 27 -> "aa", 28 -> "bb", ...; capped so that a
// damaged counter cannot make a long marker.
UString LetterNumber(int64_t number, bool upper);
