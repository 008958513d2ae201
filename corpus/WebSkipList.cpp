/*
 * Builds lookups over Web Skip rows that key each row by domain, "|" and text, both for the active
 * keys and for deciding which page lines are new.
 */
#include "corpus/WebSkipList.h"

#include <unordered_map>
#include <unordered_set>

namespace {

UString RowKey(const UString& domain, const UString& text) { return domain + u"|" + text; }

}  // namespace

TWebSkipKeys WebSkipKeys(const std::vector<TWebSkipRow>& rows) {
  std::unordered_map<UString, bool> states;
  // Assignment lets the last row for a key win: a checked row and then an unchecked one for "a|x"
  // leave that key out.
  for (const TWebSkipRow& row : rows) states[RowKey(row.Domain, row.Text)] = row.Checked;
  TWebSkipKeys keys;
  for (auto& [key, checked] : states)
    if (checked) keys.insert(key);
  return keys;
}

std::vector<TWebSkipRow> NewWebSkipRows(const std::vector<TWebSkipRow>& rows, const UString& domain,
                                        const std::vector<UString>& lines) {
  std::unordered_set<UString> keys;
  for (const TWebSkipRow& row : rows) keys.insert(RowKey(row.Domain, row.Text));
  std::vector<TWebSkipRow> added;
  for (const UString& line : lines) {
    UString text = Trim(line);
    // The insert fails for keys already in rows or already added from this page; text shorter than
    // six characters after trimming is skipped.
    if (text.size() < 6 || !keys.insert(RowKey(domain, text)).second) continue;
    added.push_back({true, domain, std::move(text)});
  }
  return added;
}
