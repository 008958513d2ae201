// Small event sequences for the walks that read a reader's walk input as it comes, written as a
// table: each call one row.
#pragma once

#include <cstdint>
#include <vector>

#include "docconv/base/ReaderMarkup.h"
#include "docconv/base/WalkInput.h"
#include "platform/OutputBudget.h"
#include "platform/UString.h"

namespace walk_calls {

using TLines = std::vector<UString>;

// What a walk gave: its lines and the reader's notice.
struct TWalked {
  TLines Lines;
  UString Notice;
  bool operator==(const TWalked&) const = default;
};

// One call on a walk input: '<' opens `A` of class `B`, 't' gives text `A`, '>' closes and '|'
// ends a part.
struct TCall {
  char Kind;
  UStringView A = {};
  UStringView B = {};
};

inline void Give(const std::vector<TCall>& calls, TWalkInput& input) {
  for (const TCall& call : calls) {
    switch (call.Kind) {
      case '<': input.Open(call.A, call.B, {}); break;
      case 't': input.Text(call.A); break;
      case '>': input.Close(); break;
      case '|': input.EndPart(); break;
    }
  }
}

// Writes `calls` within a budget of `limit` characters until the budget is spent, then, as a
// reader ends its walk input after a cut, ends the part and tells of the cut.
template <class TInput>
void GiveWithin(const std::vector<TCall>& calls, int64_t limit, TInput& input) {
  TOutputBudget budget(limit);
  try {
    TOutputBudgetScope scope(budget);
    Give(calls, input);
  } catch (const EOutputSpent&) {
  }
  input.EndPart();
  input.Open(u"div", reader_markup::kReaderNoticeClass, {});
  input.Text(u"cut");
  input.Close();
  input.EndPart();
}

}  // namespace walk_calls
