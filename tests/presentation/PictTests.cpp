// QuickDraw pictures to SVG: text with its font and position, paths, shapes and clip groups,
// pixel data that must be stepped over correctly, damaged pictures, and the converter of the
// PICT file type. No program on this machine writes vector PICTs with text, so those pictures
// are built here opcode by opcode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/ImageConverter.h"
#include "drawing/pictures/PictPicture.h"
#include "drawing/pictures/PictureConversion.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/Stream.h"
#include "platform/UString.h"
#include "presentation/pictures/PictImage.h"

namespace picttests {

namespace {

// A version 2 picture: size word, frame, version opcode and header, the opcodes added, the end.
class TPictBuilder {
 public:
  // Appends only the low byte of v. U16 and U32 rely on this truncation to split wider values into
  // bytes.
  TPictBuilder& U8(uint32_t v) {
    b_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  // Writes big-endian, high byte first, so 0x02FF becomes the bytes 02 then FF.
  TPictBuilder& U16(uint32_t v) {
    U8(v >> 8);
    return U8(v);
  }
  // Writes two big-endian words, high word first, so 0x00480000 becomes 00 48 00 00.
  TPictBuilder& U32(uint32_t v) {
    U16(v >> 16);
    return U16(v);
  }
  // Each char is written as its raw byte, so bytes above 0x7F such as "\x8E" pass through
  // unchanged for the MacRoman text tests.
  TPictBuilder& Bytes(const std::string& s) {
    for (char c : s) U8(static_cast<uint8_t>(c));
    return *this;
  }
  // Writes four 16-bit words in the order top, left, bottom, right. Negative values wrap to their
  // two's-complement word through U16, which the hugeBounds case relies on with -32768.
  TPictBuilder& Rect(int top, int left, int bottom, int right) {
    return U16(top).U16(left).U16(bottom).U16(right);
  }
  // Pads with one zero byte when the length is odd. Op calls this before every opcode, so each
  // opcode word starts at an even offset no matter how long the previous operands were.
  TPictBuilder& Align() {
    if (b_.size() % 2 != 0) U8(0);
    return *this;
  }
  TPictBuilder& Op(uint16_t op) { return Align().U16(op); }
  // The size word is written as 0 and the frame is Rect(0, 0, height, width), so Header(300, 150)
  // gives the viewbox "0 0 300 150" checked later. After it come the version opcode with its word,
  // then the header opcode with its fields, two 32-bit values, the frame again and a zero.
  TPictBuilder& Header(int width = 200, int height = 100) {
    U16(0).Rect(0, 0, height, width).Op(0x0011).U16(0x02FF).Op(0x0C00).U16(0xFFFE).U16(0);
    return U32(0x00480000).U32(0x00480000).Rect(0, 0, height, width).U32(0);
  }
  // The position goes vertical first, then horizontal, and the SVG writes x from h and y from v.
  // The length is a single byte, so Text(10, 20, ...) comes out as x="20" y="10".
  TPictBuilder& Text(int v, int h, const std::string& text) {
    return Op(0x0028).U16(v).U16(h).U8(static_cast<uint32_t>(text.size())).Bytes(text);
  }
  // Writes an opcode followed by three 16-bit components. With op 0x001A and red 0xFFFF this gives
  // stroke "#ff0000" in the path cases.
  TPictBuilder& RGB(uint16_t op, uint16_t r, uint16_t g, uint16_t b) {
    return Op(op).U16(r).U16(g).U16(b);
  }
  // The size word defaults to 2 + 8 + 4 per point, so three points give 22. Passing size writes a
  // value that need not match the points that follow, as the damaged-polygon case does with
  // 0xFFFF. The bounding box is always 0, 0, 100, 100, and each point is written v then h.
  TPictBuilder& Polygon(uint16_t op, std::vector<std::pair<int, int>> points, int size = -1) {
    Op(op).U16(size >= 0 ? size : static_cast<int>(2 + 8 + 4 * points.size())).Rect(0, 0, 100, 100);
    for (auto [v, h] : points) U16(v).U16(h);
    return *this;
  }
  // Returns a copy, so the builder's bytes stay as they are. With end set, it pads to an even
  // length and appends the word 0x00FF. Build(false) leaves the picture unterminated for the tests
  // of open and truncated pictures.
  std::vector<uint8_t> Build(bool end = true) {
    std::vector<uint8_t> out = b_;
    if (end) {
      if (out.size() % 2 != 0) out.push_back(0);
      out.push_back(0);
      out.push_back(0xFF);
    }
    return out;
  }

 private:
  std::vector<uint8_t> b_;
};

// The origin is always 0, 0. Width and height of 0 are passed through as they stand. skip=true
// steps over pixel data without drawing it (no <image> in the output), while skip=false embeds it.
// The UTF-16 result is converted to UTF-8 for std::string searches.
std::string Svg(const std::vector<uint8_t>& data, bool skip = true, float width = 0,
                float height = 0, const UString& style = u"") {
  return Utf16ToUtf8(TPictPicture::PictToSVG(data, 0, 0, width, height, style, skip));
}

// The text, with the line breaks in front of path elements left out.
std::string TextOf(const std::string& svg) {
  THtDocument document;
  document.Parse(Utf8ToUtf16(svg));
  std::string text = Utf16ToUtf8(document.Root()->TextContent());
  // Removing newlines lets text runs compare as one string, for example "before after" for two
  // text opcodes.
  std::erase(text, '\n');
  return text;
}

class PictTest : public ::testing::Test {
 protected:
  // Loading through the reader base needs the image converter the program registers.
  void SetUp() override {
    // Registers a fresh converter for each test. TearDown unregisters it, so the registration does
    // not carry over into other tests.
    THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
  }
  void TearDown() override { THtDocumentConverter::UnRegisterImageConverter(); }
};

}  // namespace

TEST_F(PictTest, TextWithFontSizeColourAndPosition) {
  TPictBuilder pict;
  // Sets font number 13 with 0x0003, size 12 with 0x000D and black with 0x001A, then draws "Hello"
  // at v=10, h=20. Font 13 is expected as 'Times New Roman' in the style.
  pict.Header().Op(0x0003).U16(13).Op(0x000D).U16(12).RGB(0x001A, 0, 0, 0).Text(10, 20, "Hello");
  pict.Op(0x002B).U8(5).U8(7).U8(1).Bytes("!");
  const std::string svg = Svg(pict.Build());
  EXPECT_NE(
      svg.find(
          "<text x=\"20\" y=\"10\" text-anchor=\"start\" style=\"font-family: 'Times New Roman';"
          "font-size:12px;fill:#000000;\">Hello</text>"),
      std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<text x=\"25\" y=\"17\""), std::string::npos) << svg;
  // Without a colour opcode the initial colour is fully transparent.
  EXPECT_NE(Svg(TPictBuilder().Header().Text(10, 20, "x").Build()).find("fill:#00000000;"),
            std::string::npos);
}

TEST_F(PictTest, MacRomanTextAndEscapedFontNames) {
  TPictBuilder pict;
  // The font-name opcode carries a data length of 9, font id 3 and a 6-byte name. 2 + 1 + 6 makes
  // the 9. The name holds an apostrophe, '<' and '"' to test escaping, and the text bytes above
  // 0x7F are MacRoman.
  pict.Header().Op(0x002C).U16(9).U16(3).U8(6).Bytes("A'b<c\"").Text(10, 20, "Caf\x8E d\x8Aj\x88");
  const std::string svg = Svg(pict.Build());
  // Each MacRoman byte above 0x7F must come out as its two-byte UTF-8 character.
  EXPECT_EQ(TextOf(svg), "Caf\xC3\xA9 d\xC3\xA4j\xC3\xA0");
  // In the CSS font-family the apostrophe is backslash-escaped, while '<' and '"' become HTML
  // entities.
  EXPECT_NE(svg.find("font-family: 'A\\'b&lt;c&quot;'"), std::string::npos) << svg;
}

TEST_F(PictTest, PathsShapesAndClipGroups) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* expected;
    // The expected count of "<path fill" elements. Filled or clip shapes that produce no such path
    // expect 0.
    size_t paths;
  } cases[] = {
      {"two lines, one path",
       TPictBuilder()
           .Header()
           .Op(0x0020)
           .U16(0)
           .U16(0)
           .U16(10)
           .U16(10)
           .Op(0x0021)
           .U16(20)
           .U16(0)
           .Build(),
       "d=\"M0 0 L10 10 L0 20 \"/>", 1},
      {"a colour between lines ends the path",
       TPictBuilder()
           .Header()
           .Op(0x0020)
           .U16(0)
           .U16(0)
           .U16(10)
           .U16(10)
           .RGB(0x001A, 0xFFFF, 0, 0)
           .Op(0x0020)
           .U16(5)
           .U16(5)
           .U16(6)
           .U16(6)
           .Build(),
       "stroke=\"#ff0000\"", 2},
      {"a rectangle ends the line's path",
       TPictBuilder().Header().Op(0x0020).U16(0).U16(0).U16(10).U16(10).Op(0x0038).Build(),
       "\"/><rect", 1},
      {"polygon of size 22 draws three points",
       TPictBuilder().Header().Polygon(0x0071, {{1, 2}, {3, 4}, {5, 6}}).Build(),
       "d=\"M2 1 L4 3 L6 5 z\"", 1},
      {"framed oval", TPictBuilder().Header().Op(0x0050).Rect(0, 0, 20, 40).Build(),
       "<ellipse cx=\"20\" cy=\"10\" rx=\"20\" ry=\"10\" fill=\"none\" stroke=", 0},
      {"clip region, then a black painted polygon as the next clip",
       TPictBuilder()
           .Header()
           .Op(0x0001)
           .U16(10)
           .Rect(0, 0, 50, 60)
           .RGB(0x001A, 0, 0, 0)
           .Polygon(0x0071, {{0, 0}, {9, 9}, {0, 9}})
           .Build(),
       "<g clip-path=\"url(#cl1)\"></g><g clip-path=\"url(#cl2)\"></g><defs><clipPath id=\"cl1\"><path "
       "d=\"M0 0L60 0L60 50L0 50z\"/></clipPath><clipPath id=\"cl2\">",
       0},
  };
  for (const Case& c : cases) {
    // skip=false makes the drawn output match what the converter gives for pictures. The cases
    // contain no pixel data, so this flag does not change them. Cases: 0x0020 draws a line from
    // (0, 0) to (10, 10), and 0x0021 continues it to v=20, h=0, adding "L0 20" to the same path. A
    // colour change ends the path, so two paths result.
    const std::string svg = Svg(c.data, false);
    EXPECT_NE(svg.find(c.expected), std::string::npos) << c.name << ": " << svg;
    size_t paths = 0;
    // Counts non-overlapping occurrences by restarting the search one past each match.
    for (size_t at = svg.find("<path fill"); at != std::string::npos;
         at = svg.find("<path fill", at + 1))
      ++paths;
    EXPECT_EQ(paths, c.paths) << c.name << ": " << svg;
  }
}

TEST_F(PictTest, FrameAndStyleOfTheSvgElement) {
  // The frame is 300 x 150 but the requested size is 200 x 100. The viewbox keeps the frame, width
  // and height take the request, and the style string lands on the svg element.
  const std::string svg =
      Svg(TPictBuilder().Header(300, 150).Build(), true, 200, 100, u"position: absolute;");
  // rfind with position 0 only matches at the start, so this checks that the output begins with
  // the svg tag.
  EXPECT_EQ(
      svg.rfind(
          "<svg fill=\"none\" stroke=\"none\" viewbox=\"0 0 300 150\" width=\"200\" height=\"100\" "
          "style=\"position: absolute;\">",
          0),
      0u)
      << svg;
  // Without the end opcode the picture still closes.
  const std::string open = Svg(TPictBuilder().Header().Text(1, 2, "t").Build(false));
  // Even without the end opcode, the last six characters must close the svg.
  EXPECT_EQ(open.substr(open.size() - 6), "</svg>");
}

namespace {

// A PackBitsRect of an 8-bit indexed bitmap, width x height, whose colour table holds `entries`.
TPictBuilder& PackedBitmap(TPictBuilder& pict, int width, int height, int entries, int rowBytes) {
  // Writes the PackBitsRect opcode, with rowBytes written with its top bit set: 0x8000 | 16 is
  // 0x8010.
  pict.Op(0x0098).U16(0x8000 | rowBytes).Rect(0, 0, height, width);
  pict.U16(0)
      .U16(0)
      .U32(0)
      .U32(0x00480000)
      .U32(0x00480000)
      .U16(0)
      .U16(8)
      .U16(1)
      .U16(8)
      .U32(0)
      .U32(0)
      .U32(0);
  // The colour table count is written as entries - 1, so 2 entries write 1, and 65536 entries
  // write 0xFFFF through U16's truncation.
  pict.U32(0).U16(0).U16(entries - 1);
  // At most 300 entries are written. A table that claims 65536 is therefore followed by far fewer,
  // and the reader runs into the bounds and pixel rows instead of more entries.
  for (int i = 0; i < std::min(entries, 300); ++i) pict.U16(i).U16(i * 200).U16(0).U16(0xFFFF);
  // Source and destination rectangles, then transfer mode 0.
  pict.Rect(0, 0, height, width).Rect(0, 0, height, width).U16(0);
  // Each packed row is a byte count of 2, then a PackBits repeat header of 256 - (width - 1), then
  // one value. For width 16 the header is 241, which repeats the value 16 times. Alternating y % 2
  // makes rows 0, 1, 0, 1 use colour indices 0 and 1.
  for (int y = 0; y < height; ++y) pict.U8(2).U8(256 - (width - 1)).U8(y % 2);  // one run per row
  return pict;
}

}  // namespace

TEST_F(PictTest, PixelDataIsSteppedOverAndDrawnOnlyWithPictures) {
  TPictBuilder pict;
  pict.Header().Text(10, 10, "before");
  // A 16 x 4 bitmap with 2 colours and 16 bytes per row, placed between two texts. Both texts
  // surviving shows that the packed data was consumed exactly.
  PackedBitmap(pict, 16, 4, 2, 16);
  pict.Text(30, 10, "after");
  const std::vector<uint8_t> data = pict.Build();
  const std::string skipped = Svg(data, true);
  EXPECT_EQ(TextOf(skipped), "before after");
  EXPECT_EQ(skipped.find("<image"), std::string::npos);
  const std::string drawn = Svg(data, false);
  EXPECT_EQ(TextOf(drawn), "before after");
  EXPECT_NE(drawn.find("<image x=\"0\" y=\"0\" width=\"16\" height=\"4\""), std::string::npos);
  EXPECT_NE(drawn.find("data:image/png;base64,iVBORw0KGgo"), std::string::npos);

  // A 1-bit bitmap keeps its row bytes: the text after it stays.
  TPictBuilder bits;
  // The 0x0090 opcode has rowBytes 2 and no top bit, then bounds, source and destination rects of
  // 2 x 16, and mode 0. Two rows of 2 unpacked bytes make the four bytes of U32, so "kept" only
  // appears if exactly those four are consumed.
  bits.Header()
      .Op(0x0090)
      .U16(2)
      .Rect(0, 0, 2, 16)
      .Rect(0, 0, 2, 16)
      .Rect(0, 0, 2, 16)
      .U16(0)
      .U32(0xF0F00F0F);
  bits.Text(30, 10, "kept");
  EXPECT_EQ(TextOf(Svg(bits.Build())), "kept");
}

TEST_F(PictTest, DamagedPicturesEndWithTheirTextSoFar) {
  TPictBuilder hugeTable;
  hugeTable.Header().Text(5, 5, "a");
  // The table claims 65536 entries but only 300 follow.
  PackedBitmap(hugeTable, 16, 2, 65536, 16);
  TPictBuilder hugePolygon;
  // The polygon's size word claims 0xFFFF bytes while only two points follow.
  hugePolygon.Header().Text(5, 5, "b").Polygon(0x0070, {{1, 1}, {2, 2}}, 0xFFFF);
  TPictBuilder hugeBounds;
  // rowBytes 0x3FFF with bounds covering the whole 16-bit range. Build(false) leaves the picture
  // cut off right after the rectangle.
  hugeBounds.Header().Text(5, 5, "c").Op(0x0098).U16(0x3FFF).Rect(-32768, -32768, 32767, 32767);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* text;
  } cases[] = {
      {"unknown opcode",
       TPictBuilder().Header().Text(5, 5, "kept").Op(0x0100).Text(5, 30, "lost").Build(), "kept"},
      {"version 1 picture", {0, 10, 0, 0, 0, 0, 0, 10, 0, 10, 0x11, 0x01, 0xFF}, ""},
      {"huge colour table", hugeTable.Build(), "a"},
      {"huge polygon size", hugePolygon.Build(), "b"},
      {"huge bounds and row bytes", hugeBounds.Build(false), "c"},
      {"truncated text",
       TPictBuilder().Header().Op(0x0028).U16(1).U16(1).U8(200).Bytes("cut").Build(false), "cut"},
  };
  // Cases: the unknown opcode 0x0100 stops conversion, so "lost" never appears. The version 1
  // picture (opcode bytes 0x11 0x01) yields no text. The truncated text declares 200 bytes but has
  // only 3, and those 3 are still shown.
  for (const Case& c : cases) {
    // Each damaged picture is tried both with pixel data skipped and drawn, since the two modes
    // read bitmaps differently.
    for (bool skip : {true, false}) {
      const auto start = std::chrono::steady_clock::now();
      const std::string svg = Svg(c.data, skip);
      EXPECT_EQ(TextOf(svg), c.text) << c.name;
      EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>") << c.name;
      // A one-second limit catches readers that loop or allocate according to the huge declared
      // sizes.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
    }
  }
}

// Opened as a file of its own, the picture reports its fault; the file header is skipped.
TEST_F(PictTest, ConverterReadsFilesAndReportsUnknownOpcodes) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // Each file gets 512 bytes of 0xAB before the picture, standing in for the file header that the
  // converter must skip.
  auto write = [&](const char* name, const std::vector<uint8_t>& body) {
    const std::filesystem::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    const std::vector<uint8_t> header(512, 0xAB);
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(body.data()),
              static_cast<std::streamsize>(body.size()));
    return path;
  };
  const std::filesystem::path good =
      write("quorlin-pict-good.pct", TPictBuilder().Header().Text(5, 5, "file").Build());
  const std::filesystem::path bad =
      write("quorlin-pict-bad.pct", TPictBuilder().Header().Op(0x1101).Build());
  // Read as a file, the picture goes through FiletoHTML. Unlike the embedded path, which ends
  // quietly, this path raises EHtException for the unknown opcode.
  const UString html = THtOfficeDocument::FiletoHTML(DocumentClassOf<TPictImage>(), good, {});
  EXPECT_NE(html.find(u">file</text>"), UString::npos);
  try {
    THtOfficeDocument::FiletoHTML(DocumentClassOf<TPictImage>(), bad, {});
    ADD_FAILURE() << "no exception";
  } catch (const EHtException& e) {
    EXPECT_STREQ(e.what(), "Opcode 4353");
  }
  std::filesystem::remove(good);
  std::filesystem::remove(bad);
}

TEST_F(PictTest, EntryPointAnswersWithoutStartUp) {
  const std::vector<uint8_t> data = TPictBuilder().Header().Text(5, 5, "direct").Build();
  // The free function PictToSVG returns UTF-16 directly, so the search uses a UTF-16 literal.
  EXPECT_NE(PictToSVG(data, 0, 0, 0, 0, u"", true).find(u">direct</text>"), UString::npos);
}

namespace {

std::filesystem::path PictFixture(const char* name) {
  // Fixtures are looked up under the directory the QUORLIN_FIXTURES macro names, in its pict
  // subdirectory.
  return std::filesystem::path(QUORLIN_FIXTURES) / "pict" / name;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads every byte in binary mode. A missing file yields an empty vector.
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// Files made by make_picts.py: a vector picture with text, and netpbm's raster pictures, read
// as files (strictly: an opcode out of step would raise) and as embedded pictures.
TEST_F(PictTest, FixtureFilesReadToTheirEnd) {
  const UString html =
      THtOfficeDocument::FiletoHTML(DocumentClassOf<TPictImage>(), PictFixture("text.pct"), {});
  // The fixture's MacRoman text must come out as UTF-8 through the whole file path.
  EXPECT_EQ(TextOf(Utf16ToUtf8(html)), "Quarterly report Caf\xC3\xA9 d\xC3\xA4j\xC3\xA0 vu next");
  struct Case {
    const char* file;
    const char* image;
  } cases[] = {
      {"raster-ppmtopict.pct", "<image x=\"0\" y=\"0\" width=\"24\" height=\"12\""},
      {"raster-ppmtopict-wide.pct", "<image x=\"0\" y=\"0\" width=\"300\" height=\"4\""},
  };
  for (const Case& c : cases) {
    // Reading as a file must not raise, which shows that every opcode in the netpbm raster
    // pictures is stepped over in order.
    EXPECT_NO_THROW(
        THtOfficeDocument::FiletoHTML(DocumentClassOf<TPictImage>(), PictFixture(c.file), {}))
        << c.file;
    std::vector<uint8_t> data = ReadAll(PictFixture(c.file));
    // Drops the 512-byte file header so that Svg gets data starting at the size word. This assumes
    // each fixture is longer than 512 bytes.
    data.erase(data.begin(), data.begin() + 512);
    EXPECT_NE(Svg(data, false).find(c.image), std::string::npos) << c.file;
    EXPECT_EQ(Svg(data, true).find("<image"), std::string::npos) << c.file;
  }
}

TEST_F(PictTest, EmbeddedObjectPreview) {
  const std::vector<uint8_t> object = ReadAll(PictFixture("ole-pict-object.bin"));
  TMemoryViewStream stream(object);
  TPictImage document;
  // Reads the stream's presentation data for a 240 x 120 target. The expected viewbox 0 0 24 12 is
  // the picture's own frame.
  const UString svg =
      document.OLEPresentationToSVG(stream, static_cast<int64_t>(object.size()), 240, 120, u"");
  EXPECT_EQ(
      svg.rfind(
          u"<svg fill=\"none\" stroke=\"none\" viewbox=\"0 0 24 12\" width=\"240\" height=\"120\">",
          0),
      0u)
      << Utf16ToUtf8(svg);
  // The embedded preview omits the raster image, as Svg does with skip set.
  EXPECT_EQ(svg.find(u"<image"), UString::npos);
}

}  // namespace picttests
