// Real PDF files (../shared/corpus/pdf, the generated files of tests/fixtures/pdf and the PDF
// manuals Debian installs under /usr/share/doc) against poppler's pdfinfo in the same run: page
// count, each page's media box and rotation, and Title, Author and Keywords. A file pdfinfo
// cannot open for its password must raise "File is encrypted".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"

namespace pdf_corpus {

namespace {

// The QUORLIN_CORPUS_DIR environment variable, when set, takes precedence over the QUORLIN_CORPUS
// path fixed at build time.
std::filesystem::path CorpusDir() {
  if (const char* dir = std::getenv("QUORLIN_CORPUS_DIR")) return dir;
  return QUORLIN_CORPUS;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wraps the text in single quotes for the shell and turns each embedded quote into '\'' (close,
// escaped quote, reopen), so a'b becomes 'a'\''b'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Pages are keyed by their 1-based number; ok is set only when pdfinfo exits with status 0.
struct PdfInfo {
  bool ok = false;
  bool passwordRequired = false;
  int pages = 0;
  std::map<std::string, std::string> fields;
  std::map<int, std::vector<double>> mediaBoxes;
  std::map<int, int> rotations;
};

PdfInfo RunPdfInfo(const std::filesystem::path& path) {
  PdfInfo info;
  // The page range 1 to 100000 makes -box print every page's boxes, and 2>&1 captures the password
  // message pdfinfo writes to stderr.
  const std::string command = "pdfinfo -box -f 1 -l 100000 " + Quote(path.string()) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return info;
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  // Checked before the exit status, so such a file reports passwordRequired while ok stays false.
  if (output.find("Incorrect password") != std::string::npos) {
    info.passwordRequired = true;
    return info;
  }
  info.ok = status == 0;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    // Values start in column 17 (they may begin with spaces of their own); longer labels are
    // followed by blanks.
    size_t start = colon + 1;
    // A short label such as "Title:" takes its value from column 17, keeping any leading spaces of
    // the value; a label reaching past that, like "Page    1 MediaBox:", has the blanks after its
    // colon skipped.
    if (start < 17 && line.size() >= 17) {
      start = 17;
    } else {
      while (start < line.size() && line[start] == ' ') ++start;
    }
    const std::string value = line.substr(start);
    if (key.rfind("Page ", 0) == 0) {
      // Stream extraction skips the padding, so "Page    1 MediaBox" yields page 1 and "MediaBox";
      // other per-page boxes are ignored.
      std::istringstream words(key.substr(5));
      int page = 0;
      std::string what;
      words >> page >> what;
      if (what == "MediaBox") {
        std::istringstream numbers(value);
        std::vector<double> box(4);
        numbers >> box[0] >> box[1] >> box[2] >> box[3];
        info.mediaBoxes[page] = box;
      } else if (what == "rot") {
        info.rotations[page] = std::atoi(value.c_str());
      }
    } else if (!info.fields.count(key)) {
      info.fields[key] = value;
    }
  }
  // With no Pages line, operator[] inserts an empty value and atoi gives 0.
  info.pages = std::atoi(info.fields["Pages"].c_str());
  return info;
}

// Roots that do not exist are skipped; only files whose extension is exactly ".pdf" are collected.
std::vector<std::filesystem::path> Files() {
  std::vector<std::filesystem::path> out;
  for (const auto& dir : {CorpusDir() / "pdf", std::filesystem::path(QUORLIN_FIXTURES) / "pdf",
                          std::filesystem::path("/usr/share/doc")}) {
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
      if (entry.is_regular_file() && entry.path().extension() == ".pdf")
        out.push_back(entry.path());
  }
  return out;
}

}  // namespace

TEST(PDFCorpus, PagesSizesAndMetadataMatchPdfinfo) {
  if (std::system("pdfinfo -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  const auto files = Files();
  ASSERT_GT(files.size(), 25u) << "the corpus is missing: " << CorpusDir()
                               << " (QUORLIN_CORPUS_DIR may name it)";
  int opened = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const PdfInfo info = RunPdfInfo(path);
    TPDFDocument doc;
    if (info.passwordRequired) {
      try {
        doc.LoadFromBytes(ReadFile(path));
        ADD_FAILURE() << "opened a file with a user password";
      } catch (const EHtOfficeFileEncrypted& e) {
        EXPECT_EQ(e.Message(), u"File is encrypted");
      }
      continue;
    }
    if (!info.ok) continue;  // pdfinfo itself cannot read it
    try {
      doc.LoadFromBytes(ReadFile(path));
    } catch (const EHtException& e) {
      ADD_FAILURE() << "raised " << e.what();
      continue;
    }
    ++opened;
    // A file whose page tree pdfinfo cannot read gives no page boxes; its pages are still read.
    if (info.mediaBoxes.empty()) {
      EXPECT_GT(doc.PageCount(), 0);
    } else {
      EXPECT_EQ(doc.PageCount(), info.pages);
    }
    // Stops at the first page pdfinfo gave no media box for.
    for (int i = 0; i < doc.PageCount() && info.mediaBoxes.count(i + 1); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      const TPDFPage& page = *doc.GetPage(i);
      const auto box = info.mediaBoxes.at(i + 1);
      // PDF points become pixels at 96 per 72, so a 612 by 792 box gives 816 by 1056; abs accepts
      // boxes with swapped corners.
      double w = std::abs(box[2] - box[0]) * 96 / 72, h = std::abs(box[3] - box[1]) * 96 / 72;
      // A rotation of 90 or 270 turns the page, so the expected width and height change places.
      if (info.rotations.at(i + 1) % 180 != 0) std::swap(w, h);
      EXPECT_NEAR(page.Width, w, 0.05);
      EXPECT_NEAR(page.Height, h, 0.05);
      // Folds any multiple of 90 into 0 to 270: -90 becomes 270 and 450 becomes 90.
      EXPECT_EQ(((page.Rotate % 360) + 360) % 360, info.rotations.at(i + 1));
    }
    // A field pdfinfo did not print is expected to read as an empty string.
    auto field = [&](const char* key) {
      auto it = info.fields.find(key);
      return it == info.fields.end() ? std::string() : it->second;
    };
    EXPECT_EQ(Utf16ToUtf8(doc.Title), field("Title"));
    EXPECT_EQ(Utf16ToUtf8(doc.Author), field("Author"));
    EXPECT_EQ(Utf16ToUtf8(doc.Keywords), field("Keywords"));
  }
  // Requires at least 26 files to have loaded, apart from encrypted files and files pdfinfo cannot
  // read.
  EXPECT_GT(opened, 25);
}

}  // namespace pdf_corpus
