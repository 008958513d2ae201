#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Fonts.h"

namespace fonts_test {

// fonts-urw-base35 installs Nimbus Sans as OpenType (CFF) and as Type 1 files; the OpenType
// regular face is the one an OpenType reader can use.
TEST(InstalledFonts, ExactFamilyGivesTheRegularOpenTypeFile) {
  for (const char16_t* family : {u"Nimbus Sans", u"nimbus sans"}) {
    auto bytes = InstalledFontData(family);
    ASSERT_TRUE(bytes.has_value()) << Utf16ToUtf8(family);
    ASSERT_GT(bytes->size(), 1000u);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "OTTO");
    // The regular face names itself in its name table.
    std::string all(bytes->begin(), bytes->end());
    EXPECT_NE(all.find("NimbusSans-Regular"), std::string::npos);
  }
}

TEST(InstalledFonts, NoSubstituteForAnotherFamily) {
  for (const char16_t* family :
       {u"No Such Family Quorlin", u"NimbusSans", u"Nimbus", u"Nimbus Sans Narrow X", u""})
    EXPECT_FALSE(InstalledFontData(family).has_value()) << Utf16ToUtf8(family);
}

// Every spelling of a family in upper and lower case finds one font, found without reading it:
// its file and, in a collection, its face; its bytes are what the family's look-up reads.
TEST(InstalledFonts, EverySpellingOfAFamilyFindsOneFont) {
  for (const char16_t* family : {u"DejaVu Sans", u"Nimbus Sans", u"Noto Sans CJK KR"}) {
    SCOPED_TRACE(Utf16ToUtf8(family));
    const std::optional<TInstalledFont> font = FindInstalledFont(family);
    // fonts-noto-cjk (a collection of faces) is not installed everywhere.
    if (!font && UStringView(family).starts_with(u"Noto")) continue;
    ASSERT_TRUE(font.has_value());
    for (const UString& spelt : {AsciiLowerCase(family), AsciiUpperCase(family)})
      EXPECT_EQ(FindInstalledFont(spelt), font);
    EXPECT_EQ(ReadInstalledFont(*font), InstalledFontData(family));
  }
  // Two faces of one collection are two fonts.
  if (const auto korean = FindInstalledFont(u"Noto Sans CJK KR")) {
    EXPECT_NE(FindInstalledFont(u"Noto Sans CJK JP"), korean);
  }
}

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         b[at + 3];
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (24 - 8 * k)));
}

// The bytes of table t of a standalone font file.
std::vector<uint8_t> Table(const std::vector<uint8_t>& font, size_t t) {
  const size_t record = 12 + t * 16;
  const uint32_t offset = Get32(font, record + 8), length = Get32(font, record + 12);
  return {font.begin() + offset, font.begin() + offset + length};
}

}  // namespace

// A collection of two faces over one font's tables (the second face lists them in the file after
// a gap), read face by face.
TEST(InstalledFonts, CollectionFacesReadAsStandaloneFonts) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  const std::vector<uint8_t> font{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(font.size(), 1000u) << "fonts-dejavu-core is needed";
  const size_t tables = (size_t(font[4]) << 8) | font[5];
  const size_t directory = 12 + tables * 16;

  std::vector<uint8_t> ttc{'t', 't', 'c', 'f', 0, 1, 0, 0};
  Put32(ttc, 2);
  const size_t faces = 20;
  const size_t data = faces + 2 * directory + 7;  // an odd gap before the tables
  Put32(ttc, uint32_t(faces));
  Put32(ttc, uint32_t(faces + directory));
  for (int face = 0; face < 2; ++face) {
    ttc.insert(ttc.end(), font.begin(), font.begin() + 12);
    for (size_t t = 0; t < tables; ++t) {
      const size_t record = 12 + t * 16;
      ttc.insert(ttc.end(), font.begin() + record, font.begin() + record + 8);
      Put32(ttc, uint32_t(data + Get32(font, record + 8)));
      Put32(ttc, Get32(font, record + 12));
    }
  }
  ttc.resize(data, 0);
  ttc.insert(ttc.end(), font.begin(), font.end());

  for (uint32_t index : {0u, 1u}) {
    SCOPED_TRACE(index);
    auto face = SfntFace(ttc, index);
    ASSERT_TRUE(face.has_value());
    EXPECT_TRUE(std::equal(font.begin(), font.begin() + 12, face->begin()));
    for (size_t t = 0; t < tables; ++t) {
      EXPECT_EQ(Get32(*face, 12 + t * 16 + 8) % 4, 0u);
      EXPECT_EQ(Table(*face, t), Table(font, t));
    }
  }
  EXPECT_EQ(SfntFace(font, 0), font);  // no collection: unchanged
  EXPECT_FALSE(SfntFace(ttc, 2).has_value());
  std::vector<uint8_t> cut(ttc.begin(), ttc.begin() + ptrdiff_t(data + 100));
  EXPECT_FALSE(SfntFace(cut, 0).has_value());
  cut.resize(16);
  EXPECT_FALSE(SfntFace(cut, 0).has_value());
}

// fonts-noto-cjk installs its faces as collections; where it is installed, a face reads on its own.
TEST(InstalledFonts, FamilyInACollectionGivesItsFace) {
  auto bytes = InstalledFontData(u"Noto Sans CJK KR");
  if (!bytes) GTEST_SKIP() << "fonts-noto-cjk is not installed";
  ASSERT_GT(bytes->size(), 12u);
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "OTTO");
}

}  // namespace fonts_test
