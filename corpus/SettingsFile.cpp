/*
 * Converts settings between raw bytes and TSettingsFile. Parsing checks the FF FE mark and even
 * length, decodes little-endian code units, splits the text with TTextLines, and sorts each line
 * into a selection or a checked name, using SettingsSelectionIndex to pick which selection line
 * wins. Writing reverses the encoding through AppendUtf16Le.
 */
#include "corpus/SettingsFile.h"

#include <charconv>

#include "platform/Exceptions.h"
#include "platform/TextLines.h"

namespace {

constexpr std::u16string_view kComboBox1 = u"combobox1=";
constexpr std::u16string_view kComboBox2 = u"combobox2=";

// Each code unit goes out low byte first, so u"A" (0x0041) becomes bytes 41 00, and a surrogate
// pair goes out as its two units unchanged.
void AppendUtf16Le(std::string& out, UStringView text) {
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
}

}  // namespace

std::optional<int> SettingsSelectionIndex(UStringView value) {
  std::string ascii;
  for (char16_t c : value) {
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  const char* begin = ascii.data();
  const char* end = begin + ascii.size();
  if (begin != end && *begin == '+') ++begin;  // a leading plus sign reads as a number too
  int index = 0;
  auto [ptr, ec] = std::from_chars(begin, end, index);
  // from_chars takes a minus sign but not a plus, hence the skip above; "+" alone leaves an empty
  // range and fails, and "12a" stops early, so ptr != end rejects it.
  if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
  return index;
}

TSettingsFile ParseSettingsFile(std::string_view bytes) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE)
    throw EHtException("The settings file is not UTF-16 text: it has no byte-order mark FF FE.");
  if (bytes.size() % 2 != 0)
    throw EHtException(
        "The settings file is not UTF-16 text: its length is an odd number of bytes.");
  UString text;
  text.reserve((bytes.size() - 2) / 2);
  // Odd lengths were rejected above, so every pair after the mark is read, low byte first.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));

  TSettingsFile settings;
  bool numbered1 = false, numbered2 = false;
  const TTextLines lines(text);
  for (const UString& line : lines.Lines()) {
    if (line.empty()) continue;
    if (line.starts_with(u"combobox")) {
      // Only a line that names one of the two boxes selects; its value starts after "comboboxN=".
      UString* target = nullptr;
      bool* numbered = nullptr;
      if (line.find(kComboBox1) != UString::npos) {
        target = &settings.ComboBox1;
        numbered = &numbered1;
      } else if (line.find(kComboBox2) != UString::npos) {
        target = &settings.ComboBox2;
        numbered = &numbered2;
      }
      if (!target) continue;
      // Both prefixes are ten characters long, so kComboBox1's length serves either box; a bare
      // "combobox1=" gives an empty value.
      const UString value =
          line.size() > kComboBox1.size() ? line.substr(kComboBox1.size()) : UString();
      const bool isNumber = SettingsSelectionIndex(value).has_value();
      // Before any number, each value replaces the last; a number always replaces. Lines "=abc",
      // "=3", "=x" for one box leave "3", while "=abc", "=x" leave "x".
      if (isNumber || !*numbered) *target = value;
      if (isNumber) *numbered = true;
      continue;
    }
    settings.CheckedNames.push_back(line);
  }
  return settings;
}

std::string SettingsFileBytes(const TSettingsFile& settings) {
  std::string out = "\xFF\xFE";
  AppendUtf16Le(out, kComboBox1);
  AppendUtf16Le(out, settings.ComboBox1);
  AppendUtf16Le(out, u"\r\n");
  AppendUtf16Le(out, kComboBox2);
  AppendUtf16Le(out, settings.ComboBox2);
  // CR LF goes before each name, not after, so there is no trailing line break; an empty name
  // becomes an empty line, which parsing skips.
  for (const UString& name : settings.CheckedNames) {
    AppendUtf16Le(out, u"\r\n");
    AppendUtf16Le(out, name);
  }
  return out;
}
