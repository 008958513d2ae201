// The command-line cleaner as its users call it: arguments, output files, standard error lines
// and exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corpus/SettingsFile.h"
#include "tests/tools/ConvertRun.h"

namespace clean_tool_test {

namespace {

namespace fs = std::filesystem;

struct TResult {
  int status;
  std::string out, err;
};

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string, so a
// stream the tool never wrote compares as empty rather than throwing.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode keeps CR LF pairs and NUL bytes exactly as given, and an existing file is truncated
// first.
void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each test works in its own folder, named by process id and test name, so tests and concurrent
// runs do not share files; it is emptied before and removed after.
class QuorlinClean : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The "quorlin-clean-" prefix under the temp folder is what Fields matches to pick out the
    // report lines naming inputs.
    dir_ = fs::temp_directory_path() / ("quorlin-clean-" + std::to_string(::getpid()) + "-" + test);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // Each argument is wrapped in single quotes so paths with spaces reach the tool as one argument;
  // a tool ended by a signal gives status -1.
  TResult Run(const std::vector<std::string>& args) const {
    std::string command = "'" QUORLIN_CLEAN_TOOL "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    // Both streams go to files in the test folder and are read back at once; each Run overwrites
    // the previous ones.
    command += " >'" + Path("stdout").string() + "' 2>'" + Path("stderr").string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read(Path("stdout")), Read(Path("stderr"))};
  }

  fs::path dir_;
};

// A UTF-8 file with its mark: curly quotes, an underscore, two paragraphs.
const std::string kBook =
    "\xEF\xBB\xBFHe said \xE2\x80\x9Chello\xE2\x80\x9D to my_friend.\r\n\r\nBye.\r\n";

// Splits the lines of standard error that name an input (every input stands in a test's folder)
// into tab-separated fields.
std::vector<std::vector<std::string>> Fields(const std::string& said) {
  // Only lines that start with a test folder path survive, dropping whatever else the tool or a
  // reader prints.
  const std::string err =
      tool_run::LinesNaming(said, (fs::temp_directory_path() / "quorlin-clean-").string());
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    std::vector<std::string> fields;
    size_t f = start;
    while (true) {
      const size_t tab = err.find('\t', f);
      // A tab past this line's newline belongs to a later line, so the field ends at the newline:
      // "a\tb\nc" gives {"a","b"} and then {"c"}.
      if (tab == std::string::npos || tab > end) {
        fields.push_back(err.substr(f, end - f));
        break;
      }
      fields.push_back(err.substr(f, tab - f));
      f = tab + 1;
    }
    lines.push_back(fields);
    // A trailing newline makes start equal err.size(), so no empty last line is added.
    start = end + 1;
  }
  return lines;
}

// With no --out the text goes to standard output: the mark is dropped, curly quotes become
// straight, the underscore goes, the blank line becomes <p/> and the final CR LF is not kept.
TEST_F(QuorlinClean, OneFileGoesToStandardOutputWithItsCountsOnStandardError) {
  Write(Path("book.txt"), kBook);
  const TResult result = Run({Path("book.txt").string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "He said \"hello\" to myfriend.\r\n<p/>\r\nBye.");
  const auto lines = Fields(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  // The four fields are path, milliseconds, intake characters and output characters.
  ASSERT_EQ(lines[0].size(), 4u);
  EXPECT_EQ(lines[0][0], Path("book.txt").string());
  EXPECT_NE(lines[0][1].find_first_of("0123456789"), std::string::npos);
  EXPECT_EQ(lines[0][2], "37") << "characters of the intake text: CR LF breaks, none at the end";
  // Output characters: 8 + 7 quoted + 4 + 9 "myfriend." + 2 + 4 "<p/>" + 2 + 4 "Bye." = 40.
  EXPECT_EQ(lines[0][3], "40");
}

TEST_F(QuorlinClean, SettingsFileChangesTheDefaultsAndFilesGoToTheOutputFolder) {
  Write(Path("book.txt"), kBook);
  // The explicit length of 8 is needed because the literal holds NUL bytes: the FF FE mark, then
  // A, _ and B, each followed by a NUL.
  Write(Path("other.md"), std::string("\xFF\xFE"
                                      "A\0_\0B\0",
                                      8));  // UTF-16 LE with its mark
  Write(Path("only-p.vqzLoomwork"), SettingsFileBytes({u"0", u"0", {u"CheckBox36"}}));
  const TResult result =
      Run({"--settings", Path("only-p.vqzLoomwork").string(), "--out", Path("out/nested").string(),
           Path("book.txt").string(), Path("other.md").string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.out.empty());
  // With these settings the quotes and the underscore stay as they were, while the blank line
  // still becomes <p/>.
  EXPECT_EQ(Read(Path("out/nested/book.txt")),
            "He said \xE2\x80\x9Chello\xE2\x80\x9D to my_friend.\r\n<p/>\r\nBye.");
  // The UTF-16 input is written out as "A_B", and its .md extension becomes .txt in the nested
  // folder, which the tool creates.
  EXPECT_EQ(Read(Path("out/nested/other.txt")), "A_B");
  EXPECT_EQ(Fields(result.err).size(), 2u);
}

// The report lines follow the order of the arguments, and the good file is still written after two
// failures.
TEST_F(QuorlinClean, AFileThatFailsCostsOnlyItselfAndSetsStatusOne) {
  Write(Path("book.txt"), kBook);
  fs::create_directories(Path("folder"));
  const TResult result = Run({"--out", Path("out").string(), Path("missing.txt").string(),
                              Path("folder").string(), Path("book.txt").string()});
  EXPECT_EQ(result.status, 1);
  const auto lines = Fields(result.err);
  ASSERT_EQ(lines.size(), 3u);
  // A failed input gives a two-field line: its path and the reason it could not be opened.
  const auto failed = [&](const char* name, const std::string& reason) {
    return std::vector<std::string>{Path(name).string(),
                                    "Cannot open file \"" + Path(name).string() + "\": " + reason};
  };
  EXPECT_EQ(lines[0], failed("missing.txt", "No such file or directory"));
  EXPECT_EQ(lines[1], failed("folder", "it is not a document file (a folder)"));
  EXPECT_EQ(lines[2].size(), 4u);
  EXPECT_TRUE(fs::exists(Path("out/book.txt")));
}

// The name is checked before the file is read: the second file, a document that would be refused
// as no text, reports the name taken.
TEST_F(QuorlinClean, AFileWhoseOutputNameIsTakenFailsInsteadOfReplacingIt) {
  Write(Path("book.txt"), kBook);
  // Both inputs have the stem "book", so both map to out/book.txt; the %PDF start would otherwise
  // get the file refused as not text.
  Write(Path("book.md"), "%PDF-1.4 Second text.");
  const TResult result =
      Run({"--out", Path("out").string(), Path("book.txt").string(), Path("book.md").string()});
  EXPECT_EQ(result.status, 1);
  const auto lines = Fields(result.err);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 4u);
  ASSERT_EQ(lines[1].size(), 2u);
  EXPECT_NE(lines[1][1].find("An earlier file of this run"), std::string::npos) << lines[1][1];
  // The first file's output is not replaced by the second's text.
  EXPECT_EQ(Read(Path("out/book.txt")).find("Second"), std::string::npos);
}

// Documents and other binary files are refused before anything is written, on standard output
// or into the folder; text with NUL bytes in UTF-16 or UTF-32 is text.
TEST_F(QuorlinClean, DocumentsAndBinaryFilesAreRefused) {
  using namespace std::string_literals;
  const std::string ascii = "A line of text.\n";
  // UTF-16 follows each ASCII byte with one NUL and UTF-32 with three, so NUL bytes alone must not
  // make these inputs refused.
  std::string utf16 = "\xFF\xFE"s, utf32 = "\xFF\xFE\0\0"s;
  for (char c : ascii) {
    utf16 += std::string{c, '\0'};
    utf32 += std::string{c, '\0', '\0', '\0'};
  }
  struct Case {
    const char* name;
    std::string bytes;
    bool refused;
  };
  // The two NUL cases bound the check: a NUL after 1000 bytes is refused, one after 1024 bytes is
  // not.
  const Case cases[] = {
      {"a.docx", "PK\x03\x04\x14\0\0\0\x08\0word/document.xml"s, true},
      {"empty.zip", "PK\x05\x06"s + std::string(18, '\0'), true},
      {"a.doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(504, '\0'), true},
      {"a.pdf", "%PDF-1.7\n1 0 obj << >> endobj\n"s, true},
      {"nul.txt", std::string(1000, 'a') + '\0' + ascii, true},
      {"late-nul.txt", std::string(1024, 'a') + '\0' + ascii, false},
      {"utf16.txt", utf16, false},
      {"utf32.txt", utf32, false},
      {"plain.txt", ascii, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(Path(c.name), c.bytes);
    // Each case runs twice, once to standard output and once into a folder, and a refusal must
    // write nothing either way.
    for (const bool toFolder : {false, true}) {
      std::vector<std::string> args = {Path(c.name).string()};
      if (toFolder) args.insert(args.begin(), {"--out", Path("out").string()});
      const TResult result = Run(args);
      const auto lines = Fields(result.err);
      ASSERT_EQ(lines.size(), 1u);
      // The output is named by the stem plus .txt, so a.docx would become out/a.txt; the refused
      // a.* cases never create it.
      const fs::path written = Path("out") / (fs::path(c.name).stem().string() + ".txt");
      if (c.refused) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(lines[0], (std::vector<std::string>{
                                Path(c.name).string(),
                                "not a text file: convert it with quorlin-convert --settings"}));
        EXPECT_TRUE(result.out.empty());
        EXPECT_FALSE(fs::exists(written));
      } else {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(lines[0].size(), 4u);
        // An accepted file writes into the folder only on the run with --out.
        EXPECT_EQ(fs::exists(written), toFolder);
      }
    }
  }
}

TEST_F(QuorlinClean, UsageErrorsAndUnreadableSettingsCleanNothing) {
  Write(Path("book.txt"), kBook);
  // Plain key=value text that is not a settings file fails to load just as a missing file does,
  // with status 1 instead of 2.
  Write(Path("utf8.vqzLoomwork"), "combobox1=0\r\ncombobox2=0");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{}, 2, "no file to clean"},
      {{"--verbose", Path("book.txt").string()}, 2, "unknown option --verbose"},
      {{Path("book.txt").string(), Path("book.txt").string()}, 2, "several files need --out DIR"},
      {{Path("book.txt").string(), "--settings"}, 2, "--settings needs a value"},
      {{"--settings", Path("utf8.vqzLoomwork").string(), Path("book.txt").string()},
       1,
       "Unable to load settings file:"},
      {{"--settings", Path("none.vqzLoomwork").string(), Path("book.txt").string()},
       1,
       "Unable to load settings file:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const TResult result = Run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty());
  }
}

// Grouped file splitting without entries (no settings file holds them): the steps that need
// them are named once, a text long enough is saved whole, and a save that writes nothing fails
// with its reason instead of reporting success.
TEST_F(QuorlinClean, GroupedSplittingWithoutEntriesSavesTheTextOrSaysWhyNot) {
  Write(Path("book.txt"), "A text that holds no marker at all.\r\n");
  Write(Path("tiny.txt"), "ab\r\n");
  Write(Path("grouped.vqzLoomwork"),
        SettingsFileBytes({u"0", u"0", {u"CheckBox30", u"CheckBox38", u"CheckBox40"}}));
  const TResult result =
      Run({"--settings", Path("grouped.vqzLoomwork").string(), "--save-as", "txt", "--out",
           Path("out").string(), Path("book.txt").string(), Path("tiny.txt").string()});
  EXPECT_EQ(result.status, 1) << result.err;
  // With two inputs, each step that needs entries is still named only once.
  for (const char* step : {"\"Split files\"", "\"Cut strings\""}) {
    const size_t at = result.err.find(step);
    EXPECT_NE(at, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(step, at + 1), std::string::npos) << "said once";
  }
  // With no marker the whole text is saved as the first part, with a UTF-8 mark and without its
  // final CR LF.
  EXPECT_EQ(Read(Path("out/book_001_001.TXT")),
            "\xEF\xBB\xBF"
            "A text that holds no marker at all.");
  // "ab" is only two characters, under the ten needed, so nothing is saved and the reason is
  // reported on its line.
  EXPECT_NE(
      result.err.find(Path("tiny.txt").string() +
                      "\tNothing was saved: no part of the text is longer than 10 characters."),
      std::string::npos)
      << result.err;
  // Exactly one file, the book's part, stands in the output folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()), 1);
}

}  // namespace

}  // namespace clean_tool_test
