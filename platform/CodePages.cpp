#include "platform/CodePages.h"

#include <errno.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/Exceptions.h"
#include "platform/LargeBuffers.h"
#include "platform/Numbers.h"

namespace {

constexpr const char* kNoMappingMessage =
    "No mapping for the Unicode character exists in the target multi-byte code page.";

// Johab, the Korean code page 1361, is missing from ICU's data; glibc's iconv has it.
constexpr int kJohab = 1361;
constexpr int kUtf8 = 65001;

// Code page numbers that are not code pages of their own but stand for the system's choice, as
// Windows resolves them on a Western installation.
int ResolveCodePage(int codePage) {
  switch (codePage) {
    case 0:  // CP_ACP, the system's ANSI code page
    case 3:  // CP_THREAD_ACP
      return kSystemAnsiCodePage;
    case 1:  // CP_OEMCP
      return 437;
    case 2:  // CP_MACCP
      return 10000;
    default: return codePage;
  }
}

// ICU's names for the code pages whose "windows-<n>" alias is missing or ambiguous in its alias
// table; these converters follow Windows' tables (vendor extensions, the euro sign at 0x80).
const char* ExplicitConverterName(int codePage) {
  switch (codePage) {
    case 874: return "windows-874-2000";
    case 932: return "ibm-943_P15A-2003";
    case 936: return "windows-936-2000";
    case 949: return "windows-949-2000";
    case 950: return "windows-950-2000";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    case 20127: return "US-ASCII";
    case 65001: return "UTF-8";
    default: return nullptr;
  }
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenNamedConverter(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr conv(ucnv_open(name.c_str(), &err));
  if (U_FAILURE(err)) return nullptr;
  return conv;
}

ConverterPtr OpenConverter(int codePage) {
  std::string name;
  if (const char* explicitName = ExplicitConverterName(codePage)) {
    name = explicitName;
  } else {
    // ICU lists the other Windows code pages under "windows-<n>" (1250-1258, 437, 850, the
    // Macintosh pages 10000 and up, the ISO 8859 pages 28591 and up, ...).
    name = "windows-" + IntToStr(codePage);
  }
  return OpenNamedConverter(name);
}

// Every invalid or unassigned sequence becomes one U+FFFD (ICU's own substitution would give
// U+001A for some table-based code pages).
void SubstituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*,
                                    int32_t, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const UChar replacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

// Appends the decoding of `bytes` with every invalid or unassigned sequence as U+FFFD, or, when
// `exact`, raises the mapping error at the first one.
bool AppendDecodedWithIcu(UConverter* conv, std::span<const uint8_t> bytes, UString& out,
                          bool exact) {
  UErrorCode err = U_ZERO_ERROR;
  if (exact) ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  else ucnv_setToUCallBack(conv, SubstituteReplacementCharacter, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return false;
  const char* source = reinterpret_cast<const char*>(bytes.data());
  const char* sourceLimit = source + bytes.size();
  UChar buffer[4096];
  do {
    err = U_ZERO_ERROR;
    UChar* target = buffer;
    ucnv_toUnicode(conv, &target, buffer + std::size(buffer), &source, sourceLimit, nullptr, true,
                   &err);
    out.append(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(target - buffer));
  } while (err == U_BUFFER_OVERFLOW_ERROR);
  if (exact &&
      (err == U_INVALID_CHAR_FOUND || err == U_ILLEGAL_CHAR_FOUND || err == U_TRUNCATED_CHAR_FOUND))
    throw EHtException(kNoMappingMessage);
  return U_SUCCESS(err);
}

bool DecodeWithIcu(UConverter* conv, std::span<const uint8_t> bytes, UString& text,
                   bool exact = false) {
  UString out;
  ReserveLarge(out, bytes.size());
  if (!AppendDecodedWithIcu(conv, bytes, out, exact)) return false;
  text = std::move(out);
  return true;
}

// Four bytes read as one word, the first in the lowest bits.
uint32_t Utf8Word(uint32_t loaded) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(loaded);
  return loaded;
}

// Appends the longest start of `bytes` that is whole, valid UTF-8 sequences and returns its
// length. Where the rest starts, no sequence is open, so a converter given the rest decodes it as
// it would have within the whole: a text file, valid throughout, is decoded here alone, several
// times faster than by the converter.
size_t AppendValidUtf8(std::span<const uint8_t> bytes, UString& out) {
  const uint8_t* const begin = bytes.data();
  const uint8_t* const end = begin + bytes.size();
  const uint8_t* p = begin;
  // The bytes go in blocks, each decoded into the buffer and then appended. No byte gives more
  // than one unit, and a sequence starts inside the block, so a block gives at most its length
  // and the three bytes its last sequence may run on, or the eight of a run of ASCII.
  constexpr size_t kBlock = 8192;
  char16_t buffer[kBlock + 8];
  auto isTail = [](uint8_t b) { return (b & 0xC0) == 0x80; };
  bool valid = true;
  while (valid && p < end) {
    const uint8_t* const blockEnd = p + std::min<size_t>(kBlock, static_cast<size_t>(end - p));
    char16_t* o = buffer;
    while (p < blockEnd) {
      const uint8_t c = *p;
      if (c < 0x80) {
        uint64_t eight;
        if (end - p >= 8 && (std::memcpy(&eight, p, 8), (eight & 0x8080808080808080u) == 0)) {
          for (int k = 0; k < 8; ++k) o[k] = p[k];
          o += 8;
          p += 8;
        } else {
          *o++ = c;
          ++p;
        }
      } else if ((c & 0xF0) == 0xE0) {
        // Neither overlong (below U+0800) nor a surrogate.
        auto usable = [](char16_t unit) { return unit >= 0x800 && !IsSurrogate(unit); };
        if (end - p < 4) {
          if (end - p < 3 || !isTail(p[1]) || !isTail(p[2])) break;
          const char16_t unit =
              static_cast<char16_t>((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
          if (!usable(unit)) break;
          *o++ = unit;
          p += 3;
          continue;
        }
        // A run of three-byte sequences, as CJK text is, stays in this loop; a lead and its tails
        // are tested in one word. The loop stops at once where the sequence at `p` is invalid.
        const uint8_t* q = p;
        uint32_t four;
        while (q < blockEnd && end - q >= 4 &&
               (std::memcpy(&four, q, 4), four = Utf8Word(four),
                (four & 0x00C0C0F0u) == 0x008080E0u)) {
          const char16_t unit = static_cast<char16_t>((four & 0x0F) << 12 | (four >> 2 & 0x0FC0) |
                                                      (four >> 16 & 0x3F));
          if (!usable(unit)) break;
          *o++ = unit;
          q += 3;
        }
        if (q == p) break;
        p = q;
      } else if (c >= 0xC2 && c <= 0xDF) {
        if (end - p < 2 || !isTail(p[1])) break;
        *o++ = static_cast<char16_t>((c & 0x1F) << 6 | (p[1] & 0x3F));
        p += 2;
      } else if (c >= 0xF0 && c <= 0xF4) {
        if (end - p < 4 || !isTail(p[1]) || !isTail(p[2]) || !isTail(p[3])) break;
        const char32_t cp = static_cast<char32_t>(c & 0x07) << 18 | (p[1] & 0x3F) << 12 |
                            (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        // Neither overlong (below U+10000) nor past U+10FFFF.
        if (cp < 0x10000 || cp > 0x10FFFF) break;
        *o++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        *o++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        p += 4;
      } else {
        break;
      }
    }
    valid = p >= blockEnd;
    out.append(buffer, static_cast<size_t>(o - buffer));
  }
  return static_cast<size_t>(p - begin);
}

struct IconvCloser {
  void operator()(iconv_t* cd) const {
    iconv_close(*cd);
    delete cd;
  }
};

// iconv stops at an invalid sequence instead of substituting; each such byte becomes U+FFFD and
// conversion resumes after it.
bool DecodeJohab(std::span<const uint8_t> bytes, UString& text) {
  iconv_t cd = iconv_open("UTF-16LE", "JOHAB");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::unique_ptr<iconv_t, IconvCloser> guard(new iconv_t(cd));
  UString out;
  out.reserve(bytes.size());
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  size_t inLeft = bytes.size();
  char buffer[8192];
  while (inLeft > 0) {
    char* target = buffer;
    size_t targetLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &target, &targetLeft);
    size_t produced = sizeof buffer - targetLeft;
    for (size_t i = 0; i + 1 < produced; i += 2) {
      out.push_back(static_cast<char16_t>(static_cast<uint8_t>(buffer[i]) |
                                          static_cast<uint8_t>(buffer[i + 1]) << 8));
    }
    if (rc == static_cast<size_t>(-1) && (errno == EILSEQ || errno == EINVAL)) {
      out.push_back(0xFFFD);
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      return false;
    }
  }
  text = std::move(out);
  return true;
}

}  // namespace

bool IsKnownCodePage(int codePage) {
  codePage = ResolveCodePage(codePage);
  if (codePage == kJohab) return true;
  return OpenConverter(codePage) != nullptr;
}

bool TryDecodeCodePage(std::span<const uint8_t> bytes, int codePage, UString& text) {
  codePage = ResolveCodePage(codePage);
  if (codePage == kJohab) return DecodeJohab(bytes, text);
  if (codePage == kUtf8) {
    UString out;
    ReserveLarge(out, bytes.size());
    const size_t valid = AppendValidUtf8(bytes, out);
    if (valid < bytes.size()) {
      ConverterPtr conv = OpenConverter(codePage);
      if (!conv || !AppendDecodedWithIcu(conv.get(), bytes.subspan(valid), out, false))
        return false;
    }
    text = std::move(out);
    return true;
  }
  ConverterPtr conv = OpenConverter(codePage);
  return conv && DecodeWithIcu(conv.get(), bytes, text);
}

UString DecodeCodePage(std::span<const uint8_t> bytes, int codePage) {
  UString text;
  if (!TryDecodeCodePage(bytes, codePage, text))
    throw EHtException("Unknown code page " + IntToStr(codePage));
  return text;
}

bool TryDecodeCharset(std::span<const uint8_t> bytes, const std::string& charset, UString& text) {
  ConverterPtr conv = OpenNamedConverter(charset);
  return conv && DecodeWithIcu(conv.get(), bytes, text);
}

TByteOrderMark DetectByteOrderMark(std::span<const uint8_t> bytes) {
  auto starts = [bytes](std::initializer_list<uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
  };
  // The UTF-32 LE mark begins with the UTF-16 LE one, so it is tested first.
  if (starts({0xFF, 0xFE, 0x00, 0x00})) return {12000, 4};
  if (starts({0x00, 0x00, 0xFE, 0xFF})) return {12001, 4};
  if (starts({0xEF, 0xBB, 0xBF})) return {65001, 3};
  if (starts({0xFF, 0xFE})) return {1200, 2};
  if (starts({0xFE, 0xFF})) return {1201, 2};
  return {};
}

UString DecodeCodePageExact(std::span<const uint8_t> bytes, int codePage) {
  codePage = ResolveCodePage(codePage);
  ConverterPtr conv = OpenConverter(codePage);
  UString text;
  if (!conv || !DecodeWithIcu(conv.get(), bytes, text, true))
    throw EHtException("Unknown code page " + IntToStr(codePage));
  return text;
}

UString DecodeWithByteOrderMark(std::span<const uint8_t> bytes) {
  const TByteOrderMark mark = DetectByteOrderMark(bytes);
  if (mark.CodePage == 0) return DecodeCodePage(bytes, kSystemTextCodePage);
  return DecodeCodePage(bytes.subspan(mark.Length), mark.CodePage);
}
