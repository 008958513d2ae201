// Turns CSS declaration texts into shared class names for one document, and writes the document's
// style sheet from them. Equal declaration texts share one class: the first registration names
// it, later names are only recorded as aliases (MappedName). Each document owns its own indexer,
// so readers on two threads never share one.
#pragma once

#include <cstddef>
#include <deque>
#include <unordered_map>

#include "platform/UString.h"

class TCSSStyleSet;
class TFastString;

class TStyleIndexer {
 public:
  TStyleIndexer() = default;
  // The look-ups hold views into the indexer's own classes: a copy would point into the original.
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
  struct TClass {
    UString Name;
    UString Declarations;
  };

  bool NameTaken(const UString& name) const;
  UString NextGeneratedName();

  // A deque keeps each class where it is as more are added, so the look-ups below hold views of
  // its texts rather than second copies (a document whose runs keep changing colour has tens of
  // thousands of classes).
  std::deque<TClass> classes_;
  std::unordered_map<UStringView, size_t> byDeclarations_;
  std::unordered_map<UStringView, size_t> byName_;
  std::unordered_map<UString, UString> aliases_;
  size_t generated_ = 0;
  // The reused buffer of ClassForStyleSet.
  UString setText_;
};
