#include "platform/FastString.h"

#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

TFastString& TFastString::AppendAscii(std::string_view text) {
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
  HtHTMLEncodeTo(buffer_, text);
  return *this;
}

TFastString& TFastString::AppendAttrEncoded(UStringView text) {
  HtAttrEncodeTo(buffer_, text);
  return *this;
}
