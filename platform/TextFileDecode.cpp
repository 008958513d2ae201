#include "platform/TextFileDecode.h"

#include <algorithm>
#include <initializer_list>

#include "platform/CodePages.h"

UString DecodeWithByteOrderMark(std::span<const uint8_t> bytes) {
  auto starts = [bytes](std::initializer_list<uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
  };
  if (starts({0xEF, 0xBB, 0xBF})) return DecodeCodePage(bytes.subspan(3), 65001);
  if (starts({0xFF, 0xFE})) return DecodeCodePage(bytes.subspan(2), 1200);
  if (starts({0xFE, 0xFF})) return DecodeCodePage(bytes.subspan(2), 1201);
  return DecodeCodePage(bytes, kSystemAnsiCodePage);
}
