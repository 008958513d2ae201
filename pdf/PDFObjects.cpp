/*
 * Turns the bytes of a PDF into tokens and the tokens into a tree of TPDFObject values.
 * TPDFTokenizer moves Position through a byte span, sorts each byte through a class table, and
 * appends each token it reads to a history whose last entry is Current(). The parser functions
 * expect the object's first token to be current and leave the token after the object current.
 * References are resolved lazily through the document's GetObject when dictionary or array items
 * are read. The tokenizer remembers its last "endstream" search and its analysis of an unbalanced
 * string, so repeated scans from nearby positions can reuse the earlier result.
 */
#include "pdf/PDFObjects.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "drawing/fonts/PostScript.h"
#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/WorkMeter.h"

namespace {

// Every byte not given a class here stays pccSkip, so SkipWhiteSpaceAndComments passes over it as
// white space: not only the six white-space bytes but also a stray ')', braces, other control
// bytes and every byte above 127.
constexpr std::array<uint8_t, 256> MakeCharClasses() {
  std::array<uint8_t, 256> classes{};
  for (auto& c : classes) c = pccSkip;
  classes['%'] = pccComment;
  classes['('] = pccString;
  classes['['] = pccArrayStart;
  classes[']'] = pccArrayEnd;
  classes['/'] = pccName;
  classes['+'] = pccNumber;
  classes['-'] = pccNumber;
  classes['.'] = pccNumber;
  for (int c = '0'; c <= '9'; ++c) classes[c] = pccNumber;
  classes['<'] = pccLess;
  classes['>'] = pccGreater;
  classes['\''] = pccQuote;
  classes['"'] = pccQuote;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = pccLetter;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = pccLetter;
  return classes;
}

constexpr std::array<uint8_t, 256> kCharClasses = MakeCharClasses();

// Returns -1 for a byte that is not a hex digit; callers test the sign.
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ReadNumberInto stops taking integer digits once the value exceeds this bound, which keeps value
// * 10 + 9 well inside int64_t. Any digits left over start the next token.
constexpr int64_t kMaxNumberMagnitude = 0xFFFFFFFFFFFE;

// Whether each of the 16 bytes from `bytes` on is one of the white-space characters (NUL, tab,
// LF, FF, CR, space), compared all at once.
constexpr size_t kWhiteSpaceStep = 16;
// Needs 16 readable bytes at `bytes`. Each lane comparison gives all ones for a matching byte and
// 0 otherwise, and the six masks are OR'd per lane.
bool AllWhiteSpace(const uint8_t* bytes) {
  using TLanes = uint8_t __attribute__((vector_size(kWhiteSpaceStep)));
  TLanes lanes;
  std::memcpy(&lanes, bytes, sizeof lanes);
  const auto white = (lanes == 0x20) | (lanes == 0x0A) | (lanes == 0x0D) | (lanes == 0x09) |
                     (lanes == 0x0C) | (lanes == 0x00);
  uint64_t halves[2];
  std::memcpy(halves, &white, sizeof halves);
  // The two 64-bit halves AND to all ones only when every one of the 16 lanes matched.
  return (halves[0] & halves[1]) == ~uint64_t{0};
}

}  // namespace

uint8_t PDFCharClass(uint8_t byte) { return kCharClasses[byte]; }

// ReadKeyword packs only the first four bytes into Key, so the length is compared as well. Only
// tokens whose Kind is at ptStream or above are keywords here.
bool TPDFToken::IsKeyword(std::string_view keyword) const {
  return Kind >= ptStream && EndPos + 1 - StartPos == keyword.size() && Key == PDFKey(keyword);
}

// ---- Tokenizer

TPDFTokenizer::TPDFTokenizer(std::span<const uint8_t> data) { SetData(data); }

// Resets all per-data state, including both search caches, because they hold positions in the
// previous data. History slots are kept for reuse; only TokenCount drops to 0.
void TPDFTokenizer::SetData(std::span<const uint8_t> data) {
  data_ = data;
  endStreamFrom_ = SIZE_MAX;
  unbalanced_ = {};
  Position = 0;
  EndOfData = data.empty();
  TokenCount = 0;
}

// With no token read, returns a freshly reset empty_ member, so anything written to it is lost at
// the next such call.
TPDFToken& TPDFTokenizer::Current() {
  if (TokenCount <= 0) {
    empty_ = TPDFToken();
    return empty_;
  }
  return history_[TokenCount - 1];
}

// Index 0 is the current token, -1 the one before it, and so on. For example, with TokenCount 3,
// index -2 gives history_[0]. A positive index or one older than the history throws.
TPDFToken& TPDFTokenizer::TokenAt(int index) {
  if (index > 0 || TokenCount + index <= 0)
    throw EHtOfficeException("PDF token index is outside token history");
  return history_[TokenCount - 1 + index];
}

// Swaps the current token into slot 0 so the history does not grow while a long array or
// dictionary is parsed. Earlier tokens can no longer be reached through TokenAt.
void TPDFTokenizer::KeepCurrentOnly() {
  if (TokenCount > 1) {
    std::swap(history_[0], history_[TokenCount - 1]);
    TokenCount = 1;
  }
}

// The rotation keeps the remaining tokens in order and moves the dropped ones past TokenCount,
// where AddToken reuses them.
void TPDFTokenizer::DropOldest(int count) {
  if (count <= 0) return;
  count = std::min(count, TokenCount);
  std::rotate(history_.begin(), history_.begin() + count, history_.begin() + TokenCount);
  TokenCount -= count;
}

// Only names and operators have text. For any other kind, such as a number used as a dictionary
// key, the result is empty.
std::string TPDFTokenizer::TokenText(const TPDFToken& token) const {
  if (token.Kind == ptName) return token.Name;
  if (token.Kind == ptOperator && token.EndPos >= token.StartPos && token.EndPos < data_.size())
    return std::string(reinterpret_cast<const char*>(data_.data()) + token.StartPos,
                       token.EndPos + 1 - token.StartPos);
  return {};
}

// Reuses a history slot and clears its values, but not its Kind, which the caller sets.
TPDFToken& TPDFTokenizer::AddToken() {
  if (TokenCount < 0) TokenCount = 0;
  if (size_t(TokenCount) == history_.size()) history_.emplace_back();
  TPDFToken& token = history_[TokenCount++];
  token.Key = 0;
  token.Data.clear();
  token.Name.clear();
  token.IntValue = 0;
  token.RealValue = 0;
  token.StartPos = token.EndPos = 0;
  return token;
}

// A comment runs up to its CR or LF, and the loop then skips that line break as white space.
void TPDFTokenizer::SkipWhiteSpaceAndComments() {
  const size_t size = data_.size();
  while (Position < size) {
    const uint8_t c = data_[Position];
    if (kCharClasses[c] == pccSkip) {
      // The 16-byte loop is entered only when the next byte is also skippable, so a single space
      // between tokens costs no vector compare. Only the six white-space bytes pass the vector
      // test; other skippable bytes fall back to this byte-by-byte path.
      ++Position;
      // A stream may hold megabytes of white space (and be drawn many times over): a run of it
      // is passed 16 bytes at a time.
      if (Position < size && kCharClasses[data_[Position]] == pccSkip)
        while (size - Position >= kWhiteSpaceStep && AllWhiteSpace(data_.data() + Position))
          Position += kWhiteSpaceStep;
    } else if (c == '%') {
      while (Position < size && data_[Position] != '\r' && data_[Position] != '\n') ++Position;
    } else {
      // The first byte that starts a token ends the skip.
      break;
    }
  }
}

// On end of data no token is added, so Current() still returns the previous token and the caller
// must check the result or EndOfData.
bool TPDFTokenizer::NextToken() {
  SkipWhiteSpaceAndComments();
  if (Position >= data_.size()) {
    Position = data_.size();
    EndOfData = true;
    return false;
  }
  TPDFToken& token = AddToken();
  const uint8_t c = data_[Position];
  // The byte class stays as the kind for strings, names, numbers and the one-byte tokens; the
  // cases below replace it for the rest.
  token.Kind = kCharClasses[c];
  switch (token.Kind) {
    case pccString: ReadLiteralString(token); break;
    case pccName: ReadName(token); break;
    case pccNumber: ReadNumberInto(token); break;
    case pccLess:
      // "<<" starts a dictionary; a lone "<" starts a hex string.
      if (Position + 1 < data_.size() && data_[Position + 1] == '<') {
        Position += 2;
        token.Kind = ptDictStart;
      } else {
        token.Kind = ptHexString;
        ReadHexString(token);
      }
      break;
    case pccGreater:
      // ">>" ends a dictionary. A lone ">" is passed over as a string token with no data.
      if (Position + 1 < data_.size() && data_[Position + 1] == '>') {
        Position += 2;
        token.Kind = ptDictEnd;
      } else {
        ++Position;
        token.Kind = ptString;
      }
      break;
    case pccLetter:
      // ReadKeyword keys only the first four bytes, so "endobj" is matched through "endo",
      // "stream" through "stre", "endstream" through "ends" and "false" through "fals". A word
      // that matches none of these becomes an operator.
      ReadKeyword(token);
      switch (token.Key) {
        case PDFKey("R"): token.Kind = ptRef; break;
        case PDFKey("obj"): token.Kind = ptObj; break;
        case PDFKey("stre"): token.Kind = ptStream; break;
        case PDFKey("true"): token.Kind = ptTrue; break;
        case PDFKey("null"): token.Kind = ptNull; break;
        case PDFKey("endo"): token.Kind = ptEndObj; break;
        case PDFKey("ends"): token.Kind = ptEndStream; break;
        case PDFKey("fals"): token.Kind = ptFalse; break;
        default: token.Kind = ptOperator; break;
      }
      break;
    // These tokens carry their byte in Key. '%' and skippable bytes never reach here, since
    // SkipWhiteSpaceAndComments has already passed them.
    default:  // [ ] and the quote operators
      token.Key = c;
      ++Position;
      break;
  }
  return true;
}

// Uses the record NoteUnbalanced made for an earlier string that never balanced. It tells whether
// a string starting later at `start` can balance, without scanning to the end of the data again.
// u.Pos only moves forward, so a series of strings at rising positions walks the bytes between
// them once in all.
bool TPDFTokenizer::KnownUnbalanced(size_t start) {
  TUnbalanced& u = unbalanced_;
  // A string that starts before the known one was cut (the tokenizer was moved back into it)
  // is scanned afresh: the depths recorded are those from the cut on.
  if (u.From == SIZE_MAX || start <= u.From || start < u.End || start < u.Pos) return false;
  // Every string starts right after a "(" which the walk either counted or took as escaped, so
  // the walk and a scan from `start` read the bytes after it alike.
  for (; u.Pos < start; ++u.Pos) {
    // The same escape and depth steps as NoteUnbalanced, so u.Depth ends as that walk's depth at
    // `start`.
    const uint8_t c = data_[u.Pos];
    if (u.Escaped) u.Escaped = false;
    else if (c == '\\') u.Escaped = true;
    else if (c == '(') ++u.Depth;
    else if (c == ')') --u.Depth;
  }
  // The depths below those met after the first string's end were last seen before it.
  if (u.Depth == 0 || u.Depth - 1 < u.Base) return true;
  // The new string closes only where the depth drops one below its depth at `start`. Worked case:
  // Depth 3, Base 1, From 100, LastAt[1] 400; depth 2 was last seen at 500, before a start of 600,
  // so the string never closes and the result is true. A Depth of 0 would need depth -1, which
  // never occurs in a string that never balanced.
  return u.From + u.LastAt[u.Depth - 1 - u.Base] < start;
}

// Finds the first ')' followed by LF at or after `from`, passing over each byte that follows a
// backslash; returns the data size when there is none. A later call whose `from` lies between the
// remembered start and the found position reuses the answer.
size_t TPDFTokenizer::NextCloseBeforeLineFeed(size_t from) {
  TUnbalanced& u = unbalanced_;
  const size_t size = data_.size();
  if (u.CloseFrom != SIZE_MAX && from >= u.CloseFrom && from <= u.CloseAt) return u.CloseAt;
  size_t at = size;
  for (size_t i = from; i < size; ++i) {
    if (data_[i] == '\\') ++i;
    else if (data_[i] == ')' && i + 1 < size && data_[i + 1] == '\n') {
      at = i;
      break;
    }
  }
  u.CloseFrom = from;
  u.CloseAt = at;
  return at;
}

// Resets the record first, so returning early leaves nothing to reuse. `end` is where the damaged
// string was cut. Offsets are kept as uint32_t relative to `start`, which is why data longer than
// that range is not recorded.
void TPDFTokenizer::NoteUnbalanced(size_t start, size_t end) {
  TUnbalanced& u = unbalanced_;
  u = {};
  const size_t size = data_.size();
  if (end + 1 >= size || size - start > UINT32_MAX) return;
  // Walk the depth from the string's start; only the depths met after its end matter to the
  // strings that can follow, so LastAt holds those (from u.Base), relative to the start.
  size_t depth = 0, low = SIZE_MAX, high = 0;
  bool escaped = false;
  const auto step = [&](uint8_t c) {
    if (escaped) escaped = false;
    else if (c == '\\') escaped = true;
    else if (c == '(') ++depth;
    else if (c == ')') --depth;
  };
  // Runs to `size` inclusive, so the depth after the last byte counts too. The depth never goes
  // below 0 here: a ')' at depth 0 would have ended the string.
  for (size_t i = start; i <= size; ++i) {
    if (i >= end) low = std::min(low, depth), high = std::max(high, depth);
    if (i < size) step(data_[i]);
  }
  u.Base = low;
  u.LastAt.assign(high - low + 1, 0);
  depth = 0;
  escaped = false;
  for (size_t i = start; i <= size; ++i) {
    // Later positions overwrite earlier ones, so each entry ends up holding the last offset at
    // which that depth was seen.
    if (i >= end) u.LastAt[depth - low] = uint32_t(i - start);
    if (i < size) step(data_[i]);
  }
  u.From = start;
  u.End = end;
  u.Pos = start;
}

// Position is at the '(' and `start` is just past it. The token's Data gets the unescaped bytes;
// the token keeps the kind NextToken gave it.
void TPDFTokenizer::ReadLiteralString(TPDFToken& token) {
  const size_t size = data_.size();
  const size_t start = ++Position;
  // The string ends where its parentheses balance. When they never do, the first ")" followed
  // by LF is taken as the end, as the writers of such damaged strings meant it; without one, the
  // string ends with its first line, so it does not take the rest of the data with it.
  size_t end = size;
  size_t recovery = size;
  size_t lineEnd = size;
  // A string already known to be unbalanced has no balanced end, so only the recovery point and
  // the first line end are needed.
  if (KnownUnbalanced(start)) {
    recovery = NextCloseBeforeLineFeed(start);
    for (size_t i = start; i < size; ++i) {
      if (data_[i] == '\\') {
        ++i;
      } else if (data_[i] == '\n' || data_[i] == '\r') {
        lineEnd = i;
        break;
      }
    }
  } else {
    int64_t depth = 0;
    for (size_t i = start; i < size; ++i) {
      const uint8_t c = data_[i];
      if (c == '\\') {
        ++i;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth == 0) {
          end = i;
          break;
        }
        // Only the first ')' followed by LF at a nested depth is kept as the recovery point; at
        // depth 0 the string would already have ended.
        if (recovery == size && i + 1 < size && data_[i + 1] == '\n') recovery = i;
        --depth;
      } else if ((c == '\n' || c == '\r') && lineEnd == size) {
        lineEnd = i;
      }
    }
    // Records the analysis so that later strings in the same data can skip the full scan. Without
    // it, one unbalanced '(' early in a long content stream would make every later string scan to
    // the end of the data.
    if (end == size) NoteUnbalanced(start, recovery != size ? recovery : lineEnd);
  }
  if (end == size) end = recovery != size ? recovery : lineEnd;
  TPDFBytes& out = token.Data;
  out.reserve(end - start);
  size_t i = start;
  while (i < end) {
    const uint8_t c = data_[i];
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    // A backslash as the last byte before the end is dropped.
    ++i;
    if (i >= end) break;
    const uint8_t e = data_[i];
    switch (e) {
      case 'n':
        out.push_back('\n');
        ++i;
        break;
      case 'r':
        out.push_back('\r');
        ++i;
        break;
      case 't':
        out.push_back('\t');
        ++i;
        break;
      case 'b':
        out.push_back('\b');
        ++i;
        break;
      case 'f':
        out.push_back('\f');
        ++i;
        break;
      case '(':
      case ')':
      case '\\':
        out.push_back(e);
        ++i;
        break;
      // A backslash before CR, LF or CR LF continues the line: the break adds no byte.
      case '\r':
        ++i;
        if (i < end && data_[i] == '\n') ++i;
        break;
      case '\n': ++i; break;
      default:
        // Takes up to three digits, each counted in base 8 even when it is an 8 or 9, and keeps
        // the low byte. For example, "\101" gives 65 and "\777" gives 511, stored as 0xFF.
        if (e >= '0' && e <= '9') {
          unsigned value = 0;
          for (int k = 0; k < 3 && i < end && data_[i] >= '0' && data_[i] <= '9'; ++k, ++i)
            value = (value * 8 + (data_[i] - '0')) & 0xFFF;
          out.push_back(uint8_t(value & 0xFF));
        }
        // Any other escaped character stands for itself: only the backslash goes.
        break;
    }
  }
  // Passes the closing ')' or, for a string cut at its line end, the line break. Past the end of
  // data it stops at `size`.
  Position = end < size ? end + 1 : size;
}

// Any byte that is not a hex digit, white space included, is skipped and sets Key to 1. An odd
// digit count pads the last byte with 0: "<ABC>" gives 0xAB, 0xC0. Without a '>', the string runs
// to the end of data.
void TPDFTokenizer::ReadHexString(TPDFToken& token) {
  const size_t size = data_.size();
  ++Position;
  int high = -1;
  while (Position < size) {
    const uint8_t c = data_[Position];
    if (c == '>') {
      ++Position;
      break;
    }
    const int v = HexValue(c);
    ++Position;
    if (v < 0) {
      token.Key = 1;
      continue;
    }
    if (high < 0) {
      high = v;
    } else {
      token.Data.push_back(uint8_t(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) token.Data.push_back(uint8_t(high * 16));
}

// "#" followed by two hex digits gives one byte, so "/A#20B" reads as "A B". The name stops at NUL
// or at any byte IsPSDelimiter accepts.
void TPDFTokenizer::ReadName(TPDFToken& token) {
  const size_t size = data_.size();
  ++Position;
  while (Position < size) {
    const uint8_t c = data_[Position];
    if (c == 0 || IsPSDelimiter(c)) break;
    if (c == '#') {
      const int h = Position + 1 < size ? HexValue(data_[Position + 1]) : -1;
      const int l = Position + 2 < size ? HexValue(data_[Position + 2]) : -1;
      if (h >= 0 && l >= 0) {
        token.Name.push_back(char(h * 16 + l));
        Position += 3;
        continue;
      }
    }
    // A "#" without two hex digits (old writers) is kept as it stands.
    token.Name.push_back(char(c));
    ++Position;
  }
}

// Reads a number from Position into the token that is already current.
void TPDFTokenizer::ReadNumber() { ReadNumberInto(Current()); }

// A sign, integer digits, then up to six fraction digits; further fraction digits are passed over.
// IntValue keeps only the integer part. For example, "-3.14159265" gives IntValue -3 and RealValue
// -3.141592, ".5" gives 0 and 0.5, and a lone "-" gives 0.
void TPDFTokenizer::ReadNumberInto(TPDFToken& token) {
  const size_t size = data_.size();
  bool negative = false;
  if (Position < size && (data_[Position] == '+' || data_[Position] == '-')) {
    negative = data_[Position] == '-';
    ++Position;
  }
  int64_t value = 0;
  while (Position < size && data_[Position] >= '0' && data_[Position] <= '9' &&
         value <= kMaxNumberMagnitude) {
    value = value * 10 + (data_[Position] - '0');
    ++Position;
  }
  double real = double(value);
  if (Position < size && data_[Position] == '.') {
    ++Position;
    int64_t fraction = 0;
    int64_t scale = 1;
    int digits = 0;
    while (Position < size && data_[Position] >= '0' && data_[Position] <= '9') {
      if (digits < 6) {
        fraction = fraction * 10 + (data_[Position] - '0');
        scale *= 10;
        ++digits;
      }
      ++Position;
    }
    real += double(fraction) / double(scale);
  }
  token.Kind = ptNumber;
  token.IntValue = negative ? -value : value;
  token.RealValue = negative ? -real : real;
}

// Key packs up to the first four bytes with the first byte lowest, so "obj" gives 'o' | 'b' << 8 |
// 'j' << 16. EndPos is the last byte of the word, inclusive.
void TPDFTokenizer::ReadKeyword(TPDFToken& token) {
  const size_t size = data_.size();
  token.StartPos = Position;
  // NUL is white space in a PDF, as in a name.
  while (Position < size && data_[Position] != 0 && !IsPSDelimiter(data_[Position])) ++Position;
  token.EndPos = Position - 1;
  uint32_t key = 0;
  for (size_t i = 0; i < 4 && token.StartPos + i < Position; ++i)
    key |= uint32_t(data_[token.StartPos + i]) << (8 * i);
  token.Key = int32_t(key);
  token.Kind = ptOperator;
}

// Passes CR, LF and space, but not tabs.
void TPDFTokenizer::SkipLineBreaks() {
  while (Position < data_.size() &&
         (data_[Position] == '\n' || data_[Position] == '\r' || data_[Position] == ' '))
    ++Position;
}

// Moves Position to the start of the first match at or after it; without a match, Position is left
// unchanged.
bool TPDFTokenizer::SearchForward(std::string_view text) {
  if (text.empty() || Position >= data_.size() || data_.size() - Position < text.size())
    return false;
  const void* found =
      memmem(data_.data() + Position, data_.size() - Position, text.data(), text.size());
  if (!found) return false;
  Position = size_t(static_cast<const uint8_t*>(found) - data_.data());
  return true;
}

// Returns the position of the first "endstream" at or after `from`, or the data size. A call whose
// `from` lies between the remembered start and that position reuses the cached answer.
size_t TPDFTokenizer::FindEndStream(size_t from) {
  if (endStreamFrom_ != SIZE_MAX && from >= endStreamFrom_ && from <= endStreamAt_)
    return endStreamAt_;
  const size_t size = data_.size();
  const void* hit =
      from < size ? memmem(data_.data() + from, size - from, "endstream", 9) : nullptr;
  endStreamFrom_ = from;
  endStreamAt_ = hit ? size_t(static_cast<const uint8_t*>(hit) - data_.data()) : size;
  return endStreamAt_;
}

// Finds the last match that starts at or before Position, scanning backwards byte by byte; without
// one, Position is left unchanged.
bool TPDFTokenizer::SearchBackward(std::string_view text) {
  if (text.empty() || data_.size() < text.size()) return false;
  size_t i = std::min(Position, data_.size() - text.size());
  for (;;) {
    if (data_[i] == uint8_t(text[0]) &&
        std::memcmp(data_.data() + i, text.data(), text.size()) == 0) {
      Position = i;
      return true;
    }
    if (i == 0) return false;
    --i;
  }
}

// HeaderPos is where "%PDF-" starts, and the startxref offset is counted from it. Stepping past
// the '%' lets NextToken read the header's text as a token instead of skipping it as a comment.
void TPDFTokenizer::FindHeader() {
  const size_t start = Position;
  if (SearchForward("%PDF-")) {
    HeaderPos = Position;
    ++Position;
    NextToken();
  } else {
    HeaderPos = start;
  }
}

// The offset after the last "startxref" before the last "%%EOF" is taken only when it lies inside
// the data after the header. Otherwise the last "xref" before the last "startxref" is used, and
// Position is left at it.
bool TPDFTokenizer::FindStartXRef() {
  const size_t available = data_.size() - std::min(HeaderPos, data_.size());
  Position = data_.size();
  if (SearchBackward("%%EOF") && SearchBackward("startxref")) {
    // Passes the nine bytes of "startxref". Emptying the history makes the number the only token.
    Position += 9;
    TokenCount = 0;
    if (NextToken() && Current().Kind == ptNumber) {
      StartXRef = Current().IntValue;
      if (StartXRef >= 0 && uint64_t(StartXRef) < available) {
        Position = HeaderPos + size_t(StartXRef);
        return true;
      }
    }
  }
  Position = data_.size();
  if (SearchBackward("startxref") && SearchBackward("xref") && Position >= HeaderPos) {
    StartXRef = int64_t(Position - HeaderPos);
    return true;
  }
  return false;
}

bool TPDFTokenizer::FindTrailer() {
  // Searches back for the last "trailer" that starts no later than ten bytes before the end.
  Position = data_.size() > 10 ? data_.size() - 10 : 0;
  return SearchBackward("trailer");
}

// ---- Objects

namespace {
// A shared empty result, so GetBytes can return a reference for objects without bytes.
const TPDFBytes kNoBytes;
}

const TPDFBytes& TPDFObject::GetBytes() { return kNoBytes; }

TPDFDictionary* TPDFObject::AsDictionary() {
  return Kind == TPDFObjectKind::Dictionary ? static_cast<TPDFDictionary*>(this) : nullptr;
}
TPDFArray* TPDFObject::AsArray() {
  return Kind == TPDFObjectKind::Array ? static_cast<TPDFArray*>(this) : nullptr;
}
TPDFStreamObject* TPDFObject::AsStream() {
  return Kind == TPDFObjectKind::Stream ? static_cast<TPDFStreamObject*>(this) : nullptr;
}
TPDFIndirectObject* TPDFObject::AsIndirect() {
  return Kind == TPDFObjectKind::Indirect ? static_cast<TPDFIndirectObject*>(this) : nullptr;
}
TPDFObjectRef* TPDFObject::AsReference() {
  return Kind == TPDFObjectKind::Reference ? static_cast<TPDFObjectRef*>(this) : nullptr;
}
// A stream's dictionary, the object itself if it is a dictionary, or null.
TPDFDictionary* TPDFObject::DictionaryOf() {
  if (auto* stream = AsStream()) return stream->Dictionary.get();
  return AsDictionary();
}

TPDFStringObject::TPDFStringObject(TPDFDocument* document, TPDFBytes bytes, bool hex)
    : TPDFObject(hex ? TPDFObjectKind::HexString : TPDFObjectKind::String, document),
      Bytes(std::move(bytes)) {}

// Decrypts at most once, using the number and generation the parser gave the string.
const TPDFBytes& TPDFStringObject::GetBytes() {
  // Strings read before the security handler exists (the trailer's /ID, the /Encrypt
  // dictionary) stay as stored.
  if (!Decrypted) {
    Decrypted = true;
    if (Document && Document->IsEncrypted()) Document->DecryptBytes(Bytes, Number, Generation);
  }
  return Bytes;
}

std::string TPDFStringObject::GetText() {
  const TPDFBytes& bytes = GetBytes();
  return std::string(bytes.begin(), bytes.end());
}

// Marks the new text as decrypted, so GetBytes will not decrypt it.
void TPDFStringObject::SetText(std::string_view text) {
  Bytes.assign(text.begin(), text.end());
  Decrypted = true;
}

// Up to 15 significant digits in general format, so 0.1 gives "0.1" and 1e20 gives "1e+20". "0" is
// returned if formatting fails.
std::string TPDFNumberObject::GetText() {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Follows one reference through the document and then unwraps one indirect object. A reference
// without a document, or one whose object is missing, gives null.
TPDFObject* ResolvePDFObject(TPDFObject* object) {
  if (!object) return nullptr;
  if (auto* ref = object->AsReference()) {
    if (!object->Document) return nullptr;
    object = object->Document->GetObject(ref->Number);
    if (!object) return nullptr;
  }
  if (auto* indirect = object->AsIndirect()) return indirect->Value.get();
  return object;
}

// Up to 16 entries are scanned in order. Larger dictionaries use a hash index that is rebuilt when
// the entry count or the vector's storage changes. With a key given twice, both paths return the
// first entry, since emplace keeps the first one indexed.
const TPDFDictionaryRec* TPDFDictionary::Find(std::string_view key) const {
  constexpr size_t kScanned = 16;
  if (Entries.size() <= kScanned) {
    for (const auto& entry : Entries)
      if (entry.Key == key) return &entry;
    return nullptr;
  }
  // The index views the keys where the entries hold them; a moved or grown vector moves them.
  if (indexed_ != Entries.size() || indexedData_ != Entries.data()) {
    index_.clear();
    index_.reserve(Entries.size());
    for (size_t i = 0; i < Entries.size(); ++i) index_.emplace(Entries[i].Key, uint32_t(i));
    indexed_ = Entries.size();
    indexedData_ = Entries.data();
  }
  const auto found = index_.find(key);
  return found == index_.end() ? nullptr : &Entries[found->second];
}

// The value as stored, possibly a reference.
TPDFObject* TPDFDictionary::GetRawItem(std::string_view key) {
  const TPDFDictionaryRec* entry = Find(key);
  return entry ? entry->Value.get() : nullptr;
}

bool TPDFDictionary::HasKey(std::string_view key) const { return Find(key) != nullptr; }

TPDFObject* TPDFDictionary::GetItem(std::string_view key) {
  return ResolvePDFObject(GetRawItem(key));
}

// An array gives its items' texts joined by commas, so [1 2] gives "1,2"; a null item leaves an
// empty place between commas.
std::string TPDFDictionary::GetString(std::string_view key) {
  TPDFObject* value = GetItem(key);
  if (!value) return {};
  if (auto* array = value->AsArray()) {
    std::string text;
    for (size_t i = 0; i < array->Count(); ++i) {
      if (i) text += ',';
      if (TPDFObject* item = array->GetItem(i)) text += item->GetText();
    }
    return text;
  }
  return value->GetText();
}

// For an array, only its first item is read. A number is rounded through RoundHalfEven; other text
// is parsed as an integer, and a nested array gives the default.
int64_t TPDFDictionary::GetInteger(std::string_view key, int64_t defaultValue) {
  TPDFObject* value = GetItem(key);
  if (!value) return defaultValue;
  if (auto* array = value->AsArray()) {
    value = array->GetItem(0);
    if (!value) return defaultValue;
  }
  if (value->IsNumber()) return RoundHalfEven(value->GetNumber());
  int64_t result;
  if (value->Kind != TPDFObjectKind::Array && TryParseInt(value->GetText(), result)) return result;
  return defaultValue;
}

// Text is cleaned before parsing: leading spaces and tabs are dropped, a sign is kept, the first
// '.' or ',' becomes the point, and the first other byte stops it. So "1,5" gives 1.5 and "
// -2.5pt" gives -2.5. Text that still fails to parse, or is not finite, gives 0, not the default.
double TPDFDictionary::GetFloat(std::string_view key, double defaultValue) {
  TPDFObject* value = GetItem(key);
  if (value && value->IsNumber()) return value->GetNumber();
  const std::string text = GetString(key);
  if (text.empty()) return defaultValue;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string normal;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      normal += c;
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
      normal += '.';
    } else {
      break;
    }
  }
  double result = 0;
  if (!TryParseDouble(normal, result) || !std::isfinite(result)) return 0;
  return result;
}

// Only the exact text "true" is true; any other non-empty text is false.
bool TPDFDictionary::GetBoolean(std::string_view key, bool defaultValue) {
  const std::string text = GetString(key);
  if (text.empty()) return defaultValue;
  return text == "true";
}

// A one-item array is unwrapped; longer arrays give nothing. Strings give their decrypted bytes
// and names their text.
TPDFBytes TPDFDictionary::GetByteString(std::string_view key) {
  TPDFObject* value = GetItem(key);
  if (!value) return {};
  if (auto* array = value->AsArray()) {
    if (array->Count() != 1) return {};
    value = array->GetItem(0);
    if (!value) return {};
  }
  if (value->IsString()) return value->GetBytes();
  if (value->IsName()) {
    const std::string text = value->GetText();
    return TPDFBytes(text.begin(), text.end());
  }
  return {};
}

// These typed getters give null both for a missing key and for a value of another kind.
TPDFDictionary* TPDFDictionary::GetDictionary(std::string_view key) {
  TPDFObject* value = GetItem(key);
  return value ? value->AsDictionary() : nullptr;
}

TPDFArray* TPDFDictionary::GetArray(std::string_view key) {
  TPDFObject* value = GetItem(key);
  return value ? value->AsArray() : nullptr;
}

TPDFStreamObject* TPDFDictionary::GetStream(std::string_view key) {
  TPDFObject* value = GetItem(key);
  return value ? value->AsStream() : nullptr;
}

// Each entry becomes "key: value" on its own line; dictionary and stream values are left empty.
std::string TPDFDictionary::GetText() {
  std::string text;
  for (auto& entry : Entries) {
    text += entry.Key;
    text += ": ";
    if (entry.Value && entry.Value->Kind != TPDFObjectKind::Dictionary &&
        entry.Value->Kind != TPDFObjectKind::Stream)
      text += entry.Value->GetText();
    text += "\r\n";
  }
  return text;
}

// Out-of-range indexes give null; items are resolved like dictionary values.
TPDFObject* TPDFArray::GetItem(size_t index) {
  if (index >= Items.size()) return nullptr;
  return ResolvePDFObject(Items[index].get());
}

double TPDFArray::GetNumberAt(size_t index) {
  TPDFObject* item = GetItem(index);
  return item && item->IsNumber() ? item->GetNumber() : 0;
}

// Fewer than six items give the identity; items past the sixth are ignored, and non-numbers count
// as 0.
THtMatrixData TPDFArray::GetMatrix() {
  if (Count() < 6) return THtMatrixData::Identity();
  return THtMatrixData::Make(GetNumberAt(0), GetNumberAt(1), GetNumberAt(2), GetNumberAt(3),
                             GetNumberAt(4), GetNumberAt(5));
}

// Array and dictionary items leave an empty place between commas: [1 [2] 3] gives "[1,,3]".
std::string TPDFArray::GetText() {
  std::string text = "[";
  for (auto& item : Items) {
    if (item && item->Kind != TPDFObjectKind::Array && item->Kind != TPDFObjectKind::Dictionary)
      text += item->GetText();
    text += ',';
  }
  if (text.size() > 1) text.pop_back();
  text += ']';
  return text;
}

TPDFStreamObject::TPDFStreamObject(TPDFDocument* document,
                                   std::unique_ptr<TPDFDictionary> dictionary)
    : TPDFObject(TPDFObjectKind::Stream, document), Dictionary(std::move(dictionary)) {}

// Decodes Data in place the first time it is asked for.
const TPDFBytes& TPDFStreamObject::DecodedBytes() {
  if (!Decoded) Decode();
  return Data;
}

// Returns decoded bytes while leaving the raw Data in place, so the stream can be decoded again. A
// stream already decoded, an empty one or an object stream is decoded in place instead, and a copy
// of that is returned. If decoding throws, the raw bytes are put back before the exception goes
// on.
TPDFBytes TPDFStreamObject::DecodedCopy() {
  if (Decoded || Data.empty() || Dictionary->GetString("Type") == "ObjStm") return DecodedBytes();
  TPDFBytes raw = Data;
  try {
    Decode();
  } catch (...) {
    Data = std::move(raw);
    Decoded = false;
    throw;
  }
  // Swapping takes the decoded bytes out without copying them.
  TPDFBytes decoded;
  decoded.swap(Data);
  Data = std::move(raw);
  Decoded = false;
  return decoded;
}

std::string TPDFStreamObject::GetText() {
  std::string text = Dictionary ? Dictionary->GetText() : std::string();
  text += "\r\n";
  text.append(Data.begin(), Data.end());
  return text;
}

// ---- Parser

namespace {

std::unique_ptr<TPDFObject> ParseObject(TPDFTokenizer& tokenizer, TPDFDocument* document,
                                        int depth);

// Bounds the recursion of nested arrays and dictionaries by throwing past kPDFMaxNesting.
void CheckDepth(int depth) {
  if (depth > kPDFMaxNesting) throw EHtOfficeException("PDF objects are nested too deeply");
}

// Called with "<<" current. Each key is the text of its token, so a key that is neither a name nor
// an operator is stored as "". If the data ends right after a key, that key is kept with a null
// value.
void ParseDictionaryEntries(TPDFTokenizer& tokenizer, TPDFDictionary& dictionary,
                            TPDFDocument* document, int depth) {
  tokenizer.NextToken();
  while (!tokenizer.EndOfData && tokenizer.Current().Kind != ptDictEnd) {
    CheckWork();
    tokenizer.KeepCurrentOnly();
    TPDFDictionaryRec entry;
    entry.Key = tokenizer.TokenText(tokenizer.Current());
    if (!tokenizer.NextToken()) {
      dictionary.Entries.push_back(std::move(entry));
      break;
    }
    entry.Value = ParseObject(tokenizer, document, depth);
    dictionary.Entries.push_back(std::move(entry));
  }
  // Steps past ">>", so the token after the dictionary becomes current.
  if (!tokenizer.EndOfData) tokenizer.NextToken();
}

// Called with "stream" current and Position just after it. The data starts after an optional CR
// and then an optional LF.
std::unique_ptr<TPDFObject> ParseStream(TPDFTokenizer& tokenizer, TPDFDocument* document,
                                        std::unique_ptr<TPDFDictionary> dictionary) {
  auto stream = std::make_unique<TPDFStreamObject>(document, std::move(dictionary));
  stream->Number = tokenizer.ObjectNumber;
  stream->Generation = tokenizer.ObjectGeneration;
  const auto data = tokenizer.Data();
  const size_t size = data.size();
  size_t pos = tokenizer.Position;
  if (pos < size && data[pos] == '\r') ++pos;
  if (pos < size && data[pos] == '\n') ++pos;
  const size_t dataStart = pos;
  // The length may be a reference, which parses another object with this tokenizer.
  const size_t saved = tokenizer.Position;
  const int savedCount = tokenizer.TokenCount;
  TPDFToken savedToken = tokenizer.Current();
  int64_t length = stream->Dictionary->GetInteger("Length", -1);
  tokenizer.Position = saved;
  tokenizer.TokenCount = savedCount;
  if (savedCount > 0) tokenizer.Current() = std::move(savedToken);
  tokenizer.EndOfData = false;

  size_t dataEnd = size;
  bool found = false;
  // /Length is trusted only when it fits in the rest of the data and, after line breaks and
  // spaces, an 'e' follows, which is taken as the start of "endstream".
  if (length >= 0 && uint64_t(length) <= size - dataStart) {
    size_t after = dataStart + size_t(length);
    while (after < size && (data[after] == '\n' || data[after] == '\r' || data[after] == ' '))
      ++after;
    if (after < size && data[after] == 'e') {
      dataEnd = dataStart + size_t(length);
      found = true;
    }
  }
  size_t next;
  if (found) {
    next = dataEnd;
    while (next < size && (data[next] == '\n' || data[next] == '\r' || data[next] == ' ')) ++next;
  } else {
    // Otherwise the data runs up to the first "endstream", including any line break before it.
    dataEnd = tokenizer.FindEndStream(dataStart);
    next = dataEnd;
  }
  // With the document's Images off, an image stream keeps an empty Data.
  const bool dropImage =
      document && !document->Images && stream->Dictionary->GetString("Subtype") == "Image";
  if (!dropImage) stream->Data.assign(data.begin() + dataStart, data.begin() + dataEnd);
  // Position ends past "endstream", while "stream" stays the current token.
  if (next + 9 <= size && std::memcmp(data.data() + next, "endstream", 9) == 0) next += 9;
  tokenizer.Position = next;
  return stream;
}

// Called with a number current, and looks ahead for "n g obj" or "n g R". If the next token is not
// a number, it is left current as the token after the object.
std::unique_ptr<TPDFObject> ParseNumberOrReference(TPDFTokenizer& tokenizer, TPDFDocument* document,
                                                   int depth) {
  const TPDFToken first = tokenizer.Current();
  if (!tokenizer.NextToken() || tokenizer.Current().Kind != ptNumber)
    return std::make_unique<TPDFNumberObject>(document, first.RealValue);
  const int64_t second = tokenizer.Current().IntValue;
  const size_t afterSecond = tokenizer.Position;
  const int countAtSecond = tokenizer.TokenCount;
  tokenizer.NextToken();
  const uint8_t kind = tokenizer.Current().Kind;
  // The object number must fit in 32 bits and the generation in 16 bits.
  const bool plausible =
      first.IntValue >= 0 && first.IntValue <= 0xFFFFFFFF && second >= 0 && second <= 0xFFFF;
  // The count check makes sure a third token was actually read and not left over from an earlier
  // read at end of data.
  if (kind == ptObj && plausible && tokenizer.TokenCount > countAtSecond) {
    auto indirect = std::make_unique<TPDFIndirectObject>(document);
    indirect->Number = uint32_t(first.IntValue);
    indirect->Generation = uint32_t(second);
    tokenizer.NextToken();
    // Nested strings, dictionaries and streams take the indirect object's number and generation,
    // which decryption needs; the outer values are restored afterwards.
    const uint32_t outerNumber = tokenizer.ObjectNumber;
    const uint32_t outerGeneration = tokenizer.ObjectGeneration;
    tokenizer.ObjectNumber = indirect->Number;
    tokenizer.ObjectGeneration = indirect->Generation;
    indirect->Value = ParseObject(tokenizer, document, depth + 1);
    if (indirect->Value) {
      indirect->Value->Number = indirect->Number;
      indirect->Value->Generation = indirect->Generation;
    }
    // After a stream the current token is still "stream", with Position past "endstream", so one
    // more token is read in either case.
    if (tokenizer.Current().Kind == ptEndObj ||
        (indirect->Value && indirect->Value->Kind == TPDFObjectKind::Stream))
      tokenizer.NextToken();
    tokenizer.ObjectNumber = outerNumber;
    tokenizer.ObjectGeneration = outerGeneration;
    return indirect;
  }
  if (kind == ptRef && plausible && tokenizer.TokenCount > countAtSecond) {
    auto ref = std::make_unique<TPDFObjectRef>(document);
    ref->Number = uint32_t(first.IntValue);
    ref->Generation = uint32_t(second);
    tokenizer.NextToken();
    return ref;
  }
  // Neither: the second number becomes the current token again.
  if (tokenizer.TokenCount > countAtSecond) tokenizer.TokenCount = countAtSecond;
  tokenizer.Position = afterSecond;
  tokenizer.EndOfData = false;
  return std::make_unique<TPDFNumberObject>(document, first.RealValue);
}

// Reads the first token if the history is empty and leaves the token after the object current.
// Null, operators and a stray "stream" give null after being passed over; closing tokens give null
// and stay current.
std::unique_ptr<TPDFObject> ParseObject(TPDFTokenizer& tokenizer, TPDFDocument* document,
                                        int depth) {
  CheckDepth(depth);
  if (tokenizer.TokenCount == 0 && !tokenizer.NextToken()) return nullptr;
  while (tokenizer.Current().Kind == ptComment) {
    if (!tokenizer.NextToken()) return nullptr;
  }
  TPDFToken& token = tokenizer.Current();
  switch (token.Kind) {
    case ptString:
    case ptHexString: {
      // Takes the token's bytes by move. Decrypted is set when strings are not encrypted, so
      // GetBytes will not decrypt them.
      auto string = std::make_unique<TPDFStringObject>(document, std::move(token.Data),
                                                       token.Kind == ptHexString);
      string->Number = tokenizer.ObjectNumber;
      string->Generation = tokenizer.ObjectGeneration;
      string->Decrypted = !tokenizer.EncryptedStrings;
      token.Data.clear();
      tokenizer.NextToken();
      return string;
    }
    // A null item that moved nothing, such as a stray ">>", is stored as a null item and its token
    // skipped, so the loop always moves on. For example, "[1 >> 2]" gives the items 1, null and 2.
    case ptArrayStart: {
      auto array = std::make_unique<TPDFArray>(document);
      tokenizer.NextToken();
      while (!tokenizer.EndOfData && tokenizer.Current().Kind != ptArrayEnd) {
        tokenizer.KeepCurrentOnly();
        const size_t before = tokenizer.Position;
        const uint8_t kindBefore = tokenizer.Current().Kind;
        auto item = ParseObject(tokenizer, document, depth + 1);
        const bool consumed = tokenizer.Position != before || item || kindBefore == ptNull;
        array->Items.push_back(std::move(item));
        if (!consumed && !tokenizer.NextToken()) break;
      }
      // Steps past "]".
      if (!tokenizer.EndOfData) tokenizer.NextToken();
      return array;
    }
    case ptName: {
      auto name = std::make_unique<TPDFNameObject>(document, std::move(token.Name));
      token.Name.clear();
      tokenizer.NextToken();
      return name;
    }
    case ptNumber: return ParseNumberOrReference(tokenizer, document, depth);
    case ptDictStart: {
      auto dictionary = std::make_unique<TPDFDictionary>(document);
      dictionary->Number = tokenizer.ObjectNumber;
      dictionary->Generation = tokenizer.ObjectGeneration;
      ParseDictionaryEntries(tokenizer, *dictionary, document, depth + 1);
      // A dictionary followed by the "stream" keyword becomes that stream's dictionary.
      if (!tokenizer.EndOfData && tokenizer.Current().Kind == ptStream)
        return ParseStream(tokenizer, document, std::move(dictionary));
      return dictionary;
    }
    case ptStream:
      // A stream keyword without a dictionary: skip it and read on.
      tokenizer.NextToken();
      return nullptr;
    case ptNull: tokenizer.NextToken(); return nullptr;
    case ptTrue:
    case ptFalse: {
      auto boolean = std::make_unique<TPDFBooleanObject>(document, token.Kind == ptTrue);
      tokenizer.NextToken();
      return boolean;
    }
    case ptOperator: tokenizer.NextToken(); return nullptr;
    default:  // ] >> endstream obj endobj R: left for the caller
      return nullptr;
  }
}

}  // namespace

std::unique_ptr<TPDFObject> ParsePDFObject(TPDFTokenizer& tokenizer, TPDFDocument* document) {
  return ParseObject(tokenizer, document, 0);
}
