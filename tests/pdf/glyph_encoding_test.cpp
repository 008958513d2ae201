/*
 * Tests glyph-name resolution against the Adobe glyph list, and the decoding tables of the
 * standard single-byte encodings. Each test runs a table of cases through a lookup and compares
 * the result with the expected value, labelling each failure with the name, or with the map and
 * code. The last test expands a compact text of code ranges into a full 256-entry table, so every
 * code of a map is checked, including the codes that must decode to 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/GlyphList.h"
#include "pdf/StandardEncodings.h"

namespace glyph_encoding_test {

// Name forms covered: a suffix after '.', ligatures joined by '_', uni with groups of four hex
// digits, u with one code, Char with hex digits, and names that resolve to nothing. Code is the
// first UTF-16 unit. Text is filled only when the name gives more than one unit, as for u1F600,
// whose code is the high surrogate 0xD83D.
TEST(GlyphNames, ToUnicode) {
  struct {
    const char* Name;
    int32_t Code;
    std::u16string Text;
  } cases[] = {
      {"A", 65, u""},
      {"A.sc", 65, u""},
      {"f_f_i", 102, u"ffi"},
      {"f_f_i.liga", 102, u"ffi"},
      {"uni00660069", 0x66, u"fi"},
      {"uniE000", 0xE000, u""},
      {"uni0041004200430044", 0x41, u"ABCD"},  // four units at most
      {"u1F600", 0xD83D, u"\U0001F600"},
      {"u0041", 0x41, u""},
      {"u110000", 0, u""},  // beyond Unicode
      {"Char41", 65, u""},
      {"CharFF", 255, u""},
      {".notdef", 0, u""},
      {"xyz", 0, u""},
      {"", 0, u""},
      {"quotedblleft", 0x201C, u""},
      {"Euro", 0x20AC, u""},
      {"A_B_C_D_E", 65, u"ABCD"},
  };
  for (const auto& c : cases) {
    // Both outputs start with values that no case expects, so each case shows that the call
    // overwrote them, also for names it cannot resolve.
    int32_t code = -1;
    std::u16string text = u"junk";
    GlyphNameToUnicode(AdobeGlyphList(), c.Name, code, text);
    EXPECT_EQ(code, c.Code) << c.Name;
    EXPECT_EQ(text, c.Text) << c.Name;
  }
}

// GlyphNameCode gives only the first code: A_B yields 0x41, and uni with no digits yields 0.
TEST(GlyphNames, Code) {
  struct {
    const char* Name;
    int32_t Code;
  } cases[] = {{"Euro", 0x20AC}, {"A_B", 0x41},       {"A.swash", 0x41},       {"foo", 0},
               {"", 0},          {"uni20AC", 0x20AC}, {"uni20AC.alt", 0x20AC}, {"u20AC", 0x20AC},
               {"uni", 0},       {"space", 0x20}};
  for (const auto& c : cases) EXPECT_EQ(GlyphNameCode(AdobeGlyphList(), c.Name), c.Code) << c.Name;
}

TEST(StandardEncodings, Lookups) {
  struct {
    const THtCMap& Map;
    const char* Label;
    uint32_t Code;
    uint32_t Unicode;
  } cases[] = {
      {TPDFEncoding::WinAnsi(), "WinAnsi", 0x80, 0x20AC},
      {TPDFEncoding::WinAnsi(), "WinAnsi", 0x95, 0x2022},
      {TPDFEncoding::WinAnsi(), "WinAnsi", 0x81, 0x2022},  // unused codes show a bullet
      {TPDFEncoding::WinAnsi(), "WinAnsi", 0x7F, 0x2022},
      {TPDFEncoding::WinAnsi(), "WinAnsi", 0xA0, 0x00A0},  // no-break space, not a bullet
      {TPDFEncoding::WinAnsi(), "WinAnsi", 0xAD, 0x00AD},  // soft hyphen
      {TPDFEncoding::WinAnsi(), "WinAnsi", 0x27, 0x0027},
      {TPDFEncoding::WinAnsi(), "WinAnsi", 0x1F, 0},
      {TPDFEncoding::MacRoman(), "MacRoman", 0xA5, 0x2022},
      {TPDFEncoding::MacRoman(), "MacRoman", 0xCA, 0x00A0},
      {TPDFEncoding::MacRoman(), "MacRoman", 0xDB, 0x00A4},
      {TPDFEncoding::MacRoman(), "MacRoman", 0xB0, 0},  // infinity is not in the Latin set
      {TPDFEncoding::Standard(), "Standard", 0x27, 0x2019},
      {TPDFEncoding::Standard(), "Standard", 0x60, 0x2018},
      {TPDFEncoding::Standard(), "Standard", 0xE1, 0x00C6},
      {TPDFEncoding::Standard(), "Standard", 0xA0, 0},
      {TPDFEncoding::PDFDoc(), "PDFDoc", 0x18, 0x02D8},
      {TPDFEncoding::PDFDoc(), "PDFDoc", 0xA0, 0x20AC},
      {TPDFEncoding::Symbol(), "Symbol", 97, 0x03B1},
      {TPDFEncoding::Symbol(), "Symbol", 68, 0x0394},  // the first of two rows answers
      {TPDFEncoding::Symbol(), "Symbol", 87, 0x03A9},
      {TPDFEncoding::Symbol(), "Symbol", 109, 0x00B5},
      {TPDFEncoding::Symbol(), "Symbol", 164, 0x2044},
      {TPDFEncoding::Symbol(), "Symbol", 240, 0},
      {PDFDocEncodingMap(), "PDFDocEncodingMap", 0x18, 0x02D8},
      {PDFDocEncodingMap(), "PDFDocEncodingMap", 0x80, 0x2022},
      {PDFDocEncodingMap(), "PDFDocEncodingMap", 0xA0, 0x20AC},
      {PDFDocEncodingMap(), "PDFDocEncodingMap", 0x7F, 0},  // the three undefined codes
      {PDFDocEncodingMap(), "PDFDocEncodingMap", 0x9F, 0},
      {PDFDocEncodingMap(), "PDFDocEncodingMap", 0xAD, 0},
      {PDFDocEncodingMap(), "PDFDocEncodingMap", 0x41, 0x41},
      {PDFDocEncodingMap(), "PDFDocEncodingMap", 0xFF, 0xFF},
      {ZapfDingbatsMap(), "ZapfDingbats", 49, 0x2711},
      {ZapfDingbatsMap(), "ZapfDingbats", 0xA8, 0x2663},
      {WingdingsMap(), "Wingdings", 74, 0x263A},
      {WingdingsMap(), "Wingdings", 33, 0x1F589},
  };
  // std::hex prints the failing code in hexadecimal, the same form the cases are written in.
  for (const auto& c : cases)
    EXPECT_EQ(c.Map.Decode(c.Code), c.Unicode) << c.Label << " " << std::hex << c.Code;
  // Code 0xA0 decodes to U+00A0, yet its entry carries the name space.
  EXPECT_EQ(TPDFEncoding::WinAnsi().Find(0xA0)->Name, u"space");
  EXPECT_EQ(TPDFEncoding::Symbol().Find(68)->Name, u"Delta");
  EXPECT_EQ(TPDFEncoding::Symbol().Count(), 193u);
  // The bytes decode in order into one string. Code 33 gives a value beyond 0xFFFF, so it becomes
  // a surrogate pair.
  EXPECT_EQ(WingdingsMap().DecodeANSIBytes(std::vector<uint8_t>{33, 74}), u"\U0001F589\u263A");
}

TEST(StandardEncodings, FixedMapsHoldTheirPublishedContent) {
  // Code ranges with the value of their first code, values rising by one within a range.
  struct {
    const THtCMap& Map;
    const char* Label;
    const char* Ranges;
  } maps[] = {
      {ZapfDingbatsMap(), "ZapfDingbats",
       "32:0020 33-36:2701 37:260E 38-41:2706 42:261B 43:261E 44-71:270C 72:2605 73-107:2729 "
       "108:25CF 109:274D 110:25A0 111-114:274F 115:25B2 116:25BC 117:25C6 118:2756 119:25D7 "
       "120-126:2758 128-141:2768 161-167:2761 168:2663 169:2666 170:2665 171:2660 172-181:2460 "
       "182-212:2776 213:2192 214-215:2194 216-239:2798 241-254:27B1"},
      {TPDFEncoding::Symbol(), "Symbol",
       "32-33:0020 34:2200 35:0023 36:2203 37-38:0025 39:220B 40-41:0028 42:2217 43-44:002B "
       "45:2212 46-63:002E 64:2245 65-66:0391 67:03A7 68-69:0394 70:03A6 71:0393 72:0397 "
       "73:0399 74:03D1 75-78:039A 79-80:039F 81:0398 82:03A1 83-85:03A3 86:03C2 87:03A9 "
       "88:039E 89:03A8 90:0396 91:005B 92:2234 93:005D 94:22A5 95:005F 96:F8E5 97-98:03B1 "
       "99:03C7 100-101:03B4 102:03C6 103:03B3 104:03B7 105:03B9 106:03D5 107-108:03BA "
       "109:00B5 110:03BD 111-112:03BF 113:03B8 114:03C1 115-117:03C3 118:03D6 119:03C9 "
       "120:03BE 121:03C8 122:03B6 123-125:007B 126:223C 160:20AC 161:03D2 162:2032 163:2264 "
       "164:2044 165:221E 166:0192 167:2663 168:2666 169:2665 170:2660 171:2194 172-175:2190 "
       "176-177:00B0 178:2033 179:2265 180:00D7 181:221D 182:2202 183:2022 184:00F7 "
       "185-186:2260 187:2248 188:2026 189-190:F8E6 191:21B5 192:2135 193:2111 194:211C "
       "195:2118 196:2297 197:2295 198:2205 199-200:2229 201:2283 202:2287 203:2284 204:2282 "
       "205:2286 206-207:2208 208:2220 209:2207 210:F6DA 211:F6D9 212:F6DB 213:220F 214:221A "
       "215:22C5 216:00AC 217-218:2227 219:21D4 220-223:21D0 224:25CA 225:2329 226-228:F8E8 "
       "229:2211 230-239:F8EB 241:232A 242:222B 243:2320 244:F8F5 245:2321 246-254:F8F6"},
  };
  for (const auto& m : maps) {
    // Codes in no range stay 0, so the comparison below also demands 0 for every code the text
    // leaves out.
    uint32_t expected[256] = {};
    std::string text = m.Ranges;
    size_t p = 0;
    while (p < text.size()) {
      size_t end = text.find(' ', p);
      if (end == std::string::npos) end = text.size();
      const std::string item = text.substr(p, end - p);
      // Steps past the space. After the last item, end equals the size, so p goes beyond it and
      // the loop stops.
      p = end + 1;
      // Worked example: for 65-66:0391, dash is 2 and colon is 5, so first is 65, last is 66 and
      // value is 0x391; code 65 expects 0x391 and code 66 expects 0x392. For 32:0020, dash is
      // npos, which is larger than colon, so min picks colon and last equals first.
      const size_t colon = item.find(':'), dash = item.find('-');
      const unsigned first = std::stoul(item.substr(0, std::min(colon, dash)));
      const unsigned last =
          dash < colon ? std::stoul(item.substr(dash + 1, colon - dash - 1)) : first;
      // Reads from just after the colon to the end of the item, as hexadecimal.
      const unsigned value = std::stoul(item.substr(colon + 1), nullptr, 16);
      for (unsigned c = first; c <= last; ++c) expected[c] = value + (c - first);
    }
    for (uint32_t c = 0; c < 256; ++c)
      EXPECT_EQ(m.Map.Decode(c), expected[c]) << m.Label << " " << c;
  }
}

}  // namespace glyph_encoding_test
