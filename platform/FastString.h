// TFastString: the readers' growable UTF-16 output buffer. It starts with room for 16,384
// characters and doubles as it fills: a reader, a picture converter or a page makes several of
// them, most stay small, and reserving megabytes for each costs more than the few moves of a
// large document's output. Whatever is appended is charged to the output budget of the document
// being read on this thread (platform/OutputBudget.h) before it is written: of an append the budget
// cannot pay, what it can is written, and EOutputSpent is raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/OutputBudget.h"
#include "platform/UString.h"

class TFastString {
 public:
  static constexpr size_t kInitialCapacity = 16384;

  explicit TFastString(size_t capacity = kInitialCapacity) { buffer_.reserve(capacity); }

  TFastString& Append(UStringView text) {
    if (const size_t fits = ChargeOutputFitting(text, text.size()); fits < text.size())
      AppendUpToBudget(text.substr(0, fits));
    buffer_.append(text);
    return *this;
  }
  TFastString& Append(char16_t c) {
    ChargeOutput(1);
    buffer_.push_back(c);
    return *this;
  }
  // ASCII or Latin-1 bytes, one character each (markup literals).
  TFastString& AppendAscii(std::string_view text);
  TFastString& AppendInt(int64_t value);
  // At most maxDecimals decimals, without trailing zeros, "." as separator.
  TFastString& AppendFloat(double value, int maxDecimals);
  // The text through HtHTMLEncode / HtAttrEncode, written in place without a temporary string.
  TFastString& AppendHTMLEncoded(UStringView text);
  TFastString& AppendAttrEncoded(UStringView text);

  TFastString& operator<<(UStringView text) { return Append(text); }
  TFastString& operator<<(char16_t c) { return Append(c); }

  size_t Length() const { return buffer_.size(); }
  bool Empty() const { return buffer_.empty(); }
  const UString& Str() const { return buffer_; }
  // Hands the text over and leaves the buffer empty.
  UString Take() {
    UString out = std::move(buffer_);
    buffer_.clear();
    return out;
  }
  // Room for `more` characters beyond the text, where a writer knows the size it will add.
  void Reserve(size_t more) { buffer_.reserve(buffer_.size() + more); }
  size_t Capacity() const { return buffer_.capacity(); }
  // Puts `text` before the text; in place when the room is there.
  void Prepend(UStringView text) {
    ChargeOutput(text.size());
    buffer_.insert(0, text);
  }
  void Clear() { buffer_.clear(); }
  void Truncate(size_t length) {
    if (length < buffer_.size()) buffer_.resize(length);
  }

 private:
  // Charges what an encoder appended after `from`; of what the budget cannot pay, the rest is
  // taken back.
  void ChargeSince(size_t from);
  // Writes the part of an append the budget still pays for, and raises EOutputSpent.
  [[noreturn]] void AppendUpToBudget(UStringView part);

  UString buffer_;
};
