// The command-line converter as a measuring script runs it: output, per-file report lines and
// exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ZipPackage.h"
#include "tests/pdf/pdf_test_support.h"
#include "tests/tools/ConvertRun.h"
#include "tests/worker/StuckShare.h"

namespace convert_tool_test {

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ConvertTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quorlin-convert-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in" / "sub");
    Write("in/a.txt", "caf\xC3\xA9\r\nline two");
    Write("in/b.txt", "caf\xE9");
    Write("in/c.pdf", "%PDF-1.4");
    Write("in/skip.bin", "binary");
    Write("in/sub/deeper.txt", "not walked");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // Runs the tool in the test folder; gives its exit status, standard output and error. A tool
  // that has not ended after two minutes is killed (-1).
  int Run(const std::string& args) {
    const std::string command = "cd '" + dir_.string() + "' && timeout -s KILL 120 '" +
                                QUORLIN_CONVERT_TOOL "' " + args + " > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    out_ = Read(dir_ / "out.txt");
    err_ = Read(dir_ / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
  std::string out_, err_;
};

// The report line without its milliseconds.
std::string Report(const std::string& err, const std::string& path) {
  const size_t at = err.find(path + "\t");
  if (at == std::string::npos) return "missing";
  const size_t end = err.find('\n', at);
  std::string line = err.substr(at, end - at);
  const size_t ms = line.find('\t') + 1;
  return line.erase(ms, line.find('\t', ms) - ms + 1);
}

TEST_F(ConvertTool, ConvertsFilesAndFoldersAndReportsEach) {
  EXPECT_EQ(Run("in/a.txt"), 0);
  EXPECT_EQ(out_, "caf\xC3\xA9\nline two\n");
  EXPECT_EQ(Report(err_, "in/a.txt"), "in/a.txt\t12\tok");

  EXPECT_EQ(Run("--out result in"), 1);
  EXPECT_EQ(Read(dir_ / "result" / "a.txt.txt"), "caf\xC3\xA9\nline two\n");
  EXPECT_FALSE(fs::exists(dir_ / "result" / "b.txt.txt"));
  EXPECT_EQ(
      Report(err_, "in/b.txt"),
      "in/b.txt\t0\tThere was a problem loading this file: in/b.txt Tip: Check file encoding settings: "
      "No mapping for the Unicode character exists in the target multi-byte code page.");
  // The window's message, then the reader's own reason.
  EXPECT_EQ(
      Report(err_, "in/c.pdf"),
      "in/c.pdf\t0\tThere was a problem loading this file: in/c.pdf: Incorrect PDF: no pages found");
  EXPECT_EQ(err_.find("skip.bin"), std::string::npos);
  EXPECT_EQ(err_.find("deeper"), std::string::npos);

  EXPECT_EQ(Run("--encoding ansi in/b.txt"), 0);
  EXPECT_EQ(out_, "caf\xC3\xA9\n");
  EXPECT_EQ(Run("--settings missing.vqzLoomwork in/a.txt"), 1);
}

// Two inputs of one name in a batch: the second is refused for its output name before it is
// read (a damaged file would otherwise report its own fault), and the first output stays.
TEST_F(ConvertTool, AnOutputNameTakenInTheRunIsRefusedBeforeTheInputIsRead) {
  Write("in/sub/a.txt", "caf\xE9");
  EXPECT_EQ(Run("--out result in/a.txt in/sub/a.txt"), 1);
  EXPECT_EQ(Read(dir_ / "result" / "a.txt.txt"), "caf\xC3\xA9\nline two\n");
  EXPECT_EQ(Report(err_, "in/sub/a.txt"),
            "in/sub/a.txt\t0\tAn earlier file of this run was written to result/a.txt.txt.");
}

// A book that lost a chapter loads the rest and says what it lost in place of "ok".
TEST_F(ConvertTool, FilesReadInPartSaySo) {
  auto zip = TZipWriter::ToMemory();
  const auto add = [&](const char* name, const std::string& text) {
    zip->Add(Utf8ToUtf16(name), std::vector<uint8_t>(text.begin(), text.end()),
             TZipCompression::Deflated);
  };
  add("META-INF/container.xml",
      "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>");
  add("content.opf",
      "<package><manifest><item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
      "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>");
  add("a.xhtml", "<html><body><p>Kept chapter</p></body></html>");
  const std::vector<uint8_t> bytes = zip->Close();
  Write("in/book.epub", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(Run("in/book.epub"), 0);
  EXPECT_EQ(out_, "Kept chapter\n");
  EXPECT_EQ(Report(err_, "in/book.epub"),
            "in/book.epub\t12\tpartial: 1 chapter(s) could not be read");
}

// A small document that says one thing again and again, far past what its size allows a reader to
// write: what was written before the cut loads, and the report says the rest was not read.
TEST_F(ConvertTool, ADocumentPastItsOutputBudgetIsReadInPart) {
  // A page that draws one form of a thousand words two thousand times.
  std::string words = "BT /F1 9 Tf";
  for (int i = 0; i < 1000; ++i)
    words += " 1 0 0 1 " + std::to_string(20 + 11 * (i % 50)) + " " + std::to_string(20 + i % 700) +
             " Tm (w" + std::to_string(i) + ") Tj";
  words += " ET";
  std::string draws;
  for (int i = 0; i < 2000; ++i) draws += "/X0 Do\n";
  const auto stream = [](const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  };
  const std::string resources =
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
      "/XObject << /X0 6 0 R >> >>";
  Write("in/repeat.pdf",
        pdftest::BuildPDF(
            {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
             {3,
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources 5 0 R >>"},
             {4, stream("", draws)},
             {5, resources},
             {6,
              stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 5 0 R", words)}},
            "/Root 1 0 R"));
  EXPECT_EQ(Run("in/repeat.pdf"), 0);
  const std::string report = Report(err_, "in/repeat.pdf");
  // Writing that much takes the processor time of a file this small too: on a slow or busy machine
  // the work meter may cut the reading before the budget does, with its own notice.
  const std::string told =
      "\tpartial: the document repeats more content than it holds: the rest was not read";
  const std::string toldByMeter =
      "\tpartial: the document needs more work than its size allows: the rest was not read";
  EXPECT_TRUE(report.ends_with(told) || report.ends_with(toldByMeter)) << report;
  // The form was drawn whole at least once before the cut.
  EXPECT_NE(out_.find("w999\n"), std::string::npos);
}

TEST_F(ConvertTool, PageTextPrintsTheLinesTheBrowserTabTakes) {
  const std::string page = QUORLIN_FIXTURES "/pages/article-main";
  EXPECT_EQ(Run("--page-text '" + page + ".html'"), 0);
  EXPECT_EQ(out_, Read(page + ".txt"));
  EXPECT_EQ(Run("--page-text missing.html"), 1);
  EXPECT_NE(err_.find("missing.html: Cannot open the file."), std::string::npos);
}

// The title and author that adding each file to the list reads: office documents LibreOffice
// wrote with both, a kind without metadata, and a path that is no file.
TEST_F(ConvertTool, MetadataPrintsTheTitleAndAuthorTheListReads) {
  const std::string office = QUORLIN_FIXTURES "/office/";
  std::string args = "--metadata", expected;
  for (const char* name : {"sample.doc", "sample.ppt", "sample.pptx", "sample.docx"}) {
    args += " '" + office + name + "'";
    expected += office + name + "\tA small sample " +
                (std::string(name).starts_with("sample.ppt") ? "presentation" : "document") +
                "\tQuorlin fixtures\n";
  }
  EXPECT_EQ(Run(args + " in/a.txt"), 0);
  EXPECT_EQ(out_, expected + "in/a.txt\t\t\n");
  EXPECT_EQ(Run("--metadata in/missing.doc in/a.txt"), 1);
  EXPECT_EQ(out_, "in/a.txt\t\t\n");
  EXPECT_NE(err_.find("in/missing.doc: Cannot open the file."), std::string::npos);
}

// A batch read by several workers writes the files, and reports them, as one worker does: in the
// order of the inputs, with each failure, a name taken twice and a part read where they stand.
TEST_F(ConvertTool, ABatchInSeveralJobsGivesWhatOneJobGives) {
  const fs::path fixtures = QUORLIN_FIXTURES;
  for (const char* name : {"office/sample.docx", "office/sample.doc", "office/sample.rtf",
                           "office/sample.pptx", "office/sample.ppt", "pages/paragraphs.pdf",
                           "small/epub-notes.epub", "office/encrypted.doc"})
    fs::copy_file(fixtures / name, dir_ / "in" / fs::path(name).filename());
  Write("in/sub/sample.rtf", "{\\rtf1 other}");
  const std::string inputs = " in in/sub/sample.rtf in/sub/deeper.txt";
  // The documents' lines: what a reader may say beside them is no part of the batch's report.
  const auto reports = [&](const std::string& out) {
    const std::string named = tool_run::LinesNaming(err_, "in/");
    std::string lines;
    for (size_t at = 0; at < named.size();) {
      const size_t end = named.find('\n', at);
      const std::string line = named.substr(at, end - at);
      lines += Report(line, line.substr(0, line.find('\t'))) + "\n";
      at = end + 1;
    }
    for (size_t at; (at = lines.find(out + "/")) != std::string::npos;)
      lines.replace(at, out.size(), "OUT");
    return lines;
  };
  const auto outputs = [&](const std::string& out) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(dir_ / out))
      files.emplace_back(entry.path().filename().string(), Read(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
  };
  const int status = Run("--out one --jobs 1" + inputs);
  const std::string oneJob = reports("one");
  EXPECT_NE(oneJob.find("in/a.txt\t12\tok\n"), std::string::npos) << oneJob;
  EXPECT_NE(oneJob.find("in/sub/sample.rtf\t0\tAn earlier file"), std::string::npos) << oneJob;
  EXPECT_NE(oneJob.find("in/encrypted.doc\t0\tThere was a problem"), std::string::npos) << oneJob;
  for (const char* jobs : {"2", "8"}) {
    EXPECT_EQ(Run(std::string("--out many --jobs ") + jobs + inputs), status) << jobs;
    EXPECT_EQ(reports("many"), oneJob) << jobs;
    EXPECT_EQ(outputs("many"), outputs("one")) << jobs;
    fs::remove_all(dir_ / "many");
  }
}

// A document on a share whose read never answers (a dead network share) fails as one whose reader
// stopped answering; its reading's process, killed, cannot end, and the tool says so and ends all
// the same, within seconds, with the documents around it read and its usual exit status.
TEST_F(ConvertTool, EndsWhenADocumentsReadNeverReturns) {
  stuck_share::TStuckShare share(dir_ / "share", "stuck.rtf", 4096);
  if (!share.Refused().empty()) GTEST_SKIP() << "no FUSE share here: " << share.Refused();
  Write("in/first.rtf", "{\\rtf1 first}");
  Write("in/last.rtf", "{\\rtf1 last}");
  EXPECT_EQ(Run("--out result --jobs 1 in/first.rtf share/stuck.rtf in/last.rtf"), 1) << err_;
  EXPECT_EQ(Report(err_, "in/first.rtf"), "in/first.rtf\t5\tok");
  EXPECT_EQ(Report(err_, "in/last.rtf"), "in/last.rtf\t4\tok");
  EXPECT_NE(Report(err_, "share/stuck.rtf")
                .find(": The document could not be read: its reader "
                      "stopped answering"),
            std::string::npos)
      << err_;
  EXPECT_NE(err_.find("quorlin-reader: a reading's process could not be ended"), std::string::npos)
      << err_;
}

TEST_F(ConvertTool, UsageErrors) {
  for (const char* args :
       {"", "--bogus in/a.txt", "in/a.txt in/b.txt", "--encoding latin1 in/a.txt", "--pages", "in",
        "--page-text", "--page-text a.html b.html", "--metadata", "--jobs 0 in/a.txt",
        "--jobs two in/a.txt", "--jobs"}) {
    EXPECT_EQ(Run(args), 2) << args;
    EXPECT_NE(err_.find("usage: quorlin-convert"), std::string::npos) << args;
  }
}

}  // namespace

}  // namespace convert_tool_test
