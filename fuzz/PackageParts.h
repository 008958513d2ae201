// Fuzz input cut into the parts of a package built in memory: text that does not start like a
// ZIP package is cut at "\n--\n" into at most `count` pieces (missing pieces are empty), so that
// mutations reach the XML readers instead of the ZIP layer's checks.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

// A package of stored entries whose first entries never change: their records are written once,
// and each package made from it writes only the entries of its own pieces (an empty piece leaves
// its part out) and the central directory. Writing the whole package through the ZIP library
// for every input cost a tenth of a reader target's time.
class TFuzzPackage {
 public:
  void AddFixed(std::string_view name, std::string_view bytes) { Add(fixed_, name, bytes); }

  std::vector<uint8_t> Build(const std::vector<std::string_view>& parts,
                             std::span<const char16_t* const> names) const {
    TEntries entries = fixed_;
    for (size_t i = 0; i < names.size() && i < parts.size(); ++i) {
      if (parts[i].empty()) continue;
      std::string name;
      for (const char16_t* c = names[i]; *c; ++c) name += static_cast<char>(*c);
      Add(entries, name, parts[i]);
    }
    std::vector<uint8_t> out = std::move(entries.Local);
    const size_t directory = out.size();
    out.insert(out.end(), entries.Central.begin(), entries.Central.end());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, entries.Count);
    Put16(out, entries.Count);
    Put32(out, static_cast<uint32_t>(entries.Central.size()));
    Put32(out, static_cast<uint32_t>(directory));
    Put16(out, 0);
    return out;
  }

 private:
  struct TEntries {
    std::vector<uint8_t> Local, Central;
    uint16_t Count = 0;
  };

  static void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
  }
  static void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
  }
  // The fields local and central records share, from the version needed to the extra length.
  static void PutCommon(std::vector<uint8_t>& out, std::string_view name, std::string_view bytes,
                        uint32_t crc) {
    Put16(out, 20);      // version needed
    Put16(out, 0);       // flags
    Put16(out, 0);       // stored
    Put16(out, 0);       // time
    Put16(out, 0x0021);  // 1 January 1980
    Put32(out, crc);
    Put32(out, static_cast<uint32_t>(bytes.size()));
    Put32(out, static_cast<uint32_t>(bytes.size()));
    Put16(out, static_cast<uint32_t>(name.size()));
    Put16(out, 0);  // extra length
  }
  static void Add(TEntries& entries, std::string_view name, std::string_view bytes) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    const uint32_t offset = static_cast<uint32_t>(entries.Local.size());
    std::vector<uint8_t>& local = entries.Local;
    Put32(local, 0x04034b50);
    PutCommon(local, name, bytes, crc);
    local.insert(local.end(), name.begin(), name.end());
    local.insert(local.end(), bytes.begin(), bytes.end());
    std::vector<uint8_t>& central = entries.Central;
    Put32(central, 0x02014b50);
    Put16(central, 20);  // made by
    PutCommon(central, name, bytes, crc);
    Put16(central, 0);  // comment length
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, offset);
    central.insert(central.end(), name.begin(), name.end());
    ++entries.Count;
  }

  TEntries fixed_;
};

// The fuzz input as package bytes: as it is when it starts like a ZIP package, else the package
// `build` makes of its cut pieces.
template <class Build>
std::vector<uint8_t> FuzzPackageBytes(const uint8_t* data, size_t size, Build&& build) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  return input.starts_with("PK") ? std::vector<uint8_t>(data, data + size) : build(input);
}
