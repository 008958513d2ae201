/*
 * Keeps one process-wide font-to-WOFF converter that the host sets and readers query, held in an
 * atomic so it can be set and read from different threads. Also encodes bytes as standard padded
 * Base64.
 */
#include "docconv/FontEmbedding.h"

#include <atomic>

namespace {

std::atomic<TFontToWOFF> gFontToWOFF{nullptr};

}  // namespace

void SetFontToWOFF(TFontToWOFF converter) { gFontToWOFF.store(converter); }

TFontToWOFF FontToWOFF() { return gFontToWOFF.load(); }

UString Base64Encode(std::span<const uint8_t> bytes) {
  static constexpr char16_t kDigits[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  UString out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One leftover byte gives two digits and two '=', two leftover bytes give three digits and one
  // '=': {0x4D} becomes "TQ==".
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
