// Small event sequences for the walks that read a reader's walk input as it comes, written as a
// table: each call one row.
#pragma once

#include <vector>

#include "docconv/base/WalkInput.h"
#include "platform/UString.h"

namespace walk_calls {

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

}  // namespace walk_calls
