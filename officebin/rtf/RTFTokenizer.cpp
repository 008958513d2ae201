#include "officebin/rtf/RTFTokenizer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "docconv/base/OfficeHelpers.h"
#include "platform/CodePages.h"

namespace {

constexpr std::array<std::pair<int32_t, int32_t>, 31> kCharsetCodePages = {{
    {0, 1252},   {1, 0},      {2, 2},      {77, 10000}, {78, 10001}, {79, 10003}, {80, 10008},
    {81, 10002}, {83, 10005}, {84, 10004}, {85, 10006}, {86, 10081}, {87, 10021}, {88, 10029},
    {89, 10007}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},  {161, 1253},
    {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},
    {238, 1250}, {254, 437},  {255, 850},
}};

struct TLanguageGroup {
  int32_t CodePage;
  std::initializer_list<int32_t> Languages;
};

// Windows language identifiers by the ANSI code page of their script.
const TLanguageGroup kLanguageGroups[] = {
    {1252,
     {1078, 1069,  1027,  1030,  2067,  1043,  3081, 10249, 4105,  9225,  2057, 16393, 6153, 8201,
      5129, 13321, 7177,  11273, 1033,  12297, 1080, 1035,  2060,  3084,  1036, 5132,  6156, 4108,
      1110, 3079,  1031,  5127,  4103,  2055,  1039, 1057,  1040,  2064,  2110, 1086,  1044, 2068,
      1046, 2070,  11274, 16394, 13322, 9226,  5130, 7178,  12298, 17418, 4106, 18442, 2058, 19466,
      6154, 15370, 10250, 20490, 1034,  14346, 8202, 1089,  2077,  1053}},
    {1250, {1052, 1050, 1029, 1038, 1045, 1048, 2074, 1051, 1060}},
    {1256,
     {5121, 15361, 3073, 2049, 11265, 13313, 12289, 4097, 6145, 8193, 16385, 1025, 10241, 7169,
      14337, 9217, 1065, 1056}},
    {1251, {2092, 1059, 1026, 1071, 1087, 1088, 1104, 1049, 3098, 1092, 1058, 2115}},
    {1254, {1068, 1055, 1091}},
    {1257, {1061, 1062, 1063}},
};

// Identifiers with a code page of their own (several are not code pages any decoder knows; they
// decode as 1252).
constexpr std::pair<int32_t, int32_t> kLanguageSingles[] = {
    {2117, 845}, {1093, 445},  {1109, 455},  {2052, 20936}, {5124, 1404}, {4100, 1004}, {1028, 950},
    {1125, 465}, {1126, 466},  {1124, 464},  {1122, 462},   {1079, 437},  {1032, 1253}, {1140, 474},
    {1095, 447}, {1037, 1255}, {1081, 439},  {1136, 470},   {1041, 932},  {1120, 460},  {1107, 453},
    {1111, 457}, {1042, 949},  {1108, 454},  {1142, 476},   {1112, 458},  {1153, 481},  {2128, 850},
    {1121, 461}, {1096, 448},  {1094, 446},  {1047, 417},   {2072, 818},  {2073, 819},  {1072, 430},
    {1074, 432}, {1113, 459},  {1143, 477},  {1064, 428},   {1097, 449},  {1105, 451},  {1073, 431},
    {1090, 442}, {1075, 433},  {1066, 1258}, {1106, 452},   {1076, 434},  {1077, 435},
};

constexpr size_t kMaxParamDigits = 10;
constexpr size_t kMaxWordLength = 32;
constexpr size_t kWindowSize = 65536;
constexpr size_t kMaxEscapeRun = 1 << 20;

bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Code pages whose bytes below 0x80 are ASCII, so that an ASCII run needs no converter.
bool AsciiCompatible(int32_t codePage) {
  return codePage != 1200 && codePage != 1201 && codePage != 12000 && codePage != 12001 &&
         codePage != 65000;
}

}  // namespace

int32_t RTFCharsetToCodePage(int32_t charset) {
  const auto it =
      std::lower_bound(kCharsetCodePages.begin(), kCharsetCodePages.end(), charset,
                       [](const auto& pair, int32_t value) { return pair.first < value; });
  return it != kCharsetCodePages.end() && it->first == charset ? it->second : 0;
}

int32_t RTFLanguageCodePage(int32_t language) {
  for (const TLanguageGroup& group : kLanguageGroups)
    for (int32_t id : group.Languages)
      if (id == language) return group.CodePage;
  for (const auto& [id, codePage] : kLanguageSingles)
    if (id == language) return codePage;
  return 0;
}

TRTFSymbolFont RTFSymbolFontOf(UStringView name) {
  if (SameTextAscii(name, u"Symbol")) return TRTFSymbolFont::Symbol;
  if (SameTextAscii(name, u"Wingdings")) return TRTFSymbolFont::Wingdings;
  return TRTFSymbolFont::None;
}

TRTFTokenizer::TRTFTokenizer(TReadStream& stream) : stream_(stream) {
  buffer_.resize(kWindowSize);
  escapes_.reserve(64);
}

bool TRTFTokenizer::Fill(size_t count) {
  if (streamEnded_) return false;
  // Keep the unread bytes, moved to the front of the window.
  if (pos_ > 0) {
    std::copy(buffer_.begin() + static_cast<ptrdiff_t>(pos_),
              buffer_.begin() + static_cast<ptrdiff_t>(len_), buffer_.begin());
    base_ += pos_;
    len_ -= pos_;
    pos_ = 0;
  }
  if (count > buffer_.size()) buffer_.resize(count);
  while (len_ < count || len_ < buffer_.size() / 2) {
    const size_t got = stream_.Read(buffer_.data() + len_, buffer_.size() - len_);
    if (got == 0) {
      streamEnded_ = true;
      break;
    }
    len_ += got;
  }
  return len_ >= count;
}

void TRTFTokenizer::SkipBytes(uint64_t count) {
  const size_t inWindow = len_ - pos_;
  if (count <= inWindow) {
    pos_ += static_cast<size_t>(count);
    return;
  }
  count -= inWindow;
  base_ += len_;
  pos_ = len_ = 0;
  if (streamEnded_) return;
  const int64_t here = stream_.Position();
  const uint64_t left = static_cast<uint64_t>(std::max<int64_t>(0, stream_.Size() - here));
  const uint64_t step = std::min(count, left);
  stream_.Seek(here + static_cast<int64_t>(step));
  base_ += step;
  if (step < count) streamEnded_ = true;
}

void TRTFTokenizer::ReadNumber(bool& has, int64_t& value) {
  has = false;
  value = 0;
  const int first = Peek();
  if (first != '-' && !(first >= 0 && IsDigit(static_cast<uint8_t>(first)))) return;
  const bool negative = first == '-';
  if (negative) ++pos_;
  size_t digits = 0;
  // Digits past the tenth are read over: ten digits fit a 64-bit number with room to spare.
  for (int c = Peek(); c >= 0 && IsDigit(static_cast<uint8_t>(c)); c = Peek(), ++digits) {
    if (digits < kMaxParamDigits) value = value * 10 + (c - '0');
    ++pos_;
  }
  if (negative) value = -value;
  has = true;
}

bool TRTFTokenizer::NextToken() {
  const int c = Peek();
  if (c < 0) {
    AtEnd = true;
    return false;
  }
  if (c == ';') {
    Token.Kind = TRTFTokenKind::Semicolon;
    ++pos_;
  } else if (c == '{') {
    Token.Kind = TRTFTokenKind::GroupStart;
    ++pos_;
    for (int n = Peek(); n == '\r' || n == '\n'; n = Peek()) ++pos_;
  } else if (c == '}') {
    Token.Kind = TRTFTokenKind::GroupEnd;
    ++pos_;
  } else if (c == '\\') {
    const int next = Peek(1);
    if (next < 0) {
      // A backslash that is the last byte yields no token.
      ++pos_;
      AtEnd = true;
      return false;
    }
    if (next == '\'' || next == '\\' || next == '{' || next == '}') ReadTextRun();
    else ReadControl();
  } else {
    ReadTextRun();
  }
  return true;
}

void TRTFTokenizer::ReadControl() {
  ++pos_;  // the backslash
  Token.Word.clear();
  int c = Peek();
  if (!IsLetter(static_cast<uint8_t>(c))) {
    Token.Kind = TRTFTokenKind::ControlSymbol;
    Token.Word.assign(1, static_cast<char>(c));
    Token.Param = -1;
    ++pos_;
    if (Peek() == ' ') ++pos_;
    return;
  }
  Token.Kind = TRTFTokenKind::ControlWord;
  for (; c >= 0 && IsLetter(static_cast<uint8_t>(c)); c = Peek()) {
    // No control word is longer; the letters of a longer one are read over.
    if (Token.Word.size() < kMaxWordLength) Token.Word += static_cast<char>(c);
    ++pos_;
  }
  Token.Param = -1;
  bool hasParam = false;
  if (c == ' ') {
    ++pos_;
  } else {
    int64_t value = 0;
    ReadNumber(hasParam, value);
    if (hasParam) {
      Token.Param = value;
      if (Peek() == ' ') ++pos_;
    }
  }
  if (hasParam && Token.Word == "u") {
    // \u: the character, then its fallback characters skipped.
    const int64_t v = Token.Param < 0 ? Token.Param + 65536 : Token.Param;
    const char16_t code = static_cast<char16_t>(static_cast<uint64_t>(v) & 0xFFFF);
    Token.Kind = TRTFTokenKind::EscapedText;
    Token.Text.clear();
    if (IsSymbolPrivateUse(code) ||
        (SymbolFont != TRTFSymbolFont::None && code >= 0x20 && code <= 0xFF)) {
      // A symbol font's code shows the font's character, or nothing where the font has none. A
      // private-use code in a run of another font (a list's text under \plain) is the Symbol
      // font's.
      Token.Text += SymbolFontCodeText(code, SymbolFont == TRTFSymbolFont::Wingdings);
    } else {
      Token.Text += code;
    }
    SkipUnicodeFallback();
  } else if (Token.Word == "bin" && Token.Param > 0) {
    // Binary data: the bytes are passed over raw, as far as they go.
    SkipBytes(static_cast<uint64_t>(Token.Param));
  }
}

void TRTFTokenizer::SkipUnicodeFallback() {
  for (int32_t n = 0; n < UnicodeSkip; ++n) {
    const int c = Peek();
    if (c < 0 || c == '{' || c == '}') return;
    if (c != '\\') {
      ++pos_;
      continue;
    }
    const int next = Peek(1);
    if (next < 0) {
      ++pos_;
      return;
    }
    if (next == '\'') {
      pos_ += 2;
      for (int k = 0; k < 2 && Peek() >= 0; ++k) ++pos_;
    } else if (IsLetter(static_cast<uint8_t>(next))) {
      // A control word counts as one character, its number and delimiting blank with it.
      ++pos_;
      for (int l = Peek(); l >= 0 && IsLetter(static_cast<uint8_t>(l)); l = Peek()) ++pos_;
      bool has = false;
      int64_t value = 0;
      ReadNumber(has, value);
      if (Peek() == ' ') ++pos_;
    } else {
      pos_ += 2;
    }
  }
}

void TRTFTokenizer::ReadTextRun() {
  Token.Kind = TRTFTokenKind::Text;
  Token.Text.clear();
  size_t start = pos_;
  auto flush = [&] {
    if (pos_ > start) Decode(std::span<const uint8_t>(buffer_.data() + start, pos_ - start), false);
    start = pos_;
  };
  for (;;) {
    if (pos_ + 1 >= len_) {
      // The window is about to move: what was gathered is decoded first.
      flush();
      Avail(2);
      start = pos_;
      if (pos_ >= len_) break;
    }
    const uint8_t c = buffer_[pos_];
    if (c == 0 || c == '{' || c == '}') break;
    if (c == '\r' || c == '\n') {
      flush();
      start = ++pos_;
      continue;
    }
    if (c == '\\') {
      if (pos_ + 1 >= len_) break;
      const uint8_t next = buffer_[pos_ + 1];
      if (next == '\'') {
        flush();
        DecodeEscapeRun();
        Token.Kind = TRTFTokenKind::EscapedText;
        start = pos_;
        continue;
      }
      switch (next) {
        case '\\':
        case '*':
        case '-':
        case ':':
        case '_':
        case '{':
        case '|':
        case '}':
        case '~': break;
        default: flush(); return;
      }
      flush();
      if (next == '-' || next == '_') Token.Text += u'-';
      else if (next == '~') Token.Text += char16_t(0x00A0);
      else Token.Text += static_cast<char16_t>(next);
      pos_ += 2;
      start = pos_;
      continue;
    }
    ++pos_;
  }
  flush();
  if (Peek() == 0) ++pos_;
}

void TRTFTokenizer::DecodeEscapeRun() {
  escapes_.clear();
  // At a "\'": each pair of hexadecimal digits gives a byte; a blank after a pair is a byte too.
  for (;;) {
    if (!Avail(4)) {
      // A cut escape ends the data.
      while (Peek() >= 0) ++pos_;
      break;
    }
    const int high = HexValue(buffer_[pos_ + 2]), low = HexValue(buffer_[pos_ + 3]);
    pos_ += 4;
    if (high >= 0 && low >= 0) escapes_.push_back(static_cast<uint8_t>(high * 16 + low));
    if (Peek() == ' ') {
      escapes_.push_back(0x20);
      ++pos_;
    }
    if (!(Avail(3) && buffer_[pos_] == '\\' && buffer_[pos_ + 1] == '\'')) break;
    // A run longer than any text holds is decoded a piece at a time.
    if (escapes_.size() >= kMaxEscapeRun) break;
  }
  Decode(escapes_, true);
}

int32_t TRTFTokenizer::DecodingCodePage() {
  int32_t codePage = Font != nullptr && Font->CodePage != 0 ? Font->CodePage : CodePage;
  if (codePage == 0 || codePage == kRTFSymbolCodePage) return codePage;
  if (std::find(known_.begin(), known_.end(), codePage) != known_.end()) return codePage;
  if (std::find(unknown_.begin(), unknown_.end(), codePage) != unknown_.end())
    return kSystemAnsiCodePage;
  // The two lists stay short: a document names a handful of code pages. Numbers below 4 stand for
  // the system's choices, not code pages of the file.
  if (codePage > 3 && IsKnownCodePage(codePage)) {
    if (known_.size() < 64) known_.push_back(codePage);
    return codePage;
  }
  if (unknown_.size() < 64) unknown_.push_back(codePage);
  return kSystemAnsiCodePage;
}

void TRTFTokenizer::Decode(std::span<const uint8_t> bytes, bool escapes) {
  if (bytes.empty()) return;
  int32_t codePage = DecodingCodePage();
  if (escapes && SymbolFont != TRTFSymbolFont::None) {
    // A byte code in a symbol font shows the font's character, whatever code page it names.
    for (uint8_t b : bytes)
      Token.Text += SymbolFontCodeText(b, SymbolFont == TRTFSymbolFont::Wingdings);
    return;
  }
  if (codePage == kRTFSymbolCodePage) {
    if (escapes) {
      for (uint8_t b : bytes) Token.Text += SymbolCharToUnicode(b);
      return;
    }
    // Plain bytes in a symbol font are kept as the Western code page reads them.
    codePage = kSystemAnsiCodePage;
  }
  if (codePage == 0) codePage = kSystemAnsiCodePage;
  if (AsciiCompatible(codePage) &&
      std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; })) {
    Token.Text.append(bytes.begin(), bytes.end());
    return;
  }
  UString text;
  if (!TryDecodeCodePage(bytes, codePage, text))
    TryDecodeCodePage(bytes, kSystemAnsiCodePage, text);
  Token.Text += text;
}

void TRTFTokenizer::SkipRawGroup() {
  if (Token.Is(TRTFTokenKind::GroupEnd)) return;
  SkipRaw(Token.Is(TRTFTokenKind::GroupStart) ? 2 : 1);
}

void TRTFTokenizer::SkipRaw(int depth) {
  for (;;) {
    if (pos_ >= len_ && !Avail(1)) return;
    // Picture data makes up most of a skipped group: runs of other bytes are passed at once.
    const uint8_t* const window = buffer_.data();
    while (pos_ < len_ && window[pos_] != '{' && window[pos_] != '}' && window[pos_] != '\\')
      ++pos_;
    if (pos_ >= len_) continue;
    const uint8_t c = buffer_[pos_];
    if (c == '{') {
      ++depth;
      ++pos_;
    } else if (c == '}') {
      ++pos_;
      if (--depth == 0) return;
    } else if (c == '\\') {
      const int next = Peek(1);
      if (next < 0) {
        ++pos_;
        return;
      }
      if (!IsLetter(static_cast<uint8_t>(next))) {
        pos_ += 2;
        continue;
      }
      // A control word; \binN passes over its N bytes.
      ++pos_;
      std::string word;
      for (int l = Peek(); l >= 0 && IsLetter(static_cast<uint8_t>(l)); l = Peek()) {
        if (word.size() < 4) word += static_cast<char>(l);
        ++pos_;
      }
      bool has = false;
      int64_t value = 0;
      ReadNumber(has, value);
      if (Peek() == ' ') ++pos_;
      if (word == "bin" && has && value > 0) SkipBytes(static_cast<uint64_t>(value));
    } else {
      ++pos_;
    }
  }
}
