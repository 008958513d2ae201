// Fuzz input cut into the parts of a package built in memory: text that does not start like a
// ZIP package is cut at "\n--\n" into at most `count` pieces (missing pieces are empty), so that
// mutations reach the XML readers instead of the ZIP layer's checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

inline std::vector<std::string_view> CutFuzzParts(std::string_view input, size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const size_t cut = input.find("\n--\n");
    if (cut == std::string_view::npos) break;
    parts.push_back(input.substr(0, cut));
    input.remove_prefix(cut + 4);
  }
  parts.push_back(input);
  parts.resize(count);
  return parts;
}

inline std::vector<uint8_t> FuzzBytes(std::string_view text) { return {text.begin(), text.end()}; }
