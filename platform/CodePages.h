// Decoding of 8-bit and multi-byte text in Windows code pages, identified by their Windows
// numbers as documents store them (RTF \ansicpg, Word's FIB, font charsets). Decoding runs over
// ICU with a converter opened per call, so two readers on two threads never share one; bytes that
// are invalid or unassigned in the code page each become U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/UString.h"

// The ANSI code page this program assumes wherever Windows would use the system's: a Western
// Windows installation's 1252. Code page number 0 stands for it.
inline constexpr int kSystemAnsiCodePage = 1252;

// The encoding of this system's own text files where no byte-order mark says otherwise: UTF-8,
// as on every current Linux system.
inline constexpr int kSystemTextCodePage = 65001;

// True when DecodeCodePage can decode the code page.
bool IsKnownCodePage(int codePage);

// Decodes `bytes` in `codePage`. False (and `text` unchanged) when the code page is unknown.
// A byte-order mark is kept as U+FEFF, as the Windows conversion keeps it.
bool TryDecodeCodePage(std::span<const uint8_t> bytes, int codePage, UString& text);

// The encoding a byte-order mark at the start of `bytes` announces, as a code page (65001 UTF-8,
// 1200/1201 UTF-16 LE/BE, 12000/12001 UTF-32 LE/BE, all of which DecodeCodePage decodes) and the
// length of the mark; code page 0 and length 0 when the bytes start with none. FF FE 00 00 is
// the UTF-32 LE mark, not a UTF-16 LE mark followed by U+0000.
struct TByteOrderMark {
  int CodePage = 0;
  size_t Length = 0;
};
TByteOrderMark DetectByteOrderMark(std::span<const uint8_t> bytes);

// As TryDecodeCodePage; an unknown code page raises EHtException "Unknown code page <n>".
UString DecodeCodePage(std::span<const uint8_t> bytes, int codePage);

// As DecodeCodePage, but a sequence that is invalid or unassigned in the code page raises
// EHtException "No mapping for the Unicode character exists in the target multi-byte code page."
// instead of becoming U+FFFD. Johab is not offered here.
UString DecodeCodePageExact(std::span<const uint8_t> bytes, int codePage);

// Decodes `bytes` in the character set an XML or HTML declaration names ("ISO-8859-1",
// "windows-1251", "Shift_JIS", ...), with the same U+FFFD substitution. False when ICU does not
// know the name.
bool TryDecodeCharset(std::span<const uint8_t> bytes, const std::string& charset, UString& text);

// Decodes a plain-text file the way "System default" input does: a byte-order mark (UTF-8,
// UTF-16 or UTF-32, little- or big-endian) chooses the encoding and is dropped; without one the
// bytes are read in this system's own encoding, kSystemTextCodePage.
UString DecodeWithByteOrderMark(std::span<const uint8_t> bytes);
