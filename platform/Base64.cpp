/*
 * Converts bytes to padded Base64 text and back. The encoder packs each three bytes into a 24-bit
 * value and writes it as four 6-bit digits; the decoder gathers four digits into the same 24-bit
 * group and writes out three bytes, less one per padding sign.
 */
#include "platform/Base64.h"

UString Base64Encode(std::span<const uint8_t> bytes) {
  static constexpr char16_t kDigits[] =
      u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  UString out;
  // Four characters per started three bytes: 4 bytes reserve (4+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One byte left, such as 0x4D, gives two digits and "==" ("TQ=="); two bytes give three digits
  // and "=".
  if (i < bytes.size()) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) v |= uint32_t{bytes[i + 1]} << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : u'=';
    out += u'=';
  }
  return out;
}

bool Base64Decode(UStringView text, std::vector<uint8_t>& bytes) {
  auto digit = [](char16_t c) -> int {
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+') return 62;
    if (c == u'/') return 63;
    return -1;
  };
  bytes.clear();
  bytes.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int count = 0, padding = 0;
  for (char16_t c : text) {
    if (c <= u' ') continue;
    if (c == u'=') {
      if (count < 2) return false;
      ++padding;
      // The padding sign shifts in a zero digit, keeping the group's bytes in place.
      group <<= 6;
    } else {
      const int value = digit(c);
      if (value < 0 || padding > 0) return false;
      group = group << 6 | static_cast<uint32_t>(value);
    }
    if (++count < 4) continue;
    if (padding > 2) return false;
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<uint8_t>(group));
    group = 0;
    count = 0;
    if (padding > 0) padding = 3;  // nothing may follow a padded group
  }
  // Digits left over from an unfinished group fail, as "TQ" does; empty text succeeds with no
  // bytes.
  return count == 0;
}
