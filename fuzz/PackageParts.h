// Fuzz input cut into the parts of a package built in memory: text that does not start like a
// ZIP package is cut at "\n--\n" into at most `count` pieces (missing pieces are empty), so that
// mutations reach the XML readers instead of the ZIP layer's checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/ZipPackage.h"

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

// Adds each piece that is not empty under its name, stored; an empty piece leaves its part out.
inline void AddCutFuzzParts(TZipWriter& zip, const std::vector<std::string_view>& parts,
                            std::span<const char16_t* const> names) {
  for (size_t i = 0; i < names.size() && i < parts.size(); ++i)
    if (!parts[i].empty()) zip.Add(names[i], FuzzBytes(parts[i]), TZipCompression::Stored);
}

// The fuzz input as package bytes: as it is when it starts like a ZIP package, else the package
// `build` makes of its cut pieces.
template <class Build>
std::vector<uint8_t> FuzzPackageBytes(const uint8_t* data, size_t size, Build&& build) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  return input.starts_with("PK") ? std::vector<uint8_t>(data, data + size) : build(input);
}
