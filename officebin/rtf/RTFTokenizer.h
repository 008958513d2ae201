// The RTF tokenizer: cuts the bytes of an RTF file into group braces, control words and symbols,
// and runs of text decoded to UTF-16 through the code page of the current font or of the
// document. The processor (RTFProcessor.h) reads one token at a time and keeps the group state;
// the tokenizer only knows the decoding font, the code page and the \uc count the processor sets.
// The bytes are read through a window of the input stream, so a file of mostly picture data is
// passed over without being held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "platform/UString.h"

enum class TRTFTokenKind : uint8_t {
  GroupStart = 0,     // "{"
  GroupEnd = 1,       // "}"
  Text = 2,           // a run of plain text
  EscapedText = 3,    // a run holding \'hh escapes, or the character of a \u word
  ControlWord = 4,    // backslash and letters, with an optional number
  ControlSymbol = 5,  // backslash and one other character
  Semicolon = 7,      // ";" at the start of a token
};

struct TRTFToken {
  TRTFTokenKind Kind = TRTFTokenKind::GroupEnd;
  // The decoded text of a text token.
  UString Text;
  // The letters of a control word, or the one character of a control symbol.
  std::string Word;
  // The number after a control word; -1 when it has none. Handlers that keep 32 bits take the low
  // 32 bits.
  int64_t Param = -1;

  bool Is(TRTFTokenKind kind) const { return Kind == kind; }
  bool IsWord(std::string_view word) const {
    return Kind == TRTFTokenKind::ControlWord && Word == word;
  }
  int32_t Param32() const {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Param)));
  }
};

// Fonts whose character codes stand for other characters than Unicode gives them.
enum class TRTFSymbolFont : uint8_t { None, Symbol, Wingdings };

struct TRTFFont {
  UString Name;
  // From \fcharset (RTFCharsetToCodePage); 0 when the entry names no charset.
  int32_t CodePage = 0;
  TRTFSymbolFont Symbol = TRTFSymbolFont::None;
};

// The symbol font a font name stands for.
TRTFSymbolFont RTFSymbolFontOf(UStringView name);

// The Windows code page of an RTF font charset; 0 for a charset the table lacks. Charset 2
// (Symbol) gives the marker code page 2.
int32_t RTFCharsetToCodePage(int32_t charset);

// The code page of a Windows language identifier (\lang); 0 when the table lacks it.
int32_t RTFLanguageCodePage(int32_t language);

// The code page that stands for the Symbol character set.
inline constexpr int32_t kRTFSymbolCodePage = 2;

class TRTFTokenizer {
 public:
  // Reads `stream` from its current position; the stream must outlive the tokenizer.
  explicit TRTFTokenizer(TReadStream& stream);

  // Reads the next token into Token; false, with AtEnd set, when no byte is left.
  bool NextToken();

  // Passes over the rest of the group whose inside the current token belongs to, on the raw bytes
  // (escaped braces and \binN data honoured, nothing decoded), and leaves Position after its "}".
  // The current token counts first: a "{" opens one more group, a "}" closes the group at once.
  void SkipRawGroup();
  // Passes over the group the current "{" opens, in the same way.
  void SkipOpenedGroup() { SkipRaw(1); }

  // Bytes consumed so far.
  uint64_t Position() const { return base_ + pos_; }
  bool AtEnd = false;

  // Code page of the document for text decoding (0: none).
  int32_t CodePage = 0;
  // The font whose code page decodes text, or none; not owned.
  const TRTFFont* Font = nullptr;
  // Fallback characters that follow a \u word (\uc).
  int32_t UnicodeSkip = 1;
  // The symbol font of the run: a \u character is the character that font shows for its code.
  TRTFSymbolFont SymbolFont = TRTFSymbolFont::None;
  TRTFToken Token;

 private:
  void ReadControl();
  void ReadTextRun();
  // Decodes `bytes` as plain text (`escapes` false) or as \'hh escape bytes, appending to Text.
  void Decode(std::span<const uint8_t> bytes, bool escapes);
  void DecodeEscapeRun();
  void SkipUnicodeFallback();
  // The code page text decodes in: the font's when it has one, else CodePage; a code page the
  // decoder does not know becomes 1252.
  int32_t DecodingCodePage();

  // True when `count` bytes from the read position are in the window (reading more as needed;
  // this may move the window, so indexes into it taken before are void).
  bool Avail(size_t count) { return pos_ + count <= len_ || Fill(count); }
  bool Fill(size_t count);
  // The byte `offset` bytes ahead, or -1 past the end.
  int Peek(size_t offset = 0) { return Avail(offset + 1) ? buffer_[pos_ + offset] : -1; }
  // Passes over `count` bytes, or what is left when fewer remain.
  void SkipBytes(uint64_t count);
  void ReadNumber(bool& has, int64_t& value);
  // Scans raw bytes until `depth` groups have closed.
  void SkipRaw(int depth);

  TReadStream& stream_;
  std::vector<uint8_t> buffer_;
  uint64_t base_ = 0;  // stream offset of buffer_[0], from where reading began
  size_t pos_ = 0;
  size_t len_ = 0;
  bool streamEnded_ = false;
  std::vector<uint8_t> escapes_;
  // Code pages found unknown once, and those found known, so each is asked about once.
  std::vector<int32_t> known_;
  std::vector<int32_t> unknown_;
};
