// A small PostScript interpreter for the two kinds of programs a PDF carries: Type 1 font programs
// (cleartext, the eexec-encrypted part and the charstrings, taken apart by the font-program reader)
// and calculator functions (a procedure compiled once and run per colour). The subset is what those
// programs use; every program is untrusted, so the operand stack, the dictionary stack, nested
// execution, object sizes and the number of operations are all bounded, and a program that passes
// a bound ends as EPSException.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Token kinds of the tokenizer.
enum TPSTokenKind : uint8_t {
  pstComment = 0,  // also a byte that starts no token
  pstString = 1,   // literal string; also a lone '>'
  pstHexString = 2,
  pstArrayOpen = 3,
  pstArrayClose = 4,
  pstLiteralName = 5,
  pstNumber = 6,
  pstDictOpen = 7,
  pstDictClose = 8,
  pstStream = 9,
  pstEndStream = 10,
  pstNull = 11,
  pstTab = 12,
  pstLineBreak = 13,
  pstObj = 14,
  pstEndObj = 15,
  pstR = 16,
  pstTrue = 17,
  pstFalse = 18,
  pstExecName = 19,
  pstProcOpen = 20,
  pstProcClose = 21,
};

struct TPSToken {
  uint8_t Kind = 0;
  std::string Text;           // a name's or keyword's text
  std::vector<uint8_t> Data;  // a string's bytes
  double Value = 0;           // a number's value
};

// Whether `b` ends a name, a number or a keyword: white space other than NUL, or one of the
// delimiters ( ) < > [ ] { } / %. PDF's syntax ends its tokens by the same bytes (its object reader
// also takes NUL as white space).
inline bool IsPSDelimiter(uint8_t b) {
  switch (b) {
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}': return true;
    default: return false;
  }
}

// Reads tokens in place over bytes it does not own.
class TPSTokenizer {
 public:
  explicit TPSTokenizer(std::span<const uint8_t> data);

  // Reads the next token into Current; false at the end of the data (EndOfData is then set).
  // With skipBreaks, LF, CR and spaces are skipped before the token, otherwise only spaces.
  bool NextToken(bool skipBreaks);
  // The bytes read as a number by the number rule (used by cvi and cvr on strings).
  static double ParseNumber(std::span<const uint8_t> bytes);

  std::span<const uint8_t> Data;
  size_t Position = 0;
  size_t EndPos = 0;
  int32_t IntValue = 0;
  bool EndOfData = false;
  TPSToken Current;

 private:
  void ReadNumber();
  void ReadName();
  void ReadKeyword();
  void ReadLiteralString();
  void ReadHexString();
};

// Object kinds.
enum TPSKind : uint8_t {
  psNumber = 0,
  psString = 1,
  psProcedure = 2,
  psArray = 3,
  psLiteralName = 4,
  psExecName = 5,
  psDictionary = 6,
  psFile = 7,
  psMark = 8,
  psOpenArray = 9,
  psOpenProc = 10,
};

class TPSStackItem;
// Objects are shared by reference: dup, index, get and dictionary look-ups put the same object in
// a second place, and operators that change their operand change it for every holder.
using IPSStackItem = std::shared_ptr<TPSStackItem>;

// Storage made by the array, string and dict operators; an object refers to it by reference.
class TPSStorage {
 public:
  virtual ~TPSStorage() = default;
};

class TPSArray : public TPSStorage {
 public:
  std::vector<IPSStackItem> Items;
};

class TPSString : public TPSStorage {
 public:
  std::vector<uint8_t> Data;
  int32_t Filled = 0;  // how many bytes readstring has filled
};

struct TPSDictionaryItem {
  std::string Key;
  IPSStackItem Value;
  int32_t Index = -1;  // free for the font-program reader to number glyphs with
};

class TPSDictionary : public TPSStorage {
 public:
  bool Find(const std::string& key, TPSDictionaryItem*& item);
  IPSStackItem Get(const std::string& key) const;
  double GetNumber(const std::string& key, double defaultValue) const;
  // A new key stores `item` itself; an existing key keeps its value object and updates its
  // contents from `item` by `item`'s kind.
  void Put(const std::string& key, const IPSStackItem& item);
  size_t Count() const { return entries_.size(); }
  std::unordered_map<std::string, TPSDictionaryItem>& Entries() { return entries_; }

 private:
  std::unordered_map<std::string, TPSDictionaryItem> entries_;
};

class TPSStackItem {
 public:
  explicit TPSStackItem(uint8_t kind = psNumber) : Kind(kind) {}
  // Frees what only this object holds without recursion: a program can nest arrays as deep as its
  // operation bound allows.
  ~TPSStackItem();
  TPSStackItem(const TPSStackItem&) = delete;
  TPSStackItem& operator=(const TPSStackItem&) = delete;

  // The text form: a number with up to four decimals, a string's bytes one character per byte,
  // a name's text, otherwise empty.
  std::string AsText() const;
  int32_t AsInteger() const;
  // Copies kind, text, data, number, storage and element list.
  void Assign(const TPSStackItem& other);
  // A string's bytes, from its storage when it has one.
  std::span<const uint8_t> Bytes() const;
  TPSArray* ArrayStorage() const { return dynamic_cast<TPSArray*>(Obj.get()); }
  TPSString* StringStorage() const { return dynamic_cast<TPSString*>(Obj.get()); }
  TPSDictionary* DictStorage() const { return dynamic_cast<TPSDictionary*>(Obj.get()); }

  uint8_t Kind;
  std::string Text;
  std::vector<uint8_t> Data;
  double Number = 0;
  std::vector<IPSStackItem> Items;
  std::shared_ptr<TPSStorage> Obj;
};

class TPSProcessor;

class TPSStack {
 public:
  explicit TPSStack(TPSProcessor& owner) : owner_(owner) {}
  // Raises EHtFontException "Pop from empty PS stack" when empty.
  IPSStackItem Pop();
  // 0 the top, -1 the one below it, ...; "PS stack index out of bounds" outside the stack.
  IPSStackItem Peek(int64_t i) const;
  IPSStackItem Push(uint8_t kind);
  void PushItem(IPSStackItem item);
  IPSStackItem PushText(uint8_t kind, std::string text);
  IPSStackItem PushNumber(double value);
  size_t Count() const { return items_.size(); }
  void Clear() { items_.clear(); }
  std::vector<IPSStackItem>& Items() { return items_; }

 private:
  TPSProcessor& owner_;
  std::vector<IPSStackItem> items_;
};

// Bounds that a program cannot pass.
struct TPSLimits {
  size_t MaxOperands = 100000;   // objects on the operand stack
  size_t MaxDictStack = 100;     // dictionaries begun and not ended
  int MaxExecDepth = 100;        // procedures running inside procedures
  size_t MaxObjectSize = 65535;  // elements of an array, bytes of a string
  // Objects executed or created, elements copied (one per four) and string bytes made (one per
  // 64), per Run or per evaluation; this also bounds the memory a program can take.
  uint64_t MaxOperations = 3000000;
};

class TPSProcessor {
 public:
  explicit TPSProcessor(std::span<const uint8_t> data, TPSLimits limits = {});
  ~TPSProcessor();
  TPSProcessor(const TPSProcessor&) = delete;
  TPSProcessor& operator=(const TPSProcessor&) = delete;

  // Runs the whole program from the start.
  void Run();
  // Runs the program, then finds the font dictionary and its parts and decrypts the charstrings.
  void LoadFont();
  void ExecuteProc(const IPSStackItem& item);
  void Execute(const IPSStackItem& item);
  void ClearStack() { Stack.Clear(); }

  // A calculator function: `program` is one procedure. Compile builds it once; Evaluate runs it on
  // the inputs and returns the numbers left on the stack, lowest first.
  static std::unique_ptr<TPSProcessor> CompileFunction(std::span<const uint8_t> program);
  std::vector<double> Evaluate(std::span<const double> inputs);

  // New objects; arrays, procedures and storage are remembered so that a container put into
  // itself is still freed with the processor.
  IPSStackItem NewItem(uint8_t kind);
  std::shared_ptr<TPSDictionary> NewDictionary();
  std::shared_ptr<TPSArray> NewArray(size_t n);
  std::shared_ptr<TPSString> NewString(size_t n);
  void CountOperation(uint64_t n = 1);
  const TPSLimits& Limits() const { return limits_; }

  std::vector<std::shared_ptr<TPSDictionary>> DictStack;
  std::vector<std::shared_ptr<TPSDictionary>> EndedDicts;
  std::unique_ptr<TPSTokenizer> Tokenizer;
  std::shared_ptr<TPSDictionary> CurrentDict;
  std::string EncodingName;
  std::shared_ptr<TPSArray> Encoding;
  std::shared_ptr<TPSArray> Subrs;
  std::shared_ptr<TPSArray> OtherSubrs;
  std::shared_ptr<TPSDictionary> SystemDict;
  std::shared_ptr<TPSDictionary> FontDict;
  std::shared_ptr<TPSDictionary> CharStrings;
  std::shared_ptr<TPSDictionary> FontInfo;
  std::shared_ptr<TPSDictionary> Private;
  std::shared_ptr<TPSDictionary> FontDirectory;
  TPSStack Stack;

  // Used by the eexec operator: decrypts and runs the encrypted part at the tokenizer's position.
  void RunEncrypted();
  void ExecuteName(const std::string& name);

 private:
  void ExecuteAt(const IPSStackItem& item);
  void BuildContainer(uint8_t openKind, uint8_t resultKind, const char* message);
  void CompactTracked();

  TPSLimits limits_;
  std::vector<uint8_t> program_;  // a copy when the processor compiles a function
  IPSStackItem function_;         // the compiled calculator procedure
  int execDepth_ = 0;
  uint64_t operations_ = 0;
  std::vector<std::weak_ptr<TPSStackItem>> trackedItems_;
  std::vector<std::weak_ptr<TPSStorage>> trackedStorage_;
  size_t compactAt_ = 1024;
};

// The published Type 1 decryption (eexec key 55665, charstring key 4330): decrypts `data` and
// drops the first `skip` plain bytes.
std::vector<uint8_t> PSDecrypt(std::span<const uint8_t> data, uint16_t key, size_t skip);
