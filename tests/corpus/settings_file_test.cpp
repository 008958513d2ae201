/*
 * Tests the settings file both ways. Writing gives UTF-16LE bytes with a byte order mark, CRLF
 * between lines and no final break, and those bytes parse back unchanged. Parsing takes the two
 * combobox selections and the checked names. Bytes that are not marked UTF-16LE throw
 * EHtException. SettingsSelectionIndex accepts only decimal integers.
 */
#include <gtest/gtest.h>

#include "corpus/SettingsFile.h"
#include "platform/Exceptions.h"

namespace settings_file_test {

namespace {

// Writes each code unit low byte first, so u'A' gives 0x41 then 0x00; passing bom as false drops
// the FF FE prefix, which lets the refusal test build unmarked UTF-16.
std::string Utf16Le(std::u16string_view text, bool bom = true) {
  std::string out = bom ? "\xFF\xFE" : "";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

TEST(SettingsFile, WritesBomCrLfLinesAndNoFinalBreak) {
  // The two selections are written as combobox1= and combobox2= lines ahead of the names, and the
  // names keep their given order.
  TSettingsFile settings{u"0", u"3", {u"CheckBox1", u"OutputUTF8RadioButton"}};
  EXPECT_EQ(SettingsFileBytes(settings),
            Utf16Le(u"combobox1=0\r\ncombobox2=3\r\nCheckBox1\r\nOutputUTF8RadioButton"));
  // The file reads back to what was written, byte for byte.
  EXPECT_EQ(SettingsFileBytes(ParseSettingsFile(SettingsFileBytes(settings))),
            SettingsFileBytes(settings));
}

TEST(SettingsFile, ReadsSelectionsAndNames) {
  struct Case {
    const char* what;
    std::u16string text;
    std::u16string combo1, combo2;
    std::vector<std::u16string> names;
  };
  // In the later-number case, combobox1=1 followed by combobox1=x keeps "1", while combobox2=x
  // followed by combobox2=4 ends at "4".
  const Case cases[] = {
      {"selections only", u"combobox1=2\r\ncombobox2=5", u"2", u"5", {}},
      {"names keep their case and order",
       u"combobox1=0\r\ncombobox2=0\r\ncheckbox31\r\nRadioButton1",
       u"0",
       u"0",
       {u"checkbox31", u"RadioButton1"}},
      {"LF and CR line ends, final break, empty lines",
       u"CheckBox1\n\ncombobox2=1\rCheckBox4\r\n",
       u"",
       u"1",
       {u"CheckBox1", u"CheckBox4"}},
      {"a later number wins, a later non-number does not",
       u"combobox1=1\r\ncombobox1=x\r\ncombobox2=x\r\ncombobox2=4",
       u"1",
       u"4",
       {}},
      {"other combobox lines are no names", u"comboboxZ=1\r\nCheckBox9", u"", u"", {u"CheckBox9"}},
      {"a selection line with nothing after it", u"combobox1=", u"", u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TSettingsFile settings = ParseSettingsFile(Utf16Le(c.text));
    EXPECT_EQ(settings.ComboBox1, c.combo1);
    EXPECT_EQ(settings.ComboBox2, c.combo2);
    EXPECT_EQ(settings.CheckedNames, c.names);
  }
}

TEST(SettingsFile, RefusesBytesThatAreNotUtf16WithBom) {
  const std::string cases[] = {
      "",
      "combobox1=0\r\ncombobox2=0",  // UTF-8 without a mark
      "\xEF\xBB\xBF"
      "combobox1=0",                     // UTF-8 with its mark
      Utf16Le(u"combobox1=0", false),    // UTF-16 without a mark
      Utf16Le(u"combobox1=0") + "\x41",  // odd length
  };
  for (const std::string& bytes : cases) {
    // The trace shows the byte count rather than the bytes, which may not print.
    SCOPED_TRACE(bytes.size());
    EXPECT_THROW(ParseSettingsFile(bytes), EHtException);
  }
}

TEST(SettingsFile, SelectionIndexReadsDecimalIntegersOnly) {
  // A sign is accepted, but a leading space, trailing letters, a fullwidth digit and a value too
  // large for int all give nullopt.
  const std::pair<std::u16string, std::optional<int>> cases[] = {
      {u"0", 0},
      {u"-1", -1},
      {u"+3", 3},
      {u"12", 12},
      {u"", std::nullopt},
      {u"x", std::nullopt},
      {u"1x", std::nullopt},
      {u" 1", std::nullopt},
      {u"99999999999", std::nullopt},
      {u"\uFF11", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(SettingsSelectionIndex(text), expected);
}

}  // namespace

}  // namespace settings_file_test
