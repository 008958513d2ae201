// Turns CSS declaration texts into shared class names for one document, and writes the document's
// style sheet from them. Equal declaration texts share one class: the first registration names
// it, later names are only recorded as aliases (MappedName). Each document owns its own indexer,
// so readers on two threads never share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/UString.h"

class TCSSStyleSet;
class TFastString;

class TStyleIndexer {
 public:
  TStyleIndexer() = default;
  // The classes point into the indexer's own text blocks: a copy would point into the original.
  TStyleIndexer(const TStyleIndexer&) = delete;
  TStyleIndexer& operator=(const TStyleIndexer&) = delete;
  TStyleIndexer(TStyleIndexer&&) = default;
  TStyleIndexer& operator=(TStyleIndexer&&) = default;

  // The class for a declaration text. A text seen before answers its first class (and records
  // preferredName as an alias of it). A new text becomes a class named preferredName, or, when that
  // is empty or already names something else, the next free generated name "f0", "f1", ...
  UString ClassForStyle(UStringView declarations, UStringView preferredName = {});

  // The class a name was registered under: the class itself, the class it was mapped onto, or the
  // name unchanged when the indexer never saw it.
  UString MappedName(UStringView name) const;

  // Takes the run-level declarations font-family, font-size, color, background-color and
  // line-height out of `style` (emptied there, still counted) and answers the shared class for
  // them; "" and no change when none of the five has a value.
  UString ClassForStyleSet(TCSSStyleSet& style);

  size_t Count() const { return classes_.size(); }

  // The style sheet: "." + name + "{" + declarations + "}" + CR LF per class, in registration
  // order. Names that are not plain CSS identifiers are escaped so that the selector still matches
  // the class attribute; "<" is escaped everywhere so the sheet cannot end its style element.
  UString CSS() const;
  void WriteCSS(TFastString& out) const;

 private:
  // A class's name and then its declarations, kept together in one of the indexer's text blocks:
  // a byte a character when every character is below U+0100 (CSS text nearly always is), two
  // bytes (in the machine's order) otherwise. A document whose runs keep changing colour has a
  // class per run, so a class costs its text and a few words, not two strings and two map nodes.
  struct TClass {
    const uint8_t* Text = nullptr;
    uint32_t NameLength = 0;
    uint32_t DeclarationsLength : 31 = 0;
    uint32_t Wide : 1 = 0;
  };

  bool NameTaken(UStringView name) const;
  UString NextGeneratedName();
  void Add(UStringView name, UStringView declarations);
  // The index of the class whose name (or declarations) is `text`, or -1.
  int64_t Find(const std::vector<uint32_t>& table, bool byName, UStringView text) const;
  void Insert(std::vector<uint32_t>& table, bool byName, uint32_t index);
  void Grow(std::vector<uint32_t>& table, bool byName);
  UString NameOf(const TClass& c) const;
  // Characters [from, from + length) of a class's text, appended to `out`.
  void AppendText(const TClass& c, size_t from, size_t length, UString& out) const;
  bool TextEquals(const TClass& c, size_t from, size_t length, UStringView text) const;
  uint64_t TextHash(const TClass& c, bool name) const;

  std::deque<TClass> classes_;
  // Blocks of class texts; a block is never moved or freed while the indexer lives, so the
  // classes point into them.
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  uint8_t* blockFree_ = nullptr;
  size_t blockLeft_ = 0;
  // Open-addressed hash tables of 1 + a class's index (0 for a free slot), at most half full.
  std::vector<uint32_t> byDeclarations_;
  std::vector<uint32_t> byName_;
  std::unordered_map<UString, UString> aliases_;
  size_t generated_ = 0;
  // The reused buffer of ClassForStyleSet.
  UString setText_;
};
