// Decoding of plain-text files as the program's "System default (automatic)" input encoding reads
// them: the byte-order mark decides, and without one the bytes are in the system's ANSI code page.
#pragma once

#include <cstdint>
#include <span>

#include "platform/UString.h"

// A byte-order mark (UTF-8, UTF-16 or UTF-32, little- or big-endian) chooses the encoding and is
// dropped; without one the bytes are read in kSystemAnsiCodePage.
UString DecodeWithByteOrderMark(std::span<const uint8_t> bytes);
