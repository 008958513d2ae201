/*
 * Detects a byte-order mark and decodes the bytes after it with its code page; without one (code
 * page 0), it decodes all the bytes in the system ANSI code page.
 */
#include "platform/TextFileDecode.h"

#include "platform/CodePages.h"

UString DecodeWithByteOrderMark(std::span<const uint8_t> bytes) {
  const TByteOrderMark mark = DetectByteOrderMark(bytes);
  if (mark.CodePage == 0) return DecodeCodePage(bytes, kSystemAnsiCodePage);
  return DecodeCodePage(bytes.subspan(mark.Length), mark.CodePage);
}
