// The command-line converter as a measuring script runs it: output, per-file report lines and
// exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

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
  // Runs the tool in the test folder; gives its exit status, standard output and error.
  int Run(const std::string& args) {
    const std::string command = "cd '" + dir_.string() + "' && '" QUORLIN_CONVERT_TOOL "' " + args +
                                " > out.txt 2> err.txt";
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
  EXPECT_EQ(Report(err_, "in/b.txt"),
            "in/b.txt\t0\tThere was a problem loading this file:  in/b.txt  Tip: Check file encoding settings");
  EXPECT_EQ(Report(err_, "in/c.pdf"), "in/c.pdf\t0\tThere was a problem loading this file:  in/c.pdf");
  EXPECT_EQ(err_.find("skip.bin"), std::string::npos);
  EXPECT_EQ(err_.find("deeper"), std::string::npos);

  EXPECT_EQ(Run("--encoding ansi in/b.txt"), 0);
  EXPECT_EQ(out_, "caf\xC3\xA9\n");
  EXPECT_EQ(Run("--settings missing.vqzLoomwork in/a.txt"), 1);
}

TEST_F(ConvertTool, PageTextPrintsTheLinesTheBrowserTabTakes) {
  const std::string page = QUORLIN_FIXTURES "/pages/article-main";
  EXPECT_EQ(Run("--page-text '" + page + ".html'"), 0);
  EXPECT_EQ(out_, Read(page + ".txt"));
  EXPECT_EQ(Run("--page-text missing.html"), 1);
  EXPECT_NE(err_.find("missing.html: Cannot open the file."), std::string::npos);
}

TEST_F(ConvertTool, UsageErrors) {
  for (const char* args : {"", "--bogus in/a.txt", "in/a.txt in/b.txt", "--encoding latin1 in/a.txt",
                           "--pages", "in", "--page-text", "--page-text a.html b.html"}) {
    EXPECT_EQ(Run(args), 2) << args;
    EXPECT_NE(err_.find("usage: quorlin-convert"), std::string::npos) << args;
  }
}

}  // namespace
