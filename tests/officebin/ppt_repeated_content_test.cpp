// Presentations that name one part of themselves many times, built here: a slide the slide list
// names again and again, shapes naming one slide-list text, a metafile picture named by many
// properties of one shape whose EMF+ records draw a nested metafile again and again, a master's
// drawing, text or embedded object shown on every one of many slides. Each is loaded as item
// loading loads it, in a process of its own, and must end within a bounded time and memory with
// its text, and with a notice where it was read in part.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "corpus/ItemLoading.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "readers/DocumentReaders.h"
#include "tests/TimeAllowance.h"
#include "tests/officebin/ppt_builder.h"
#include "tests/presentation/MetafileBuilder.h"

namespace ppt_repeated_content_test {

using namespace ppt;

namespace {

// A shape of `type` with a property table, and further records (anchor, client data, text box).
Bytes ShapeOf(uint32_t id, uint16_t type, const std::vector<Prop>& props,
              const std::vector<Bytes>& records) {
  std::vector<Bytes> children{
      Rec(0xF00A, U32s({id, 0xA00}), static_cast<uint16_t>(0x0002 | (type << 4))),
      PropertyTable(props)};
  children.insert(children.end(), records.begin(), records.end());
  return Container(0xF004, children);
}

// A client anchor of top, left, right, bottom in master units.
Bytes Anchor(int16_t top, int16_t left, int16_t right, int16_t bottom) {
  Bytes b;
  for (int16_t v : {top, left, right, bottom}) Put16(b, static_cast<uint16_t>(v));
  return Rec(0xF010, b);
}

constexpr uint32_t kMasterId = 0x80000000;

// A presentation of one master and `slides` slides; the master holds `masterShapes`, slide n its
// own shape with the text "Slide n". `extra` goes into the document ahead of its slide lists, and
// `more` into the stream (as persist objects 3 + slides onwards).
Bytes MasterDeck(const std::vector<Bytes>& masterShapes, int slides,
                 const std::vector<Bytes>& extra = {}, const std::vector<Bytes>& more = {}) {
  Stream s;
  std::vector<uint32_t> offsets{0, s.Add(Slide(masterShapes, 0x03F8))};
  std::vector<Bytes> list;
  for (int i = 1; i <= slides; ++i) {
    const std::u16string text = u"Slide " + Utf8ToUtf16(std::to_string(i));
    offsets.push_back(s.Add(Slide({Shape(2, {Chars(text)})}, 0x03EE, kMasterId)));
    list.push_back(SlidePersist(3 + static_cast<uint32_t>(i) - 1, 256 + static_cast<uint32_t>(i)));
  }
  for (const Bytes& object : more) offsets.push_back(s.Add(object));
  offsets[0] = s.Add(DocumentWith(extra, list, {SlidePersist(2, kMasterId)}));
  s.Edit(1, offsets);
  return File(s.data, CurrentUser(s.lastEdit));
}

// The slide list names one slide, whose text box holds 40,000 characters, 4,000 times.
Bytes SlideNamedAgainAndAgain() {
  std::string words;
  while (words.size() < 40000) words += "word ";
  Stream s;
  const uint32_t slide = s.Add(Slide({Shape(2, {BytesAtom(words)})}));
  const std::vector<Bytes> list(4000, SlidePersist(2, 256));
  const uint32_t doc = s.Add(Document(list));
  s.Edit(1, {doc, slide});
  return File(s.data, CurrentUser(s.lastEdit));
}

// A slide of text, then one whose 200 shapes each name the same 2,000-character slide-list text.
Bytes TextNamedByManyShapes() {
  std::vector<Bytes> shapes;
  for (uint32_t i = 0; i < 200; ++i) shapes.push_back(Shape(i + 2, {OutlineRef(0)}));
  Stream s;
  const uint32_t first = s.Add(Slide({Shape(2, {Chars(u"Opening words")})}));
  const uint32_t second = s.Add(Slide(shapes));
  const uint32_t doc = s.Add(
      Document({SlidePersist(2, 256), SlidePersist(3, 257), Chars(std::u16string(2000, u'x'))}));
  s.Edit(1, {doc, first, second});
  return File(s.data, CurrentUser(s.lastEdit));
}

// An EMF whose EMF+ records hold a nested metafile of 200 texts and draw it 20,000 times, named by
// eight picture properties of one shape; a second shape holds the slide's text.
Bytes PictureNamedByManyProperties() {
  TEMFBuilder inner(0, 0, 1000, 1000);
  for (int i = 0; i < 200; ++i) inner.Text(10, 5 * i, u"nested words");
  const std::vector<uint8_t> nested = inner.Build();
  TMetafileBytes image;
  image.U32(0xDBC01002).U32(2).U32(3).U32(static_cast<uint32_t>(nested.size())).Raw(nested);
  TMetafileBytes points;
  points.U32(0).U32(2).F32(0).F32(0).F32(1000).F32(1000).U32(3);
  points.F32(0).F32(0).F32(100).F32(0).F32(0).F32(100);
  TMetafileBytes plus = PlusRecord(0x4008, 0x0500, image);
  const TMetafileBytes draw = PlusRecord(0x401B, 0, points);
  for (int i = 0; i < 20000; ++i) plus.Raw(draw.Data());
  TEMFBuilder outer(0, 0, 1000, 1000);
  outer.Plus(plus);
  std::vector<Prop> pictures(8, Prop{0x0104, 1});
  Stream s;
  const uint32_t slide = s.Add(Slide(
      {ShapeOf(3, 75, pictures, {Anchor(0, 0, 1000, 1000)}), Shape(4, {Chars(u"Picture slide")})}));
  const uint32_t doc =
      s.Add(DocumentWith({DrawingGroup({Fbse(2, 0xFFFFFFFF, MetafileBlip(0xF01A, outer.Build()))})},
                         {SlidePersist(2, 256)}));
  s.Edit(1, {doc, slide});
  return File(s.data, CurrentUser(s.lastEdit));
}

// A master freeform of 12,000 vertices under 1,200 slides.
Bytes MasterDrawingOnEverySlide() {
  Bytes vertices;
  Put16(vertices, 12000);
  Put16(vertices, 12000);
  Put16(vertices, 4);
  for (int i = 0; i < 12000; ++i) {
    Put16(vertices, static_cast<uint16_t>(i % 21600));
    Put16(vertices, static_cast<uint16_t>((i * 7) % 21600));
  }
  return MasterDeck({ShapeOf(10, 0, {{0x0142, 21600}, {0x0143, 21600}, {0x0145, 0, vertices}},
                             {Anchor(0, 0, 5760, 4320)})},
                    1200);
}

// A master text of 60,000 characters under 1,000 slides.
Bytes MasterTextOnEverySlide() {
  return MasterDeck({Shape(10, {Chars(std::u16string(60000, u'm'))})}, 1000);
}

// A master shape showing an embedded object whose picture holds 500 texts, under 1,000 slides.
Bytes MasterObjectOnEverySlide() {
  TWMFBuilder wmf;
  for (int i = 0; i < 500; ++i) wmf.TextOut(10, static_cast<int16_t>(i), "object words");
  const uint32_t persistId = 3 + 1000;
  return MasterDeck(
      {ShapeOf(10, 75, {},
               {Anchor(0, 0, 5760, 4320), Container(0xF011, {Rec(0x0BC1, U32s({7}))})})},
      1000, {Container(0x0409, {Rec(0x040A, U32s({1})), OleEmbed(7, persistId)})},
      {ObjectStorage(OleStorage(wmf.Build()), true)});
}

// What item loading made of a file, as the child process that loaded it reports it.
struct TOutcome {
  bool Ok = false;
  bool HasText = false;  // a line holds the text looked for
  std::string Notice;
  std::string Reason;
  double Seconds = 0;  // processor time, so that a busy machine does not count
  long PeakKB = 0;
};

// Loads the file in a child process, so that its time and peak memory are its own.
TOutcome LoadInChild(const std::string& path, const std::u16string& text) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    const TLoadResult result = LoadItemFile(path, TLoadOptions{});
    bool has = false;
    for (const UString& line : result.Lines) has = has || line.find(text) != UString::npos;
    const std::string report = std::string(result.Ok ? "1" : "0") + (has ? "1" : "0") +
                               Utf16ToUtf8(result.Notice) + "\n" + Utf16ToUtf8(result.Reason);
    const ssize_t written = write(pipeFds[1], report.data(), report.size());
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  close(pipeFds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  TOutcome outcome;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  outcome.Seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  outcome.PeakKB = usage.ru_maxrss;
  if (report.size() < 2 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return outcome;
  outcome.Ok = report[0] == '1';
  outcome.HasText = report[1] == '1';
  const size_t line = report.find('\n');
  outcome.Notice = report.substr(2, line - 2);
  outcome.Reason = report.substr(line + 1);
  return outcome;
}

struct Case {
  const char* name;
  std::function<Bytes()> file;
  std::u16string text;  // a line holds it
  const char* notice;   // the notice holds it; null when there is none
};

// Each case loaded as item loading loads it: ok, with its text, its notice, in bounded time and
// memory.
void ExpectBounded(const std::vector<Case>& cases) {
  InitializeDocumentReaders();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quorlin-ppt-repeat-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = folder / "deck.ppt";
    const Bytes bytes = c.file();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const TOutcome outcome = LoadInChild(path.string(), c.text);
    EXPECT_TRUE(outcome.Ok) << outcome.Reason;
    EXPECT_TRUE(outcome.HasText);
    if (c.notice != nullptr)
      EXPECT_NE(outcome.Notice.find(c.notice), std::string::npos) << outcome.Notice;
    else EXPECT_EQ(outcome.Notice, "");
    EXPECT_LT(outcome.Seconds, TimeAllowance(2).count()) << bytes.size() << " bytes";
    EXPECT_LT(outcome.PeakKB, 300 * 1024 * kSanitizedMemoryScale) << bytes.size() << " bytes";
  }
  std::filesystem::remove_all(folder);
  FinalizeDocumentReaders();
}

}  // namespace

TEST(PowerPointRepeatedContent, EachEndsBoundedWithItsTextOrANotice) {
  ExpectBounded({
      {"a slide named again and again", SlideNamedAgainAndAgain, u"word word",
       "slide(s) were not read"},
      {"shapes naming one slide-list text", TextNamedByManyShapes, u"Opening words",
       "1 slide(s) were not read"},
      {"a master drawing on every slide", MasterDrawingOnEverySlide, u"Slide 1200", nullptr},
      {"a master text on every slide", MasterTextOnEverySlide, u"Slide 1000",
       "master shapes and embedded objects the slides repeat were left out"},
      {"an embedded object on every slide", MasterObjectOnEverySlide, u"Slide 1000",
       "master shapes and embedded objects the slides repeat were left out"},
      {"a picture named by many properties of one shape", PictureNamedByManyProperties,
       u"Picture slide", nullptr},
  });
}

// With pictures on, the master's freeform is drawn: once, then copied onto the slides while the
// budget of shared drawings lasts, and left out of the slides after that.
TEST(PowerPointRepeatedContent, MasterDrawingIsCopiedWhileTheBudgetLasts) {
  InitializeDocumentReaders();
  TPowerPointDocument doc;
  doc.Images = true;
  doc.LoadFromBytes(MasterDrawingOnEverySlide());
  const UString html = doc.TakeHTMLWithStyle();
  size_t drawn = 0;
  for (size_t at = html.find(u"<path"); at != UString::npos; at = html.find(u"<path", at + 1))
    ++drawn;
  EXPECT_GT(drawn, 1u);
  EXPECT_LT(drawn, 100u);
  EXPECT_LT(html.size(), size_t{6} << 20);
  EXPECT_NE(html.find(u">Slide 1200<"), UString::npos);
  EXPECT_NE(html.find(u"the master shapes and embedded objects the slides repeat were left out"),
            UString::npos);
  FinalizeDocumentReaders();
}

}  // namespace ppt_repeated_content_test
