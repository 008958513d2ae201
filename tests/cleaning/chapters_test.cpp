/*
 * Tests ProcessChapters, which marks where chapters begin by inserting the job's new-chapter
 * string and drops lines such as front matter, footnotes, star rows and book headings. Each test
 * builds a job with JobFor: language set, word lists loaded, marker set to "<M>", then per-case
 * options. It runs a text through Processed and then compares the output, counts the markers, or
 * reads the contents entries the job recorded in wasmemo6. Further tests check the case-mapping
 * helpers against ICU, run time on long input, real book fixtures read from QUORLIN_FIXTURES, and
 * the whole RunCleaningSteps pipeline, whose parts are split on "<NEWTEXTFILE/>". A seeded random
 * test only checks that nothing throws.
 */
#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cleaning/BasicSteps.h"
#include "cleaning/ChapterProcessor.h"
#include "cleaning/CleaningPipeline.h"
#include "cleaning/CleaningText.h"
#include "cleaning/EbookMarkers.h"
#include "cleaning/UnicodeCase.h"
#include "cleaning/WordLists.h"
#include "platform/UString.h"

namespace chapters_test {

namespace {

using TSetup = std::function<void(TCleaningJob&)>;

// Setup that changes nothing, so the case runs with the options the job has after JobFor.
void Defaults(TCleaningJob&) {}

// The language is set before LoadWordLists is given the job, and the case's setup runs last, so an
// option it sets overrides anything set earlier.
TCleaningJob JobFor(int32_t language, const TSetup& setup) {
  TCleaningJob job;
  job.languageset = language;
  LoadWordLists(job);
  // A short marker keeps the expected strings readable; CountOf counts it to get the number of
  // chapter starts.
  job.wasnewchapterstring = u"<M>";
  setup(job);
  return job;
}

// Converts to UTF-8 and writes CR and LF as the two-character escapes, so a failing EXPECT_EQ
// prints the line breaks visibly on one line: "a\r\nb" prints as a\r\nb.
std::string Show(const UString& s) {
  std::string out;
  for (char c : Utf16ToUtf8(s)) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

UString U(const char* utf8) { return Utf8ToUtf16(utf8); }

// The text is taken by value, so the caller's input is left unchanged and the processed copy is
// returned. The job is taken by reference so tests can read what ProcessChapters stored in it
// afterwards.
UString Processed(UString text, TCleaningJob& job) {
  ProcessChapters(text, job);
  return text;
}

// Each search restarts one unit past the last hit, so overlapping hits count: "aa" is found twice
// in "aaa". "<M>" cannot overlap itself, so marker counts are exact.
size_t CountOf(const UString& text, UStringView what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != UString::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Sixty characters of front matter before the first heading in the gap test.
const std::string kFront(60, 'f');

// One table row: the name is printed on failure, and input and expected are UTF-8 converted with U
// before the run.
struct TCase {
  const char* name;
  int32_t language;
  TSetup setup;
  std::string input;
  std::string expected;
};

}  // namespace

TEST(ChapterProcessor, Cases) {
  // The expected texts show the shape of a chapter start. The marker becomes "\r\n<M>\r\n\r\n",
  // then the heading, whose CRLF turns into a lone LF, as in "CHAPTER I.\nIt was…". A removed line
  // leaves only a lone "\n" behind.
  const TCase cases[] = {
      {"roman chapter headings, front matter dropped", wlEnglish, Defaults,
       "Front matter here\r\nCHAPTER I.\r\nIt was a dark night.\r\nCHAPTER II.\r\nMorning came.\r\n",
       "\r\n<M>\r\n\r\nCHAPTER I.\nIt was a dark night.\r\n\r\n<M>\r\n\r\nCHAPTER II.\nMorning came.\r\n"},
      {"front matter kept", wlEnglish, [](TCleaningJob& j) { j.checkbox3ischecked = false; },
       "Front matter here\r\nCHAPTER I.\r\nIt was a dark night.\r\n",
       "Front matter here\r\n\r\n<M>\r\n\r\nCHAPTER I.\nIt was a dark night.\r\n"},
      {"headings not kept", wlEnglish, [](TCleaningJob& j) { j.CheckBox24IsChecked = false; },
       "Front matter here\r\nCHAPTER I.\r\nIt was a dark night.\r\n",
       "\r\n<M>\r\n\nIt was a dark night.\r\n"},
      {"mixed-case chapter word still splits", wlEnglish, Defaults,
       "A front line that is long.\r\nChapter 1\r\nThe first chapter text.\r\nChapter 2\r\nMore.\r\n",
       "\r\n<M>\r\n\r\nChapter 1\nThe first chapter text.\r\n\r\n<M>\r\n\r\nChapter 2\nMore.\r\n"},
      {"book line removed, a lone LF stays", wlEnglish, Defaults,
       "Front matter here\r\nCHAPTER I.\r\nbody text that is long enough.\r\nBOOK II. THE RETURN\r\nmore.\r\n",
       "\r\n<M>\r\n\r\nCHAPTER I.\nbody text that is long enough.\r\n\nmore.\r\n"},
      {"book line kept when the option is off", wlEnglish,
       [](TCleaningJob& j) { j.checkbox19ischecked = false; },
       "some text.\r\nBOOK II. THE RETURN\r\n", "some text.\r\nBOOK II. THE RETURN\r\n"},
      {"end-of-book line removed", wlEnglish, Defaults, "some text.\r\nEND OF THE FIRST BOOK\r\n",
       "some text.\r\n\n"},
      {"footnote block up to its closing bracket", wlEnglish, Defaults,
       "Some text.\r\nFOOTNOTE 1: begins\r\ncontinues here]\r\nOrdinary line.\r\n",
       "Some text.\r\n\nOrdinary line.\r\n"},
      {"footnote closed on its own line", wlEnglish, Defaults,
       "Some text.\r\nFootnote 1: short.]\r\nOrdinary line.\r\n",
       "Some text.\r\n\nOrdinary line.\r\n"},
      {"unclosed footnote: the lines after it stay lines", wlEnglish, Defaults,
       "Some text.\r\nFOOTNOTE 1: never closed\r\nline two\r\nline three\r\n",
       "Some text.\r\n\nline two\r\nline three\r\n"},
      {"footnote closed on the unterminated last line", wlEnglish, Defaults,
       "Some text.\r\nFOOTNOTE 1: x\r\nend]", "Some text.\r\n\n"},
      {"unterminated last line appended unprocessed", wlEnglish, Defaults,
       "some text.\r\n  *  *  *", "some text.\r\n  *  *  *"},
      {"star line removed, stars around a word kept", wlEnglish, Defaults,
       "Text here.\r\n  *  *  *  *\r\n\xEF\xBC\x8A\xE3\x80\x80\xEF\xBC\x8A\r\n*Note*\r\n",
       "Text here.\r\n\n\n*Note*\r\n"},
      {"star lines kept when the option is off", wlEnglish,
       [](TCleaningJob& j) { j.checkbox12ischecked = false; }, "Text here.\r\n* * *\r\n",
       "Text here.\r\n* * *\r\n"},
      {"transcriber's note, illustration and bracketed lines", wlEnglish, Defaults,
       "  TRANSCRIBER'S NOTES\r\n[Illustration: a cat]\r\nILLUSTRATION: A DOG\r\n"
       "[Sidenote] He left.\r\n[Unclosed remark\r\nRemark closed]\r\nkept\r\n",
       "\n\n\nHe left.\r\n\n\nkept\r\n"},
      {"empty lines without CR vanish", wlEnglish, Defaults, "a\n\n\nb\n", "a\nb\n"},
      {"style 3: numeral headings", wlEnglish, Defaults,
       "it was a long quiet evening in the town.\r\nXIV. THE STORM\r\n"
       "the rain fell hard all through the night.\r\nMIX\r\nthe end came.\r\nthe quiet\r\n",
       "it was a long quiet evening in the town.\r\n\r\n<M>\r\nXIV. THE STORM\n"
       "the rain fell hard all through the night.\r\n\r\n<M>\r\nMIX\nthe end came.\r\nthe quiet\r\n"},
      {"style 3: numeral headings off", wlEnglish,
       [](TCleaningJob& j) { j.checkbox20ischecked = false; },
       "it was a long quiet evening.\r\nXIV. THE STORM\r\nrain.\r\n",
       "it was a long quiet evening.\r\nXIV. THE STORM\r\nrain.\r\n"},
      {"style 3: page-numbered contents title starts a chapter", wlEnglish, Defaults,
       "THE STORM   12\r\nsome text long enough here to pass the gap.\r\nTHE STORM\r\nmore\r\n",
       "\r\n<M>\r\nTHE STORM\nmore\r\n"},
      {"style 3: heading not kept", wlEnglish,
       [](TCleaningJob& j) { j.CheckBox24IsChecked = false; },
       "some long text before.\r\nXIV.\r\nmore\r\n", "some long text before.\r\n\r\n<M>\nmore\r\n"},
      {"style 3: a title too soon after a break is passed over", wlEnglish,
       [](TCleaningJob& j) { j.CheckBox9IsChecked = true; }, "THE STORM  1\r\nab\r\nTHE STORM\r\n",
       "THE STORM  1\r\nab\r\nTHE STORM\r\n"},
      {"chinese chapter headings", wlChineseSimplified, Defaults,
       "前言很长的一段话在这里。\r\n第一章　开始\r\n正文内容很长很长。\r\n第二章　结束\r\n正文。\r\n",
       "\r\n<M>\r\n\r\n第一章　开始\n正文内容很长很长。\r\n\r\n<M>\r\n\r\n第二章　结束\n正文。\r\n"},
      {"mixed-case french contents word holds back its block", wlFrench, Defaults,
       "Les Trois Amis\r\nCatalogue\r\n  CHAPITRE I. Le départ\r\n  CHAPITRE II. Le retour\r\n"
       "CHAPITRE I. Le départ\r\nIls partirent tôt.\r\nCHAPITRE II. Le retour\r\nIls revinrent.\r\n",
       "\r\n<M>\r\n\r\nCHAPITRE I. Le départ\nIls partirent tôt.\r\n"
       "\r\n<M>\r\n\r\nCHAPITRE II. Le retour\nIls revinrent.\r\n"},
      {"mixed-case spanish contents word holds back its block", wlSpanish, Defaults,
       "El libro\r\nCatálogo\r\n  CAPÍTULO I. La partida\r\nCAPÍTULO I. La partida\r\n"
       "Salieron temprano.\r\n",
       "\r\n<M>\r\n\r\nCAPÍTULO I. La partida\nSalieron temprano.\r\n"},
      {"a line equal to a contents entry starts a chapter, whatever its indentation", wlEnglish,
       Defaults, "CONTENTS\r\n  I. The Storm\r\n\r\nCHAPTER I\r\nRain.\r\nThe Storm\r\nWind.\r\n",
       "\r\n<M>\r\n\r\nCHAPTER I\nRain.\r\n\r\n<M>\r\n\r\nThe Storm\nWind.\r\n"},
      {"a line in capitals starts a chapter", wlEnglish, Defaults,
       "Front matter here\r\nCHAPTER I\r\nRain.\r\nTHE STORM\r\nWind.\r\n",
       "\r\n<M>\r\n\r\nCHAPTER I\nRain.\r\n\r\n<M>\r\n\r\nTHE STORM\nWind.\r\n"},
      {"a short chinese heading ends an indented contents block", wlChineseTraditional, Defaults,
       "書名\r\n目錄\r\n  第一章　序\r\n  第二章　乙\r\n第一章　序\r\n正文正文正文。\r\n"
       "第二章　乙\r\n正文。\r\n",
       "\r\n<M>\r\n\r\n第一章　序\n正文正文正文。\r\n\r\n<M>\r\n\r\n第二章　乙\n正文。\r\n"},
      {"a chinese paragraph with a full-width capital is not a heading", wlChineseTraditional,
       Defaults,
       "魯迅著作全集\r\n\r\n第一章　序\r\n正文正文正文。\r\n　　阿Ｑ不開口。\r\n正文。\r\n",
       "\r\n<M>\r\n\r\n第一章　序\n正文正文正文。\r\n　　阿Ｑ不開口。\r\n正文。\r\n"},
      {"a chinese paragraph indented by two ideographic spaces is not a heading",
       wlChineseTraditional, Defaults,
       "魯迅著作全集\r\n\r\n第一章　序\r\n正文正文正文。\r\n　　第二天他起得很遲。\r\n正文。\r\n",
       "\r\n<M>\r\n\r\n第一章　序\n正文正文正文。\r\n　　第二天他起得很遲。\r\n正文。\r\n"},
      {"mixed-case french transcriber's note line removed", wlFrench, Defaults,
       "Le texte.\r\nNotes du transcripteur\r\nLa suite.\r\n", "Le texte.\r\n\nLa suite.\r\n"},
      {"mixed-case first-book chapter headings split", wlEnglish,
       [](TCleaningJob& j) { j.checkbox19ischecked = false; },
       "Front matter here\r\nBook 1 Chapter 1\r\nThe text of it.\r\nBook 1 Chapter 2\r\nMore.\r\n",
       "\r\n<M>\r\n\r\nBook 1 Chapter 1\nThe text of it.\r\n"
       "\r\n<M>\r\n\r\nBook 1 Chapter 2\nMore.\r\n"},
      {"mixed-case spanish first-book chapter headings split", wlSpanish,
       [](TCleaningJob& j) { j.checkbox19ischecked = false; },
       "Prólogo largo aquí\r\nVolumen 1, Capítulo 1\r\nEl texto.\r\nVolumen 1, Capítulo 2\r\n"
       "Más.\r\n",
       "\r\n<M>\r\n\r\nVolumen 1, Capítulo 1\nEl texto.\r\n"
       "\r\n<M>\r\n\r\nVolumen 1, Capítulo 2\nMás.\r\n"},
      {"an indented chapter-word contents line records its title", wlEnglish, Defaults,
       "CONTENTS\r\n   CHAPTER I. The Storm\r\n\r\nCHAPTER I\r\nRain.\r\nThe Storm\r\nWind.\r\n",
       "\r\n<M>\r\n\r\nCHAPTER I\nRain.\r\n\r\n<M>\r\n\r\nThe Storm\nWind.\r\n"},
      {"headings indented by one ideographic space: a margin line with the chapter word is prose",
       wlChineseSimplified, Defaults,
       "前言很长的一段话在这里。\r\n　第一章　开始\r\n正文内容很长很长。\r\n第二天他起得很迟。\r\n"
       "　第二章　结束\r\n正文。\r\n",
       "\r\n<M>\r\n\r\n　第一章　开始\n正文内容很长很长。\r\n第二天他起得很迟。\r\n"
       "\r\n<M>\r\n\r\n　第二章　结束\n正文。\r\n"},
      {"empty text", wlEnglish, Defaults, "", ""},
  };
  // Each case gets a fresh job, so options and recorded contents entries never carry over from one
  // case to the next.
  for (const TCase& c : cases) {
    TCleaningJob job = JobFor(c.language, c.setup);
    EXPECT_EQ(Show(Processed(U(c.input.c_str()), job)), Show(U(c.expected.c_str()))) << c.name;
  }
}

// With CheckBox9IsChecked on, a 48-character body between two headings yields one marker and 49
// yield two. With it off, the same holds at 3 and 4, so the option raises the minimum body between
// chapter starts.
TEST(ChapterProcessor, MinimumGapBetweenChapters) {
  struct TGap {
    bool headerOption;
    size_t bodyLength;  // characters of the body line, its CR not counted
    size_t markers;
  };
  const TGap gaps[] = {{true, 48, 1}, {true, 49, 2}, {false, 3, 1}, {false, 4, 2}};
  for (const TGap& g : gaps) {
    TCleaningJob job =
        JobFor(wlEnglish, [&](TCleaningJob& j) { j.CheckBox9IsChecked = g.headerOption; });
    // Front matter line, first heading, a body of the given length, second heading, and one
    // closing line.
    const std::string text = kFront + "\r\nCHAPTER I.\r\n" + std::string(g.bodyLength, 'b') +
                             "\r\nCHAPTER II.\r\nEnd.\r\n";
    EXPECT_EQ(CountOf(Processed(U(text.c_str()), job), u"<M>"), g.markers)
        << g.headerOption << " " << g.bodyLength;
  }
}

// The contents block's own lines are dropped, its indented entries are kept in wasmemo6, and each
// later heading still starts a chapter.
TEST(ChapterProcessor, ContentsBlockIsRecordedAndSkipped) {
  TCleaningJob job = JobFor(wlEnglish, Defaults);
  const UString text =
      U("A TALE\r\n\r\nCONTENTS\r\n\r\n   CHAPTER I. THE START\r\n   CHAPTER II. THE END\r\n\r\n"
        "CHAPTER I. THE START\r\nthe body of the first chapter goes on for a while here.\r\n"
        "CHAPTER II. THE END\r\nthe body of the second chapter.\r\n");
  const UString out = Processed(text, job);
  EXPECT_EQ(Show(out), Show(U("\r\n<M>\r\n\r\nCHAPTER I. THE START\n"
                              "the body of the first chapter goes on for a while here.\r\n"
                              "\r\n<M>\r\n\r\nCHAPTER II. THE END\n"
                              "the body of the second chapter.\r\n")));
  // Two entries, as many as the markers in the expected output.
  EXPECT_EQ(job.wasoutputmemo.size(), 2u);
  // The indented lines of the block are its entries: what follows "CHAPTER" and the numeral.
  ASSERT_EQ(job.wasmemo6.size(), 2u);
  EXPECT_EQ(job.wasmemo6[0], u" THE START");
  EXPECT_EQ(job.wasmemo6[1], u" THE END");
}

TEST(ChapterProcessor, ContentsEntriesFromUnindentedLines) {
  // A contents line that starts with a numeral records what follows it, leading space included.
  TCleaningJob job = JobFor(wlEnglish, Defaults);
  const UString text =
      U("CONTENTS\r\n  I. first\r\nCHAPTER II. xy\r\nsome text that is long enough to matter.\r\n");
  Processed(text, job);
  ASSERT_EQ(job.wasmemo6.size(), 1u);
  EXPECT_EQ(job.wasmemo6[0], u" first");
}

// A contents line with a page number at its end records a title, and a later line equal to that
// title starts a chapter.
TEST(ChapterProcessor, ProtectedAmpersandInContentsTitles) {
  struct TAmp {
    const char* contentsLine;
    size_t markers;
  };
  // The word for "and" replaces "&AMP;" with its own spaces.
  const TAmp amps[] = {{"WAR &AMP; PEACE   7", 0}, {"WAR&AMP;PEACE   7", 1}};
  for (const TAmp& a : amps) {
    TCleaningJob job = JobFor(wlEnglish, Defaults);
    const std::string text =
        std::string(a.contentsLine) +
        "\r\nsome text long enough here to pass the gap.\r\nWAR AND PEACE\r\nx\r\n";
    EXPECT_EQ(CountOf(Processed(U(text.c_str()), job), u"<M>"), a.markers) << a.contentsLine;
  }
}

TEST(ChapterProcessor, FullCaseMapping) {
  EXPECT_EQ(FullUpperCase(u"stra\u00DFe"), u"STRASSE");
  EXPECT_EQ(FullLowerCase(u"\u0130"), u"i\u0307");
  struct TCaps {
    const char16_t* text;
    bool inCapitals;
  };
  const TCaps caps[] = {
      {u"CHAPTER I.\r", true}, {u"\u00C9T\u00C9", true}, {u"STRA\u00DFE", false}, {u"&AMP;", true},
      {u"123.", false},        {u"\u7B2C\u4E00", false}, {u"Chapter", false},     {u"", false}};
  for (const TCaps& c : caps) EXPECT_EQ(IsInCapitals(c.text), c.inCapitals) << Utf16ToUtf8(c.text);
}

// The capitals test and upper-casing look each unit up in tables of the one-unit mappings; they
// must agree with ICU's whole-text mappings for every unit, alone and beside a capital letter or a
// digit, and for the texts the tables leave to ICU (surrogate pairs, sigma in its final form).
TEST(ChapterProcessor, CapitalsAgreeWithTheFullMappingsForEveryUnit) {
  // The reference rule: a text is in capitals when upper-casing leaves it unchanged and
  // lower-casing changes it. Text with no cased letter, such as "123." or the empty string, fails
  // the second half.
  auto byMappings = [](const UString& t) { return FullUpperCase(t) == t && FullLowerCase(t) != t; };
  // Every code unit below 0x10000; lone surrogates are skipped here and tested in the list of
  // other texts below.
  for (char32_t c = 0; c < 0x10000; ++c) {
    const char16_t unit = static_cast<char16_t>(c);
    if (IsSurrogate(unit)) continue;
    // Each unit alone, after a capital letter, and before a digit, so context-dependent mappings
    // are compared as well.
    for (const UString& t : {UString(1, unit), UString{u'A', unit}, UString{unit, u'1'}})
      ASSERT_EQ(IsInCapitals(t), byMappings(t)) << static_cast<uint32_t>(c);
    // The upper-case table against ICU's own mapping of the unit.
    char16_t upper[4];
    UErrorCode status = U_ZERO_ERROR;
    // ICU's own upper-casing of the lone unit; the returned length tells how many of the four
    // units it wrote.
    const int32_t length = u_strToUpper(reinterpret_cast<UChar*>(upper), 4,
                                        reinterpret_cast<const UChar*>(&unit), 1, "", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    ASSERT_EQ(FullUpperCase(UString(1, unit)), UString(upper, static_cast<size_t>(length)))
        << static_cast<uint32_t>(c);
  }
  // Texts the one-unit tables do not decide: letters written as surrogate pairs, a capital sigma
  // alone and after another capital, dotted capital I, and unpaired high and low surrogates.
  const UString others[] = {
      u"\U00010400", u"A\U00010428", u"\U00010400\U00010428", u"\u0391\u03A3",
      u"\u03A3",     u"\u0130",      UString(1, u'\xD800'),   UString{u'A', u'\xDC00'}};
  for (const UString& t : others) EXPECT_EQ(IsInCapitals(t), byMappings(t)) << Utf16ToUtf8(t);
}

TEST(ChapterProcessor, LongInputsStayLinear) {
  // A note line with no closing bracket ahead, repeated: every one would start a skip that never
  // ends. The walk must stay one pass plus one, not one per note line.
  std::string text = "text.\r\n";
  // Twenty thousand unclosed note lines, each followed by "line". Every "line\r\n" must survive,
  // so each unclosed note removes only its own line, as in the unclosed-footnote case.
  for (int i = 0; i < 20000; ++i) text += "FOOTNOTE " + std::to_string(i) + "\r\nline\r\n";
  TCleaningJob job = JobFor(wlEnglish, Defaults);
  const UString out = Processed(U(text.c_str()), job);
  EXPECT_EQ(CountOf(out, u"line\r\n"), 20000u);
}

namespace {

// Reads the fixture as raw bytes and converts them from UTF-8. An unreadable file gives an empty
// text, which the caller asserts against.
UString ReadBook(const char* name) {
  std::ifstream in(std::string(QUORLIN_FIXTURES) + "/cleaning/books/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return Utf8ToUtf16(s.str());
}

// The text between markers, as non-blank lines.
std::vector<TStringList> Chapters(const UString& text, UStringView marker) {
  std::vector<TStringList> chapters;
  // Lines before the first marker are front matter and ignored. Blank lines and lines equal to
  // "<p/>" are skipped, so each part holds only its non-blank lines.
  bool started = false;
  for (const UString& line : SplitLines(text)) {
    if (line == marker) {
      chapters.emplace_back();
      started = true;
    } else if (started && !Trim(line).empty() && line != u"<p/>") {
      chapters.back().push_back(line);
    }
  }
  return chapters;
}

struct TBook {
  const char* file;
  int32_t language;
  size_t parts;            // the parts the whole file is split into
  bool contentsGone;       // the contents block is dropped with the front matter
  size_t contentsEntries;  // the entries recorded from the contents block
  // The book's chapters that stand as parts of their own, in order: their first lines.
  std::vector<std::vector<const char*>> chapterStarts;
};

const TBook kBooks[] = {
    {"alice_en.txt",
     wlEnglish,
     12,
     true,
     12,
     {{"CHAPTER I.", "Down the Rabbit-Hole", "Alice was beginning to get very tired"},
      {"CHAPTER II.", "The Pool of Tears", "“Curiouser and curiouser!” cried Alice"},
      {"CHAPTER III.", "A Caucus-Race and a Long Tale", "They were indeed a queer-looking party"},
      {"CHAPTER IV.", "The Rabbit Sends in a Little Bill", "It was the White Rabbit, trotting"},
      {"CHAPTER V.", "Advice from a Caterpillar", "The Caterpillar and Alice looked"},
      {"CHAPTER VI.", "Pig and Pepper", "For a minute or two she stood looking"},
      {"CHAPTER VII.", "A Mad Tea-Party", "There was a table set out under a tree"},
      {"CHAPTER VIII.", "The Queen’s Croquet-Ground", "A large rose-tree stood near"},
      {"CHAPTER IX.", "The Mock Turtle’s Story", "“You can’t think how glad I am"},
      {"CHAPTER X.", "The Lobster Quadrille", "The Mock Turtle sighed deeply"},
      {"CHAPTER XI.", "Who Stole the Tarts?", "The King and Queen of Hearts"},
      {"CHAPTER XII.", "Alice’s Evidence", "“Here!” cried Alice"}}},
    // The contents block is headed "Table des matières", which the French contents word does not
    // name, and its entries are not indented, so they are not held back as contents: each entry is
    // a chapter-word heading, and as a heading straight after another is within the minimum gap,
    // the 67 entries (five of them wrapped onto a second line) and ÉPILOGUE make 37 parts before
    // the first chapter, the last of them holding the INTRODUCTION.
    {"trois_mousquetaires_fr.txt",
     wlFrench,
     40,
     false,
     0,
     {{"CHAPITRE PREMIER", "LES TROIS PRÉSENTS DE M. D'ARTAGNAN PÈRE",
       "Le premier lundi du mois d'avril 1625"},
      {"CHAPITRE II", "L'ANTICHAMBRE DE M. DE TRÉVILLE", "M. de Troisvilles, comme s'appelait"},
      {"CHAPITRE III", "L'AUDIENCE", "M. de Tréville était pour le moment"}}},
    // Nine chapters, of which six stand alone. The headings of chapters 2, 7 and 9 are indented
    // by two ideographic spaces like the paragraphs, and the chapter word allows one (a paragraph
    // such as "　　第二天他起得很遲…" must not become a chapter), so they stay in the parts of
    // chapters 1, 6 and 8. Paragraphs whose only cased letters are the full-width capitals of 阿Ｑ
    // or 小Ｄ are prose, not headings in capitals, and start no parts.
    {"aq_zhengzhuan_zh.txt",
     wlChineseTraditional,
     6,
     true,
     0,
     {{"第一章　序", "　　我要給阿Ｑ做正傳"},
      {"第三章　續優勝記略", "　　然而阿Ｑ雖然常優勝"},
      {"第四章　戀愛的悲劇", "　　有人說﹕有些勝利者"},
      {"第五章　生　計　問　題", "　　阿Ｑ禮畢之後"},
      {"第六章　從中興到末路", "　　在未莊再看見阿Ｑ出現的時候"},
      {"第八章　不　准　革　命", "　　未 莊的人心日見其安靜了"}}},
};

// A prefix test for each of the first lines: rfind with position 0 only matches at the start. A
// part with fewer lines than prefixes fails.
bool StartsWithAll(const TStringList& lines, const std::vector<const char*>& starts) {
  if (lines.size() < starts.size()) return false;
  for (size_t l = 0; l < starts.size(); ++l)
    if (lines[l].rfind(U(starts[l]), 0) != 0) return false;
  return true;
}

}  // namespace

TEST(ChapterProcessor, RealBooksSplitIntoTheirChapters) {
  for (const TBook& book : kBooks) {
    SCOPED_TRACE(book.file);
    const UString text = ReadBook(book.file);
    ASSERT_FALSE(text.empty());
    TCleaningJob job = JobFor(book.language, Defaults);
    UString normalized = text;
    // Line breaks are normalized first here, unlike the table cases, which feed their CR/LF forms
    // unchanged.
    NormalizeLineBreaks(normalized);
    const UString out = Processed(normalized, job);
    const std::vector<TStringList> chapters = Chapters(out, u"<M>");
    EXPECT_EQ(chapters.size(), book.parts);
    EXPECT_EQ(job.wasmemo6.size(), book.contentsEntries);
    // The book's chapters come in order, each as a part of its own.
    size_t at = 0;
    for (const std::vector<const char*>& starts : book.chapterStarts) {
      while (at < chapters.size() && !StartsWithAll(chapters[at], starts)) ++at;
      ASSERT_LT(at, chapters.size()) << "no part starts with " << starts[0];
      ++at;
    }
    // A part starts only at a chapter-word heading or at a line in capitals.
    for (const TStringList& chapter : chapters) {
      ASSERT_FALSE(chapter.empty());
      const UString& first = chapter[0];
      const auto opens = [&](const UString& word) { return first.starts_with(word); };
      // Start_Chapter holds the chapter words the job has after JobFor.
      const bool chapterWord =
          std::any_of(job.Start_Chapter.begin(), job.Start_Chapter.end(), opens);
      EXPECT_TRUE(chapterWord || IsInCapitals(first)) << Utf16ToUtf8(first);
    }
    // Nothing of the front matter is left before the first chapter.
    EXPECT_EQ(out.find(u"<M>"), 2u);
    if (book.contentsGone) {
      EXPECT_EQ(out.find(u"Contents"), UString::npos);
    }
  }
}

// The full cleaning steps with the Gutenberg option set. Parts in outtext are separated by
// "<NEWTEXTFILE/>" rather than the marker used above.
TEST(ChapterProcessor, RealBookThroughThePipeline) {
  TCleaningJob job;
  job.languageset = wlEnglish;
  job.UseGutenbergCheckBox8IsChecked = true;
  job.newtext = ReadBook("alice_en.txt");
  // The second argument is passed as null here, and the run must report Cleaned.
  ASSERT_EQ(RunCleaningSteps(job, nullptr), TCleaningOutcome::Cleaned);
  const std::vector<TStringList> chapters = Chapters(job.outtext, u"<NEWTEXTFILE/>");
  ASSERT_EQ(chapters.size(), 12u);
  EXPECT_EQ(chapters[0][0], u"CHAPTER I.");
  EXPECT_EQ(chapters[11][0], u"CHAPTER XII.");
  // The contents block must be gone from the pipeline's output as well.
  EXPECT_EQ(job.outtext.find(u"Contents"), UString::npos);
}

TEST(ChapterProcessor, MixedCaseChapterWordInARealEbook) {
  // "Chapter 1" headings: the chapter word is matched upper-cased, like the keys it is compared to.
  std::ifstream in(std::string(QUORLIN_FIXTURES) + "/cleaning/pride-and-prejudice-excerpt.txt",
                   std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  std::stringstream bytes;
  bytes << in.rdbuf();
  TCleaningJob job;
  job.languageset = wlEnglish;
  // Both the Gutenberg option and the header option are set, with the start and end marker lists
  // from EbookMarkers.
  job.UseGutenbergCheckBox8IsChecked = job.CheckBox9IsChecked = true;
  job.waslistbox1 = DesignedEbookStartMarkers();
  job.waslistbox2 = DesignedEbookEndMarkers();
  job.newtext = Utf8ToUtf16(bytes.str());
  ASSERT_EQ(RunCleaningSteps(job, nullptr), TCleaningOutcome::Cleaned);
  const std::vector<TStringList> chapters = Chapters(job.outtext, u"<NEWTEXTFILE/>");
  ASSERT_EQ(chapters.size(), 1u);
  EXPECT_EQ(chapters[0][0], u"Chapter 1");
  EXPECT_EQ(chapters[0][1].rfind(u"It is a truth universally acknowledged", 0), 0u);
  // The title in capitals belongs to the front matter and must not survive, so only one part is
  // left.
  EXPECT_EQ(job.outtext.find(u"PRIDE AND PREJUDICE"), UString::npos);
}

TEST(ChapterProcessor, RandomBooksNeverFail) {
  // Lines built from the pieces the tests look for, in any order, with every line-break form.
  const char16_t* pieces[] = {u"CHAPTER ",
                              u"Chapter ",
                              u"IV.",
                              u"XIV",
                              u"THE ",
                              u"CONTENTS",
                              u"FOOTNOTE",
                              u"[",
                              u"]",
                              u"*",
                              u"\uFF0A",
                              u"\u3000",
                              u"  ",
                              u"12",
                              u"\u7B2C",
                              u"\u4E00\u7AE0",
                              u"&AMP;",
                              u"(",
                              u"BOOK ",
                              u"END OF THE ",
                              u"\u00DF",
                              u"\xD800",
                              u"a long lower-case sentence.",
                              u"_",
                              u"\r",
                              u"\n",
                              u"\r\n",
                              u"\r\n",
                              u"\r\n"};
  // A fixed-seed linear congruential generator, so every run builds the same 300 texts. Results
  // are taken from the bits above the low eight, whose period in such a generator is short.
  uint32_t seed = 12345;
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 300; ++round) {
    UString text;
    // Up to 199 pieces per text. The list holds "\r\n" three times so CRLF is drawn more often
    // than a lone CR or LF, and it includes a lone surrogate.
    const uint32_t count = next(200);
    for (uint32_t i = 0; i < count; ++i) text += pieces[next(std::size(pieces))];
    // A language number below seven.
    const int32_t language = static_cast<int32_t>(next(7));
    // The option draws happen inside setup, which JobFor runs after loading the word lists, so the
    // draws keep a fixed order from run to run.
    TCleaningJob job = JobFor(language, [&](TCleaningJob& j) {
      j.CheckBox9IsChecked = next(2) != 0;
      j.CheckBox18IsChecked = next(2) != 0;
      j.CheckBox24IsChecked = next(2) != 0;
      j.checkbox3ischecked = next(2) != 0;
    });
    EXPECT_NO_THROW(ProcessChapters(text, job)) << round;
  }
}

}  // namespace chapters_test
