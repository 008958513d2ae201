/*
 * Checks SplitDialogue, which rewrites a job's text as line pairs: "<NEWTEXTFILE/>1" followed by a
 * line's quoted speech, and "<NEWTEXTFILE/>2" followed by its narrative, with the job's split
 * marker standing where text was cut out. Split runs text through the step and returns its output
 * lines. The table cases fix the behaviour for each kind of quotation mark. The novel test
 * reverses the split: it rebuilds each source line from its two parts and requires that only
 * quotation marks were lost.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cleaning/CleaningText.h"
#include "cleaning/DialogueSplit.h"
#include "platform/UString.h"

namespace dialogue_test {

namespace {

// Every non-empty result must end in CR LF, so the expected lists carry no trailing empty line and
// an empty input gives an empty list.
TStringList Split(const char* line, const char16_t* splitMarker = u" \u2026 ") {
  TCleaningJob job;
  job.outtext = Utf8ToUtf16(line);
  job.replacerfordialognarrative = splitMarker;
  SplitDialogue(job);
  if (!job.outtext.empty()) {
    EXPECT_EQ(job.outtext.substr(job.outtext.size() - 2), u"\r\n");
  }
  return SplitLines(job.outtext);
}

TStringList Lines(std::initializer_list<const char*> lines) {
  TStringList out;
  for (const char* l : lines) out.push_back(Utf8ToUtf16(l));
  return out;
}

struct TCase {
  const char* name;
  const char* input;
  TStringList expected;
};

}  // namespace

TEST(DialogueSplit, Cases) {
  const TCase cases[] = {
      {"quotation inside narrative", "He said \xE2\x80\x9CHello there\xE2\x80\x9D and left.",
       Lines({"<NEWTEXTFILE/>1", " … Hello there", "<NEWTEXTFILE/>2", "He said  …  and left."})},
      {"no quotes", "Plain narrative.", Lines({"<NEWTEXTFILE/>2", "Plain narrative."})},
      {"all quotation", "\xE2\x80\x9CYes.\xE2\x80\x9D", Lines({"<NEWTEXTFILE/>1", " … Yes."})},
      {"two quotations with straight quotes", "\"A,\" she said, \"B.\"",
       Lines({"<NEWTEXTFILE/>1", " … A, … B.", "<NEWTEXTFILE/>2", " …  she said, "})},
      {"corner brackets", "「はい」と言った",
       Lines({"<NEWTEXTFILE/>1", " … はい", "<NEWTEXTFILE/>2", " … と言った"})},
      {"contraction ends a single quotation", "\xE2\x80\x98I don't know\xE2\x80\x99",
       Lines({"<NEWTEXTFILE/>1", " … I don", "<NEWTEXTFILE/>2", " … t know\xE2\x80\x99"})},
      {"backtick opens a single quotation", "`Hi' he said",
       Lines({"<NEWTEXTFILE/>1", " … Hi", "<NEWTEXTFILE/>2", " …  he said"})},
      {"a closer with nothing open is ordinary", "it\xE2\x80\x9D ends",
       Lines({"<NEWTEXTFILE/>2", "it\xE2\x80\x9D ends"})},
      {"an opener already open is ordinary",
       "\xE2\x80\x9C"
       "a\xE2\x80\x9C"
       "b",
       Lines({"<NEWTEXTFILE/>1",
              " … a\xE2\x80\x9C"
              "b"})},
      {"unclosed quotation ends with its line", "\xE3\x80\x8Eopen\r\nnext",
       Lines({"<NEWTEXTFILE/>1", " … open", "<NEWTEXTFILE/>2", "next"})},
      {"nested angle and corner marks", "《书「名」》后",
       Lines({"<NEWTEXTFILE/>1", " … 书名", "<NEWTEXTFILE/>2", " … 后"})},
      {"a question mark is ordinary", "Why? he asked", Lines({"<NEWTEXTFILE/>2", "Why? he asked"})},
      {"empty lines and lines of quotation marks only vanish",
       "\r\n\xE2\x80\x9C\xE2\x80\x9D\r\n\r\nx", Lines({"<NEWTEXTFILE/>2", "x"})},
      {"empty text", "", TStringList{}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Split(c.input), c.expected) << c.name;
}

// An empty marker becomes one space, so "a \"b\" c" leaves "a ", that space and " c" as narrative:
// three spaces between a and c.
TEST(DialogueSplit, EmptySplitMarkerIsOneSpace) {
  EXPECT_EQ(Split("a \"b\" c", u""), Lines({"<NEWTEXTFILE/>1", " b", "<NEWTEXTFILE/>2", "a   c"}));
}

// A job whose split marker is left as constructed still writes space, ellipsis, space, and the
// narrative keeps the space before the quotation.
TEST(DialogueSplit, OutputEndsWithCrLf) {
  TCleaningJob job;
  job.outtext = u"a \u201Cb\u201D";
  SplitDialogue(job);
  EXPECT_EQ(job.outtext, u"<NEWTEXTFILE/>1\r\n \u2026 b\r\n<NEWTEXTFILE/>2\r\na \r\n");
}

namespace {

// Only these characters may be missing when a line is compared with its reassembly.
bool IsQuoteMark(char16_t c) {
  switch (c) {
    case u'"':
    case u'\'':
    case u'`':
    case 0x201C:
    case 0x201D:
    case 0x2018:
    case 0x2019:
    case 0x300A:
    case 0x300B:
    case 0x300C:
    case 0x300D:
    case 0x300E:
    case 0x300F: return true;
    default: return false;
  }
}

// n markers give n + 1 pieces, empty ones included, so a part that starts with the marker yields
// an empty first piece.
std::vector<UString> Segments(UStringView part, UStringView marker) {
  std::vector<UString> out;
  size_t start = 0;
  for (size_t at = part.find(marker); at != UStringView::npos; at = part.find(marker, start)) {
    out.emplace_back(part.substr(start, at - start));
    start = at + marker.size();
  }
  out.emplace_back(part.substr(start));
  return out;
}

// Puts a line back together from its parts: the dialogue part begins with the marker, the
// narrative part begins with it when the line began with dialogue; the pieces alternate.
UString Interleave(const UString* dialogue, const UString* narrative, UStringView marker) {
  std::vector<UString> d = dialogue ? Segments(*dialogue, marker) : std::vector<UString>{};
  std::vector<UString> n = narrative ? Segments(*narrative, marker) : std::vector<UString>{};
  if (!d.empty()) d.erase(d.begin());  // before the leading marker
  const bool dialogueFirst = !n.empty() && n.front().empty() && dialogue;
  if (dialogueFirst) n.erase(n.begin());
  UString out;
  size_t i = 0, j = 0;
  // Example: "He said “Hello there” and left." gives d = {"Hello there"} and n = {"He said ", "
  // and left."}. Narrative leads, so the result is "He said Hello there and left."
  bool takeDialogue = dialogueFirst || n.empty();
  while (i < d.size() || j < n.size()) {
    if (takeDialogue && i < d.size()) out += d[i++];
    else if (!takeDialogue && j < n.size()) out += n[j++];
    else out += takeDialogue ? n[j++] : d[i++];
    takeDialogue = !takeDialogue;
  }
  return out;
}

// The kept characters are the line in order with only quotation marks left out.
bool KeepsAllButQuotes(UStringView line, UStringView kept) {
  // Greedy subsequence check: each line character either matches the next kept character or must
  // be a quotation mark, and leftover kept characters fail.
  size_t k = 0;
  for (char16_t c : line) {
    if (k < kept.size() && kept[k] == c) ++k;
    else if (!IsQuoteMark(c)) return false;
  }
  return k == kept.size();
}

UString ReadUtf8(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return Utf8ToUtf16(s.str());
}

}  // namespace

// o is the next unread output line. Each source line claims at most one dialogue pair and then one
// narrative pair.
TEST(DialogueSplit, EveryCharacterOfANovelLandsInOnePartInOrder) {
  const char* books[] = {"alice_en.txt", "trois_mousquetaires_fr.txt", "aq_zhengzhuan_zh.txt"};
  size_t withDialogue = 0;
  for (const char* book : books) {
    const UString text = ReadUtf8(std::string(QUORLIN_FIXTURES) + "/cleaning/books/" + book);
    ASSERT_GT(text.size(), 500u) << book;
    constexpr UStringView kMarker = u"\u0001";
    // A marker found in the book would make Segments cut the book's own text.
    ASSERT_EQ(text.find(kMarker), UString::npos);
    TCleaningJob job;
    job.outtext = text;
    job.replacerfordialognarrative = UString(kMarker);
    SplitDialogue(job);
    const TStringList out = SplitLines(job.outtext);
    const UString dialogueMarker = u"<NEWTEXTFILE/>1", narrativeMarker = u"<NEWTEXTFILE/>2";
    size_t o = 0;
    for (const UString& line : SplitLines(text)) {
      const UString* dialogue = nullptr;
      const UString* narrative = nullptr;
      size_t next = o;
      if (next + 1 < out.size() && out[next] == dialogueMarker) {
        dialogue = &out[next + 1];
        next += 2;
      }
      if (next + 1 < out.size() && out[next] == narrativeMarker) {
        narrative = &out[next + 1];
        next += 2;
      }
      // The narrative part may belong to the next line; it belongs here when the line needs it.
      if (dialogue && narrative &&
          !KeepsAllButQuotes(line, Interleave(dialogue, narrative, kMarker)) &&
          KeepsAllButQuotes(line, Interleave(dialogue, nullptr, kMarker))) {
        // The pair stays unread so the next source line can claim it.
        narrative = nullptr;
        next -= 2;
      }
      const UString kept = Interleave(dialogue, narrative, kMarker);
      // Empty lines and lines of quotation marks alone produce nothing, so o stays put.
      if (!KeepsAllButQuotes(line, kept) && KeepsAllButQuotes(line, u"")) continue;  // no output
      ASSERT_TRUE(KeepsAllButQuotes(line, kept)) << book << ": " << Utf16ToUtf8(line);
      withDialogue += dialogue ? 1 : 0;
      o = next;
    }
    EXPECT_EQ(o, out.size()) << book;
  }
  // Over 20 lines with dialogue shows the fixtures reach the quotation paths.
  EXPECT_GT(withDialogue, 20u);
}

}  // namespace dialogue_test
