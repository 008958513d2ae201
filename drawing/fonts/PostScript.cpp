// The PostScript interpreter of PostScript.h. In this file, in order: the tokenizer; the objects
// and their storage (strings, arrays, dictionaries); the operand stack; the operators and their
// table; eexec decryption; the processor: the objects it makes, tracked so that cycles among them
// are freed, its run loop and bounds, procedures, the encrypted part of a Type 1 program and the
// font it defines, and calculator functions compiled once and evaluated per colour.
#include "drawing/fonts/PostScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "platform/Exceptions.h"
#include "platform/WorkMeter.h"

namespace {

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
bool IsLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
int HexValue(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return -1;
}

int32_t RoundToInt32(double v) {
  if (!(v == v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(r);
}

[[noreturn]] void Fail(const std::string& message) { throw EPSException(message); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tokenizer

TPSTokenizer::TPSTokenizer(std::span<const uint8_t> data) : Data(data), EndPos(data.size()) {}

// Skips spaces, and line breaks too when skipBreaks is set, then reads exactly one token into
// Current and advances Position past it. At the end of the data it sets EndOfData and returns
// false, which is how Run's loop stops. Tabs are never skipped here; they become pstTab tokens,
// and Run ignores those along with line breaks and comments.
bool TPSTokenizer::NextToken(bool skipBreaks) {
  while (Position < EndPos) {
    const uint8_t b = Data[Position];
    if (b == ' ' || (skipBreaks && (b == '\n' || b == '\r'))) ++Position;
    else break;
  }
  if (Position >= EndPos) {
    EndOfData = true;
    return false;
  }
  // Current is reset because ReadName and ReadLiteralString append to Text and Data; without the
  // reset, the previous token's bytes would leak into the new one.
  Current = TPSToken{};
  const uint8_t b = Data[Position];
  // Past the end, next is 0, so the two-byte checks for "<<", ">>" and "-|" never match on the
  // last byte.
  const uint8_t next = Position + 1 < EndPos ? Data[Position + 1] : 0;
  switch (b) {
    case '\t':
      Current.Kind = pstTab;
      ++Position;
      break;
    case '\n':
      Current.Kind = pstLineBreak;
      ++Position;
      break;
    // CR LF counts as a single line break.
    case '\r':
      Current.Kind = pstLineBreak;
      ++Position;
      if (Position < EndPos && Data[Position] == '\n') ++Position;
      break;
    // Each of these bytes forms a one-character name on its own, even when other characters follow
    // without a delimiter.
    case '"':
    case '\'':
    case '|':
      Current.Kind = pstExecName;
      Current.Text = std::string(1, static_cast<char>(b));
      ++Position;
      break;
    // The comment text excludes the '%' and the line ending, and CR, LF or CR LF are consumed with
    // it.
    case '%': {
      Current.Kind = pstComment;
      const size_t start = ++Position;
      while (Position < EndPos && Data[Position] != '\r' && Data[Position] != '\n') ++Position;
      Current.Text.assign(reinterpret_cast<const char*>(Data.data()) + start, Position - start);
      if (Position < EndPos && Data[Position] == '\r') ++Position;
      if (Position < EndPos && Data[Position] == '\n') ++Position;
      break;
    }
    case '(': ReadLiteralString(); break;
    case '/': ReadName(); break;
    case '<':
      if (next == '<') {
        Current.Kind = pstDictOpen;
        Position += 2;
      } else {
        ReadHexString();
      }
      break;
    case '>':
      if (next == '>') {
        Current.Kind = pstDictClose;
        Position += 2;
      } else {
        Current.Kind = pstString;
        ++Position;
      }
      break;
    case '[':
      Current.Kind = pstArrayOpen;
      ++Position;
      break;
    case ']':
      Current.Kind = pstArrayClose;
      ++Position;
      break;
    case '{':
      Current.Kind = pstProcOpen;
      ++Position;
      break;
    case '}':
      Current.Kind = pstProcClose;
      ++Position;
      break;
    default:
      // "-|" is tested before the number branch, so its '-' is not taken as a minus sign.
      if (b == '-' && next == '|') {
        Current.Kind = pstExecName;
        Current.Text = "-|";
        Position += 2;
      } else if (b == '-' || b == '.' || IsDigit(b)) {
        ReadNumber();
      } else if (IsLetter(b)) {
        ReadKeyword();
      } else {
        // Any other byte becomes a one-byte comment token, which Run skips.
        Current.Kind = pstComment;
        Current.Text = std::string(1, static_cast<char>(b));
        ++Position;
      }
  }
  return true;
}

// Reads an optional sign, integer digits, an optional fraction and an optional exponent. Integer
// digits stop being consumed once the value passes 214748364. For "12345678901" the value reaches
// 1234567890 after ten digits, and the last "1" is left for the next token. Only the first 7
// fraction digits add to the value, though all are consumed. Text keeps the raw bytes, sign
// included.
void TPSTokenizer::ReadNumber() {
  const size_t start = Position;
  bool negative = false;
  if (Position < EndPos && (Data[Position] == '+' || Data[Position] == '-')) {
    negative = Data[Position] == '-';
    ++Position;
  }
  double value = 0;
  while (Position < EndPos && IsDigit(Data[Position]) && value <= 214748364.0) {
    value = value * 10 + (Data[Position] - '0');
    ++Position;
  }
  if (Position < EndPos && Data[Position] == '.') {
    ++Position;
    double scale = 0.1;
    int digits = 0;
    while (Position < EndPos && IsDigit(Data[Position])) {
      if (digits < 7) value += (Data[Position] - '0') * scale;
      scale /= 10;
      ++digits;
      ++Position;
    }
  }
  // An 'e' counts as an exponent only when a sign or digit follows it, so in "2end" the "end" is
  // left to be tokenized.
  if (Position + 1 < EndPos && (Data[Position] == 'e' || Data[Position] == 'E') &&
      (Data[Position + 1] == '+' || Data[Position + 1] == '-' || IsDigit(Data[Position + 1]))) {
    ++Position;
    bool expNegative = false;
    if (Data[Position] == '-' || Data[Position] == '+') {
      expNegative = Data[Position] == '-';
      ++Position;
    }
    int exponent = 0;
    while (Position < EndPos && IsDigit(Data[Position])) {
      if (exponent < 100000) exponent = exponent * 10 + (Data[Position] - '0');
      ++Position;
    }
    if (expNegative) exponent = -exponent;
    // Exponents of 38 or more leave the value unchanged, while negative exponents are always
    // applied. For example, "1.5e2" gives 150 and "1e40" gives 1.
    if (exponent < 38) value *= std::pow(10.0, exponent);
  }
  Current.Kind = pstNumber;
  Current.Value = negative ? -value : value;
  IntValue = RoundToInt32(Current.Value);
  Current.Text.assign(reinterpret_cast<const char*>(Data.data()) + start, Position - start);
}

// Parses the leading number of a byte span, as cvi and cvr do for strings. Leading spaces are
// skipped and trailing bytes are ignored. Empty input, all-space input, or input that does not
// start like a number gives 0: for "abc" ReadNumber reads no digits and leaves the value at 0.
double TPSTokenizer::ParseNumber(std::span<const uint8_t> bytes) {
  TPSTokenizer tokenizer(bytes);
  while (tokenizer.Position < tokenizer.EndPos && tokenizer.Data[tokenizer.Position] == ' ')
    ++tokenizer.Position;
  if (tokenizer.Position >= tokenizer.EndPos) return 0;
  tokenizer.ReadNumber();
  return tokenizer.Current.Value;
}

// Reads the name after '/' up to a delimiter. "#" followed by two hex digits becomes one byte, so
// "/A#20B" gives "A B". A '#' without two hex digits after it is kept as is. A bare "/" gives an
// empty name.
void TPSTokenizer::ReadName() {
  ++Position;
  Current.Kind = pstLiteralName;
  while (Position < EndPos && !IsPSDelimiter(Data[Position])) {
    const uint8_t b = Data[Position];
    if (b == '#' && Position + 2 < EndPos && HexValue(Data[Position + 1]) >= 0 &&
        HexValue(Data[Position + 2]) >= 0) {
      Current.Text.push_back(
          static_cast<char>(HexValue(Data[Position + 1]) * 16 + HexValue(Data[Position + 2])));
      Position += 3;
    } else {
      Current.Text.push_back(static_cast<char>(b));
      ++Position;
    }
  }
}

// Only the listed words get their own token kinds; every other word is an executable name. Run
// pushes true and false as literal names whose text is "true" and "false", and ignores R, obj,
// stream and the other keywords.
void TPSTokenizer::ReadKeyword() {
  const size_t start = Position;
  while (Position < EndPos && !IsPSDelimiter(Data[Position])) ++Position;
  Current.Text.assign(reinterpret_cast<const char*>(Data.data()) + start, Position - start);
  static const std::pair<const char*, uint8_t> kKeywords[] = {
      {"R", pstR},           {"endstream", pstEndStream},
      {"endobj", pstEndObj}, {"false", pstFalse},
      {"null", pstNull},     {"obj", pstObj},
      {"stream", pstStream}, {"true", pstTrue}};
  Current.Kind = pstExecName;
  for (const auto& [text, kind] : kKeywords)
    if (Current.Text == text) Current.Kind = kind;
}

// Parentheses nest, and the inner ones are kept as bytes: "(a(b)c)" gives "a(b)c". Backslash-CR,
// optionally followed by LF, is a line continuation and adds nothing. The escapes \b \f \n \r \t
// map to control bytes, and up to three digits read as octal, so "\101" gives 'A'. Any other
// escaped byte, such as "\\" or "\(", stands for itself. An unterminated string ends at the end of
// the data with what was read.
void TPSTokenizer::ReadLiteralString() {
  ++Position;
  Current.Kind = pstString;
  int depth = 1;
  while (Position < EndPos) {
    uint8_t b = Data[Position++];
    if (b == '(') {
      ++depth;
    } else if (b == ')') {
      if (--depth == 0) return;
    } else if (b == '\\') {
      if (Position >= EndPos) return;
      b = Data[Position++];
      switch (b) {
        case '\r':
          if (Position < EndPos && Data[Position] == '\n') ++Position;
          continue;
        case 'b': b = 8; break;
        case 'f': b = 12; break;
        case 'n': b = 10; break;
        case 'r': b = 13; break;
        case 't': b = 9; break;
        default:
          if (IsDigit(b)) {
            int value = b - '0';
            for (int i = 0; i < 2 && Position < EndPos && IsDigit(Data[Position]); ++i)
              value = value * 8 + (Data[Position++] - '0');
            b = static_cast<uint8_t>(value);
          }
      }
    }
    Current.Data.push_back(b);
  }
}

// Non-hex bytes such as white space are skipped. An odd final digit gets a zero low nibble, so
// "<abc>" gives the bytes AB and C0. Reading ends at '>' or at the end of the data.
void TPSTokenizer::ReadHexString() {
  ++Position;
  Current.Kind = pstHexString;
  int high = -1;
  while (Position < EndPos) {
    const uint8_t b = Data[Position++];
    if (b == '>') break;
    const int v = HexValue(b);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      Current.Data.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) Current.Data.push_back(static_cast<uint8_t>(high * 16));
}

// ---------------------------------------------------------------------------------------------
// Objects and storage

std::string TPSStackItem::AsText() const {
  // Numbers use four fixed decimals with trailing zeros and the point stripped: 2.5 prints
  // "2.5000" and becomes "2.5", 3 becomes "3", and -0.00001 becomes "-0" and then "0". Dictionary
  // keys and IsTrue go through this, so the number 1 and the name /1 address the same dictionary
  // entry.
  switch (Kind) {
    case psNumber: {
      if (!std::isfinite(Number)) return "0";
      char buffer[64];
      auto result =
          std::to_chars(buffer, buffer + sizeof buffer, Number, std::chars_format::fixed, 4);
      // If to_chars fails, for instance because a huge magnitude does not fit the buffer in fixed
      // notation, the text is empty.
      std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
      if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
      }
      if (text == "-0") text = "0";
      return text;
    }
    case psString: {
      const auto bytes = Bytes();
      return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case psLiteralName:
    case psExecName: return Text;
    default: return {};
  }
}

// Tears down nested items with an explicit list instead of nested destructor calls, so deep
// nesting of arrays or procedures does not deepen the call stack.
TPSStackItem::~TPSStackItem() {
  std::vector<IPSStackItem> pending = std::move(Items);
  // Objects held by nothing else give up their contents to the list before they go, so each one
  // is freed empty.
  auto takeStorage = [&pending](std::shared_ptr<TPSStorage>& obj) {
    // A use count of one means this reference is the only owner, so emptying the object cannot
    // change what any other holder sees. Shared objects are left whole for their other owners.
    if (obj && obj.use_count() == 1) {
      if (auto* array = dynamic_cast<TPSArray*>(obj.get())) {
        for (auto& item : array->Items) pending.push_back(std::move(item));
        array->Items.clear();
      } else if (auto* dict = dynamic_cast<TPSDictionary*>(obj.get())) {
        for (auto& [key, entry] : dict->Entries()) pending.push_back(std::move(entry.Value));
        dict->Entries().clear();
      }
    }
    obj.reset();
  };
  takeStorage(Obj);
  while (!pending.empty()) {
    IPSStackItem item = std::move(pending.back());
    pending.pop_back();
    // The popped item is held only by this local when its count is one. Its children are then
    // moved to the list before it is destroyed empty.
    if (item && item.use_count() == 1) {
      for (auto& inner : item->Items) pending.push_back(std::move(inner));
      item->Items.clear();
      takeStorage(item->Obj);
    }
  }
}

// NaN gives 0. Values are rounded to nearest and then clamped to the int32 range.
int32_t TPSStackItem::AsInteger() const { return RoundToInt32(Number); }

// Items and Obj are copied as shared pointers, so the copy refers to the same elements and storage
// as the source: a put through one is seen through the other.
void TPSStackItem::Assign(const TPSStackItem& other) {
  if (&other == this) return;
  Kind = other.Kind;
  Text = other.Text;
  Data = other.Data;
  Number = other.Number;
  Obj = other.Obj;
  Items = other.Items;
}

// Strings made by `string` or readstring keep their bytes in storage. Strings read from the
// program keep them inline in Data.
std::span<const uint8_t> TPSStackItem::Bytes() const {
  if (const TPSString* s = StringStorage()) return s->Data;
  return Data;
}

bool TPSDictionary::Find(const std::string& key, TPSDictionaryItem*& item) {
  auto it = entries_.find(key);
  item = it == entries_.end() ? nullptr : &it->second;
  return item != nullptr;
}

// Returns null both for a missing key and for an entry whose value is null.
IPSStackItem TPSDictionary::Get(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second.Value;
}

// Returns the stored item's Number field whatever the item's kind.
double TPSDictionary::GetNumber(const std::string& key, double defaultValue) const {
  auto it = entries_.find(key);
  return it == entries_.end() || !it->second.Value ? defaultValue : it->second.Value->Number;
}

// A new key, or an entry with a null value, stores the given item itself. An existing entry's item
// is instead updated in place, with the fields chosen by the new item's kind, so every other
// holder of that stored item sees the new value.
void TPSDictionary::Put(const std::string& key, const IPSStackItem& item) {
  auto it = entries_.find(key);
  if (it == entries_.end() || !it->second.Value) {
    TPSDictionaryItem& entry = entries_[key];
    entry.Key = key;
    entry.Value = item;
    return;
  }
  TPSStackItem& stored = *it->second.Value;
  // Putting an entry's own item back changes nothing.
  if (&stored == item.get()) return;
  switch (item->Kind) {
    case psNumber: stored.Number = item->Number; break;
    case psString:
      stored.Data = item->Data;
      stored.Obj = item->Obj;
      break;
    case psLiteralName:
    case psExecName: stored.Text = item->Text; break;
    case psDictionary: stored.Obj = item->Obj; break;
    case psProcedure:
    case psArray:
      stored.Items = item->Items;
      stored.Obj = item->Obj;
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// Stack

IPSStackItem TPSStack::Pop() {
  // Popping an empty stack throws.
  if (items_.empty()) throw EHtFontException("Pop from empty PS stack");
  IPSStackItem item = std::move(items_.back());
  items_.pop_back();
  return item;
}

// Index 0 is the top and negative indexes go deeper. With three items the valid indexes are 0, -1
// and -2, which map to positions 2, 1 and 0. Positive indexes fail.
IPSStackItem TPSStack::Peek(int64_t i) const {
  const int64_t count = static_cast<int64_t>(items_.size());
  if (i > 0 || i + count < 1) Fail("PS stack index out of bounds");
  return items_[static_cast<size_t>(count - 1 + i)];
}

void TPSStack::PushItem(IPSStackItem item) {
  // The operand count is bounded by the processor's MaxOperands limit.
  if (items_.size() >= owner_.Limits().MaxOperands) Fail("PS stack overflow");
  items_.push_back(std::move(item));
}

// Items come from the processor's NewItem, so each push is counted against the operation limit and
// tracked for teardown.
IPSStackItem TPSStack::Push(uint8_t kind) {
  IPSStackItem item = owner_.NewItem(kind);
  PushItem(item);
  return item;
}

IPSStackItem TPSStack::PushText(uint8_t kind, std::string text) {
  IPSStackItem item = Push(kind);
  item->Text = std::move(text);
  return item;
}

IPSStackItem TPSStack::PushNumber(double value) {
  IPSStackItem item = Push(psNumber);
  item->Number = value;
  return item;
}

// ---------------------------------------------------------------------------------------------
// Operators

namespace {

using TPSHandler = void (*)(TPSProcessor&);

IPSStackItem PopProcedure(TPSProcessor& p) { return p.Stack.Pop(); }

// Pops the upper operand and writes the result into the lower operand's item in place, which stays
// on the stack: "5 3 sub" leaves 2. Any operator other than '+' or '-' multiplies.
void Arithmetic(TPSProcessor& p, char op) {
  IPSStackItem b = p.Stack.Pop();
  IPSStackItem top = p.Stack.Peek(0);
  switch (op) {
    case '+': top->Number += b->Number; break;
    case '-': top->Number -= b->Number; break;
    default: top->Number *= b->Number; break;
  }
}

// The size is rounded to an integer first, so 2.6 gives 3. Negative sizes and sizes above
// MaxObjectSize fail.
size_t CheckedSize(TPSProcessor& p, const IPSStackItem& n) {
  const int32_t size = n->AsInteger();
  if (size < 0 || static_cast<size_t>(size) > p.Limits().MaxObjectSize)
    Fail("PostScript object too large: " + std::to_string(size));
  return static_cast<size_t>(size);
}

// The array gets n freshly made number items, and NewArray counts each one.
void OpArray(TPSProcessor& p) {
  const size_t n = CheckedSize(p, p.Stack.Pop());
  IPSStackItem item = p.Stack.Push(psArray);
  item->Obj = p.NewArray(n);
}

// The new string is n zero bytes in storage, so get, readstring and LoadFont's decryption can
// reach it.
void OpString(TPSProcessor& p) {
  const size_t n = CheckedSize(p, p.Stack.Pop());
  IPSStackItem item = p.Stack.Push(psString);
  item->Obj = p.NewString(n);
}

// The size operand is discarded; the dictionary grows as entries are added.
void OpDict(TPSProcessor& p) {
  p.Stack.Pop();
  IPSStackItem item = p.Stack.Push(psDictionary);
  item->Obj = p.NewDictionary();
}

// The dictionary becomes both the top of the dictionary stack and the current dictionary, where
// def stores. Non-dictionaries fail, and depth is bounded by MaxDictStack.
void OpBegin(TPSProcessor& p) {
  IPSStackItem item = p.Stack.Pop();
  auto dict = std::dynamic_pointer_cast<TPSDictionary>(item->Obj);
  if (!dict) Fail("Begin of non-dictionary");
  if (p.DictStack.size() >= p.Limits().MaxDictStack) Fail("PS dictionary stack overflow");
  p.DictStack.push_back(dict);
  p.CurrentDict = dict;
}

// `end` on an empty stack does nothing. Each ended dictionary is remembered in EndedDicts, where
// LoadFont looks for the font dictionary. When the stack becomes empty, the current dictionary is
// left as it was.
void OpEnd(TPSProcessor& p) {
  if (p.DictStack.empty()) return;
  p.EndedDicts.push_back(p.DictStack.back());
  p.DictStack.pop_back();
  if (!p.DictStack.empty()) p.CurrentDict = p.DictStack.back();
}

// "n copy" pushes new items duplicating the top n. For example, "a b c 2 copy" leaves a b c b c.
// The duplicates share their containers with the originals, as Assign does.
void OpCopy(TPSProcessor& p) {
  IPSStackItem top = p.Stack.Peek(0);
  if (top->Kind == psNumber) {
    p.Stack.Pop();
    const int32_t n = top->AsInteger();
    if (n <= 0) return;
    std::vector<IPSStackItem> sources;
    // The sources are collected before anything is pushed, because each push would shift the
    // relative indexes. The deepest source is collected first, which keeps the original order.
    for (int32_t i = n - 1; i >= 0; --i) sources.push_back(p.Stack.Peek(-i));
    for (const IPSStackItem& source : sources) {
      // Copying large arrays or strings is charged in proportion to their size: one operation per
      // 4 items and per 64 bytes.
      p.CountOperation(source->Items.size() / 4 + source->Data.size() / 64);
      // The kind given to Push is overwritten by Assign.
      p.Stack.Push(psNumber)->Assign(*source);
    }
    return;
  }
  IPSStackItem below = p.Stack.Peek(-1);
  if (below->Kind != top->Kind) throw EHtException("copy: item types mismatch");
  p.Stack.Push(top->Kind);
}

// Pushes the top of the dictionary stack, or the current dictionary when the stack is empty.
void OpCurrentDict(TPSProcessor& p) {
  IPSStackItem item = p.Stack.Push(psDictionary);
  item->Obj = p.DictStack.empty() ? p.CurrentDict : p.DictStack.back();
}

// Pushes a placeholder file item; eexec and closefile pop it without looking at it.
void OpCurrentFile(TPSProcessor& p) { p.Stack.Push(psFile); }

// Converts the top item in place. Strings are parsed with ParseNumber, so "(12.6) cvi" gives 13
// while cvr keeps 12.6. Any kind other than a number or string fails.
void ConvertNumber(TPSProcessor& p, bool round) {
  IPSStackItem top = p.Stack.Peek(0);
  double value;
  if (top->Kind == psNumber) value = top->Number;
  else if (top->Kind == psString) value = TPSTokenizer::ParseNumber(top->Bytes());
  else Fail("CVI on incorrect type");
  top->Kind = psNumber;
  top->Number = round ? std::nearbyint(value) : value;
}

void OpCvi(TPSProcessor& p) { ConvertNumber(p, true); }
void OpCvr(TPSProcessor& p) { ConvertNumber(p, false); }

// Turns the top item into a literal name with its text: 2.5 becomes /2.5, and a procedure or
// dictionary becomes an empty name.
void OpCvlit(TPSProcessor& p) {
  IPSStackItem top = p.Stack.Peek(0);
  std::string text = top->AsText();
  top->Kind = psLiteralName;
  top->Text = std::move(text);
}

// Serves cvx and the access operators, which are accepted and have no effect.
void OpNothing(TPSProcessor&) {}

// "key dict definefont" registers a new dictionary item that shares the font's storage in
// FontDirectory under the key's text. The item is left on the stack, as findfont expects later.
void OpDefineFont(TPSProcessor& p) {
  IPSStackItem dict = p.Stack.Pop();
  IPSStackItem key = p.Stack.Pop();
  IPSStackItem result = p.Stack.Push(psDictionary);
  result->Obj = dict->Obj;
  p.FontDirectory->Put(key->AsText(), result);
}

// "/key value def" stores into the current dictionary with the key's text, and then both operands
// are popped.
void OpDef(TPSProcessor& p) {
  IPSStackItem value = p.Stack.Peek(0);
  IPSStackItem key = p.Stack.Peek(-1);
  p.CurrentDict->Put(key->AsText(), value);
  p.Stack.Pop();
  p.Stack.Pop();
}

// Pushes the same item again rather than a copy, so "3 dup mul" multiplies the item by itself and
// leaves 9.
void OpDup(TPSProcessor& p) { p.Stack.PushItem(p.Stack.Peek(0)); }

// Pops the file operand and runs the encrypted part with systemdict on top of the dictionary
// stack. Afterwards it pops that entry and makes the new top current again.
void OpEexec(TPSProcessor& p) {
  p.Stack.Pop();
  if (p.DictStack.size() >= p.Limits().MaxDictStack) Fail("PS dictionary stack overflow");
  p.DictStack.push_back(p.SystemDict);
  p.CurrentDict = p.SystemDict;
  p.RunEncrypted();
  if (!p.DictStack.empty()) p.DictStack.pop_back();
  if (!p.DictStack.empty()) p.CurrentDict = p.DictStack.back();
}

void OpExch(TPSProcessor& p) {
  IPSStackItem a = p.Stack.Pop();
  IPSStackItem b = p.Stack.Pop();
  p.Stack.PushItem(a);
  p.Stack.PushItem(b);
}

// Only procedures can be executed this way.
void OpExec(TPSProcessor& p) {
  IPSStackItem item = p.Stack.Pop();
  if (item->Kind != psProcedure) Fail("Execution of non-proc");
  p.ExecuteProc(item);
}

// Pushes a copy of the registered entry. The copy shares the font's dictionary storage.
void OpFindFont(TPSProcessor& p) {
  IPSStackItem key = p.Stack.Pop();
  IPSStackItem font = p.FontDirectory->Get(key->AsText());
  if (!font) Fail("Font " + key->AsText() + " not found in FontDict");
  p.Stack.Push(psNumber)->Assign(*font);
}

// "initial increment limit proc for": the operands are popped in reverse, and all numbers are
// rounded to integers. "0 1 3 {…} for" runs the procedure with 0, 1, 2 and 3, and "3 -1 0" runs it
// with 3, 2, 1 and 0.
void OpFor(TPSProcessor& p) {
  IPSStackItem proc = p.Stack.Pop();
  const int64_t limit = p.Stack.Pop()->AsInteger();
  const int64_t increment = p.Stack.Pop()->AsInteger();
  int64_t i = p.Stack.Pop()->AsInteger();
  // An increment of 0 would never reach the limit: the loop ends at once.
  if (increment == 0) return;
  // Multiplying both sides by the sign of the step turns the downward test into the upward one.
  // The 64-bit counter cannot overflow when it steps past an int32 limit.
  const int64_t sign = increment > 0 ? 1 : -1;
  while (i * sign <= limit * sign) {
    CheckWork();
    p.CountOperation();
    p.Stack.PushNumber(static_cast<double>(i));
    p.ExecuteProc(proc);
    i += increment;
  }
}

// "container key get". For a string it pushes the byte value at the index. For an array with
// storage it grows the array on demand up to MaxObjectSize and pushes the element itself. For an
// inline array or procedure it needs an index inside its elements. For a dictionary it pushes the
// value for the key's text, and fails when the key is missing.
void OpGet(TPSProcessor& p) {
  IPSStackItem key = p.Stack.Pop();
  IPSStackItem container = p.Stack.Pop();
  if (container->Kind == psString) {
    const auto bytes = container->Bytes();
    const int32_t index = key->AsInteger();
    if (index < 0 || static_cast<size_t>(index) >= bytes.size())
      Fail("PS string index out of bounds");
    p.Stack.PushNumber(bytes[static_cast<size_t>(index)]);
  } else if (container->Kind == psArray || container->Kind == psProcedure) {
    const int32_t index = key->AsInteger();
    if (TPSArray* array = container->ArrayStorage()) {
      if (index < 0 || static_cast<size_t>(index) >= p.Limits().MaxObjectSize)
        Fail("PS array index out of bounds");
      // Reading index 5 of an empty storage array first appends six new number items.
      while (array->Items.size() <= static_cast<size_t>(index))
        array->Items.push_back(p.NewItem(psNumber));
      p.Stack.PushItem(array->Items[static_cast<size_t>(index)]);
    } else {
      if (index < 0 || static_cast<size_t>(index) >= container->Items.size())
        Fail("PS array index out of bounds");
      p.Stack.PushItem(container->Items[static_cast<size_t>(index)]);
    }
  } else if (TPSDictionary* dict = container->DictStorage()) {
    IPSStackItem value = dict->Get(key->AsText());
    if (!value) Fail("Key " + key->AsText() + " not found in dictionary");
    p.Stack.PushItem(value);
  } else {
    Fail("Get from incorrect type");
  }
}

// True only for items whose text is "true", as pushed by the keyword true, by not or by known.
// Numbers print as digits and never count as true.
bool IsTrue(const IPSStackItem& item) { return item->AsText() == "true"; }

// "condition proc if".
void OpIf(TPSProcessor& p) {
  IPSStackItem proc = PopProcedure(p);
  IPSStackItem condition = p.Stack.Pop();
  if (IsTrue(condition)) p.ExecuteProc(proc);
}

// "condition proc1 proc2 ifelse" runs proc1 when the condition is true and proc2 otherwise.
void OpIfElse(TPSProcessor& p) {
  IPSStackItem proc2 = PopProcedure(p);
  IPSStackItem proc1 = PopProcedure(p);
  IPSStackItem condition = p.Stack.Pop();
  p.ExecuteProc(IsTrue(condition) ? proc1 : proc2);
}

// "n index" pushes the item n places below the top, shared rather than copied: "0 index" acts as
// dup.
void OpIndex(TPSProcessor& p) {
  const int32_t n = p.Stack.Pop()->AsInteger();
  p.Stack.PushItem(p.Stack.Peek(-static_cast<int64_t>(n)));
}

// Pushes the literal name true or false. Anything that is not a dictionary gives false.
void OpKnown(TPSProcessor& p) {
  IPSStackItem key = p.Stack.Pop();
  IPSStackItem container = p.Stack.Pop();
  TPSDictionary* dict = container->DictStorage();
  const bool known = dict && dict->Get(key->AsText()) != nullptr;
  p.Stack.PushText(psLiteralName, known ? "true" : "false");
}

void OpMark(TPSProcessor& p) { p.Stack.Push(psMark); }

// Pops up to and including the nearest mark. Without a mark, it empties the whole stack.
void OpClearToMark(TPSProcessor& p) {
  while (p.Stack.Count() > 0)
    if (p.Stack.Pop()->Kind == psMark) break;
}

void OpPop(TPSProcessor& p) { p.Stack.Pop(); }

// A name toggles between "true" and "false", and any text other than "true" becomes "true". A
// number takes the bitwise complement of its integer value, so 5 becomes -6.
void OpNot(TPSProcessor& p) {
  IPSStackItem top = p.Stack.Peek(0);
  if (top->Kind == psLiteralName) top->Text = top->Text == "true" ? "false" : "true";
  else if (top->Kind == psNumber) top->Number = ~top->AsInteger();
  else Fail("Not on inorrect type");
}

// "container key value put". The operands are read first and popped only after the store. A
// storage array grows as in get. A dictionary stores by the key's text. An inline array written
// with brackets must already have the index. Any other container simply loses its three operands.
void OpPut(TPSProcessor& p) {
  IPSStackItem value = p.Stack.Peek(0);
  IPSStackItem key = p.Stack.Peek(-1);
  IPSStackItem container = p.Stack.Peek(-2);
  if (TPSArray* array = container->ArrayStorage()) {
    const int32_t index = key->AsInteger();
    if (index < 0 || static_cast<size_t>(index) >= p.Limits().MaxObjectSize)
      Fail("PS array index out of bounds");
    while (array->Items.size() <= static_cast<size_t>(index))
      array->Items.push_back(p.NewItem(psNumber));
    array->Items[static_cast<size_t>(index)] = value;
  } else if (TPSDictionary* dict = container->DictStorage()) {
    dict->Put(key->AsText(), value);
  } else if (container->Kind == psArray && !container->Obj) {
    // An array written as [ ... ] keeps its elements in the object itself.
    const int32_t index = key->AsInteger();
    if (index < 0 || static_cast<size_t>(index) >= container->Items.size())
      Fail("PS array index out of bounds");
    container->Items[static_cast<size_t>(index)] = value;
  }
  p.Stack.Pop();
  p.Stack.Pop();
  p.Stack.Pop();
}

// "file string readstring" takes raw bytes straight from the program right after this token,
// skipping one separator byte. It fills the target's storage from its Filled mark onward. It
// pushes a new string holding just the bytes read, followed by true, and moves the tokenizer past
// those bytes so they are never tokenized.
void OpReadString(TPSProcessor& p) {
  TPSTokenizer& t = *p.Tokenizer;
  if (t.Position < t.EndPos) {
    const uint8_t b = t.Data[t.Position];
    if (b == '\t' || b == '\n' || b == '\r' || b == ' ') ++t.Position;
  }
  IPSStackItem target = p.Stack.Pop();
  p.Stack.Pop();
  TPSString* storage = target->StringStorage();
  if (!storage) Fail("readstring into a string without storage");
  // The room left is the size minus what was filled before, with a negative mark treated as 0.
  // Reading stops at whichever runs out first, the room or the data.
  const size_t room = storage->Data.size() - static_cast<size_t>(std::max(storage->Filled, 0));
  const size_t left = t.EndPos > t.Position ? t.EndPos - t.Position : 0;
  const size_t n = std::min(room, left);
  std::copy_n(t.Data.begin() + static_cast<std::ptrdiff_t>(t.Position), n,
              storage->Data.begin() + storage->Filled);
  IPSStackItem result = p.Stack.Push(psString);
  auto copy = p.NewString(0);
  copy->Data.assign(t.Data.begin() + static_cast<std::ptrdiff_t>(t.Position),
                    t.Data.begin() + static_cast<std::ptrdiff_t>(t.Position + n));
  copy->Filled = static_cast<int32_t>(n);
  result->Obj = copy;
  t.Position += n;
  storage->Filled += static_cast<int32_t>(n);
  p.Stack.PushText(psLiteralName, "true");
}

// "n j roll" rotates the top n items upward by j: "a b c 3 1 roll" gives c a b, and j = -1 gives b
// c a. Negative j is folded into the range 0 to n-1.
void OpRoll(TPSProcessor& p) {
  const int64_t j = p.Stack.Pop()->AsInteger();
  const int64_t n = p.Stack.Pop()->AsInteger();
  if (n <= 0) return;
  p.Stack.Peek(-(n - 1));  // raises when fewer than n objects are on the stack
  auto& items = p.Stack.Items();
  const int64_t shift = ((j % n) + n) % n;
  std::rotate(items.end() - n, items.end() - shift, items.end());
}

// Pushes a name, so a font whose Encoding is defined this way gets EncodingName set in LoadFont,
// not an Encoding array.
void OpStandardEncoding(TPSProcessor& p) { p.Stack.PushText(psLiteralName, "StandardEncoding"); }

void OpSystemDict(TPSProcessor& p) { p.Stack.Push(psDictionary)->Obj = p.SystemDict; }

void OpFontDirectory(TPSProcessor& p) { p.Stack.Push(psDictionary)->Obj = p.FontDirectory; }

// ExecuteName consults this table before any dictionary, so a name defined with def never
// overrides one of these operators.
const std::unordered_map<std::string_view, TPSHandler>& PSOperators() {
  // Shared by every program: built charged to none, so that a document is charged the same read
  // first in a process or after others.
  static const auto* table = [] {
    TUnmeteredWork unmetered;
    return new std::unordered_map<std::string_view, TPSHandler>{
        {"add", [](TPSProcessor& p) { Arithmetic(p, '+'); }},
        {"sub", [](TPSProcessor& p) { Arithmetic(p, '-'); }},
        {"mul", [](TPSProcessor& p) { Arithmetic(p, '*'); }},
        {"array", OpArray},
        {"begin", OpBegin},
        {"copy", OpCopy},
        {"currentdict", OpCurrentDict},
        {"currentfile", OpCurrentFile},
        {"cvi", OpCvi},
        {"cvr", OpCvr},
        {"cvlit", OpCvlit},
        {"cvn", OpCvlit},
        {"cvx", OpNothing},
        {"executeonly", OpNothing},
        {"noaccess", OpNothing},
        {"readonly", OpNothing},
        {"definefont", OpDefineFont},
        {"def", OpDef},
        {"dict", OpDict},
        {"dup", OpDup},
        {"eexec", OpEexec},
        {"end", OpEnd},
        {"exch", OpExch},
        {"exec", OpExec},
        {"findfont", OpFindFont},
        {"for", OpFor},
        {"get", OpGet},
        {"if", OpIf},
        {"ifelse", OpIfElse},
        {"index", OpIndex},
        {"known", OpKnown},
        {"mark", OpMark},
        {"cleartomark", OpClearToMark},
        {"closefile", OpPop},
        {"pop", OpPop},
        {"not", OpNot},
        {"put", OpPut},
        {"readstring", OpReadString},
        {"roll", OpRoll},
        {"string", OpString},
        {"StandardEncoding", OpStandardEncoding},
        {"systemdict", OpSystemDict},
        {"FontDirectory", OpFontDirectory},
    };
  }();
  return *table;
}

// The cleartext trailer after an eexec section: 512 bytes of these (or fewer up to the end).
bool IsTrailerByte(uint8_t b) {
  // Besides white space, NUL and the digit '0' count as trailer bytes.
  return b == 0 || b == '\t' || b == '\n' || b == '\r' || b == ' ' || b == '0';
}

}  // namespace

// Runs the Type 1 cipher. Each plain byte is the cipher byte XOR the high byte of the running key
// r. Then r is advanced from the cipher byte, so every byte depends on all earlier cipher bytes
// and the data must be decrypted from its start. The first skip bytes are decrypted only to
// advance r and are dropped.
std::vector<uint8_t> PSDecrypt(std::span<const uint8_t> data, uint16_t key, size_t skip) {
  std::vector<uint8_t> plain;
  // Data no longer than skip gives an empty result.
  plain.reserve(data.size() > skip ? data.size() - skip : 0);
  uint16_t r = key;
  for (size_t i = 0; i < data.size(); ++i) {
    const uint8_t cipher = data[i];
    const uint8_t p = static_cast<uint8_t>(cipher ^ (r >> 8));
    // The arithmetic wraps modulo 65536 through the 16-bit cast.
    r = static_cast<uint16_t>((cipher + r) * 52845u + 22719u);
    if (i >= skip) plain.push_back(p);
  }
  return plain;
}

// ---------------------------------------------------------------------------------------------
// Processor

TPSProcessor::TPSProcessor(std::span<const uint8_t> data, TPSLimits limits)
    : Stack(*this), limits_(limits) {
  // systemdict starts as both the only entry on the dictionary stack and the current dictionary.
  // FontDirectory is kept apart and reached only by its operators.
  Tokenizer = std::make_unique<TPSTokenizer>(data);
  SystemDict = NewDictionary();
  FontDirectory = NewDictionary();
  DictStack.push_back(SystemDict);
  CurrentDict = SystemDict;
}

TPSProcessor::~TPSProcessor() {
  // Containers may hold themselves; emptying every one that is still alive frees the cycles.
  Stack.Clear();
  // Live objects are locked into these lists first, so they stay alive while each is emptied.
  // Emptying items and then storage breaks cycles such as an array that was put into itself.
  std::vector<IPSStackItem> items;
  std::vector<std::shared_ptr<TPSStorage>> storage;
  for (auto& weak : trackedItems_)
    if (auto item = weak.lock()) items.push_back(std::move(item));
  for (auto& weak : trackedStorage_)
    if (auto s = weak.lock()) storage.push_back(std::move(s));
  for (auto& item : items) {
    item->Items.clear();
    item->Obj.reset();
  }
  for (auto& s : storage) {
    if (auto* array = dynamic_cast<TPSArray*>(s.get())) array->Items.clear();
    if (auto* dict = dynamic_cast<TPSDictionary*>(s.get())) dict->Entries().clear();
  }
}

// Drops the weak references whose objects are gone. The next compaction waits until the list
// reaches twice the survivors, with a floor of 1024, so the cost is amortised: 1500 survivors set
// the next compaction at 3000.
void TPSProcessor::CompactTracked() {
  std::erase_if(trackedItems_, [](const auto& w) { return w.expired(); });
  std::erase_if(trackedStorage_, [](const auto& w) { return w.expired(); });
  compactAt_ = std::max<size_t>(1024, 2 * (trackedItems_.size() + trackedStorage_.size()));
}

// Every item costs one operation and is tracked weakly, so the destructor can reach it even when
// it sits only inside a cycle.
IPSStackItem TPSProcessor::NewItem(uint8_t kind) {
  CountOperation();
  IPSStackItem item(new TPSStackItem(kind));
  trackedItems_.push_back(item);
  if (trackedItems_.size() + trackedStorage_.size() >= compactAt_) CompactTracked();
  return item;
}

// Dictionaries are tracked for teardown but cost no operation themselves; their entries are
// charged when the items are made.
std::shared_ptr<TPSDictionary> TPSProcessor::NewDictionary() {
  std::shared_ptr<TPSDictionary> dict(new TPSDictionary);
  trackedStorage_.push_back(dict);
  if (trackedItems_.size() + trackedStorage_.size() >= compactAt_) CompactTracked();
  return dict;
}

// Each element is made through NewItem, so a 1000-element array costs 1000 operations. NewItem
// also triggers compaction when it is due.
std::shared_ptr<TPSArray> TPSProcessor::NewArray(size_t n) {
  std::shared_ptr<TPSArray> array(new TPSArray);
  trackedStorage_.push_back(array);
  array->Items.reserve(n);
  for (size_t i = 0; i < n; ++i) array->Items.push_back(NewItem(psNumber));
  return array;
}

// Strings hold no items and so cannot form cycles, which is why they are not tracked. Their cost
// is one operation per 64 bytes: a 1000-byte string costs 15.
std::shared_ptr<TPSString> TPSProcessor::NewString(size_t n) {
  std::shared_ptr<TPSString> s(new TPSString);
  CountOperation(n / 64);
  s->Data.assign(n, 0);
  return s;
}

// Adds n to the running count and throws once the total passes MaxOperations.
void TPSProcessor::CountOperation(uint64_t n) {
  operations_ += n;
  if (operations_ > limits_.MaxOperations) Fail("PostScript program runs too long");
}

// Reads the current tokenizer from its start until its data ends. depth counts open brackets and
// braces: names met inside them are pushed for BuildContainer, and only names outside them are
// executed.
void TPSProcessor::Run() {
  // An encrypted section runs inside the program's own allowance.
  if (execDepth_ == 0) operations_ = 0;
  TPSTokenizer& t = *Tokenizer;
  t.Position = 0;
  t.EndOfData = false;
  int depth = 0;
  t.NextToken(true);
  while (!Tokenizer->EndOfData) {
    CheckWork();
    CountOperation();
    TPSToken& token = Tokenizer->Current;
    switch (token.Kind) {
      case pstString:
      // The token's bytes become the new string's inline data.
      case pstHexString: Stack.Push(psString)->Data = std::move(token.Data); break;
      case pstArrayOpen:
        Stack.Push(psOpenArray);
        ++depth;
        break;
      case pstProcOpen:
        Stack.Push(psOpenProc);
        ++depth;
        break;
      case pstArrayClose:
        // Closing brackets and braces fold everything above the matching open marker into one
        // item.
        BuildContainer(psOpenArray, psArray, "Array end without start");
        // A stray closer fails in BuildContainer, and the count never goes below 0.
        depth = std::max(depth - 1, 0);
        break;
      case pstProcClose:
        BuildContainer(psOpenProc, psProcedure, "Proc end witjout start");
        depth = std::max(depth - 1, 0);
        break;
      case pstLiteralName:
      case pstTrue:
      // true and false become names with those texts, which IsTrue and not test.
      case pstFalse: Stack.PushText(psLiteralName, std::move(token.Text)); break;
      case pstNumber: Stack.PushNumber(token.Value); break;
      case pstExecName:
        if (depth > 0) {
          Stack.PushText(psExecName, std::move(token.Text));
        } else {
          const std::string name = std::move(token.Text);
          ExecuteName(name);
        }
        break;
      default: break;
    }
    // After eexec, the outer tokenizer has already been moved past the encrypted part and its
    // trailer, so reading continues after them.
    Tokenizer->NextToken(true);
  }
}

// Scans down for the nearest open marker of the given kind and moves every item above it into that
// marker's Items, in order. The marker then turns into the result. For example, "1 [ 2 3" followed
// by ']' leaves 1 and an array of 2 and 3. The elements stay inline with no storage object, which
// OpPut handles separately.
void TPSProcessor::BuildContainer(uint8_t openKind, uint8_t resultKind, const char* message) {
  auto& items = Stack.Items();
  size_t at = items.size();
  while (at > 0 && items[at - 1]->Kind != openKind) --at;
  if (at == 0) Fail(message);
  IPSStackItem open = items[at - 1];
  open->Items.assign(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(at)),
                     std::make_move_iterator(items.end()));
  items.resize(at);
  open->Kind = resultKind;
}

void TPSProcessor::ExecuteProc(const IPSStackItem& itemRef) {
  // Holding a local reference keeps the procedure alive even if running it replaces the dictionary
  // entry it came from.
  IPSStackItem item = itemRef;
  if (execDepth_ >= limits_.MaxExecDepth) Fail("PostScript procedures nested too deep");
  ++execDepth_;
  // The depth is restored on every exit, including when an exception is thrown.
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{execDepth_};
  // The element list may change while it runs (a procedure that stores into itself), so it is
  // walked by index.
  for (size_t i = 0; i < item->Items.size(); ++i) {
    IPSStackItem element = item->Items[i];
    // A procedure inside a running procedure is data for the operator that follows (if, ifelse,
    // for, def): it is pushed, not run.
    if (element->Kind == psProcedure) {
      CountOperation();
      Stack.PushItem(element);
    } else {
      // Numbers, strings and arrays are pushed as new items, and names are looked up and run.
      Execute(element);
    }
  }
}

// Pushes fresh items for literals, with strings and arrays charged by size and storage shared with
// the source. Procedures and executable names run. Marks and other kinds fail.
void TPSProcessor::Execute(const IPSStackItem& item) {
  CountOperation();
  switch (item->Kind) {
    case psNumber: Stack.PushNumber(item->Number); break;
    case psString: {
      CountOperation(item->Data.size() / 64);
      IPSStackItem copy = Stack.Push(psString);
      copy->Data = item->Data;
      copy->Obj = item->Obj;
      break;
    }
    case psProcedure: ExecuteProc(item); break;
    case psArray: {
      CountOperation(item->Items.size() / 4);
      IPSStackItem copy = Stack.Push(psArray);
      copy->Items = item->Items;
      copy->Obj = item->Obj;
      break;
    }
    case psLiteralName: Stack.PushText(psLiteralName, item->Text); break;
    case psDictionary: Stack.Push(psDictionary)->Obj = item->Obj; break;
    case psExecName: ExecuteName(item->Text); break;
    default: Fail("Incorrect item");
  }
}

// Lookup order is the built-in operators, then the current dictionary, then the dictionary stack
// from top to bottom. The value found is run as a procedure: after "/sq {dup mul} def", "3 sq"
// leaves 9. A name found nowhere fails.
void TPSProcessor::ExecuteName(const std::string& name) {
  const auto& operators = PSOperators();
  if (auto op = operators.find(name); op != operators.end()) {
    op->second(*this);
    return;
  }
  IPSStackItem value = CurrentDict ? CurrentDict->Get(name) : nullptr;
  for (size_t i = DictStack.size(); !value && i > 0; --i) value = DictStack[i - 1]->Get(name);
  if (!value) Fail("Unknown command " + name);
  ExecuteProc(value);
}

// Marks out the encrypted part that follows eexec. It decrypts that part, from hex first when
// needed, runs the plaintext with a tokenizer of its own, and then leaves the outer tokenizer
// positioned after the trailer.
void TPSProcessor::RunEncrypted() {
  if (execDepth_ >= limits_.MaxExecDepth) Fail("PostScript procedures nested too deep");
  TPSTokenizer& outer = *Tokenizer;
  const std::span<const uint8_t> data = outer.Data;
  size_t start = std::min(outer.Position, outer.EndPos);
  // White space before the encrypted part is never cipher text (its first bytes are chosen so).
  while (start < outer.EndPos &&
         (data[start] == '\r' || data[start] == '\n' || data[start] == ' ' || data[start] == '\t'))
    ++start;
  // The trailer: the first run of 512 trailer bytes, or a run reaching the end of the data.
  size_t trailer = outer.EndPos;
  // Counts the current run of consecutive trailer bytes.
  size_t run = 0;
  for (size_t i = start; i < outer.EndPos; ++i) {
    if (IsTrailerByte(data[i])) {
      // The first run that reaches 512 ends the cipher text at the run's first byte.
      if (++run == 512) {
        trailer = i + 1 - run;
        break;
      }
    } else {
      run = 0;
    }
  }
  // With no full run, a run of trailer bytes reaching the end of the data still ends the cipher:
  // 100 trailing '0' bytes are left out of it.
  if (trailer == outer.EndPos && run > 0) trailer = outer.EndPos - run;
  // Skips the 512 trailer bytes and any trailer bytes after them, so the outer program resumes at
  // its next real token, such as cleartomark.
  size_t after = std::min(trailer + 512, outer.EndPos);
  while (after < outer.EndPos && IsTrailerByte(data[after])) ++after;

  std::span<const uint8_t> cipher = data.subspan(start, trailer - start);
  std::vector<uint8_t> hexDecoded;
  // The encrypted part may be written in hexadecimal: four hex digits at its start say so.
  if (cipher.size() >= 4 && HexValue(cipher[0]) >= 0 && HexValue(cipher[1]) >= 0 &&
      HexValue(cipher[2]) >= 0 && HexValue(cipher[3]) >= 0) {
    // Pairs of hex digits become bytes and other bytes are skipped. Unlike ReadHexString, an odd
    // final digit is dropped here.
    int high = -1;
    for (uint8_t b : cipher) {
      const int v = HexValue(b);
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        hexDecoded.push_back(static_cast<uint8_t>(high * 16 + v));
        high = -1;
      }
    }
    cipher = hexDecoded;
  }
  // The first four decrypted bytes are dropped.
  const std::vector<uint8_t> plain = PSDecrypt(cipher, 55665, 4);
  // Set before the swap, so the outer tokenizer resumes past the trailer once the encrypted part
  // has run.
  outer.Position = after;

  // plain lives in this frame until Run returns, which keeps the inner tokenizer's span valid.
  // Restore puts the outer tokenizer back and lowers the depth, even when the encrypted program
  // throws.
  std::unique_ptr<TPSTokenizer> saved = std::move(Tokenizer);
  Tokenizer = std::make_unique<TPSTokenizer>(plain);
  // A nonzero depth keeps the inner Run from resetting the operation count. It also counts nested
  // eexec calls toward MaxExecDepth.
  ++execDepth_;
  struct Restore {
    TPSProcessor& p;
    std::unique_ptr<TPSTokenizer>& saved;
    ~Restore() {
      p.Tokenizer = std::move(saved);
      --p.execDepth_;
    }
  } restore{*this, saved};
  Run();
}

// Runs the whole program. It then takes as the font dictionary the most recently ended dictionary
// that has CharStrings or Private, looking from newest to oldest. If there is none, it returns
// with every font field unset. Otherwise it collects the font's parts and decrypts each charstring
// and subroutine string in place.
void TPSProcessor::LoadFont() {
  Run();
  for (size_t i = EndedDicts.size(); i > 0; --i) {
    auto& dict = EndedDicts[i - 1];
    if (dict->Get("CharStrings") || dict->Get("Private")) {
      FontDict = dict;
      break;
    }
  }
  if (!FontDict) return;
  auto dictUnder = [](const std::shared_ptr<TPSDictionary>& dict, const char* key) {
    IPSStackItem item = dict ? dict->Get(key) : nullptr;
    return item ? std::dynamic_pointer_cast<TPSDictionary>(item->Obj) : nullptr;
  };
  auto arrayUnder = [](const std::shared_ptr<TPSDictionary>& dict, const char* key) {
    IPSStackItem item = dict ? dict->Get(key) : nullptr;
    return item ? std::dynamic_pointer_cast<TPSArray>(item->Obj) : nullptr;
  };
  FontInfo = dictUnder(FontDict, "FontInfo");
  if (IPSStackItem encoding = FontDict->Get("Encoding")) {
    // An array encoding is kept as is. A name such as StandardEncoding is kept by its text.
    if (auto array = std::dynamic_pointer_cast<TPSArray>(encoding->Obj)) Encoding = array;
    else if (encoding->Kind == psLiteralName) EncodingName = encoding->Text;
  }
  Private = dictUnder(FontDict, "Private");
  CharStrings = dictUnder(FontDict, "CharStrings");
  if (Private) {
    Subrs = arrayUnder(Private, "Subrs");
    OtherSubrs = arrayUnder(Private, "OtherSubrs");
  }
  // Each string is decrypted once, also when two names share it.
  std::unordered_set<TPSString*> done;
  // Only strings with storage are decrypted; inline strings and repeats are skipped, since
  // decrypting twice would scramble them. Filled follows the new length, which is four bytes
  // shorter.
  auto decrypt = [&](const IPSStackItem& item) {
    TPSString* s = item ? item->StringStorage() : nullptr;
    if (!s || !done.insert(s).second) return;
    s->Data = PSDecrypt(s->Data, 4330, 4);
    s->Filled = static_cast<int32_t>(s->Data.size());
  };
  if (CharStrings)
    for (auto& [key, entry] : CharStrings->Entries()) decrypt(entry.Value);
  if (Subrs)
    for (auto& item : Subrs->Items) decrypt(item);
  if (OtherSubrs)
    for (auto& item : OtherSubrs->Items) decrypt(item);
}

// Builds a processor with no data of its own and a limit of 1,000,000 operations per run. The
// function's text is kept in program_ so the tokenizer's span stays valid for the processor's
// lifetime. Running "{ 2 mul }" only builds the procedure, because the names inside braces are
// pushed rather than executed. The top of the stack must be that procedure.
std::unique_ptr<TPSProcessor> TPSProcessor::CompileFunction(std::span<const uint8_t> program) {
  TPSLimits limits;
  limits.MaxOperations = 1000000;
  auto processor = std::make_unique<TPSProcessor>(std::span<const uint8_t>{}, limits);
  processor->program_.assign(program.begin(), program.end());
  processor->Tokenizer = std::make_unique<TPSTokenizer>(processor->program_);
  processor->Run();
  IPSStackItem function = processor->Stack.Pop();
  if (function->Kind != psProcedure) Fail("Execution of non-proc");
  processor->function_ = function;
  return processor;
}

// Each call starts from a zero operation count and an empty stack. The inputs are pushed in order,
// with the first one deepest, and the procedure is run. The Number field of every item left on the
// stack is returned, bottom to top: "{ add }" with inputs 1 and 2 returns [3].
std::vector<double> TPSProcessor::Evaluate(std::span<const double> inputs) {
  if (!function_) Fail("Execution of non-proc");
  operations_ = 0;
  ClearStack();
  for (double v : inputs) Stack.PushNumber(v);
  ExecuteProc(function_);
  std::vector<double> outputs;
  for (const IPSStackItem& item : Stack.Items()) outputs.push_back(item->Number);
  return outputs;
}
