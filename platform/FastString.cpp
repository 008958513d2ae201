/*
 * Implements TFastString's out-of-line appends; each charges the output budget, keeps only the
 * part ChargeOutputFitting says fits, and ends with Overspent when the rest cannot be paid.
 */
#include "platform/FastString.h"

#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

// Encoders write first, so the added tail is charged afterwards and cut back before Overspent,
// e.g. 10 characters added with 6 affordable leave 6.
void TFastString::ChargeSince(size_t from) {
  const size_t added = buffer_.size() - from;
  const size_t fits = ChargeOutputFitting(UStringView(buffer_).substr(from), added);
  if (fits == added) return;
  buffer_.resize(from + fits);
  TOutputBudgetScope::Current()->Overspent();
}

void TFastString::AppendUpToBudget(UStringView part) {
  buffer_.append(part);
  TOutputBudgetScope::Current()->Overspent();
}

// Each byte becomes one UTF-16 unit; when only a prefix fits, that prefix is written and Overspent
// ends the call, so the full copy below runs only when everything fits.
TFastString& TFastString::AppendAscii(std::string_view text) {
  if (const size_t fits = ChargeOutputFitting(text, text.size()); fits < text.size()) {
    const size_t at = buffer_.size();
    buffer_.resize(at + fits);
    for (size_t i = 0; i < fits; ++i) buffer_[at + i] = static_cast<unsigned char>(text[i]);
    TOutputBudgetScope::Current()->Overspent();
  }
  const size_t at = buffer_.size();
  buffer_.resize(at + text.size());
  for (size_t i = 0; i < text.size(); ++i) buffer_[at + i] = static_cast<unsigned char>(text[i]);
  return *this;
}

TFastString& TFastString::AppendInt(int64_t value) { return AppendAscii(IntToStr(value)); }

TFastString& TFastString::AppendFloat(double value, int maxDecimals) {
  return AppendAscii(FormatFloat(value, maxDecimals));
}

TFastString& TFastString::AppendHTMLEncoded(UStringView text) {
  const size_t from = buffer_.size();
  HtHTMLEncodeTo(buffer_, text);
  ChargeSince(from);
  return *this;
}

TFastString& TFastString::AppendAttrEncoded(UStringView text) {
  const size_t from = buffer_.size();
  HtAttrEncodeTo(buffer_, text);
  ChargeSince(from);
  return *this;
}
