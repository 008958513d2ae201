// The font-program readers against fontTools: fonts_crosscheck.py writes what fontTools reads from
// real fonts into the file named by QUORLIN_FONT_EXPECTATIONS and runs this test over it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "drawing/fonts/CFFFont.h"
#include "drawing/fonts/OTFFont.h"

namespace fonts_crosscheck {

namespace {

// Reads the whole file as bytes. A path that cannot be opened gives an empty vector, and the font
// loaders then receive that empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each line of the expectations file holds tab-separated fields: a kind, a font path, and up to
// two values a and b whose meaning depends on the kind. Fields missing from a line stay empty.
TEST(FontCrossCheck, AgreesWithFontTools) {
  const char* path = std::getenv("QUORLIN_FONT_EXPECTATIONS");
  // Without the variable the test is skipped, so ordinary test runs pass without real fonts.
  if (!path) GTEST_SKIP() << "run by fonts_crosscheck.py";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::map<std::string, std::unique_ptr<TOTFFont>> otf;
  std::map<std::string, std::unique_ptr<TCFFFont>> type1;
  std::map<std::string, std::vector<const TCFFGlyph*>> type1Seen;
  // Each font path is parsed once, on first use, and kept in the map. The many lines that name the
  // same file then share one loaded font.
  auto sfnt = [&](const std::string& file) -> TOTFFont& {
    auto& font = otf[file];
    if (!font) {
      font = std::make_unique<TOTFFont>();
      font->LoadFromBytes(ReadFile(file));
    }
    return *font;
  };
  // Type 1 programs are cached the same way and loaded with LoadType1Font.
  auto t1 = [&](const std::string& file) -> TCFFFont& {
    auto& font = type1[file];
    if (!font) {
      font = std::make_unique<TCFFFont>();
      font->LoadType1Font(ReadFile(file));
    }
    return *font;
  };
  size_t checked = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, file, a, b;
    std::getline(fields, kind, '\t');
    std::getline(fields, file, '\t');
    std::getline(fields, a, '\t');
    std::getline(fields, b, '\t');
    // The line is counted before its kind is checked, so unknown lines count too.
    ++checked;
    if (kind == "cmap") {
      EXPECT_EQ(sfnt(file).cmap->UnicodeToGlyph(std::stoul(a)), std::stoul(b))
          << file << " U+" << a;
    } else if (kind == "format4") {
      ASSERT_TRUE(sfnt(file).cmap->Format4) << file;
      EXPECT_EQ(sfnt(file).cmap->Format4->CharToGlyph(std::stoul(a)), std::stoul(b))
          << file << " " << a;
    } else if (kind == "cffglyph") {
      TOTFFont& font = sfnt(file);
      ASSERT_TRUE(font.CFFFont) << file;
      const size_t gid = std::stoul(a);
      ASSERT_LT(gid, font.CFFFont->Glyphs.size()) << file;
      EXPECT_EQ(font.CFFFont->Glyphs[gid].Name, b) << file << " glyph " << gid;
      // Checks the name lookup in both directions: from index to name, and from the name back to
      // the same index.
      EXPECT_EQ(font.CFFFont->GlyphIndexOfName(b), static_cast<int>(gid)) << file << " " << b;
    } else if (kind == "t1glyph") {
      TCFFFont& font = t1(file);
      const int index = font.GlyphIndexOfName(b);
      ASSERT_GE(index, 0) << file << " " << b;
      EXPECT_EQ(font.Glyphs[static_cast<size_t>(index)].Code, std::stoul(a)) << file << " " << b;
      EXPECT_FALSE(font.CharStrings[static_cast<size_t>(index)].empty()) << file << " " << b;
    } else if (kind == "t1count") {
      EXPECT_EQ(t1(file).Glyphs.size(), std::stoul(a)) << file;
    } else if (kind == "t1named") {
      EXPECT_EQ(t1(file).EncodingName, a) << file;
      // A font whose encoding is given by name is expected to have an empty Glyphs list.
      EXPECT_TRUE(t1(file).Glyphs.empty()) << file;
    } else if (kind == "woff") {
      // Only writes the converted bytes to the path in a, for the script to check. Nothing is
      // asserted here.
      const std::vector<uint8_t> woff = TOTFFont::ConvertToWOFF(ReadFile(file));
      std::ofstream out(a, std::ios::binary);
      out.write(reinterpret_cast<const char*>(woff.data()),
                static_cast<std::streamsize>(woff.size()));
    } else {
      ADD_FAILURE() << "unknown line " << line;
    }
  }
  // Guards against an expectations file that is empty or nearly so, which would otherwise pass
  // without checking anything.
  EXPECT_GT(checked, 1000u);
}

}  // namespace

}  // namespace fonts_crosscheck
