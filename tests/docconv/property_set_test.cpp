// The summary information property set of compound files: strings in the set's code page, in
// UTF-16 and as wide strings, and damaged sets giving what they hold and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "docconv/cfb/PropertySet.h"

namespace property_set_test {

namespace {

using namespace std::string_literals;

const std::string kSummaryFmtid =
    "\xE0\x85\x9F\xF2\xF9\x4F\x68\x10\xAB\x91\x08\x00\x2B\x27\xB3\xD9"s;

std::string U16(uint16_t value) { return {char(value & 0xFF), char(value >> 8)}; }
std::string U32(uint32_t value) {
  return U16(uint16_t(value & 0xFFFF)) + U16(uint16_t(value >> 16));
}
std::string Padded(std::string bytes) {
  bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
  return bytes;
}

std::string CodePage(uint16_t codePage) { return U16(0x0002) + U16(0) + U16(codePage) + U16(0); }
// A VT_LPSTR: its byte count and bytes, the terminating NUL included by the caller.
std::string Lpstr(const std::string& bytes) {
  return Padded(U16(0x001E) + U16(0) + U32(uint32_t(bytes.size())) + bytes);
}
// A VT_LPWSTR of ASCII text: its character count with the NUL, then UTF-16 LE.
std::string Lpwstr(const std::string& ascii) {
  std::string units;
  for (char c : ascii + '\0') units += U16(uint8_t(c));
  return Padded(U16(0x001F) + U16(0) + U32(uint32_t(ascii.size() + 1)) + units);
}

struct TProperty {
  uint32_t Id;
  std::string Value;
  int64_t Offset = -1;  // where its entry points, when not at its value
};

// A property set stream of one set with these properties, their values in order after the entries.
std::string Stream(const std::vector<TProperty>& properties,
                   const std::string& fmtid = kSummaryFmtid, uint32_t claimedCount = 0) {
  std::string entries, values;
  const size_t valuesStart = 8 + properties.size() * 8;
  for (const TProperty& p : properties) {
    const int64_t offset = p.Offset >= 0 ? p.Offset : int64_t(valuesStart + values.size());
    entries += U32(p.Id) + U32(uint32_t(offset));
    values += p.Value;
  }
  const uint32_t count = claimedCount ? claimedCount : uint32_t(properties.size());
  const std::string set =
      U32(uint32_t(8 + entries.size() + values.size())) + U32(count) + entries + values;
  return U16(0xFFFE) + U16(0) + U32(0x00020006) + std::string(16, '\0') + U32(1) + fmtid + U32(48) +
         set;
}

TSummaryInformation Parse(const std::string& bytes) {
  return ParseSummaryInformation(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

TEST(PropertySet, SummaryInformationStrings) {
  const std::string greekUtf8 = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";  // Ελλάδα
  const std::string greekUtf16 = "\x95\x03\xBB\x03\xBB\x03\xAC\x03\xB4\x03\xB1\x03"s;
  std::string cutShort = Stream({{1, CodePage(1252)}, {2, Lpstr("Title that is cut\0"s)}});
  cutShort.resize(cutShort.size() - 10);
  struct {
    const char* Name;
    std::string Bytes;
    UString Title, Author, Keywords, LastAuthor;
  } cases[] = {
      {"Windows-1252 strings, each property in its place",
       Stream({{1, CodePage(1252)},
               {2, Lpstr("Caf\xE9 notes\0"s)},
               {3, Lpstr("A subject\0"s)},
               {4, Lpstr("Zo\xEB\0"s)},
               {5, Lpstr("harbour, ledger\0"s)},
               {8, Lpstr("Ivo\0"s)}}),
       u"Café notes", u"Zoë", u"harbour, ledger", u"Ivo"},
      // 65001 does not fit a signed 16-bit value: it is stored as -535.
      {"UTF-8 set", Stream({{1, CodePage(65001)}, {2, Lpstr(greekUtf8 + '\0')}}), u"Ελλάδα", u"",
       u"", u""},
      {"UTF-16 set", Stream({{1, CodePage(1200)}, {4, Lpstr(greekUtf16 + "\0\0"s)}}), u"",
       u"Ελλάδα", u"", u""},
      {"wide string in an 8-bit set", Stream({{1, CodePage(1252)}, {2, Lpwstr("Wide")}}), u"Wide",
       u"", u"", u""},
      {"no code page: Windows-1252", Stream({{4, Lpstr("Jos\xE9\0"s)}}), u"", u"José", u"", u""},
      {"an unknown code page: Windows-1252",
       Stream({{1, CodePage(4711)}, {4, Lpstr("Jos\xE9\0"s)}}), u"", u"José", u"", u""},
      {"text after the terminating NUL is not the value",
       Stream({{1, CodePage(1252)}, {2, Lpstr("Short\0junk\0"s)}}), u"Short", u"", u"", u""},
      {"a string running past the end keeps what is there", cutShort, u"Title that", u"", u"", u""},
      {"more properties claimed than the set holds",
       Stream({{1, CodePage(1252)}, {4, Lpstr("Ann\0"s)}}, kSummaryFmtid, 1000000), u"", u"Ann",
       u"", u""},
      {"an offset outside the set loses only its own property",
       Stream({{1, CodePage(1252)}, {2, Lpstr("Lost\0"s), 100000}, {4, Lpstr("Ann\0"s)}}), u"",
       u"Ann", u"", u""},
      {"another property set", Stream({{2, Lpstr("Other\0"s)}}, std::string(16, '\x11')), u"", u"",
       u"", u""},
      {"not a property set", "\xFF\xFE" + Stream({{2, Lpstr("Title\0"s)}}).substr(2), u"", u"", u"",
       u""},
      {"empty", "", u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSummaryInformation info = Parse(c.Bytes);
    EXPECT_EQ(info.Title, c.Title);
    EXPECT_EQ(info.Author, c.Author);
    EXPECT_EQ(info.Keywords, c.Keywords);
    EXPECT_EQ(info.LastAuthor, c.LastAuthor);
  }
}

}  // namespace property_set_test
