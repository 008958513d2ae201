// A set of CSS declarations (property name and value) kept in name order, as the readers build
// them for one paragraph, run, cell or shape before writing them as a style attribute or a class
// rule. Names are stored in ASCII lower case; setting a name replaces its value. A property set to
// an empty value stays in the set (it still counts) but is left out of the text form.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Measure.h"
#include "platform/UString.h"

class TFastString;

// A value that holds nothing but characters up to U+0020 is blank: it is not written.
bool IsBlankCSSValue(UStringView value);

struct TCSSProperty {
  UString Name;
  UString Value;
};

class TCSSStyleSet {
 public:
  TCSSStyleSet() = default;
  // A set holding the declarations of a style attribute's text.
  explicit TCSSStyleSet(UStringView declarations) { ParseDeclarations(declarations); }

  // The value of a property, "" when the set has no such property.
  UString GetValue(UStringView name) const;
  // The entry of that name (any case), or null; valid until the set changes.
  const TCSSProperty* Find(UStringView name) const;
  // Whether the set holds an entry of that name, emptied or not.
  bool Has(UStringView name) const;
  // Adds or replaces the entry. An empty value keeps the entry but hides it from AsString.
  void SetValue(UStringView name, UStringView value);
  // Drops the entry altogether (unlike setting it empty, it no longer counts).
  void Remove(UStringView name);
  void Clear() { properties_.clear(); }

  // Every entry, emptied ones included.
  size_t Count() const { return properties_.size(); }
  bool Empty() const { return properties_.empty(); }
  const std::vector<TCSSProperty>& Properties() const { return properties_; }

  // "name:value;" for each entry whose value is not blank, in name order, without spaces.
  UString AsString() const;
  // "" when AsString is empty, else " style=\"" + AsString + "\"", the declarations through the
  // attribute encoder (a font name from a document may hold a double quote).
  UString AsStyleAttr() const;
  // AsStyleAttr written straight into `out`.
  void WriteStyleAttr(TFastString& out) const;

  // Adds the declarations of a style attribute or rule body ("a:b; c:d"); a later declaration of a
  // name replaces an earlier one. Comments are skipped; semicolons inside quotes or parentheses do
  // not split; a trailing "!important" is dropped; declarations without a name, a colon or a value
  // are ignored, as are names that are not CSS identifiers.
  void ParseDeclarations(UStringView text);

  // The property read as a CSS length in pixels (TMeasure); 0 when absent or not a length.
  double GetLength(UStringView name, const TMeasureBase& base = {}) const;

  // Copies each entry of `other` whose name this set does not hold.
  void AddMissing(const TCSSStyleSet& other);
  // Copies every entry of `other`, replacing entries of the same name.
  void Merge(const TCSSStyleSet& other);

 private:
  // Index of the first entry whose name is not less than `name`.
  size_t LowerBound(UStringView name) const;
  // Adds entries sorted by name, each name once; `replace` decides which value a name in both
  // sets keeps.
  void MergeSorted(std::vector<TCSSProperty> sorted, bool replace);

  std::vector<TCSSProperty> properties_;
};
