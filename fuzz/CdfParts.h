// Fuzz input cut into the streams of a compound file built in memory, so that mutations reach a
// reader's own records instead of the container's tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "fuzz/PackageParts.h"
#include "tests/docconv/cdf_writer.h"

// The input cut at "\n--\n" into one piece per stream name, in order, under a root entry; the
// last stream is left out when its piece is empty.
inline std::vector<uint8_t> CutFuzzCdf(std::string_view input,
                                       std::initializer_list<const char16_t*> streams) {
  const std::vector<std::string_view> parts = CutFuzzParts(input, streams.size());
  std::vector<CdfTestEntry> entries{{u"Root Entry", 5, {}}};
  size_t i = 0;
  for (const char16_t* name : streams) {
    if (i + 1 < streams.size() || !parts[i].empty())
      entries.push_back({name, 2, FuzzBytes(parts[i])});
    ++i;
  }
  return WriteCdf(entries).bytes;
}

// The input as a reader of compound files takes it: as it stands when it starts like a compound
// file (or with `ownSignature`, the start of a format's file of its own), else cut into `streams`.
inline std::vector<uint8_t> FuzzCompoundFile(const uint8_t* data, size_t size,
                                             std::initializer_list<const char16_t*> streams,
                                             std::string_view ownSignature = {}) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with("\xD0\xCF\x11\xE0") ||
      (!ownSignature.empty() && input.starts_with(ownSignature)))
    return {data, data + size};
  return CutFuzzCdf(input, streams);
}
