// The registry of data tables compiled into the program (glyph list, CMaps, encodings, preset
// shapes). A build step turns each declared file into a named, read-only byte blob; readers look
// a blob up by name and read it in place, so nothing is copied or freed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct TResourceEntry {
  const char* Name;
  const uint8_t* Begin;
  const uint8_t* End;
};

// Every compiled-in resource, in declaration order (generated at build time).
std::span<const TResourceEntry> QuorlinResourceTable();

// The bytes of the resource whose name equals `name` without regard to ASCII case, as resource
// names were on the original platform; nothing for an unknown name. The bytes live as long as
// the program.
std::optional<std::span<const uint8_t>> FindResource(std::string_view name);
