// The PDF lexer and object model. `TPDFTokenizer` turns bytes held in memory (a whole file, a
// decoded content stream, an object stream or an embedded CMap) into tokens with a short history
// that callers empty; `ParsePDFObject` turns tokens into objects. Objects belong to their
// document (or to whoever parsed them without one) and resolve references through it; reading is
// lenient, so damaged syntax gives absent values instead of errors wherever a reading exists.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Matrix.h"
#include "platform/UString.h"

class TPDFDocument;
using TPDFBytes = std::vector<uint8_t>;

// Character classes of the lexer: what a byte starts.
enum TPDFCharClass : uint8_t {
  pccComment = 0,
  pccString = 1,
  pccArrayStart = 3,
  pccArrayEnd = 4,
  pccName = 5,
  pccNumber = 6,
  pccLess = 7,
  pccGreater = 8,
  pccSkip = 12,
  pccQuote = 19,
  pccLetter = 20,
};
uint8_t PDFCharClass(uint8_t byte);

// Token kinds (TPDFToken::Kind).
enum TPDFTokenKind : uint8_t {
  ptComment = 0,
  ptString = 1,
  ptHexString = 2,
  ptArrayStart = 3,
  ptArrayEnd = 4,
  ptName = 5,
  ptNumber = 6,
  ptDictStart = 7,
  ptDictEnd = 8,
  ptStream = 9,
  ptEndStream = 10,
  ptNull = 11,
  ptObj = 14,
  ptEndObj = 15,
  ptRef = 16,
  ptTrue = 17,
  ptFalse = 18,
  ptOperator = 19,
};

// The first one to four bytes of a keyword packed with the first byte lowest ("obj" is 0x006A626F).
constexpr int32_t PDFKey(std::string_view text) {
  uint32_t key = 0;
  for (size_t i = 0; i < text.size() && i < 4; ++i) key |= uint32_t(uint8_t(text[i])) << (8 * i);
  return int32_t(key);
}

struct TPDFToken {
  uint8_t Kind = ptComment;
  size_t StartPos = 0;  // keywords and comments: first byte of the text
  size_t EndPos = 0;    // last byte of that text, inclusive
  // Keywords: PDFKey of the text; one-character tokens: the character; hex strings: 1 when the
  // string held bytes other than hex digits.
  int32_t Key = 0;
  TPDFBytes Data;        // string bytes
  int64_t IntValue = 0;  // a number's signed integer part
  double RealValue = 0;
  std::string Name;  // a name's text without the slash, escapes resolved, one char per byte

  bool IsKeyword(std::string_view keyword) const;
};

class TPDFTokenizer {
 public:
  // The bytes must stay alive and unchanged while the tokenizer reads them.
  explicit TPDFTokenizer(std::span<const uint8_t> data = {});
  void SetData(std::span<const uint8_t> data);
  std::span<const uint8_t> Data() const { return data_; }
  size_t Size() const { return data_.size(); }

  // Reads one token into a new history entry and makes it current; false (EndOfData set, no new
  // entry) when only white space and comments remain.
  bool NextToken();
  // The current token; an empty comment token when the history is empty.
  TPDFToken& Current();
  // The entry `index` places before the current one (0 is the current token, -1 the one before).
  // Raises EHtOfficeException "PDF token index is outside token history" outside the history.
  TPDFToken& TokenAt(int index);
  // The history: TokenCount entries, the last one current. Setting it to 0 empties the history;
  // KeepCurrentOnly leaves just the current token.
  int TokenCount = 0;
  void KeepCurrentOnly();
  // Drops the `count` oldest entries.
  void DropOldest(int count);
  // The text of a name token or of an operator keyword (kind 19); empty for every other kind.
  std::string TokenText(const TPDFToken& token) const;

  size_t Position = 0;
  size_t HeaderPos = 0;  // where "%PDF-" starts; file offsets count from here
  int64_t StartXRef = 0;
  bool EndOfData = false;
  // The indirect object whose body is being parsed; strings record it for their decryption.
  uint32_t ObjectNumber = 0;
  uint32_t ObjectGeneration = 0;
  // Strings parsed by this tokenizer are encrypted in the file and decrypted on first read. Only
  // the document's file tokenizer sets it: content streams, object streams and CMaps hold plain
  // strings once their stream has been decrypted.
  bool EncryptedStrings = false;

  void SkipLineBreaks();  // LF, CR and space
  // Reads an optional sign, digits and fraction at Position into the current token.
  void ReadNumber();

  // File structure. FindHeader sets HeaderPos to the first "%PDF-" (or to the position when there
  // is none) and reads the version. FindStartXRef reads the offset after the last "startxref"
  // into StartXRef, falling back to the last "xref" keyword when it points outside the file.
  void FindHeader();
  bool FindStartXRef();
  bool FindTrailer();
  // Forward and backward searches for a byte string from Position; on success Position is the
  // first byte of the match, otherwise it is unchanged.
  bool SearchForward(std::string_view text);
  bool SearchBackward(std::string_view text);
  // The position of the first "endstream" at or after `from`, or Size() when there is none. The
  // last answer is remembered, so a file of many unterminated streams is scanned once, not once
  // per stream.
  size_t FindEndStream(size_t from);

 private:
  TPDFToken& AddToken();
  void ReadLiteralString(TPDFToken& token);
  void ReadHexString(TPDFToken& token);
  void ReadName(TPDFToken& token);
  void ReadNumberInto(TPDFToken& token);
  void ReadKeyword(TPDFToken& token);
  void SkipWhiteSpaceAndComments();

  std::span<const uint8_t> data_;
  size_t endStreamFrom_ = SIZE_MAX;  // the last FindEndStream: its start and its answer
  size_t endStreamAt_ = 0;
  // What the last literal string whose parentheses never balanced learnt about the data, so
  // that the strings after it (each "(" of a line, say) are not scanned to the end again. The
  // depth walk of that scan is replayed up to each later string; LastAt[d - Base] is the last
  // position (from From) the walk stood at depth d. A later string never balances when the walk,
  // from its start, never drops below the depth it started at.
  struct TUnbalanced {
    size_t From = SIZE_MAX;  // the first byte of that string; SIZE_MAX when nothing is known
    size_t End = 0;          // where it was cut; LastAt knows the depths from here on
    size_t Base = 0;
    std::vector<uint32_t> LastAt;
    size_t Pos = 0;  // the replayed walk: its position, depth and pending backslash
    size_t Depth = 0;
    bool Escaped = false;
    size_t CloseFrom = SIZE_MAX, CloseAt = 0;  // the last search for ")" + LF: start, answer
  } unbalanced_;
  void NoteUnbalanced(size_t start, size_t end);
  bool KnownUnbalanced(size_t start);
  size_t NextCloseBeforeLineFeed(size_t from);
  std::vector<TPDFToken> history_;
  TPDFToken empty_;
};

// ---- Objects

enum class TPDFObjectKind : uint8_t {
  String,
  HexString,
  Number,
  Name,
  Boolean,
  Dictionary,
  Array,
  Stream,
  Indirect,
  Reference,
};

class TPDFDictionary;
class TPDFArray;
class TPDFStreamObject;
class TPDFIndirectObject;
class TPDFObjectRef;
class TPDFStringObject;

class TPDFObject {
 public:
  TPDFObject(TPDFObjectKind kind, TPDFDocument* document) : Kind(kind), Document(document) {}
  virtual ~TPDFObject() = default;
  TPDFObject(const TPDFObject&) = delete;
  TPDFObject& operator=(const TPDFObject&) = delete;

  const TPDFObjectKind Kind;
  TPDFDocument* Document;  // not owned; null for objects parsed without a document
  uint32_t Number = 0;     // the enclosing indirect object's number, 0 when unknown
  uint32_t Generation = 0;

  virtual double GetNumber() const { return 0; }
  virtual void SetNumber(double) {}
  // Text as bytes, one char per byte: a string's bytes, a name, a number in general notation.
  virtual std::string GetText() { return {}; }
  virtual void SetText(std::string_view) {}
  // A string's bytes (decrypted on first read) or a stream's decoded bytes; empty otherwise.
  virtual const TPDFBytes& GetBytes();

  // Checked views: null when the object is of another kind.
  TPDFDictionary* AsDictionary();
  TPDFArray* AsArray();
  TPDFStreamObject* AsStream();
  TPDFIndirectObject* AsIndirect();
  TPDFObjectRef* AsReference();
  bool IsNumber() const { return Kind == TPDFObjectKind::Number; }
  bool IsName() const { return Kind == TPDFObjectKind::Name || Kind == TPDFObjectKind::Boolean; }
  bool IsString() const {
    return Kind == TPDFObjectKind::String || Kind == TPDFObjectKind::HexString;
  }
  // A stream's dictionary, or the object itself when it is a dictionary; null otherwise.
  TPDFDictionary* DictionaryOf();
};

// Literal and hex strings. Bytes are decrypted once, on the first GetBytes after the document has
// its security handler, with the object number and generation recorded at parse time.
class TPDFStringObject : public TPDFObject {
 public:
  TPDFStringObject(TPDFDocument* document, TPDFBytes bytes, bool hex);
  TPDFBytes Bytes;
  bool Decrypted = false;
  const TPDFBytes& GetBytes() override;
  std::string GetText() override;
  void SetText(std::string_view text) override;
};
using TPDFHexString = TPDFStringObject;

class TPDFNumberObject : public TPDFObject {
 public:
  TPDFNumberObject(TPDFDocument* document, double value)
      : TPDFObject(TPDFObjectKind::Number, document), Value(value) {}
  double Value;
  double GetNumber() const override { return Value; }
  void SetNumber(double value) override { Value = value; }
  std::string GetText() override;
};

class TPDFNameObject : public TPDFObject {
 public:
  TPDFNameObject(TPDFDocument* document, std::string value,
                 TPDFObjectKind kind = TPDFObjectKind::Name)
      : TPDFObject(kind, document), Value(std::move(value)) {}
  std::string Value;
  std::string GetText() override { return Value; }
  void SetText(std::string_view text) override { Value = std::string(text); }
};

class TPDFBooleanObject : public TPDFNameObject {
 public:
  TPDFBooleanObject(TPDFDocument* document, bool value)
      : TPDFNameObject(document, value ? "true" : "false", TPDFObjectKind::Boolean) {}
};

struct TPDFDictionaryRec {
  std::string Key;                    // without the slash
  std::unique_ptr<TPDFObject> Value;  // null for `null` or a value that could not be parsed
};

class TPDFDictionary : public TPDFObject {
 public:
  explicit TPDFDictionary(TPDFDocument* document)
      : TPDFObject(TPDFObjectKind::Dictionary, document) {}
  std::vector<TPDFDictionaryRec> Entries;  // in file order; lookups find the first of a key

  // The value of the first entry with the key, a reference resolved through the document and an
  // indirect object unwrapped to its value; null when absent or unresolved.
  TPDFObject* GetItem(std::string_view key);
  // The stored value, references not resolved.
  TPDFObject* GetRawItem(std::string_view key);
  bool HasKey(std::string_view key) const;
  // The value's text; an array's element texts joined with ",".
  std::string GetString(std::string_view key);
  // A number rounded half to even; an array's first element; a text that reads as an integer.
  // Anything else gives the default.
  int64_t GetInteger(std::string_view key, int64_t defaultValue);
  double GetFloat(std::string_view key, double defaultValue);
  bool GetBoolean(std::string_view key, bool defaultValue);
  // The value's bytes; an array of exactly one element stands for that element.
  TPDFBytes GetByteString(std::string_view key);
  // Typed look-ups: null when absent or of another kind.
  TPDFDictionary* GetDictionary(std::string_view key);
  TPDFArray* GetArray(std::string_view key);
  TPDFStreamObject* GetStream(std::string_view key);

  std::string GetText() override;

 private:
  // The first entry of each key, built on the first look-up in a large dictionary (and again
  // when entries were added since), so that resources of many thousand names are not scanned.
  const TPDFDictionaryRec* Find(std::string_view key) const;
  mutable std::unordered_map<std::string_view, uint32_t> index_;
  mutable size_t indexed_ = 0;
  mutable const TPDFDictionaryRec* indexedData_ = nullptr;
};

class TPDFArray : public TPDFObject {
 public:
  explicit TPDFArray(TPDFDocument* document) : TPDFObject(TPDFObjectKind::Array, document) {}
  std::vector<std::unique_ptr<TPDFObject>> Items;  // an element may be null

  size_t Count() const { return Items.size(); }
  // The element, a reference resolved as for dictionaries; null beyond the end.
  TPDFObject* GetItem(size_t index);
  // The element's number; 0 when absent or not a number.
  double GetNumberAt(size_t index);
  // Elements 0 to 5 as a matrix when there are at least six, else the identity.
  THtMatrixData GetMatrix();
  std::string GetText() override;
};

class TPDFStreamObject : public TPDFObject {
 public:
  TPDFStreamObject(TPDFDocument* document, std::unique_ptr<TPDFDictionary> dictionary);
  std::unique_ptr<TPDFDictionary> Dictionary;
  TPDFBytes Data;  // raw bytes until Decode has run, then the decoded bytes
  bool Decoded = false;

  // Decrypts, runs the filter chain and the predictor once, and expands an object stream into
  // the document. Nothing happens when already decoded or when the raw data is empty.
  void Decode();
  const TPDFBytes& DecodedBytes();
  // The decoded bytes without keeping them: the stream stays raw, so page contents that are
  // read once do not stay decoded for the document's life. A stream already decoded is copied.
  TPDFBytes DecodedCopy();
  void EnsureDecoded() { DecodedBytes(); }
  const TPDFBytes& GetBytes() override { return DecodedBytes(); }
  std::string GetText() override;
};

class TPDFIndirectObject : public TPDFObject {
 public:
  explicit TPDFIndirectObject(TPDFDocument* document)
      : TPDFObject(TPDFObjectKind::Indirect, document) {}
  std::unique_ptr<TPDFObject> Value;
};

class TPDFObjectRef : public TPDFObject {
 public:
  explicit TPDFObjectRef(TPDFDocument* document)
      : TPDFObject(TPDFObjectKind::Reference, document) {}
};

// Nesting of arrays and dictionaries deeper than this raises EHtOfficeException.
inline constexpr int kPDFMaxNesting = 256;

// Parses one object starting at the current token; afterwards the current token is the first one
// after the object. Null for `null`, operators and tokens that cannot start an object (those are
// not consumed). `document` may be null (references then stay unresolved).
std::unique_ptr<TPDFObject> ParsePDFObject(TPDFTokenizer& tokenizer, TPDFDocument* document);

// Resolves a reference through its document and unwraps an indirect object; other objects and
// null pass through.
TPDFObject* ResolvePDFObject(TPDFObject* object);
