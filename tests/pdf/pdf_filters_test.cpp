/*
 * Tests the stream decoders in two ways. Whole filter chains are run through a parsed stream
 * object, and the Flate, run-length, ASCII85, ASCIIHex and LZW decoders and the predictor step are
 * called directly with an output cap. Two helpers build the inputs: zlib-wrapped deflate data and
 * spaced hexadecimal text. DecodeStream wraps a dictionary and its data into an indirect stream
 * object, parses it without a document and returns the decoded bytes. Each table row is named
 * through SCOPED_TRACE or a streamed input, so a failure points at its case.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pdf/PDFFilters.h"
#include "pdf/PDFObjects.h"
#include "pdf_test_support.h"

namespace pdf_filters_test {

using namespace pdftest;

namespace {

// Produces zlib-format data, with the two-byte header and the trailing checksum, at zlib's default
// level.
std::string Zlib(const std::string& text) {
  // compressBound gives the worst-case size, so compress always has room for its output.
  uLongf length = compressBound(text.size());
  std::string out(length, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &length,
           reinterpret_cast<const Bytef*>(text.data()), text.size());
  // compress has replaced length with the number of bytes it wrote, so the unused tail of the
  // buffer is cut off.
  out.resize(length);
  return out;
}

// Two uppercase digits and a space per byte: "Hi" becomes "48 69 ". The spaces check that the hex
// decoder skips white space. Callers append the '>' end marker themselves.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15], ' '};
  return out;
}

// Decodes a stream object written as `dictionary` + data, without a document.
std::string DecodeStream(const std::string& dictionary, const std::string& data) {
  // Drops the last two characters, which must be the closing ">>", so that /Length can be added.
  // "<< /Filter /FlateDecode >>" with 42 data bytes becomes "<< /Filter /FlateDecode  /Length 42
  // >>".
  const std::string withLength = dictionary.substr(0, dictionary.size() - 2) + " /Length " +
                                 std::to_string(data.size()) + " >>";
  // The data is framed by "stream\n" and "\nendstream", so /Length alone marks where the data
  // ends.
  const auto source = Bytes("1 0 obj " + withLength + "\nstream\n" + data + "\nendstream endobj");
  TPDFTokenizer t(source);
  t.NextToken();
  // No document is passed, so nothing can be looked up by reference; the direct /Length number is
  // all the parser needs.
  auto object = ParsePDFObject(t, nullptr);
  // "1 0 obj ... endobj" parses as an indirect object whose value is the stream itself.
  TPDFStreamObject* stream = object->AsIndirect()->Value->AsStream();
  std::string out = Text(stream->DecodedBytes());
  return out;
}

}  // namespace

TEST(PDFFilters, FilterChainsInOrder) {
  const std::string content = "BT /F1 12 Tf (Hello) Tj ET";
  struct Case {
    const char* name;
    std::string dictionary;
    std::string data;
    std::string decoded;
  };
  // Filters run in array order, so for [/AHx /Fl] the hex text is undone first and the result is
  // then inflated. /AHx and /Fl are the abbreviated filter names.
  const std::string hexOfZlib = Hex(Zlib(content)) + ">";
  // Run length worked case: 0x02 copies the next 3 bytes "abc"; 0xFE repeats "x" 257 - 254 = 3
  // times; 0x80 ends the data. Raw deflate without the zlib header still inflates. DCTDecode
  // passes its bytes through unchanged. An unknown filter anywhere in the chain gives no data. In
  // the last row, predictor 2 over 4 columns turns 1,1,1,1 into the running sums 1,2,3,4.
  const Case cases[] = {
      {"flate", "<< /Filter /FlateDecode >>", Zlib(content), content},
      {"hex then flate", "<< /Filter [/AHx /Fl] >>", hexOfZlib, content},
      {"hex content", "<< /Filter /ASCIIHexDecode >>", Hex(content) + ">", content},
      {"flate then ascii85", "<< /Filter [/FlateDecode /ASCII85Decode] >>",
       Zlib("87cURD]j7BEbo7~>"), "Hello world"},
      {"raw deflate without header", "<< /Filter /FlateDecode >>", Zlib(content).substr(2),
       content},
      {"image filter passed over", "<< /Filter /DCTDecode >>", "\xFF\xD8 jpeg", "\xFF\xD8 jpeg"},
      // Bytes a filter would still have to decode are not content.
      {"unknown filter gives no data", "<< /Filter /BrotliDecode >>", "BT (x) Tj ET", ""},
      {"unknown filter after a known one", "<< /Filter [/AHx /Unknown] >>", Hex(content) + ">", ""},
      {"run length", "<< /Filter /RunLengthDecode >>",
       std::string("\x02"
                   "abc"
                   "\xFE"
                   "x"
                   "\x80",
                   7),
       "abcxxx"},
      {"predictor after the chain, first dictionary of the parameters",
       "<< /Filter /FlateDecode /DecodeParms [null << /Predictor 2 /Columns 4 >>] >>",
       Zlib(std::string("\x01\x01\x01\x01", 4)), std::string("\x01\x02\x03\x04", 4)},
  };
  for (const auto& c : cases) {
    // Labels any failure below with the case name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeStream(c.dictionary, c.data), c.decoded);
  }
}

// Three limits are checked: decoding stops at damaged input, output is capped, and input that is
// not deflate gives nothing.
TEST(PDFFilters, DamagedAndOversizedData) {
  const std::string text(200000, 'a');
  // 400,000 repetitive bytes compress to very little, so cutting the packed data in half loses
  // only the later part of the text.
  std::string packed = Zlib(text + std::string(200000, 'b'));
  // A truncated stream gives its decodable beginning.
  const auto cut = PDFFlateDecode(Bytes(packed.substr(0, packed.size() / 2)), 1 << 30);
  // The cap of 1 << 30 is far above the data, so only the truncation limits this output.
  EXPECT_GT(cut.size(), 1000u);
  EXPECT_EQ(Text(cut).substr(0, 1000), text.substr(0, 1000));
  // Output stops at the cap.
  EXPECT_EQ(PDFFlateDecode(Bytes(packed), 5000).size(), 5000u);
  // Control byte 0x81 asks for the next byte 257 - 129 = 128 times; the cap of 10 stops the output
  // at 10.
  EXPECT_EQ(PDFRunLengthDecode(Bytes(std::string("\x81z", 2)), 10).size(), 10u);
  // Text that is not zlib or deflate data decodes to nothing rather than to partial garbage.
  EXPECT_TRUE(PDFFlateDecode(Bytes("not deflate data at all"), 1000).empty());
}

TEST(PDFFilters, ASCII85AndASCIIHex) {
  struct Case {
    std::string input;
    std::string output;
  };
  // "z" stands for four zero bytes. Without the "~>" marker, decoding ends at the end of the
  // input.
  const Case a85[] = {
      {"87cURD]j7BEbo7~>", "Hello world"},
      {"87cUR D]j7B\r\nEbo7~>", "Hello world"},  // white space is ignored
      {"z~>", std::string(4, '\0')},
      {"87cURD]j7BEbo7", "Hello world"},  // no end marker
  };
  for (const auto& c : a85)
    EXPECT_EQ(Text(PDFASCII85Decode(Bytes(c.input), 100)), c.output) << c.input;
  // "414>" has an odd number of digits: the last 4 is padded with 0 to give 0x40, '@'. A lone ">"
  // ends at once with no output.
  const Case hex[] = {{"48 65 6c\n6C 6f>", "Hello"}, {"414>", "A@"}, {">", ""}};
  for (const auto& c : hex)
    EXPECT_EQ(Text(PDFASCIIHexDecode(Bytes(c.input), 100)), c.output) << c.input;
}

TEST(PDFFilters, LZW) {
  const std::vector<uint8_t> example = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
  // The expected text of a fixed LZW code sequence, read at variable code widths.
  EXPECT_EQ(Text(PDFLZWDecode(example, 100)), "-----A---B");
  // Garbage and a table that would overflow stop without harm.
  std::vector<uint8_t> noise(20000);
  // Pseudo-random bytes (i * 37 + 11, wrapped to 8 bits) that drive the code table past its size.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 37 + 11);
  // Whatever such data decodes to, the output never exceeds the cap passed in.
  EXPECT_LE(PDFLZWDecode(noise, 1 << 20).size(), size_t(1) << 20);
}

TEST(PDFFilters, Predictors) {
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    int predictor, colors, bits, columns;
    std::vector<uint8_t> output;
  };
  // Row fields are: input, predictor, colors, bits per component, columns, expected output. For
  // "tiff per component" with 2 colors, each byte adds the one two places back: 1,1,1+1,1+1. PNG
  // rows carry a leading type byte. In "png up and none", Up over the zero row gives 1..5, type 0
  // keeps the 9s, and Up then adds 1 to each. In "png paeth", the second byte is 5 + 5, since the
  // left neighbour 5 is closest to the estimate 5 + 0 - 0. In "huge row", 32 colors by 1 << 24
  // columns, the three bytes give only 1,2,0.
  const Case cases[] = {
      {"tiff", {1, 1, 1, 1}, 2, 1, 8, 4, {1, 2, 3, 4}},
      {"tiff per component", {1, 1, 1, 1}, 2, 2, 8, 2, {1, 1, 2, 2}},
      {"png up and none",
       {2, 1, 2, 3, 4, 5, 0, 9, 9, 9, 9, 9, 2, 1, 1, 1, 1, 1},
       12,
       1,
       8,
       5,
       {1, 2, 3, 4, 5, 9, 9, 9, 9, 9, 10, 10, 10, 10, 10}},
      {"png sub", {1, 1, 1, 1}, 15, 1, 8, 3, {1, 2, 3}},
      {"png paeth", {4, 5, 5}, 15, 1, 8, 2, {5, 10}},
      {"16-bit samples stay", {2, 1, 2}, 12, 1, 16, 1, {2, 1, 2}},
      {"zero columns stay", {2, 1, 2}, 12, 1, 8, 0, {2, 1, 2}},
      // A row of half a gigabyte from the parameters costs only what the data holds.
      {"huge row", {2, 1, 2}, 12, 32, 8, 1 << 24, {1, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parameters are passed as they would come from /DecodeParms, with no filter in front.
    EXPECT_EQ(PDFApplyPredictor(c.input, c.predictor, c.colors, c.bits, c.columns), c.output);
  }
}

}  // namespace pdf_filters_test
