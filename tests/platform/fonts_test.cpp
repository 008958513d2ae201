#include <string>

#include <gtest/gtest.h>

#include "platform/Fonts.h"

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
