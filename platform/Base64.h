// Base64 as data URIs and encrypted packages' key descriptions write it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/UString.h"

// Standard Base64 with padding and no line breaks.
UString Base64Encode(std::span<const uint8_t> bytes);
// Standard Base64, white space passed over; false for any other character, a length that is not
// a multiple of four or misplaced padding.
bool Base64Decode(UStringView text, std::vector<uint8_t>& bytes);
