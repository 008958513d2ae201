// The list's rules without a window: accepted files, hosts and folders, the shortened display,
// which site-map addresses become rows, start times, and the choice of the next row.
#include <gtest/gtest.h>

#include "corpus/ListChoice.h"
#include "corpus/ListRules.h"

namespace list_rules_test {

namespace {

// Converts to UTF-8 so gtest can compare against narrow literals and print the value when a check
// fails.
std::string S(const UString& text) { return Utf16ToUtf8(text); }

}  // namespace

// Each path goes through all four rules. Extensions match in any case (.TXT, .XLS). A name with no
// extension is accepted, and a dot in a folder name does not count as an extension. Only the last
// extension counts, so notes.txt.bak is refused. .xlsx and .xls are list workbooks rather than
// documents but are still offered for a drop, while .xlsm is offered but is neither. A file at the
// root gives "/" as its folder.
TEST(ListRules, IntakeFiltersAndNames) {
  struct TCase {
    const char16_t* Path;
    bool Accepted, Workbook, DropOffered;
    const char* Folder;
  };
  const TCase cases[] = {
      {u"/home/u/docs/x.TXT", true, false, true, "docs"},
      {u"/home/u/docs/y.docx", true, false, true, "docs"},
      {u"/home/u/docs/README", true, false, true, "docs"},
      {u"/home/u/my.folder/README", true, false, true, "my.folder"},
      {u"/home/u/docs/p.png", false, false, false, "docs"},
      {u"/home/u/docs/notes.txt.bak", false, false, false, "docs"},
      {u"/home/u/docs/list.xlsx", false, true, true, "docs"},
      {u"/home/u/docs/list.XLS", false, true, true, "docs"},
      {u"/home/u/docs/list.xlsm", false, false, true, "docs"},
      {u"/x.pdf", true, false, true, "/"},
      {u"/home/u/t.utf-8", true, false, true, "u"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(S(c.Path));
    EXPECT_EQ(IsAcceptedDocument(c.Path), c.Accepted);
    EXPECT_EQ(IsListWorkbook(c.Path), c.Workbook);
    EXPECT_EQ(IsDropOffered(c.Path), c.DropOffered);
    EXPECT_EQ(S(ParentFolderName(c.Path)), c.Folder);
  }
  EXPECT_EQ(S(EntryHost(u"https://example.org/a/b")), "example.org");
  EXPECT_EQ(S(EntryHost(u"http://example.org")), "example.org");
  EXPECT_EQ(S(EntryHost(u"https://")), "");
}

TEST(ListRules, SitemapRowsAreNewRemoteAddressesOnly) {
  const std::vector<UString> addresses = {
      u"https://example.org/a",      u"https://example.org/b",
      u"https://example.org/a",      u"HTTPS://Example.org/c",
      u"file:///etc/passwd",         u"/home/u/.ssh/id_rsa",
      u"https:///etc/passwd",        u"ftp://example.org/x",
      u"https://example.org/listed", u"http://example.org/d\n/home/u/x",
      u"http://example.org/e"};
  const std::vector<UString> existing = {u"https://example.org/listed"};
  std::vector<std::string> rows;
  for (const UString& row : NewSitemapRows(addresses, existing)) rows.push_back(S(row));
  EXPECT_EQ(rows, (std::vector<std::string>{"https://example.org/a", "https://example.org/b",
                                            "https://Example.org/c", "http://example.org/e"}));
  for (const std::string& row : rows) EXPECT_TRUE(IsWebEntry(Utf8ToUtf16(row))) << row;
}

// The offset is in seconds east of UTC, applied to the instant. For example, 1765645259 at -19800
// (-05:30) formats as 11:30:59 local time, and parsing that text gives back the same seconds.
TEST(ListRules, StartTimesReadBackToTheSameInstant) {
  struct TCase {
    int64_t Seconds;
    int Offset;
    const char* Text;
  };
  const TCase cases[] = {
      {0, 0, "1970-01-01 00:00:00 +00:00"},
      {1765645200, 3600, "2025-12-13 18:00:00 +01:00"},
      {1765645259, -5 * 3600 - 1800, "2025-12-13 11:30:59 -05:30"},
      {951782400, 0, "2000-02-29 00:00:00 +00:00"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(S(FormatListTime(c.Seconds, c.Offset)), c.Text);
    EXPECT_EQ(ParseListTime(Utf8ToUtf16(c.Text)), c.Seconds);
  }
  // Parsing needs the full date, time and offset. It refuses an impossible date (Feb 30) or hour
  // 24, and any trailing text; the leap day above is accepted.
  for (const char16_t* bad :
       {u"", u"13/12/2025 18:00", u"2025-12-13 18:00:00", u"2025-02-30 18:00:00 +00:00",
        u"2025-12-13 24:00:00 +00:00", u"2025-12-13 18:00:00 +00:00x"})
    EXPECT_FALSE(ParseListTime(bad).has_value()) << S(bad);
}

// Row -1 means no row is chosen. Waiting is set when a web row is held back because its host
// started a row 30 seconds or less before Now. In that case a local row or a row of another host
// is taken instead. The search begins at Start, wraps to the top, and never takes a row with an
// empty host.
TEST(ListChoice, WebRowsFirstWithADomainRestAndWrapFromTheStart) {
  const int64_t t0 = 1765645200;
  const UString started = FormatListTime(t0, 0);
  struct TCase {
    const char* Name;
    std::vector<TListRowView> Rows;
    int Start;
    int64_t Now;
    int Row;
    bool Waiting;
  };
  const TListRowView web1{u"https://h/1", u"h", u"", 0};
  const TListRowView web1Started{u"https://h/1", u"h", started, kStartedColor};
  const TListRowView web2{u"https://h/2", u"h", u"", 0};
  const TListRowView other{u"https://g/1", u"g", u"", 0};
  const TListRowView local{u"/docs/a.txt", u"docs", u"", 0};
  const TListRowView noHost{u"https://", u"", u"", 0};
  const TListRowView done{u"/docs/b.txt", u"docs", started, 0};
  const TCase cases[] = {
      {"web before local", {local, web1, web2}, 0, t0, 1, false},
      {"same host waits, local meanwhile", {web1Started, web2, local}, 0, t0 + 10, 2, true},
      {"30 whole seconds are not enough", {web1Started, web2, done}, 0, t0 + 30, -1, true},
      {"more than 30 seconds", {web1Started, web2, local}, 0, t0 + 31, 1, false},
      {"another host does not wait", {web1Started, web2, other}, 0, t0 + 1, 2, true},
      {"start row first", {local, done, local}, 2, t0, 2, false},
      {"wraps to the top", {local, done, done}, 1, t0, 0, false},
      {"no host is never taken", {noHost, done}, 0, t0, -1, false},
      {"end of list", {done, web1Started}, 0, t0 + 100, -1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TListChoice choice = ChooseNextRow(c.Rows, c.Start, c.Now);
    EXPECT_EQ(choice.Row, c.Row);
    EXPECT_EQ(choice.Waiting, c.Waiting);
  }
}

// Rows 0, 1, 2 and 3 all have text in their start column and are passed over; row 4 has none and
// is taken. Only the row with kStartedColor is newly marked as skipped. SkippedCount counts it
// plus the row already in kSkippedColor, which gives 2.
TEST(ListChoice, StartedRowsBecomeSkippedAndAreCounted) {
  const UString t = FormatListTime(1000, 0);
  const std::vector<TListRowView> rows = {{u"/a", u"", t, kStartedColor},
                                          {u"/b", u"", t, kSkippedColor},
                                          {u"/c", u"", t, 0},
                                          {u"/d", u"", u"No text in column 3", kNoTextColor},
                                          {u"/e", u"", u"", 0}};
  const TListChoice choice = ChooseNextRow(rows, 0, 2000);
  EXPECT_EQ(choice.NewlySkipped, std::vector<int>{0});
  EXPECT_EQ(choice.SkippedCount, 2);
  EXPECT_EQ(choice.Row, 4);
}

}  // namespace list_rules_test
