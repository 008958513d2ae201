// Numbers written and read without the locale: "." is the decimal separator everywhere, whatever
// the environment sets. Rounding to an integer takes exact halves to the even neighbour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/UString.h"

// Rounds halves to even (12.5 -> 12, 13.5 -> 14). NaN gives 0; values outside the 64-bit range are
// clamped to it.
int64_t RoundHalfEven(double value);

// Fixed notation with at most maxDecimals decimals, trailing zeros and a trailing "." removed;
// "-0" is written as "0". maxDecimals is limited to 0..17.
std::string FormatFloat(double value, int maxDecimals);
UString FormatFloatU(double value, int maxDecimals);

std::string IntToStr(int64_t value);
UString IntToStrU(int64_t value);

// A size in the largest whole unit it reaches (GB, MB, KB, else bytes), rounded down: "512 KB"
// for 600,000 bytes, "1 MB" for 1.5 MB. A limit told this way is never overstated, so "larger
// than" a limit stays true.
std::string WholeUnitSize(uint64_t bytes);

// Whole-string parses of decimal numbers: one optional leading "+" or "-", no surrounding blanks.
// TryParseDouble takes an exponent but refuses "nan", "inf", "infinity" and values beyond the
// double range.
bool TryParseInt(std::string_view text, int64_t& value);
bool TryParseInt(UStringView text, int64_t& value);
bool TryParseDouble(std::string_view text, double& value);
bool TryParseDouble(UStringView text, double& value);
