// Reads arbitrary bytes both as an embedded CMap (the text form a font's /ToUnicode or /Encoding
// stream holds) and as a compact binary CMap, then decodes the input through what it built. Only
// the reader's own exceptions may come out; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/CMap.h"
#include "pdf/CMapStream.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  try {
    auto map = ParseCMapBytes(bytes);
    map->DecodeBytes(bytes);
    map->DecodeANSIBytes(bytes.first(size < 64 ? size : 64));
    map->Unambiguous(255);
  } catch (const EHtException&) {
  }
  try {
    THtCMap binary;
    ReadBinaryCMap(bytes, binary);
    binary.DecodeBytes(bytes.first(size < 64 ? size : 64));
  } catch (const EHtException&) {
  }
  return 0;
}
