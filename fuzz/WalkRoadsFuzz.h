// Both roads from a reader to its walk, compared under the fuzzer: the lines a walk reads from the
// reader's walk input and from its markup parsed. A disagreement is a finding libFuzzer reports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/UString.h"

// The lines a walk read from one road and whether the output budget cut the reading short;
// nullopt when the document did not load.
using TRoadLines = std::optional<std::pair<std::vector<UString>, bool>>;

// Both roads load or fail alike and give the same lines; a reading cut short by the output
// budget, where the cut falls elsewhere on each road (the walk input holds no markup, so more text
// fits), gives the same lines up to the shorter one's last, which may stop inside its paragraph.
inline void AbortUnlessRoadsAgree(const TRoadLines& direct, const TRoadLines& parsed) {
  if (direct.has_value() != parsed.has_value()) std::abort();
  if (!direct) return;
  const std::vector<UString>&a = direct->first, &b = parsed->first;
  if (!direct->second && !parsed->second) {
    if (a != b) std::abort();
    return;
  }
  size_t common = std::min(a.size(), b.size());
  common -= common > 0;
  for (size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) std::abort();
}
