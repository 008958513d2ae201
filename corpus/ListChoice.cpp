/*
 * Picks the next row to process from a view of the list and the current time. One pass counts the
 * skipped rows and names those still marked as started. A second pass records, per domain, the
 * newest start time of its web rows that parses. A pending web row whose domain has rested is
 * tried first, then a pending local row. The same wrap-around search serves both.
 */
#include "corpus/ListChoice.h"

#include <unordered_map>

#include "corpus/ListRules.h"

TListChoice ChooseNextRow(const std::vector<TListRowView>& rows, int start, int64_t now) {
  TListChoice choice;
  const int count = static_cast<int>(rows.size());
  if (start < 0 || start >= count) start = 0;
  for (int i = 0; i < count; ++i) {
    // A row still in the started colour was started by an earlier choice and not finished; it is
    // counted here as skipped as well.
    if (rows[static_cast<size_t>(i)].StatusColor == kStartedColor) choice.NewlySkipped.push_back(i);
    if (rows[static_cast<size_t>(i)].StatusColor == kStartedColor ||
        rows[static_cast<size_t>(i)].StatusColor == kSkippedColor)
      ++choice.SkippedCount;
  }
  // A status that ParseListTime rejects adds no time, so it never holds its domain back.
  std::unordered_map<UStringView, int64_t> latest;
  bool webPending = false;
  for (const TListRowView& row : rows) {
    if (!IsWebEntry(row.Value) || row.Domain.empty()) continue;
    if (row.Status.empty()) {
      webPending = true;
      continue;
    }
    if (const auto started = ParseListTime(row.Status)) {
      auto [it, inserted] = latest.emplace(row.Domain, *started);
      if (!inserted && *started > it->second) it->second = *started;
    }
  }
  // Two rounds: from the start row down, then from the top when the start was not the top.
  const auto search = [&](auto&& take) {
    // With start 3 of 5 rows, rows 3 and 4 are tried, then rows 0 to 4; start 0 needs one round
    // only.
    for (int round = 0; round < (start > 0 ? 2 : 1); ++round)
      for (int i = round == 0 ? start : 0; i < count; ++i)
        if (take(rows[static_cast<size_t>(i)])) return i;
    return -1;
  };
  if (webPending) {
    choice.Row = search([&](const TListRowView& row) {
      if (!IsWebEntry(row.Value) || row.Domain.empty() || !row.Status.empty()) return false;
      const auto it = latest.find(row.Domain);
      // For a domain last started at 1000, now 1030 gives 30, which is not more than the rest, so
      // the row waits; at 1031 it is taken.
      if (it == latest.end() || now - it->second > kDomainRestSeconds) return true;
      choice.Waiting = true;
      return false;
    });
  }
  // Local rows are taken only when no web row was taken: none is pending, or every pending one
  // waits for its domain.
  if (choice.Row < 0)
    choice.Row = search(
        [](const TListRowView& row) { return row.Status.empty() && !IsWebEntry(row.Value); });
  return choice;
}
