// WordArt in the binary readers: the text a WordArt shape keeps in its geometry is the shape's
// text, in a Word document's floating shape and on a PowerPoint slide alike, and it is written
// once.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corpus/ItemLoading.h"
#include "officebin/officeart/OfficeArtShape.h"
#include "platform/Stream.h"
#include "readers/DocumentReaders.h"
#include "tests/officebin/ppt_builder.h"
#include "tests/officebin/word_builder.h"

namespace wordart_test {

using namespace ppt;

namespace {

constexpr uint16_t kTextPlainText = 136;  // the shape type of WordArt

// The geometry text property, UTF-16 with its closing 0 character.
Prop GeometryText(const std::u16string& text) {
  Bytes data;
  for (char16_t c : text) Put16(data, c);
  Put16(data, 0);
  return {0x00C0, 0, data};
}

// A WordArt shape container: its FSP, a property table of the text and the font, and `more`.
Bytes WordArtShape(uint32_t id, const std::u16string& text, const std::vector<Bytes>& more = {}) {
  Bytes font;
  for (char16_t c : std::u16string(u"Impact")) Put16(font, c);
  Put16(font, 0);
  std::vector<Bytes> children{
      Rec(0xF00A, U32s({id, 0xA00}), static_cast<uint16_t>(0x0002 | (kTextPlainText << 4))),
      PropertyTable({GeometryText(text), {0x00C3, 36 << 16}, {0x00C5, 0, font}})};
  children.insert(children.end(), more.begin(), more.end());
  return Container(0xF004, children);
}

// The lines item loading gives for `bytes` saved as a file of type `extension`.
std::vector<std::string> Lines(const Bytes& bytes, const std::string& extension) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("quorlin-wordart-" + std::to_string(getpid()) + extension);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const TLoadResult result = LoadItemFile(path, TLoadOptions{});
  std::filesystem::remove(path);
  EXPECT_TRUE(result.Ok) << Utf16ToUtf8(result.Message) << " " << Utf16ToUtf8(result.Reason);
  std::vector<std::string> lines;
  for (const UString& line : result.Lines) lines.push_back(Utf16ToUtf8(line));
  return lines;
}

size_t Count(const std::vector<std::string>& lines, const std::string& part) {
  size_t n = 0;
  for (const std::string& line : lines)
    for (size_t at = line.find(part); at != std::string::npos; at = line.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(WordArt, GeometryTextIsTheShapesText) {
  struct Case {
    const char* name;
    std::u16string stored;
    std::vector<Bytes> records;
    std::u16string text;
  } cases[] = {
      {"the geometry text alone", u"Summer Festival", {}, u"Summer Festival"},
      {"line ends as paragraph marks",
       u"First line\r\nSecond line\nThird line",
       {},
       u"First line\rSecond line\rThird line"},
      {"a text box of its own wins",
       u"Summer Festival",
       {Container(0xF00D, {Chars(u"Box words")})},
       u"Box words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes shape = WordArtShape(3, c.stored, c.records);
    TMemoryViewStream stream(shape.data(), shape.size());
    stream.Seek(8);
    TOfficeArtShape read(nullptr, false);
    read.ReadRecords(stream, static_cast<int64_t>(shape.size()));
    EXPECT_EQ(Utf16ToUtf8(read.Text), Utf16ToUtf8(c.text));
  }
}

TEST(WordArt, KeptOnceInDocumentsAndPresentations) {
  InitializeDocumentReaders();
  // A Word document whose paragraph anchors one floating WordArt shape.
  WordBuilder word;
  word.AddPiece16(u"Before \x08 after\r");
  word.WritePieceTable();
  const uint32_t fc = word.pieces[0].fc;
  word.WriteCharacterRuns(
      {{fc, fc + 14, {}}, {fc + 14, fc + 16, {0x55, 0x08, 0x01}}, {fc + 16, fc + 32, {}}});
  std::vector<uint8_t> anchors;
  WordBuilder::Put32(anchors, 0, 7);
  WordBuilder::Put32(anchors, 4, 15);
  std::vector<uint8_t> fspa(26, 0);
  WordBuilder::Put32(fspa, 0, 1025);
  WordBuilder::Put32(fspa, 12, 4000);
  WordBuilder::Put32(fspa, 16, 1000);
  anchors.insert(anchors.end(), fspa.begin(), fspa.end());
  word.SetPair(40, word.AddTable(anchors), static_cast<uint32_t>(anchors.size()));
  const Bytes drawing =
      Container(0xF002, {Rec(0xF008, U32s({1, 1025})),
                         Group({Container(0xF004, {Rec(0xF00A, U32s({1024, 5}), 0x0002)}),
                                WordArtShape(1025, u"Poster words")})});
  Bytes info = Container(0xF000, {});
  info.push_back(0);
  info.insert(info.end(), drawing.begin(), drawing.end());
  word.SetPair(50, word.AddTable(info), static_cast<uint32_t>(info.size()));
  const std::vector<std::string> doc = Lines(word.File(), ".doc");
  EXPECT_EQ(Count(doc, "Poster words"), 1u);
  EXPECT_EQ(Count(doc, "Before"), 1u);

  // A slide holding a WordArt shape beside a text box.
  Stream s;
  const uint32_t slide =
      s.Add(Slide({WordArtShape(2, u"Slide words"), Shape(3, {Chars(u"Body text")})}));
  const uint32_t d = s.Add(Document({SlidePersist(2, 256)}));
  s.Edit(1, {d, slide});
  const std::vector<std::string> ppt = Lines(File(s.data, CurrentUser(s.lastEdit)), ".ppt");
  EXPECT_EQ(Count(ppt, "Slide words"), 1u);
  EXPECT_EQ(Count(ppt, "Body text"), 1u);
  FinalizeDocumentReaders();
}

}  // namespace wordart_test
