// Saving texts into a category folder without the window: the names and counters against what
// the folder already holds, split saving in its three modes, the bytes of each output kind, the
// counts, the log row, and failures that stop the save without losing anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "corpus/CorpusSave.h"
#include "corpus/IntakeKind.h"
#include "corpus/ItemLoading.h"
#include "platform/XMLNode.h"
#include "platform/ZipPackage.h"

namespace corpus_save_test {

namespace fs = std::filesystem;

namespace {

// A unique folder under the system's temporary directory, made by mkdtemp and removed with
// everything in it when the object goes out of scope; the error_code overload keeps the destructor
// from throwing when removal fails.
class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "corpus-save-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer it is given, so it must get the string's own
    // writable data.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// One byte of content; the temporary stream closes the file at the end of the statement.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The names directly in the folder, files and folders alike, sorted by the set so a comparison
// ignores listing order.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// A UTF-8 file's text without its byte-order mark.
UString TextOf(const fs::path& path) {
  // A missing mark records a failure, but decoding still skips three bytes.
  const std::string bytes = Bytes(path);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << path;
  return Utf8ToUtf16(std::string_view(bytes).substr(3));
}

// Tests that leave Kind unset get a UTF-8 text file with its mark, as TextOf expects of the split
// parts.
TCorpusSaveRequest Request(const fs::path& folder, UString text) {
  TCorpusSaveRequest request;
  request.CategoryFolder = folder;
  request.Base = u"report";
  request.PreviewText = std::move(text);
  request.Marker = u"<NEWTEXTFILE/>";
  return request;
}

}  // namespace

// Worked case "several taken": the counter starts at 1 and the first name omits it, giving
// report.TXT, which is taken; report_002 and report_003 are taken whatever their case, so the save
// writes report_004.TXT and leaves the counter at 4. The counter is padded to FilePadding digits
// but never cut, so 1234 stays whole. A TXT name does not block the same base as XML. At 100000
// the save refuses, and from 99999 the taken name pushes the counter there before refusing.
TEST(CorpusSave, NamesStepPastWhatTheFolderHoldsWithoutRegardToCase) {
  struct TCase {
    const char* Label;
    std::vector<std::string> Existing;
    TOutputKind Kind;
    bool Omit;
    int Padding, File;
    std::string Written;  // empty: nothing written, "Too many files" shown
    int FileAfter;
  };
  const TOutputKind txt = TOutputKind::Utf8Text;
  const TCase cases[] = {
      {"first text", {}, txt, true, 3, 1, "report.TXT", 1},
      {"second text", {"report.TXT"}, txt, true, 3, 1, "report_002.TXT", 2},
      {"other case", {"REPORT.txt"}, txt, true, 3, 1, "report_002.TXT", 2},
      {"padding 5", {"report.TXT"}, txt, true, 5, 1, "report_00002.TXT", 2},
      {"no omission", {}, txt, false, 3, 1, "report_001.TXT", 1},
      {"several taken",
       {"report.TXT", "report_002.txt", "Report_003.TXT"},
       txt,
       true,
       3,
       1,
       "report_004.TXT",
       4},
      {"longer than padding", {}, TOutputKind::Utf16Text, true, 3, 1234, "report_1234.TXT", 1234},
      {"xml beside text", {"report.TXT"}, TOutputKind::Xml, true, 3, 1, "report.XML", 1},
      {"xml taken", {"report.xml"}, TOutputKind::Xml, true, 3, 1, "report_002.XML", 2},
      {"folder of that name", {"report.TXT/"}, txt, true, 3, 1, "report_002.TXT", 2},
      {"counter at its maximum", {}, txt, true, 3, 100000, "", 100000},
      {"reaching the maximum", {"report_99999.TXT"}, txt, true, 3, 99999, "", 100000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TTempFolder folder;
    for (const std::string& name : c.Existing) {
      // A name ending in a slash stands for a folder, which still takes that name away from the
      // save.
      if (name.back() == '/') fs::create_directory(folder.Path() / name.substr(0, name.size() - 1));
      else Touch(folder.Path() / name);
    }
    TCorpusSaveRequest request = Request(folder.Path(), u"Some text");
    request.Kind = c.Kind;
    request.OmitFirstCounter = c.Omit;
    request.FilePadding = c.Padding;
    TSaveCounters counters{c.File, 7};
    const TCorpusSaveResult result = SaveCorpusText(request, counters);
    EXPECT_EQ(counters.File, c.FileAfter);
    EXPECT_EQ(counters.Sub, 7) << "an unsplit save leaves the sub-counter";
    if (c.Written.empty()) {
      EXPECT_TRUE(result.Stopped);
      EXPECT_TRUE(result.Files.empty());
      EXPECT_EQ(result.Messages, std::vector<UString>{u"Too many files with the same name."});
      EXPECT_EQ(Names(folder.Path()).size(), c.Existing.size());
      continue;
    }
    EXPECT_FALSE(result.Stopped);
    EXPECT_TRUE(result.Messages.empty());
    ASSERT_EQ(result.Files.size(), 1u);
    EXPECT_EQ(Utf16ToUtf8(result.Files[0].Name), c.Written);
    EXPECT_EQ(result.Files[0].Path, folder.Path() / c.Written);
    std::set<std::string> expected;
    for (const std::string& name : c.Existing)
      expected.insert(name.back() == '/' ? name.substr(0, name.size() - 1) : name);
    expected.insert(c.Written);
    EXPECT_EQ(Names(folder.Path()), expected) << "nothing replaced, no temporary file left";
  }
}

// A listing kept from one save to the next, as the window and the command-line cleaner keep one:
// what another program adds between two saves is still stepped past, and a name written meanwhile
// is never replaced.
TEST(CorpusSave, AKeptListingSeesWhatOthersAddBetweenSaves) {
  TTempFolder folder;
  TCategoryListing listing;
  // Each save gets new counters starting at 1, so only what the listing knows about the folder
  // moves the name forward. The lambda answers the name written, or an empty string when the save
  // did not write exactly one file.
  auto save = [&](const fs::path& category) {
    TSaveCounters counters;  // a fresh item: its counters start again, as the tool's do
    const TCorpusSaveResult result =
        SaveCorpusText(Request(category, u"Some text"), counters, &listing);
    EXPECT_FALSE(result.Stopped);
    return result.Files.size() == 1 ? Utf16ToUtf8(result.Files[0].Name) : std::string();
  };
  EXPECT_EQ(save(folder.Path()), "report.TXT");
  // The next name, taken from outside: not replaced, whether or not the folder's stamp moved
  // within this clock tick.
  std::ofstream(folder.Path() / "report_002.TXT") << "theirs";
  EXPECT_EQ(save(folder.Path()), "report_003.TXT");
  EXPECT_EQ(Bytes(folder.Path() / "report_002.TXT"), "theirs");
  // A name that differs only in case, from outside: seen once the folder has changed.
  Touch(folder.Path() / "REPORT_004.txt");
  // Both the access and the modification time are set to one fixed past second, so the folder's
  // stamp surely differs from the one the listing read, and the next save reads the folder again.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path().c_str(), past, 0), 0);
  EXPECT_EQ(save(folder.Path()), "report_005.TXT");
  // Another category is read afresh.
  const fs::path other = folder.Path() / "other";
  fs::create_directory(other);
  Touch(other / "Report.txt");
  // The other category holds Report.txt, so its first, unnumbered name is taken and report_002
  // follows.
  EXPECT_EQ(save(other), "report_002.TXT");
  // Back in the first folder the numbering goes on after report_005, so reading the other category
  // lost nothing of the first.
  EXPECT_EQ(save(folder.Path()), "report_006.TXT");
  EXPECT_EQ(Names(folder.Path()),
            (std::set<std::string>{"report.TXT", "report_002.TXT", "report_003.TXT",
                                   "REPORT_004.txt", "report_005.TXT", "report_006.TXT", "other"}));
}

// A file another program adds while a save goes on, before one of the save's writes, is not taken
// for the save's own change: the folder is read again at the next save.
TEST(CorpusSave, AKeptListingSeesWhatOthersAddDuringASave) {
  TTempFolder folder;
  TCategoryListing listing;
  std::error_code error;
  // The listing reads the empty folder first, so THEIRS.txt arrives after that reading and before
  // the save's own write.
  ASSERT_TRUE(listing.Refresh(folder.Path(), error));
  // Their file, with the folder's stamp moved for certain.
  Touch(folder.Path() / "THEIRS.txt");
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path().c_str(), past, 0), 0);
  // Our write, as a save makes it.
  listing.BeforeWriting();
  Touch(folder.Path() / "ours.txt");
  // Written tells the listing of the save's own file. The folder's stamp moved before
  // BeforeWriting, so the refresh below must still read the folder again rather than take that
  // change for the save's own.
  listing.Written(u"ours.txt");
  ASSERT_TRUE(listing.Refresh(folder.Path(), error));
  // Holds ignores case: THEIRS.txt is found as theirs.TXT, and ours.txt as OURS.txt.
  EXPECT_TRUE(listing.Holds(u"theirs.TXT"));
  EXPECT_TRUE(listing.Holds(u"OURS.txt"));
}

TEST(CorpusSave, SplitTextsAreSavedAsNumberedParts) {
  const UString m = u"<NEWTEXTFILE/>";
  // Sub is the sub-counter's start value; FileAfter and SubAfter are the counters after the save,
  // and Messages is how many "Too many files" messages it gave.
  struct TCase {
    const char* Label;
    TSplitMode Mode;
    UString Text;
    std::vector<UString> Groups;
    bool Wrapper;
    std::vector<std::string> Existing;
    int Sub;
    // Names and texts of the parts, in order.
    std::vector<std::pair<std::string, UString>> Parts;
    int FileAfter, SubAfter;
    size_t Messages;
  };
  // Names are the base, the file counter and the sub-counter, each padded to three digits. Each
  // part's lines are written with CR LF, and the marker lines and the breaks around them are not
  // written. Worked case "first part number taken": report_001_001.txt exists, so the file counter
  // steps to 2 and the parts start again at sub 1. When only a later name is taken, as in the next
  // case, just the sub-counter steps past it, from 002 to 003.
  const TCase cases[] = {
      {"three chapters",
       TSplitMode::Plain,
       u"Chapter one text\n" + m + u"\nChapter two text\r\nsecond line\n" + m + u"\nChapter three!",
       {},
       false,
       {},
       1,
       {{"report_001_001.TXT", u"Chapter one text"},
        {"report_001_002.TXT", u"Chapter two text\r\nsecond line"},
        {"report_001_003.TXT", u"Chapter three!"}},
       1,
       4,
       0},
      {"first part number taken",
       TSplitMode::Plain,
       u"Chapter one text\n" + m + u"\nChapter two text",
       {},
       false,
       {"report_001_001.txt"},
       1,
       {{"report_002_001.TXT", u"Chapter one text"}, {"report_002_002.TXT", u"Chapter two text"}},
       2,
       3,
       0},
      {"a later part number taken",
       TSplitMode::Plain,
       u"Chapter one text\n" + m + u"\nChapter two text",
       {},
       false,
       {"REPORT_001_002.TXT"},
       1,
       {{"report_001_001.TXT", u"Chapter one text"}, {"report_001_003.TXT", u"Chapter two text"}},
       1,
       4,
       0},
      {"ten characters or fewer are left out",
       TSplitMode::Plain,
       u"Heading 9\n" + m + u"\n1234\n5678\n" + m + u"\n1234\r\n56789\n" + m + u"\nlong enough",
       {},
       false,
       {},
       1,
       {{"report_001_001.TXT", u"1234\r\n56789"}, {"report_001_002.TXT", u"long enough"}},
       1,
       3,
       0},
      {"the wrapper line counts",
       TSplitMode::Plain,
       u"Heading 9\n" + m + u"\nabc\n" + m + u"\nab",
       {},
       true,
       {},
       1,
       {{"report_001_001.TXT", u"<text>\r\nHeading 9\r\n</text>"},
        {"report_001_002.TXT", u"<text>\r\nabc\r\n</text>"}},
       1,
       3,
       0},
      {"dialogue in two passes",
       TSplitMode::Dialogue,
       m + u"2\nNarrative one\n" + m + u"1\n\"Said one\"\n" + m + u"12\nstray line\n" + m +
           u"2\nNarrative two\n" + m + u"1\n\"Said two\"",
       {},
       false,
       {},
       1,
       {{"report_001_001.TXT", u"\"Said one\"\r\n\"Said two\""},
        {"report_001_002.TXT", u"Narrative one\r\nNarrative two"}},
       1,
       3,
       0},
      {"grouped with suffixes",
       TSplitMode::Grouped,
       m + u"1\nAct one text\n" + m + u"2\nScene one text\n" + m + u"3\nOther text here\n" + m +
           u"1\nAct two text",
       {u"Act", u"Scene?", u"??"},
       false,
       {},
       1,
       {{"report_001_001_Act.TXT", u"Act one text\r\nAct two text"},
        {"report_001_002_Scene.TXT", u"Scene one text"},
        {"report_001_003_3.TXT", u"Other text here"}},
       1,
       4,
       0},
      // What no group holds is saved as an ungrouped part, ahead of the groups.
      {"grouped keeps the text before the first marker",
       TSplitMode::Grouped,
       u"Preface text here\n" + m + u"1\nAct one text\n" + m + u"2\nScene one text",
       {u"Act", u"Scene"},
       false,
       {},
       1,
       {{"report_001_001.TXT", u"Preface text here"},
        {"report_001_002_Act.TXT", u"Act one text"},
        {"report_001_003_Scene.TXT", u"Scene one text"}},
       1,
       4,
       0},
      {"grouped without entries saves the text ungrouped",
       TSplitMode::Grouped,
       u"A text that no entry matched",
       {},
       false,
       {},
       1,
       {{"report_001_001.TXT", u"A text that no entry matched"}},
       1,
       2,
       0},
      {"grouped with no entry matched",
       TSplitMode::Grouped,
       u"A text that no entry matched\nsecond line",
       {u"Act"},
       false,
       {},
       1,
       {{"report_001_001.TXT", u"A text that no entry matched\r\nsecond line"}},
       1,
       2,
       0},
      {"sub-counter limit leaves parts out",
       TSplitMode::Plain,
       u"Chapter one text\n" + m + u"\nChapter two text\n" + m + u"\nChapter three text",
       {},
       false,
       {},
       99999,
       {{"report_001_99999.TXT", u"Chapter one text"}},
       1,
       100000,
       2},
  };
  // In dialogue mode each section goes by the number after its marker: all sections marked 1 form
  // the first part, all marked 2 the second, joined with CR LF, and the section marked 12 is left
  // out. Grouped mode puts entry N's sections in one part whose suffix comes from the entry, or
  // from the number when nothing usable is left, and writes the text before the first marker as an
  // ungrouped part first.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TTempFolder folder;
    for (const std::string& name : c.Existing) Touch(folder.Path() / name);
    TCorpusSaveRequest request = Request(folder.Path(), c.Text);
    request.Mode = c.Mode;
    request.GroupEntries = c.Groups;
    request.TextWrapper = c.Wrapper;
    // Starting the sub-counter at 99999 lets the first part take the last number; the two
    // remaining parts each give a message and are not written, yet the save is not stopped.
    TSaveCounters counters{1, c.Sub};
    const TCorpusSaveResult result = SaveCorpusText(request, counters);
    EXPECT_FALSE(result.Stopped);
    EXPECT_EQ(result.Messages.size(), c.Messages);
    for (const UString& message : result.Messages)
      EXPECT_EQ(message, u"Too many files with the same name.");
    ASSERT_EQ(result.Files.size(), c.Parts.size()) << "only parts written are counted";
    for (size_t i = 0; i < c.Parts.size(); ++i) {
      EXPECT_EQ(Utf16ToUtf8(result.Files[i].Name), c.Parts[i].first);
      EXPECT_EQ(Utf16ToUtf8(TextOf(folder.Path() / c.Parts[i].first)),
                Utf16ToUtf8(c.Parts[i].second));
      // LogName is the written name without its extension.
      EXPECT_EQ(result.Files[i].LogName + u".TXT", result.Files[i].Name);
    }
    EXPECT_EQ(counters.File, c.FileAfter);
    EXPECT_EQ(counters.Sub, c.SubAfter);
    EXPECT_EQ(Names(folder.Path()).size(), c.Existing.size() + c.Parts.size());
  }
}

// A split that would write no file at all stops with the reason: it never reports a success.
TEST(CorpusSave, ASplitThatWouldWriteNothingIsRefused) {
  // Each case yields parts, but none longer than 10 characters: short plain parts, a short
  // unmatched text, and two short groups.
  const UString m = u"<NEWTEXTFILE/>";
  const struct {
    const char* Label;
    TSplitMode Mode;
    UString Text;
    std::vector<UString> Groups;
  } cases[] = {
      {"parts all short", TSplitMode::Plain, u"short\n" + m + u"\ntiny", {}},
      {"grouped, short and unmatched", TSplitMode::Grouped, u"tiny", {u"Act"}},
      {"grouped, groups short",
       TSplitMode::Grouped,
       m + u"1\nabc\n" + m + u"2\nxyz",
       {u"Act", u"Scene"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    TTempFolder folder;
    TCorpusSaveRequest request = Request(folder.Path(), c.Text);
    request.Mode = c.Mode;
    request.GroupEntries = c.Groups;
    TSaveCounters counters;
    const TCorpusSaveResult result = SaveCorpusText(request, counters);
    EXPECT_TRUE(result.Stopped);
    EXPECT_TRUE(result.Files.empty());
    ASSERT_EQ(result.Messages.size(), 1u);
    EXPECT_EQ(result.Messages[0],
              u"Nothing was saved: no part of the text is longer than 10 characters.");
    EXPECT_TRUE(Names(folder.Path()).empty());
  }
}

// The five flags are passed by position. The table shows the third flag giving Dialogue whenever
// it is set, the fourth giving Grouped with the fifth and Plain without it, the first and second
// together giving Plain whatever the fifth holds, and the second alone or the fifth alone giving
// Whole.
TEST(CorpusSave, SplitModeFollowsTheStepsThatWriteTheMarkers) {
  struct TCase {
    TSplitOptions Options;
    TSplitMode Mode;
  };
  const TCase cases[] = {
      {{false, true, false, false, false}, TSplitMode::Whole},
      {{true, true, false, false, false}, TSplitMode::Plain},
      {{false, false, true, false, false}, TSplitMode::Dialogue},  // the dialogue step runs alone
      {{true, false, true, true, true}, TSplitMode::Dialogue},
      {{false, false, false, true, false}, TSplitMode::Plain},
      {{false, false, false, true, true}, TSplitMode::Grouped},
      {{true, true, false, false, true}, TSplitMode::Plain},  // grouping without file splitting
      {{false, false, false, false, true}, TSplitMode::Whole},
  };
  for (const TCase& c : cases) EXPECT_EQ(ChooseSplitMode(c.Options), c.Mode);
}

TEST(CorpusSave, TextKindsHaveTheirByteLayouts) {
  struct TCase {
    const char* Label;
    TOutputKind Kind;
    bool Wrapper;
    UString Text;
    std::string Bytes;
  };
  // A lone LF becomes CR LF and a final CR LF is dropped. UTF-16 is little-endian after FF FE,
  // with U+1F600 written as the pair D83D DE00; its expected bytes hold zeros, so they are built
  // with an explicit length. The wrapper puts the text between <text> and </text> lines with an
  // empty line on each side, and an empty text leaves only the mark.
  const TCase cases[] = {
      {"utf-8", TOutputKind::Utf8Text, false, u"a b\nc\u00A0\u4E2D\r\n",
       "\xEF\xBB\xBF"
       "a b\r\nc\xC2\xA0\xE4\xB8\xAD"},
      {"utf-16", TOutputKind::Utf16Text, false, u"a\r\n\u4E2D\U0001F600",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0\x2D\x4E\x3D\xD8\x00\xDE",
                   14)},
      {"empty", TOutputKind::Utf8Text, false, u"", "\xEF\xBB\xBF"},
      {"wrapped", TOutputKind::Utf8Text, true, u"a\nb",
       "\xEF\xBB\xBF<text>\r\n\r\na\r\nb\r\n\r\n</text>"},
      {"wrapped utf-16", TOutputKind::Utf16Text, true, u"x",
       std::string(
           "\xFF\xFE<\0t\0e\0x\0t\0>\0\r\0\n\0\r\0\n\0x\0\r\0\n\0\r\0\n\0<\0/\0t\0e\0x\0t\0>\0",
           46)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TTempFolder folder;
    TCorpusSaveRequest request = Request(folder.Path(), c.Text);
    request.Kind = c.Kind;
    request.TextWrapper = c.Wrapper;
    TSaveCounters counters;
    const TCorpusSaveResult result = SaveCorpusText(request, counters);
    ASSERT_EQ(result.Files.size(), 1u);
    EXPECT_EQ(Bytes(result.Files[0].Path), c.Bytes);
  }
}

TEST(CorpusSave, XmlIsWellFormedWhateverTheMetadataHolds) {
  TTempFolder folder;
  TCorpusSaveRequest request =
      Request(folder.Path(), u"First <b> & \"line\"\n<p/>\nSecond\x01 line > end\uFFFF");
  request.Kind = TOutputKind::Xml;
  request.TextWrapper = true;  // text files only
  request.Xml.Id = u"https://example.org/a?x=1&y=2";
  request.Xml.Title = u"A & B \"quoted\" <tag> \u2192";
  request.Xml.Genre = u"example.org/";
  TSaveCounters counters;
  const TCorpusSaveResult result = SaveCorpusText(request, counters);
  ASSERT_EQ(result.Files.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(result.Files[0].Name), "report.XML");
  const UString text = TextOf(result.Files[0].Path);
  // In the text, <, > and & are escaped while quotes stay; a line that is the tag <p/> is kept as
  // markup; U+0001 and U+FFFF are dropped. Attribute values escape quotes too, and no author
  // attribute is written because none was set. The wrapper setting has no effect on XML.
  EXPECT_EQ(Utf16ToUtf8(text),
            "<text id=\"https://example.org/a?x=1&amp;y=2\" title=\"A &amp; B &quot;quoted&quot; "
            "&lt;tag&gt; \xE2\x86\x92\" genre=\"example.org/\" >\r\n\r\n"
            "First &lt;b&gt; &amp; \"line\"\r\n<p/>\r\nSecond line &gt; end\r\n\r\n</text>");
  THtXMLNode root;
  // Parsing the written bytes proves the file well-formed, and <p/> comes out as the root's only
  // child element.
  ASSERT_NO_THROW(root.Parse(Bytes(result.Files[0].Path)));
  EXPECT_EQ(root.Tag(), u"text");
  EXPECT_EQ(root.GetAttribute(u"title"), u"A & B \"quoted\" <tag> \u2192");
  EXPECT_EQ(root.GetAttribute(u"id"), u"https://example.org/a?x=1&y=2");
  EXPECT_FALSE(root.HasAttribute(u"author"));
  ASSERT_EQ(root.ChildCount(), 1u);
  EXPECT_EQ(root.FirstChild()->Tag(), u"p");
  EXPECT_NE(root.TextContent().find(u"First <b> & \"line\""), UString::npos);
  // The counts are those of the file as written, start tag included.
  EXPECT_EQ(result.Files[0].Counts.Characters, CountSavedText(text).Characters);
}

TEST(CorpusSave, CountsSkipBlanksAndCountSpacesAfterWords) {
  struct TCase {
    UString Text;
    int64_t Characters, Words;
  };
  // Spaces and line breaks are not counted as characters, but a tab is: the fourth case's five
  // characters are its four letters and the tab.
  const TCase cases[] = {
      {u"a b\r\nc d", 4, 2}, {u" a", 1, 1}, {u"a  b", 2, 1}, {u"a\tb c\r\n d", 5, 1}, {u"", 0, 0},
  };
  for (const TCase& c : cases) {
    const TTextCounts counts = CountSavedText(c.Text);
    EXPECT_EQ(counts.Characters, c.Characters) << Utf16ToUtf8(c.Text);
    EXPECT_EQ(counts.Words, c.Words) << Utf16ToUtf8(c.Text);
  }
}

TEST(CorpusSave, BaseNamesAndSuffixesStayInsideTheFolder) {
  struct TCase {
    UString LastFile, Edit;
    UString Base;
  };
  // The last file's name wins over the edit field, and "text" is the last fallback. Path
  // separators, colons, bars, question marks and control characters are removed, so "../../etc/x"
  // becomes "....etcx"; a name left as ".." or as nothing is not used, and the next source is
  // tried.
  const TCase cases[] = {
      {u"report", u"prefix", u"report"},  {u"", u"prefix", u"prefix"},   {u"", u"", u"text"},
      {u"../../etc/x", u"", u"....etcx"}, {u"a:b|c\u0007", u"", u"abc"}, {u"..", u"", u"text"},
      {u"/", u"fallback", u"fallback"},   {u"???", u"..", u"text"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CorpusBaseName({c.LastFile, c.Edit}), c.Base) << Utf16ToUtf8(c.LastFile);
  // A group's suffix keeps the entry's usable characters and falls back to the group number when
  // none are left; PadZeros pads a number on the left but never shortens it.
  EXPECT_EQ(GroupSuffix(u"Act", 1), u"_Act");
  EXPECT_EQ(GroupSuffix(u"Scene?", 2), u"_Scene");
  EXPECT_EQ(GroupSuffix(u"*/?", 3), u"_3");
  EXPECT_EQ(PadZeros(u"7", 3), u"007");
  EXPECT_EQ(PadZeros(u"123456", 3), u"123456");
}

// Names made from a cell, a title or an address fit the file system's limit in bytes of UTF-8,
// whatever the script, with the counters, a group's suffix and the extension: the text is saved
// under its name cut after whole characters.
TEST(CorpusSave, LongNamesAreCutToTheFileSystemLimitInBytes) {
  const UString cjk(130, u'\u6F22');  // three bytes each
  UString emoji;
  for (int i = 0; i < 100; ++i) emoji += u"\U0001F600";  // four bytes each
  struct TCase {
    const char* Label;
    UString Base;
    TSplitMode Mode;
    std::vector<UString> Groups;
  };
  const TCase cases[] = {
      {"CJK", cjk, TSplitMode::Whole, {}},
      {"ASCII", UString(400, u'a'), TSplitMode::Whole, {}},
      {"surrogate pairs", emoji, TSplitMode::Whole, {}},
      {"grouped parts with long entries", cjk, TSplitMode::Grouped, {cjk, emoji}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TTempFolder folder;
    UString text = u"Some text";
    if (c.Mode == TSplitMode::Grouped)
      text =
          u"<NEWTEXTFILE/>1\nthe first group of lines\n<NEWTEXTFILE/>2\nthe second group of lines";
    TCorpusSaveRequest request = Request(folder.Path(), text);
    request.Base = c.Base;
    request.Mode = c.Mode;
    request.GroupEntries = c.Groups;
    // Counters of 99998 give five-digit numbers, so each name carries long counters besides its
    // long base.
    TSaveCounters counters{99998, 99998};
    const TCorpusSaveResult result = SaveCorpusText(request, counters);
    EXPECT_FALSE(result.Stopped);
    const std::set<std::string> names = Names(folder.Path());
    EXPECT_EQ(names.size(), c.Mode == TSplitMode::Grouped ? 2u : 1u);
    for (const std::string& name : names) {
      EXPECT_LE(name.size(), kMaxFileNameBytes) << name;
      const UString back = Utf8ToUtf16(name);
      // A name cut inside a character would not come back unchanged from decoding and encoding
      // again.
      EXPECT_EQ(Utf16ToUtf8(back), name) << "whole characters";
      // The first ten characters of the base survive the cut.
      EXPECT_EQ(back.substr(0, 10), c.Base.substr(0, 10));
    }
  }
  // A list row's name from its first cell: 130 CJK characters are 390 bytes.
  const UString row = TextRowBaseName(cjk);
  EXPECT_LE(Utf16ToUtf8(row).size(), 120u);
  // The row name keeps 40 whole characters, exactly 120 bytes.
  EXPECT_EQ(row, UString(40, u'\u6F22'));
  // The emoji takes four bytes after two ASCII ones: a limit of 5 cannot hold it and drops it
  // whole, 6 holds it exactly, and the c never fits.
  EXPECT_EQ(CutToUtf8Bytes(u"ab\U0001F600c", 5), u"ab");
  EXPECT_EQ(CutToUtf8Bytes(u"ab\U0001F600c", 6), u"ab\U0001F600");
}

TEST(CorpusSave, RefusalsAndWriteFailuresStopTheSaveAndKeepWhatWasWritten) {
  TTempFolder folder;
  const UString tooLong(300, u'x');
  // A folder whose path leaves room for short names only: a name is cut to fit the file
  // system's limit, so a long one fails by the length of the whole path.
  fs::path deep = folder.Path();
  // Segments of up to 200 'd' characters are added until the path reaches at least 4024
  // characters, the last segment sized so the path ends by 4034. "/whole" or "/parts" and the file
  // name then make the whole path too long unless the name is short.
  while (deep.native().size() + 6 < 4030)
    deep /= std::string(std::min<size_t>(200, 4040 - 7 - deep.native().size()), 'd');
  // The expected message names the base as the save cuts it, kMaxBaseNameBytes of 'x'.
  const std::string cut(kMaxBaseNameBytes, 'x');
  struct TCase {
    const char* Label;
    TOutputKind Kind;
    UString Base;
    std::vector<UString> Groups;
    size_t Written;
    std::string MessageStart;
  };
  // No kind and a missing docx template are refused before any write, and the 300-character base
  // fails at its write. In the grouped case the first group's part is written and the second,
  // whose suffix comes from a 300-character entry, fails, so one file stays.
  const TCase cases[] = {
      {"no output kind", TOutputKind::None, u"report", {}, 0, "No output format is selected."},
      {"docx without its template",
       TOutputKind::Docx,
       u"report",
       {},
       0,
       "The docx template \"empty.docx\" was not found: " +
           (folder.Path() / "no-template.docx").string()},
      {"name too long",
       TOutputKind::Utf8Text,
       tooLong,
       {},
       0,
       "Unable to write " + (deep / "whole" / cut).string() + ".TXT: "},
      {"second part fails",
       TOutputKind::Utf8Text,
       u"report",
       {u"Act", tooLong},
       1,
       "Unable to write " + (deep / "parts" / "report_001_002_").string()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const fs::path category = deep / (c.Groups.empty() ? "whole" : "parts");
    TCorpusSaveRequest request =
        Request(category, u"<NEWTEXTFILE/>1\nAct text here\n<NEWTEXTFILE/>2\nOther text here");
    request.Kind = c.Kind;
    request.Base = c.Base;
    request.DocxTemplate = folder.Path() / "no-template.docx";
    if (!c.Groups.empty()) {
      request.Mode = TSplitMode::Grouped;
      request.GroupEntries = c.Groups;
    }
    TSaveCounters counters;
    const TCorpusSaveResult result = SaveCorpusText(request, counters);
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(result.Files.size(), c.Written);
    ASSERT_EQ(result.Messages.size(), 1u);
    EXPECT_EQ(Utf16ToUtf8(result.Messages[0]).substr(0, c.MessageStart.size()), c.MessageStart);
    std::error_code ec;
    // A refusal before any write may leave the category uncreated; the error_code overload turns
    // that into a count of 0 instead of an exception.
    const size_t present = fs::is_directory(category, ec) ? Names(category).size() : 0;
    EXPECT_EQ(present, c.Written) << "no temporary file is left behind";
  }
  // A category that cannot be created.
  Touch(folder.Path() / "file");
  // A regular file where a folder should be makes creating the category fail.
  TCorpusSaveRequest request = Request(folder.Path() / "file" / "category", u"Some text");
  TSaveCounters counters;
  const TCorpusSaveResult result = SaveCorpusText(request, counters);
  EXPECT_TRUE(result.Stopped);
  ASSERT_EQ(result.Messages.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(result.Messages[0]), "Unable to create folder structure:\r\n" +
                                                 (folder.Path() / "file" / "category").string());
}

// Split parts saved as DOCX with the template beside the test: one package per part, named as
// text parts are, holding the part's lines as text.
TEST(CorpusSave, DocxPartsHoldTheirLinesAsText) {
  TTempFolder folder;
  TCorpusSaveRequest request =
      Request(folder.Path(), u"AT&T <b>x</b>\n<p/>\nsecond\n<NEWTEXTFILE/>\nOther text here");
  request.Kind = TOutputKind::Docx;
  request.Mode = TSplitMode::Plain;
  TSaveCounters counters;
  const TCorpusSaveResult result = SaveCorpusText(request, counters);
  ASSERT_FALSE(result.Stopped) << (result.Messages.empty() ? "" : Utf16ToUtf8(result.Messages[0]));
  ASSERT_EQ(result.Files.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(result.Files[0].Name), "report_001_001.docx");
  std::ifstream in(result.Files[0].Path, std::ios::binary);
  // The whole file is read into memory and opened as a zip package to get word/document.xml.
  auto zip = TZipFile::OpenBytes(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {}));
  const std::vector<uint8_t> bytes = zip->Bytes(u"word/document.xml");
  const std::string document(bytes.begin(), bytes.end());
  // The part's text is escaped inside a w:t run, and the second part's text is not in the first
  // package.
  EXPECT_NE(document.find("<w:t>AT&amp;T &lt;b&gt;x&lt;/b&gt;</w:t>"), std::string::npos)
      << document;
  EXPECT_NE(document.find("<w:t>second</w:t>"), std::string::npos);
  EXPECT_EQ(document.find("Other"), std::string::npos);
}

TEST(CorpusSave, LogRowsFillTheTwelveColumnsByIntakeKind) {
  TSavedFile file{u"report.TXT", u"report", "/corpora/c/cat/report.TXT", {1234, 56}};
  TLogRowSource source{0,
                       u"https://example.org/moved",
                       u"https://example.org/page",
                       u"report",
                       u"example.org/",
                       u"cat",
                       u"Title",
                       u"Producer",
                       u"load",
                       u"save"};
  struct TCase {
    int Kind;
    std::array<const char16_t*, 3> First;  // File/URL, Redirect, Folder/Domain
  };
  // Only the first three columns depend on the kind. The clipboard row starts with the second
  // source value and leaves the redirect and domain empty, the web row starts with the third and
  // gives the second as the redirect, and the file row starts with the base name and keeps the
  // domain. Columns 4 to 12 are the category, file name, title, producer, the two counts as
  // decimal text, the last two source values and the file's path.
  const TCase cases[] = {
      {apClipboard, {u"https://example.org/moved", u"", u""}},
      {apWebText, {u"https://example.org/page", u"https://example.org/moved", u"example.org/"}},
      {apFile, {u"report", u"", u"example.org/"}},
  };
  for (const TCase& c : cases) {
    source.IntakeKind = c.Kind;
    const auto row = CorpusLogRow(source, file);
    const std::array<UString, 12> expected = {
        c.First[0],  c.First[1], c.First[2], u"cat",  u"report.TXT", u"Title",
        u"Producer", u"1234",    u"56",      u"load", u"save",       u"/corpora/c/cat/report.TXT"};
    EXPECT_EQ(row, expected) << c.Kind;
  }
  // A page that finished loading where it was asked for has no redirect.
  source.IntakeKind = apWebText;
  source.Identity = source.LastUrl;
  EXPECT_EQ(CorpusLogRow(source, file)[1], u"");
}

TEST(CorpusSave, AChineseBookReadsBackFromUtf16AsItWasPreviewed) {
  const std::string book = Bytes(QUORLIN_FIXTURES "/cleaning/books/aq_zhengzhuan_zh.txt");
  ASSERT_GT(book.size(), 80000u);
  TTempFolder folder;
  TCorpusSaveRequest request = Request(folder.Path(), Utf8ToUtf16(book));
  request.Kind = TOutputKind::Utf16Text;
  TSaveCounters counters;
  const TCorpusSaveResult result = SaveCorpusText(request, counters);
  ASSERT_EQ(result.Files.size(), 1u);
  const std::string bytes = Bytes(result.Files[0].Path);
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  UString text;
  // Little-endian byte pairs after the two-byte mark rebuild the UTF-16 text; an odd last byte
  // would be ignored.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                         static_cast<uint8_t>(bytes[i + 1]) << 8));
  // The book's CR LF line breaks stay; the last one ends the last line and is not written.
  UString expected = Utf8ToUtf16(book);
  ASSERT_EQ(expected.substr(expected.size() - 2), u"\r\n");
  expected.resize(expected.size() - 2);
  EXPECT_TRUE(text == expected);
  EXPECT_NE(text.find(u"\u7b2c\u4e00\u7ae0"), UString::npos);  // the first chapter's heading
}

}  // namespace corpus_save_test
