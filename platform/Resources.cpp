/*
 * Looks a resource up by walking the generated table in order and returning the first entry whose
 * name matches, as a span over its compiled-in bytes.
 */
#include "platform/Resources.h"

#include <cstring>

namespace {

bool SameNameAscii(const char* a, std::string_view b) {
  size_t length = std::strlen(a);
  if (length != b.size()) return false;
  for (size_t i = 0; i < length; ++i) {
    // Only A to Z are folded, so any other byte, including those of UTF-8 names, must match
    // exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::span<const uint8_t>> FindResource(std::string_view name) {
  for (const TResourceEntry& entry : QuorlinResourceTable())
    if (SameNameAscii(entry.Name, name))
      return std::span<const uint8_t>(entry.Begin, static_cast<size_t>(entry.End - entry.Begin));
  return std::nullopt;
}
