// Small files that ask a reader for much work while writing little: a deep nest of saved graphics
// states, a long dash pattern saved again and again, one content stream a page names many times,
// outline entries looking names up in a long name tree, one embedded-object part shown by many
// frames or named by many object ids, a damaged embedded object. Each is built here and run
// through the converter as a script runs it, held to one core: each ends quickly and in bounded
// memory with its text (or a notice of what was left out).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/Fonts.h"
#include "tests/TimeAllowance.h"
#include "tests/officebin/ppt_builder.h"
#include "tests/pdf/pdf_test_support.h"
#include "tests/presentation/pptx_test_support.h"
#include "tests/tools/ConvertRun.h"

namespace crafted_work_test {

namespace fs = std::filesystem;
using namespace tool_run;

namespace {

std::string Deflated(const std::string& data) {
  const ppt::Bytes packed = ppt::Deflate(ppt::Bytes(data.begin(), data.end()));
  return {packed.begin(), packed.end()};
}

std::string StreamObject(const std::string& data) {
  const std::string packed = Deflated(data);
  return "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
         packed + "\nendstream";
}

// A PDF of `objects` numbered from 1, the catalog first, through a cross-reference stream; the
// objects numbered in `packed` stand in one deflated object stream.
std::string Pdf(const std::vector<std::string>& objects, const std::set<size_t>& packed = {}) {
  std::string out = "%PDF-1.7\n";
  const size_t count = objects.size();
  const size_t objectStream = count + 1, xrefStream = count + 2;
  std::vector<std::pair<int, size_t>> entries(xrefStream + 1);  // (type, offset or stream index)
  std::string head, bodies;
  size_t index = 0;
  for (size_t n = 1; n <= count; ++n) {
    if (packed.contains(n)) {
      head += std::to_string(n) + " " + std::to_string(bodies.size()) + " ";
      bodies += objects[n - 1] + "\n";
      entries[n] = {2, index++};
      continue;
    }
    entries[n] = {1, out.size()};
    out += std::to_string(n) + " 0 obj\n" + objects[n - 1] + "\nendobj\n";
  }
  entries[objectStream] = {1, out.size()};
  const std::string streamData = Deflated(head + bodies);
  out += std::to_string(objectStream) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(index) +
         " /First " + std::to_string(head.size()) + " /Length " +
         std::to_string(streamData.size()) + " /Filter /FlateDecode >>\nstream\n" + streamData +
         "\nendstream\nendobj\n";
  entries[xrefStream] = {1, out.size()};
  std::string table;
  for (const auto& [type, value] : entries) {
    const uint64_t field = type == 2 ? objectStream : value;
    table += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) table += static_cast<char>(field >> shift);
    table += static_cast<char>(type == 2 ? value >> 8 : 0);
    table += static_cast<char>(type == 2 ? value : 0);
  }
  out += std::to_string(xrefStream) + " 0 obj\n<< /Type /XRef /Size " +
         std::to_string(xrefStream + 1) + " /W [1 4 2] /Root 1 0 R /Length " +
         std::to_string(table.size()) + " >>\nstream\n" + table + "\nendstream\nendobj\n";
  return out + "startxref\n" + std::to_string(entries[xrefStream].second) + "\n%%EOF\n";
}

// Objects 1 to 4 of a one-page document whose page shows its text in Helvetica: the catalog
// (with `catalog` inside it), the page tree, the page with `contents`, and the font.
std::vector<std::string> OnePage(const std::string& contents, const std::string& catalog = "") {
  return {"<< /Type /Catalog /Pages 2 0 R " + catalog + " >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
          ">> >> /Contents " +
              contents + " >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
}

std::string ShowText(const std::string& text) {
  return "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET\n";
}

std::string Repeated(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The page's text, then six million graphics states saved and never restored.
std::string DeepSaveNest() {
  auto objects = OnePage("5 0 R");
  objects.push_back(StreamObject(ShowText("Deep nest page text") + Repeated("q\n", 6'000'000)));
  return Pdf(objects);
}

// A dash pattern of 999,000 lengths, then 300 graphics states saved and never restored.
std::string LongDashSaved() {
  auto objects = OnePage("5 0 R");
  objects.push_back(StreamObject(ShowText("Long dash page text") + "[" + Repeated("3 ", 999'000) +
                                 "] 0 d\n" + Repeated("q\n", 300)));
  return Pdf(objects);
}

// A page whose content array names its text and then one 40 MB stream 48 times.
std::string ContentNamedManyTimes() {
  auto objects = OnePage("[5 0 R" + Repeated(" 6 0 R", 48) + "]");
  objects.push_back(StreamObject(ShowText("Repeated content page text")));
  objects.push_back(StreamObject(Repeated(" \n", 20 << 20)));
  return Pdf(objects);
}

// 8,000 outline entries, each going to a name that a destination tree of 5,000 names of 12,000
// characters lacks.
std::string OutlineOverLongNameTree() {
  constexpr size_t kEntries = 8000, kNames = 5000;
  auto objects = OnePage("5 0 R", "/Outlines 6 0 R /Names << /Dests 7 0 R >>");
  objects.push_back(StreamObject(ShowText("Outline page text")));
  objects.push_back("<< /Type /Outlines /First 9 0 R /Last " + std::to_string(8 + kEntries) +
                    " 0 R /Count " + std::to_string(kEntries) + " >>");
  objects.push_back("<< /Kids [8 0 R] >>");
  std::string names = "<< /Names [";
  for (size_t i = 0; i < kNames; ++i) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%06zu", i);
    names += "(" + std::string(12000 - 6, 'k') + tail + ") [3 0 R /XYZ 0 0 0]\n";
  }
  objects.push_back(names + "] >>");
  std::set<size_t> packed{8};
  for (size_t i = 0; i < kEntries; ++i) {
    const size_t n = 9 + i;
    objects.push_back("<< /Title (Entry " + std::to_string(i) + ") /Parent 6 0 R" +
                      (i + 1 < kEntries ? " /Next " + std::to_string(n + 1) + " 0 R" : "") +
                      " /Dest (missing " + std::to_string(i) + ") >>");
    packed.insert(n);
  }
  return Pdf(objects, packed);
}

std::string OleFrame(int id) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"o\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off "
         "x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></p:xfrm><a:graphic><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\"><p:oleObj r:id=\"rId5\" "
         "progId=\"Package\"/></a:graphicData></a:graphic></p:graphicFrame>";
}

// A slide of text and `frames` frames that all show one embedded-object part.
std::string FramesOfOnePart(int frames, const ppt::Bytes& part, const std::string& text) {
  pptxtest::TDeck deck;
  std::string tree = pptxtest::Shape(pptxtest::Para(text));
  for (int i = 0; i < frames; ++i) tree += OleFrame(i + 10);
  deck.Slides = {tree};
  deck.SlideRelsExtra = pptxtest::Rel("rId5", "oleObject", "../embeddings/oleObject1.bin");
  deck.Extra = {{"ppt/embeddings/oleObject1.bin", std::string(part.begin(), part.end())}};
  const std::vector<uint8_t> zip = packagetest::Zip(deck.Entries());
  return {zip.begin(), zip.end()};
}

// 400 frames show one 48 MB object part that has no presentation picture.
std::string FramesOfOneLargePart() {
  const ppt::Bytes part =
      WriteCdf({{u"Root Entry", 5, {}, 0}, {u"Contents", 2, ppt::Bytes(48 << 20, 0), 0}}).bytes;
  return FramesOfOnePart(400, part, "Frames slide text");
}

// One frame shows an object part of 700 bytes cut from a compound file, its signature damaged.
std::string FrameOfDamagedPart() {
  ppt::Bytes part =
      WriteCdf({{u"Root Entry", 5, {}, 0}, {u"\u0002OlePres000", 2, ppt::Bytes(3000, 7), 0}}).bytes;
  part.resize(700);
  part[0] = 0;
  return FramesOfOnePart(1, part, "Damaged object slide text");
}

// A compound file whose only FAT sector stands `offset` bytes in, after zeros.
ppt::Bytes CompoundFileWithFarFat(size_t offset) {
  const uint32_t fatSector = static_cast<uint32_t>(offset / 512);
  ppt::Bytes b(512 * (size_t{fatSector} + 2), 0);
  const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(signature), std::end(signature), b.begin());
  auto put16 = [&](size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  put16(24, 0x3E), put16(26, 3), put16(28, 0xFFFE), put16(30, 9), put16(32, 6);
  put32(44, 1), put32(48, 0), put32(56, 4096), put32(60, 0xFFFFFFFE), put32(68, 0xFFFFFFFE);
  put32(76, fatSector);
  for (size_t at = 80; at < 512; at += 4) put32(at, 0xFFFFFFFF);
  // Sector 0: the directory, a root entry alone.
  const std::u16string root = u"Root Entry";
  for (size_t i = 0; i < root.size(); ++i) put16(512 + 2 * i, root[i]);
  put16(512 + 64, static_cast<uint16_t>(2 * (root.size() + 1)));
  b[512 + 66] = 5;
  for (size_t at : {68, 72, 76}) put32(512 + at, 0xFFFFFFFF);
  put32(512 + 116, 0xFFFFFFFE);
  const size_t fat = 512 * (size_t{fatSector} + 1);
  for (size_t at = 0; at < 512; at += 4) put32(fat + at, 0xFFFFFFFF);
  put32(fat, 0xFFFFFFFE);
  return b;
}

// A slide of text and 1,000 shapes showing as many embedded objects, whose 1,000 ids all name one
// compressed storage that is inflated 60 MB far to reach its FAT.
std::string ObjectIdsOfOneStorage() {
  using namespace ppt;
  std::vector<Bytes> shapes{Shape(2, {Chars(u"Objects slide text")})};
  std::vector<Bytes> list{Rec(0x040A, U32s({1000}))};
  for (uint32_t id = 1; id <= 1000; ++id) {
    Bytes anchor;
    for (uint16_t v : {0, 0, 100, 100}) Put16(anchor, v);
    shapes.push_back(Container(
        0xF004, {Rec(0xF00A, U32s({id + 10, 0xA00}), 0x0002 | (75 << 4)), PropertyTable({}),
                 Rec(0xF010, anchor), Container(0xF011, {Rec(0x0BC1, U32s({id}))})}));
    list.push_back(OleEmbed(id, 3));
  }
  Stream s;
  const uint32_t slide = s.Add(Slide(shapes));
  const uint32_t storage = s.Add(ObjectStorage(CompoundFileWithFarFat(60 << 20), true));
  const uint32_t doc = s.Add(DocumentWith({Container(0x0409, list)}, {SlidePersist(2, 256)}));
  s.Edit(1, {doc, slide, storage});
  const Bytes file = File(s.data, CurrentUser(s.lastEdit));
  return {file.begin(), file.end()};
}

}  // namespace

TEST(CraftedWork, EndsQuicklyWithItsText) {
  struct Case {
    const char* Name;
    std::function<std::string()> File;
    std::string Text;
  } const cases[] = {
      {"deep-save.pdf", DeepSaveNest, "Deep nest page text"},
      {"long-dash.pdf", LongDashSaved, "Long dash page text"},
      {"repeated-contents.pdf", ContentNamedManyTimes, "Repeated content page text"},
      {"outline-names.pdf", OutlineOverLongNameTree, "Outline page text"},
      {"frames-of-one-part.pptx", FramesOfOneLargePart, "Frames slide text"},
      {"damaged-object.pptx", FrameOfDamagedPart, "Damaged object slide text"},
      {"ids-of-one-storage.ppt", ObjectIdsOfOneStorage, "Objects slide text"},
  };
  const fs::path work =
      fs::temp_directory_path() / ("quorlin-crafted-work-" + std::to_string(::getpid()));
  fs::create_directories(work);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path file = work / c.Name;
    const std::string bytes = c.File();
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const TRun run = Convert(file, work);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find(c.Text), std::string::npos);
    const std::string report = ReportOf(run.Err);
    EXPECT_TRUE(report == "ok" || report.starts_with("partial: ")) << run.Err;
    EXPECT_LE(run.CpuSeconds, TimeAllowance(5).count()) << bytes.size() << " bytes";
    EXPECT_LE(run.Seconds, TimeAllowance(30).count());
    EXPECT_LE(run.PeakKB, 500 * 1024 * kSanitizedMemoryScale) << bytes.size() << " bytes";
  }
  fs::remove_all(work);
}

// A PDF of 256 fonts that borrow the character map of one installed family, each spelling the
// family in its own mix of upper and lower case (every spelling finds the same font), costs the
// converter no more than one whose fonts all spell it alike: the font is read once, not once a
// spelling. Measured on one core, processor time and peak memory, not the clock; the small sum
// added to twice the one spelling's time is the noise of a run of a tenth of a second.
TEST(CraftedWork, AFontSpeltManyWaysIsReadOnce) {
  if (!InstalledFontData(u"DejaVu Sans")) GTEST_SKIP() << "DejaVu Sans is not installed";
  const fs::path work =
      fs::temp_directory_path() / ("quorlin-font-spellings-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const auto run = [&](const char* name, int spellings) {
    const fs::path file = work / name;
    const std::string bytes = pdftest::FontSpellingsPDF("DejaVu-Sans", 256, spellings);
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    TRun result = Convert(file, work);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(ReportOf(result.Err), "ok") << result.Err;
    return result;
  };
  const TRun one = run("one-spelling.pdf", 1), many = run("many-spellings.pdf", 256);
  EXPECT_NE(one.Out.find("Hello"), std::string::npos) << one.Out;
  EXPECT_EQ(many.Out, one.Out);
  EXPECT_LE(many.CpuSeconds, 2 * one.CpuSeconds + TimeAllowance(0.05).count())
      << one.CpuSeconds << " s for one spelling";
  EXPECT_LE(many.PeakKB, 2 * one.PeakKB) << one.PeakKB << " KB for one spelling";
  fs::remove_all(work);
}

}  // namespace crafted_work_test
