// Downloaded PDF files: the paragraphs come back one line each, the page range and the metadata
// apply as for local files, and a damaged or encrypted download ends as a message.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corpus/DownloadedPdf.h"
#include "platform/Exceptions.h"
#include "readers/DocumentReaders.h"

namespace downloaded_pdf_test {

namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QUORLIN_FIXTURES "/") + name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::span<const uint8_t> Bytes(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

std::vector<std::string> Utf8(const std::vector<UString>& lines) {
  std::vector<std::string> out;
  for (const UString& line : lines) out.push_back(Utf16ToUtf8(line));
  return out;
}

class DownloadedPdf : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
};

}  // namespace

// Each paragraph is one line, its page lines kept apart by a blank.
TEST_F(DownloadedPdf, ParagraphsBecomeOneLineEachWithinThePageRange) {
  const std::string pdf = ReadFixture("pages/paragraphs.pdf");
  ASSERT_FALSE(pdf.empty());
  const std::string first =
      "The first paragraph is set on three lines, and a downloaded file gives it back as one line "
      "of the intake, joined without any separator.<p/>";
  struct {
    const char* range;  // null: every page
    std::vector<std::string> lines;
  } cases[] = {
      {nullptr,
       {"<p/>" + first, "A second paragraph follows after a gap.<p/>",
        "Page two holds one paragraph, set on two lines.<p/>", "Page three holds another one."}},
      // A paragraph belongs to the page its runs are on, not to the page that ends it.
      {"2-3",
       {"<p/>Page two holds one paragraph, set on two lines.<p/>",
        "Page three holds another one."}},
      {"1", {"<p/>" + first, "A second paragraph follows after a gap."}},
  };
  for (const auto& c : cases) {
    TPdfWalkOptions options;
    options.Joining = TPdfRunJoining::LinePerRun;  // ignored: downloads are joined per paragraph
    if (c.range) {
      options.LimitPages = true;
      options.Pages = ParsePdfPageRange(Utf8ToUtf16(c.range));
    }
    const TPageText text = ConvertDownloadedPdf(Bytes(pdf), options);
    EXPECT_EQ(Utf8(text.Lines), c.lines) << (c.range ? c.range : "all pages");
    // Keywords equal to the title are shown once.
    EXPECT_EQ(Utf16ToUtf8(text.TextMetadata), "Downloaded paper");
    EXPECT_EQ(Utf16ToUtf8(text.ProducerMetadata), "Pat Writer");
  }
}

TEST_F(DownloadedPdf, KeywordsOtherThanTheTitleFollowIt) {
  const TPageText text = ConvertDownloadedPdf(Bytes(ReadFixture("pdf/plain.pdf")), {});
  EXPECT_EQ(Utf16ToUtf8(text.TextMetadata), "Grüße – Test\r\ncorpus, pdf");
  EXPECT_EQ(Utf16ToUtf8(text.ProducerMetadata), "Ann Author");
}

TEST_F(DownloadedPdf, FilesThatCannotBeReadRaiseTheirMessage) {
  const std::string truncated = ReadFixture("pages/paragraphs.pdf").substr(0, 200);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"an HTML error page", "<html><body>Not found</body></html>"},
      {"a truncated file", truncated},
      {"a file with a user password", ReadFixture("pdf/user-password.pdf")},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    try {
      ConvertDownloadedPdf(Bytes(c.bytes), {});
      ADD_FAILURE() << c.what << " was read";
    } catch (const EHtException& e) {
      EXPECT_FALSE(e.Message().empty()) << c.what;
    }
  }
}

}  // namespace downloaded_pdf_test
