/*
 * Tests DecodeWithByteOrderMark: a leading mark picks UTF-8, UTF-16 or UTF-32 and is dropped, and
 * without one the bytes are read as UTF-8, with invalid bytes turned into U+FFFD.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/CodePages.h"

namespace text_file_decode_test {

TEST(TextFileDecode, TheByteOrderMarkDecidesAndIsDropped) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    UString text;
  };
  // The UTF-32 LE mark begins with the UTF-16 LE mark, and the longer mark must win.
  const Case cases[] = {
      {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 0xC3, 0xA9, 0x0D, 0x0A}, u"\u00E9\r\n"},
      {"UTF-16 LE mark", {0xFF, 0xFE, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}, u"\u00E9\U0001F600"},
      {"UTF-16 BE mark", {0xFE, 0xFF, 0x00, 0xE9}, u"\u00E9"},
      {"UTF-32 LE mark", {0xFF, 0xFE, 0x00, 0x00, 0xE9, 0x00, 0x00, 0x00}, u"\u00E9"},
      {"no mark: this system's UTF-8, with bytes that are not UTF-8 as U+FFFD",
       {0xC3, 0xA9, 0x80},
       u"\u00E9\uFFFD"},
      {"a mark alone", {0xFF, 0xFE}, u""},
      {"empty", {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeWithByteOrderMark(c.bytes), c.text);
  }
}

}  // namespace text_file_decode_test
