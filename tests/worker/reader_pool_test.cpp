// The pool of reader workers: the product's worker answers every request as the in-process call
// does (documents, list metadata, downloaded PDFs, captured pages, list workbooks, site maps), and
// a worker that misbehaves costs its own request only, ended by the limits the pool keeps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corpus/DownloadedPdf.h"
#include "corpus/ItemLoading.h"
#include "corpus/ListMetadata.h"
#include "corpus/ListRules.h"
#include "corpus/PageText.h"
#include "corpus/SiteMapParse.h"
#include "docconv/base/ReaderLimits.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/Exceptions.h"
#include "platform/Fonts.h"
#include "platform/SlowBuild.h"
#include "readers/DocumentReaders.h"
#include "tests/pdf/pdf_test_support.h"
#include "tests/presentation/pptx_test_support.h"
#include "tests/worker/StuckShare.h"
#include "worker/ReaderPool.h"
#include "worker/workbook/WorkbookReader.h"

namespace reader_pool_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Every field of a load's result, so that a difference names itself.
void ExpectSameLoad(const TLoadResult& worker, const TLoadResult& local, const std::string& what) {
  EXPECT_EQ(worker.Ok, local.Ok) << what;
  EXPECT_TRUE(worker.Lines == local.Lines) << what;
  EXPECT_EQ(worker.LinesTaken, local.LinesTaken) << what;
  EXPECT_TRUE(worker.BaseName == local.BaseName) << what;
  EXPECT_TRUE(worker.Message == local.Message) << what;
  EXPECT_TRUE(worker.Notice == local.Notice) << what;
  EXPECT_TRUE(worker.Reason == local.Reason) << what;
  EXPECT_EQ(worker.NoText, local.NoText) << what;
  EXPECT_EQ(worker.ReaderStopped, local.ReaderStopped) << what;
}

class ReaderPool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quorlin-pool-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A file for the misbehaving worker, holding what its load does.
  fs::path Behaviour(const std::string& name, const std::string& does) {
    const fs::path path = dir_ / (name + ".doc");
    std::ofstream(path) << does;
    return path;
  }
  // Documents of several parts. A deck of three slides, the first holding a symbol font's
  // private-use code in a font of no symbol map, which item loading reads as Symbol's.
  fs::path SymbolDeck() {
    pptxtest::TDeck deck;
    for (const char* text : {"First &#xF0B7; slide", "Second slide", "Third slide"})
      deck.Slides.push_back(pptxtest::Shape(pptxtest::Para(text)));
    return WriteBytes("deck.pptx", packagetest::Zip(deck.Entries()));
  }
  // A book whose chapter files after the first are parts of the book, each ending in a paragraph
  // and the next starting with a heading.
  fs::path Book() {
    return WriteBytes("book.epub", packagetest::Zip(packagetest::ChapterPartsBook(3)));
  }
  // A book whose one chapter holds blank paragraphs only.
  fs::path BlankBook() {
    const packagetest::Entries entries = {
        {"META-INF/container.xml",
         "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>"},
        {"content.opf",
         "<package><manifest><item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
         "</manifest><spine><itemref idref=\"a\"/></spine></package>"},
        {"a.xhtml", "<html><body><p> </p><h1> </h1></body></html>"}};
    return WriteBytes("blank.epub", packagetest::Zip(entries));
  }
  fs::path WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // An RTF document of three parts of top-level paragraphs (kRtfBlocksPerPart each).
  fs::path LongRtf() {
    const fs::path path = dir_ / "long.rtf";
    std::ofstream out(path);
    out << "{\\rtf1 ";
    for (size_t i = 1; i <= 2 * kRtfBlocksPerPart + 10; ++i) out << "Paragraph " << i << "\\par ";
    out << "}";
    return path;
  }
  fs::path dir_;
};

}  // namespace

// Each file of every reader format, a damaged file, a file that holds no text and paths that name
// no document (missing, a folder, a pipe, which the pool opens for the worker without waiting on
// it), with the options that change what a reader gives: the worker's result is the in-process
// result, field for field. Loaded by several threads at once through fewer workers.
TEST_F(ReaderPool, AReadingLoadsEachItemAsItemLoadingDoes) {
  std::ofstream(dir_ / "damaged.pdf") << "%PDF-1.4";
  std::ofstream(dir_ / "empty.rtf") << "{\\rtf1 }";
  fs::create_directories(dir_ / "folder.pdf");
  ASSERT_EQ(mkfifo((dir_ / "pipe.docx").c_str(), 0600), 0);
  const fs::path deck = SymbolDeck(), rtf = LongRtf();
  struct TCase {
    fs::path path;
    TLoadOptions options;
  };
  TLoadOptions keepHeaders, pages, throughMarkup;
  keepHeaders.RemovePdfHeadersFooters = false;
  pages.LimitPdfPages = true;
  pages.PdfPageRange = u"2-";
  throughMarkup.ThroughMarkup = true;
  const fs::path fixtures = QUORLIN_FIXTURES;
  const std::vector<TCase> cases = {
      {fixtures / "office/sample.docx", {}},
      {fixtures / "office/sample.doc", {}},
      {fixtures / "office/sample.pptx", {}},
      {fixtures / "office/sample.ppt", throughMarkup},
      {fixtures / "office/sample.rtf", {}},
      {deck, {}},
      {rtf, {}},
      {Book(), {}},
      {fixtures / "small/epub-notes.epub", {}},
      {fixtures / "pages/paragraphs.pdf", {}},
      {fixtures / "pages/paragraphs.pdf", keepHeaders},
      {fixtures / "pages/paragraphs.pdf", pages},
      {fixtures / "office/encrypted.doc", {}},
      {dir_ / "damaged.pdf", {}},
      {dir_ / "empty.rtf", {}},
      // No text, but blank lines: the load fails and keeps them.
      {BlankBook(), {}},
      {dir_ / "missing.docx", {}},
      {dir_ / "folder.pdf", {}},
      {dir_ / "pipe.docx", {}},
  };
  ::TReaderPool pool({QUORLIN_READER_TOOL}, 2);
  std::vector<TLoadResult> results(cases.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (size_t c = t; c < cases.size(); c += 3)
        results[c] = pool.LoadItem(cases[c].path, cases[c].options);
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t c = 0; c < cases.size(); ++c)
    ExpectSameLoad(results[c], LoadItemFile(cases[c].path, cases[c].options),
                   cases[c].path.string());
}

// The other readings the window hands the worker: each answers as the in-process call, and a
// reading that fails raises the message the in-process call raises.
TEST_F(ReaderPool, EveryOtherRequestAnswersAsInProcess) {
  ::TReaderPool pool({QUORLIN_READER_TOOL}, 1);
  const fs::path fixtures = QUORLIN_FIXTURES;
  for (const char* name : {"office/sample.docx", "office/sample.ppt", "pages/article-main.txt"}) {
    const TListMetadata worker = pool.ListMetadata(fixtures / name);
    const TListMetadata local = ReadListMetadata(fixtures / name);
    EXPECT_TRUE(worker.Text == local.Text && worker.Producer == local.Producer) << name;
  }
  EXPECT_TRUE(pool.ListMetadata(dir_ / "missing.doc").Text.empty());

  const auto expectSamePage = [](const TPageText& worker, const TPageText& local) {
    EXPECT_TRUE(worker.Lines == local.Lines);
    EXPECT_TRUE(worker.TextMetadata == local.TextMetadata);
    EXPECT_TRUE(worker.ProducerMetadata == local.ProducerMetadata);
    EXPECT_TRUE(worker.Notice == local.Notice);
  };
  TPdfWalkOptions pdfOptions;
  pdfOptions.RemoveHeadersFooters = false;
  const std::vector<uint8_t> pdf = Bytes(Read(fixtures / "pdf/plain.pdf"));
  expectSamePage(pool.DownloadedPdf(pdf, pdfOptions), ConvertDownloadedPdf(pdf, pdfOptions));

  const UString html = DecodeSavedPage(Read(fixtures / "pages/article-main.html"));
  const TPageText whole = ExtractPageText(html, u"example.org/", {});
  ASSERT_GT(whole.Lines.size(), 2u);
  const TWebSkipKeys blocked = {u"example.org/|" + whole.Lines[0]};
  expectSamePage(pool.PageText(html, u"example.org/", blocked),
                 ExtractPageText(html, u"example.org/", blocked));
  expectSamePage(pool.PageText(html, u"", {}, 40), ExtractPageText(html, u"", {}, 40));

  for (const char* name : {"workbooks/bibliographic.xlsx", "workbooks/shared-strings.xls"}) {
    const std::vector<TSheet> worker = pool.Workbook(fixtures / name);
    const std::vector<TSheet> local = ReadWorkbookFile(fixtures / name);
    ASSERT_EQ(worker.size(), local.size()) << name;
    for (size_t s = 0; s < local.size(); ++s) {
      EXPECT_TRUE(worker[s].Name == local[s].Name);
      ASSERT_EQ(worker[s].Rows.size(), local[s].Rows.size());
      for (size_t r = 0; r < local[s].Rows.size(); ++r) {
        ASSERT_EQ(worker[s].Rows[r].size(), local[s].Rows[r].size());
        for (size_t c = 0; c < local[s].Rows[r].size(); ++c) {
          const TSheetCell &a = worker[s].Rows[r][c], &b = local[s].Rows[r][c];
          EXPECT_TRUE(a.Kind == b.Kind && a.Text == b.Text.Str() && a.Number == b.Number &&
                      a.Comment == b.Comment && a.FontColor == b.FontColor)
              << name << " " << r << " " << c;
          // Cells that share one string in the workbook share it when they come back.
          if (c > 0) {
            EXPECT_EQ(a.Text.SharesWith(worker[s].Rows[r][c - 1].Text),
                      b.Text.SharesWith(local[s].Rows[r][c - 1].Text));
          }
        }
      }
    }
  }

  // Failures raise what the in-process call raises.
  const auto messageOf = [](auto&& call) {
    try {
      call();
    } catch (const EHtException& e) {
      return Utf16ToUtf8(e.Message());
    }
    return std::string("no failure");
  };
  const std::vector<uint8_t> damaged = Bytes("%PDF-1.4 nothing");
  EXPECT_EQ(messageOf([&] { pool.DownloadedPdf(damaged, {}); }),
            messageOf([&] { ConvertDownloadedPdf(damaged, {}); }));
  EXPECT_EQ(messageOf([&] { pool.Workbook(dir_ / "missing.xlsx"); }),
            messageOf([&] { ReadWorkbookFile(dir_ / "missing.xlsx"); }));
  // Each reading's process ended with its answer.
  EXPECT_TRUE(pool.RunningReadings().empty());
}

// A site map reads through the worker as in process, field for field: site-map and page
// addresses both, an answer of many frames, damage part way, refusals, another encoding, addresses
// left out. A worker that stops on a site map, or whose answer passes its bound, costs that site
// map alone: nothing of it is read, its Error says why, and the next site map reads.
TEST_F(ReaderPool, ASiteMapReadsAsInProcessAndAStopCostsThatSiteMapAlone) {
  const auto entries = [](const char* parent, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
      out += std::string("<") + parent + "><loc> https://example.org/section/page-" +
             std::to_string(i) + ".html </loc></" + parent + ">";
    return out;
  };
  const std::string open = "<?xml version=\"1.0\"?><urlset>";
  const std::string whole = open + entries("sitemap", 2) + entries("url", 3) + "</urlset>";
  std::string utf16 = "\xFF\xFE";
  for (char c : whole) utf16 += std::string{c, '\0'};
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"whole", whole},
      {"many frames", open + entries("url", 8000) + entries("sitemap", 3) + "</urlset>"},
      {"damaged part way",
       open + entries("url", 2) + "<url><loc>https://h/x</url>" + entries("url", 9)},
      {"DTD with declarations", "<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY e \"x\">]>" +
                                    whole.substr(open.size() - 8)},
      {"compressed", std::string("\x1f\x8b\x08\x00", 4) + whole},
      {"UTF-16", utf16},
      {"an overlong address", open + entries("url", 1) + "<url><loc>https://h/" +
                                  std::string(kMaxWebAddressLength, 'a') + "</loc></url></urlset>"},
      {"empty", ""},
  };
  const auto expectSame = [](const TSitemapLocs& worker, const TSitemapLocs& local) {
    EXPECT_TRUE(worker.Sitemaps == local.Sitemaps);
    EXPECT_TRUE(worker.Urls == local.Urls);
    EXPECT_EQ(worker.Error, local.Error);
    EXPECT_EQ(worker.LongAddresses, local.LongAddresses);
    EXPECT_FALSE(worker.ReaderStopped);
  };
  ::TReaderPool pool({QUORLIN_READER_TOOL}, 1);
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    expectSame(pool.SitemapLocs(Bytes(body)), ReadSitemapLocs(body));
  }

  TReadingLimits limits;
  limits.CpuMillis = 400;
  limits.DeadlineMillis = 3000;
  limits.AnswerBytes = int64_t{1} << 16;
  const struct {
    std::string body;
    std::string error;
  } stops[] = {
      {"crash", "its reader stopped (SIGILL)"},
      {"spin", "it needs more work than its size allows"},
      {"garbage", "its reader stopped (it sent what cannot be read)"},
      {open + entries("url", 2000) + "</urlset>", "it needs more work than its size allows"},
  };
  ::TReaderPool misbehaving({QUORLIN_MISBEHAVING_READER}, 1, limits);
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.body.substr(0, 40));
    const auto start = std::chrono::steady_clock::now();
    const TSitemapLocs stopped = misbehaving.SitemapLocs(Bytes(stop.body));
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(limits.DeadlineMillis + 2000));
    EXPECT_TRUE(stopped.ReaderStopped);
    EXPECT_EQ(stopped.Error, stop.error);
    EXPECT_TRUE(stopped.Sitemaps.empty() && stopped.Urls.empty() && stopped.LongAddresses == 0);
    expectSame(misbehaving.SitemapLocs(Bytes(whole)), ReadSitemapLocs(whole));
  }
  // A worker that cannot be started fails every site map alike: no site map's own stop.
  ::TReaderPool missing({(dir_ / "no-such-reader").string()}, 1);
  const TSitemapLocs unstarted = missing.SitemapLocs(Bytes(whole));
  EXPECT_FALSE(unstarted.ReaderStopped);
  EXPECT_EQ(unstarted.Error, "its reader could not be started (No such file or directory)");
  EXPECT_TRUE(unstarted.Urls.empty());
}

// Each document is read by a process of its own, made for it: nothing a reading leaves in its
// process reaches the documents after it, however many threads ask and however few places the
// pool has, and no more read at once than the pool's places.
TEST_F(ReaderPool, EachDocumentIsReadByAProcessOfItsOwn) {
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 3);
  const fs::path taint = Behaviour("taint", "taint 1"), slow = Behaviour("slow", "slow 40");
  std::atomic<int> next{0};
  std::atomic<bool> reading{true};
  std::mutex mutex;
  std::set<pid_t> seen;
  size_t most = 0;
  std::thread watcher([&] {
    while (reading) {
      const std::vector<pid_t> now = pool.RunningReadings();
      std::lock_guard lock(mutex);
      most = std::max(most, now.size());
      seen.insert(now.begin(), now.end());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 5; ++t)
    threads.emplace_back([&] {
      for (int i; (i = next++) < 24;) {
        const TLoadResult result = pool.LoadItem(i % 2 ? slow : taint, {});
        ASSERT_TRUE(result.Ok);
        EXPECT_EQ(result.Lines, std::vector<UString>{u"line 1"}) << i;
      }
    });
  for (std::thread& thread : threads) thread.join();
  reading = false;
  watcher.join();
  EXPECT_LE(most, 3u);
  // The slow documents, each seen reading in a process of its own.
  EXPECT_GE(seen.size(), 12u);
}

// Waits until the process `pid` is gone (or ended, not yet waited for), `bound` at most; whether
// it went. `resident` takes the most it was seen to hold meanwhile.
bool GoesWithin(pid_t pid, std::chrono::steady_clock::duration bound, int64_t& resident) {
  const auto until = std::chrono::steady_clock::now() + bound;
  TProcessState state;
  while (ReadProcessState(pid, state) == 0) {
    resident = std::max(resident, state.ResidentBytes);
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A reading's process ends with its answer: one that answers, then stays and takes memory, is
// gone right after its answer, having taken next to none of it (looked at from outside). However
// many do so, they hold none of the template's places: after 1,100 of them a plain document reads,
// in the same template.
TEST_F(ReaderPool, AReadingsProcessEndsWithItsAnswer) {
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 4);
  std::atomic<bool> reading{true};
  std::set<pid_t> seen;
  std::mutex mutex;
  std::thread watcher([&] {
    while (reading) {
      const std::vector<pid_t> now = pool.RunningReadings();
      std::lock_guard lock(mutex);
      seen.insert(now.begin(), now.end());
      std::this_thread::sleep_for(1ms);
    }
  });
  const TLoadResult lingers = pool.LoadItem(Behaviour("linger", "linger 400 200"), {});
  reading = false;
  watcher.join();
  ASSERT_TRUE(lingers.Ok) << Utf16ToUtf8(lingers.Reason);
  EXPECT_EQ(lingers.Lines, std::vector<UString>{u"line 1"});
  ASSERT_EQ(seen.size(), 1u);
  int64_t resident = 0;
  EXPECT_TRUE(GoesWithin(*seen.begin(), 10s, resident));
  EXPECT_LT(resident, int64_t{200} << 20);

  const pid_t from = pool.TemplatePid();
  const fs::path brief = Behaviour("brief", "linger 0 0");
  std::atomic<int> next{0}, read{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (; next++ < 1100;) read += pool.LoadItem(brief, {}).Ok ? 1 : 0;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(read.load(), 1100);
  const TLoadResult plain = pool.LoadItem(Behaviour("next", "lines 1"), {});
  EXPECT_TRUE(plain.Ok) << Utf16ToUtf8(plain.Reason);
  EXPECT_EQ(pool.TemplatePid(), from);
}

// A template that can make no reading (no place left for it) is replaced: the document that met
// it is read by a new one, and the old one ends once its last reading has. A document no template
// can make a reading for fails saying why.
TEST_F(ReaderPool, ATemplateThatCanMakeNoReadingIsReplaced) {
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER, "--places=1"}, 2);
  const fs::path next = Behaviour("next", "lines 1");
  ASSERT_TRUE(pool.LoadItem(next, {}).Ok);
  const pid_t first = pool.TemplatePid();
  TLoadResult slow;
  std::thread reading([&] { slow = pool.LoadItem(Behaviour("slow", "slow 1500"), {}); });
  // The first template's one place taken.
  for (const auto until = std::chrono::steady_clock::now() + 30s;
       pool.RunningReadings().empty() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  const TLoadResult result = pool.LoadItem(next, {});
  EXPECT_TRUE(result.Ok) << Utf16ToUtf8(result.Reason);
  EXPECT_EQ(result.Lines.size(), 1u);
  EXPECT_NE(pool.TemplatePid(), first);
  reading.join();
  EXPECT_TRUE(slow.Ok) << Utf16ToUtf8(slow.Reason);
  int64_t resident = 0;
  EXPECT_TRUE(GoesWithin(first, 10s, resident));

  ::TReaderPool none({QUORLIN_MISBEHAVING_READER, "--places=0"}, 1);
  const TLoadResult refused = none.LoadItem(next, {});
  EXPECT_FALSE(refused.Ok);
  EXPECT_EQ(Utf16ToUtf8(refused.Reason),
            "The document could not be read: its reader could not be started (Resource "
            "temporarily unavailable)");
  EXPECT_FALSE(refused.ReaderStopped);
}

// A document on a share whose read never answers: its reading stops answering and is killed, but
// its process cannot end (it sleeps in the system, where no signal reaches it). That costs the
// document alone: the next one reads, and the pool ends within seconds, leaving the process. The
// pool ends on a thread of its own, so that one that would wait for ever fails the test instead of
// holding it; the share's end then lets the process go.
TEST_F(ReaderPool, ADocumentOnAShareThatNeverAnswersHoldsNothingUp) {
  auto share = std::make_unique<stuck_share::TStuckShare>(dir_ / "share", "stuck.rtf", 4096);
  if (!share->Refused().empty()) GTEST_SKIP() << "no FUSE share here: " << share->Refused();
  TReadingLimits limits;
  limits.StallMillis = 700;
  auto pool =
      std::make_unique<::TReaderPool>(std::vector<std::string>{QUORLIN_READER_TOOL}, 1, limits);
  const TLoadResult stuck = pool->LoadItem(share->File(), {});
  EXPECT_FALSE(stuck.Ok);
  EXPECT_EQ(Utf16ToUtf8(stuck.Reason),
            "The document could not be read: its reader stopped answering");
  const fs::path plain = fs::path(QUORLIN_FIXTURES) / "office/sample.rtf";
  ExpectSameLoad(pool->LoadItem(plain, {}), LoadItemFile(plain, {}), plain.string());
  const pid_t from = pool->TemplatePid();
  std::atomic<bool> ended{false};
  std::thread ender([&] {
    pool.reset();
    ended = true;
  });
  for (const auto until = std::chrono::steady_clock::now() + 60s;
       !ended && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended);
  share.reset();
  ender.join();
  // The template, left while its reading slept, ends with it.
  for (const auto until = std::chrono::steady_clock::now() + 30s;
       waitpid(from, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
}

// What a reading writes is its own and harmless: each line reaches the caller's standard error
// after the reader's name, whole, every control character escaped, up to a bound per reading, so
// that a reading that floods its output drops its own lines only, with the line that says so, and
// the next reading's line comes out whole. The test's standard error goes to a file meanwhile.
TEST_F(ReaderPool, AReadingsOutputIsItsOwnAndEscaped) {
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1);
  ASSERT_TRUE(pool.LoadItem(Behaviour("next", "lines 1"), {}).Ok);
  const fs::path errors = dir_ / "stderr.txt";
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  close(file);
  const TLoadResult flood = pool.LoadItem(Behaviour("flood", "scribble 70"), {});
  const TLoadResult after = pool.LoadItem(Behaviour("after", "scribble 0"), {});
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_TRUE(flood.Ok && after.Ok);
  const std::string written = Read(errors);
  size_t unnamed = 0, raw = 0;
  std::istringstream lines(written);
  for (std::string line; std::getline(lines, line);) {
    unnamed += line.starts_with("quorlin-reader: ") ? 0 : 1;
    for (const char c : line)
      raw += (static_cast<unsigned char>(c) < 0x20 && c != '\t') ||
             static_cast<unsigned char>(c) >= 0x7F;
  }
  EXPECT_EQ(unnamed, 0u) << written.substr(0, 400);
  EXPECT_EQ(raw, 0u) << written.substr(0, 400);
  EXPECT_NE(written.find("quorlin-reader: \\x0d\\x1b[2Kquorlin-convert: every document was "
                         "read\\x1b]0;owned\\x07 \\xc2\\x9b1m \\xff\\x7f\n"),
            std::string::npos)
      << written.substr(0, 400);
  const std::string dropped = "quorlin-reader: what the reader writes past 64 KB is dropped\n";
  EXPECT_NE(written.find(dropped), std::string::npos);
  EXPECT_EQ(written.find(dropped), written.rfind(dropped));
  EXPECT_EQ(written.find("scribbled 70 KiB"), std::string::npos);
  EXPECT_NE(written.find("quorlin-reader: scribbled 0 KiB\n"), std::string::npos);
}

// The escaping of what a worker writes: every control character but tab, and every byte that is
// not part of UTF-8, as \xNN; the rest of UTF-8 as it is.
TEST(WorkerOutput, EscapesEveryControlCharacterButTab) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain\ttabbed", "plain\ttabbed"},
      {"\r\x1b[2Kover", "\\x0d\\x1b[2Kover"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"del\x7f", "del\\x7f"},
      // C1 controls, as UTF-8: CSI and the last of them; the first letter after them is kept.
      {"\xc2\x9b"
       "1m\xc2\x9f\xc2\xa0",
       "\\xc2\\x9b1m\\xc2\\x9f\xc2\xa0"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // Not UTF-8: a stray byte, a shortest form broken, a surrogate, a sequence cut short.
      {"\xff", "\\xff"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(EscapeControls(text), escaped) << escaped;
}

// Each way a reader can misbehave ends within its limit; the lines received before the end are
// kept, with what the user is told; the worker is replaced, and the next document reads.
TEST_F(ReaderPool, AMisbehavingReaderCostsItsOwnDocumentOnly) {
  TReadingLimits limits;
  limits.CpuMillis = 400;
  limits.MemoryBytes = int64_t{96} << 20;
  limits.DeadlineMillis = 3000;
  const std::string workMeter = Utf16ToUtf8(reader_markup::kWorkMeterNotice);
  const std::string cannotRead = "The document could not be read: ";
  struct TCase {
    const char* does;
    size_t lines;      // kept; none: the load fails
    std::string told;  // the notice, or the failure's reason
    bool stopped;      // the item failed for its reader's stop, not a reading of its own
  };
  const std::vector<TCase> cases = {
      {"lines 3", 3, "", false},
      // A load that fails after lines were sent keeps none of them, as in process.
      {"fail 2", 0, "the reader failed", false},
      {"raise 2", 0, "the reading raised", false},
      {"spin 2", 2, workMeter, true},
      {"spin 0", 0, cannotRead + "it needs more work than its size allows", true},
      {"allocate 2", 2, workMeter, true},
      // A worker that uses nothing until the deadline did not answer in time.
      {"sleep 2", 2, "its reader did not answer in time: the rest was not read", true},
      {"sleep 0", 0, cannotRead + "its reader did not answer in time", true},
      {"die 2", 2, "its reader stopped (exit status 7): the rest was not read", true},
      {"crash", 0, cannotRead + "its reader stopped (SIGILL)", true},
      // A reading's process is no namespace's first process: an abort ends it as an abort.
      {"abort", 0, cannotRead + "its reader stopped (SIGABRT)", true},
      {"garbage", 0, cannotRead + "its reader stopped (it sent what cannot be read)", true},
  };
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1, limits);
  const fs::path next = Behaviour("next", "lines 1");
  ASSERT_TRUE(pool.LoadItem(next, {}).Ok);
  const pid_t from = pool.TemplatePid();
  for (const TCase& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const TLoadResult result = pool.LoadItem(Behaviour("item", c.does), {});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(limits.DeadlineMillis + 2000)) << c.does;
    EXPECT_EQ(result.Ok, c.lines > 0) << c.does;
    EXPECT_EQ(result.Lines.size(), c.lines) << c.does;
    if (c.lines > 0) {
      EXPECT_EQ(Utf16ToUtf8(result.Lines.back()), "line " + std::to_string(c.lines)) << c.does;
      EXPECT_EQ(Utf16ToUtf8(result.Notice), c.told) << c.does;
    } else {
      EXPECT_EQ(Utf16ToUtf8(result.Reason), c.told) << c.does;
      EXPECT_EQ(result.Message, LoadFailureMessage(dir_ / "item.doc", false)) << c.does;
    }
    EXPECT_TRUE(result.BaseName == u"item") << c.does;
    // Only a worker that ended without text costs the item as a stopped reader.
    EXPECT_EQ(result.ReaderStopped, c.lines == 0 && c.stopped) << c.does;
    const TLoadResult after = pool.LoadItem(next, {});
    EXPECT_TRUE(after.Ok && after.Lines.size() == 1) << c.does;
    // Whatever a reading did, the template that made its process goes on.
    EXPECT_EQ(pool.TemplatePid(), from) << c.does;
  }

  // A worker that cannot be started fails each load with its reason.
  ::TReaderPool missing({(dir_ / "no-such-reader").string()}, 1, limits);
  const TLoadResult result = missing.LoadItem(next, {});
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(Utf16ToUtf8(result.Reason),
            cannotRead + "its reader could not be started (No such file or directory)");
  EXPECT_FALSE(result.ReaderStopped);
}

// An answer that grows past what the worker itself may hold is cut: the lines of the frames
// before the bound are kept, as for any limit.
TEST_F(ReaderPool, AnAnswerPastItsBoundIsCut) {
  TReadingLimits limits;
  limits.AnswerBytes = int64_t{4} << 20;
  limits.DeadlineMillis = 20000;
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1, limits);
  const fs::path next = Behaviour("next", "lines 1");
  ASSERT_TRUE(pool.LoadItem(next, {}).Ok);
  const auto start = std::chrono::steady_clock::now();
  const TLoadResult result = pool.LoadItem(Behaviour("item", "flood 1000"), {});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_TRUE(result.Ok);
  // Whole frames only, each a line of its own and a string here: at most the bound.
  EXPECT_EQ(result.Lines.size() % 1000, 0u);
  EXPECT_GT(result.Lines.size(), 0u);
  EXPECT_LT(result.Lines.size() * (sizeof(UString) + 4 + 2 * 8), size_t{4} << 20);
  EXPECT_EQ(Utf16ToUtf8(result.Notice), Utf16ToUtf8(reader_markup::kWorkMeterNotice));
  EXPECT_TRUE(pool.LoadItem(next, {}).Ok);
}

namespace {

// This process's resident size now, and at its peak since the peak was last reset, from /proc.
int64_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field))) << 10;
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// What this process has read from files so far.
int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);)
    if (line.rfind("rchar:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}

}  // namespace

// What an answer takes here stays within the answer's bound, whatever the reading sends: a frame
// too large is refused on its length alone, one whose reading would make too much is refused
// before it is read, and a workbook's sheets are charged their rows and cells, not only their
// bytes, within the workbook's own caps.
TEST_F(ReaderPool, AnAnswerTakesNoMoreHereThanItsBound) {
  TReadingLimits limits;
  limits.AnswerBytes = int64_t{64} << 20;
  limits.MemoryBytes = int64_t{1} << 30;
  limits.DeadlineMillis = 60000;
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1, limits);
  ASSERT_TRUE(pool.LoadItem(Behaviour("next", "lines 1"), {}).Ok);
  const auto grows = [&](const std::function<void()>& read) {
    ResetPeak();
    const int64_t base = StatusBytes("VmRSS:");
    read();
    return StatusBytes("VmHWM:") - base;
  };
  const int64_t slack = int64_t{8} << 20;
  for (const char* does : {"bigline 200", "bigline 40"}) {
    TLoadResult result;
    EXPECT_LE(grows([&] { result = pool.LoadItem(Behaviour("item", does), {}); }),
              limits.AnswerBytes + slack)
        << does;
    EXPECT_FALSE(result.Ok) << does;
  }
  for (const char* does : {"rows 8000000", "texts 8000000"}) {
    std::vector<TSheet> sheets;
    EXPECT_LE(grows([&] {
                try {
                  sheets = pool.Workbook(Behaviour("list", does));
                } catch (const EHtException&) {
                }
              }),
              limits.AnswerBytes + slack)
        << does;
    size_t rows = 0;
    for (const TSheet& sheet : sheets) rows += sheet.Rows.size();
    EXPECT_LE(rows, size_t{kMaxSheetRows}) << does;
  }
}

// Every bound that grows with a file's size stops at a ceiling: whatever size a file says it has
// (a sparse file costs nothing on disk), the memory a reading may hold, that the pool lets it grow
// by and that its answer may take stays within half the machine's memory, and its processor time
// within ten minutes (twice that on the clock), the floors holding on a machine too small for them.
TEST(WorkerLimits, BoundsThatGrowWithTheSizeStopAtACeiling) {
  const TReaderLimits reader;
  const TReadingLimits pool;
  const int64_t memory = TReaderLimits::MachineMemoryBytes();
  ASSERT_GT(memory, 0);
  const int64_t halfMemory = std::max(memory / 2, 3 * TReaderLimits::kMinWorkBytes);
  const auto minutes = [](int64_t m) { return static_cast<int64_t>(m * 60'000 * kSlowBuild); };
  const int64_t memoryCeiling = TReaderLimits::MemoryCeilingSize();
  const int64_t workCeiling = TReaderLimits::kWorkCeilingSize;
  // No size, small ones, the ceilings' own, and sizes that only a sparse file or a lie gives; in
  // order, as the bounds must not fall from one to the next.
  std::vector<int64_t> sizes = {-1,
                                0,
                                4096,
                                int64_t{1} << 20,
                                workCeiling,
                                workCeiling + 1,
                                memoryCeiling,
                                memoryCeiling + 1,
                                int64_t{4} << 30,
                                int64_t{1} << 50,
                                INT64_MAX};
  std::sort(sizes.begin(), sizes.end());
  using TBound = std::function<int64_t(int64_t)>;
  struct TCase {
    const char* name;
    TBound bound;
    int64_t floor, ceiling;
    int64_t ceilingSize;
  };
  const std::vector<TCase> cases = {
      {"work memory", [&](int64_t s) { return reader.WorkBytesFor(s); },
       TReaderLimits::kMinWorkBytes, halfMemory / 3, memoryCeiling},
      {"work units", [&](int64_t s) { return reader.WorkUnitsFor(s); },
       TReaderLimits::kMinWorkUnits, INT64_MAX, workCeiling},
      {"work time", [&](int64_t s) { return reader.WorkNanosFor(s); }, TReaderLimits::kMinWorkNanos,
       minutes(5) * 1'000'000, workCeiling},
      {"output", [&](int64_t s) { return int64_t{2} * reader.OutputCharsFor(s); },
       2 * TReaderLimits::kMinOutputChars, halfMemory, memoryCeiling},
      {"XML", [&](int64_t s) { return reader.XMLBytesFor(s); }, TReaderLimits::kXMLBytes,
       halfMemory, memoryCeiling},
      {"book", [&](int64_t s) { return reader.BookBytesFor(s); }, TReaderLimits::kBookBytes,
       halfMemory, memoryCeiling},
      {"pool memory", [&](int64_t s) { return pool.MemoryBytesFor(s); },
       3 * TReaderLimits::kMinWorkBytes, halfMemory, memoryCeiling},
      {"answer", [&](int64_t s) { return pool.AnswerBytesFor(s); },
       3 * TReaderLimits::kMinWorkBytes, halfMemory, memoryCeiling},
      {"processor time", [&](int64_t s) { return pool.CpuMillisFor(s); },
       2 * TReaderLimits::kMinWorkNanos / 1'000'000, minutes(10), workCeiling},
      {"deadline", [&](int64_t s) { return pool.DeadlineMillisFor(s); },
       4 * TReaderLimits::kMinWorkNanos / 1'000'000, minutes(20), workCeiling},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t atCeiling = c.bound(c.ceilingSize);
    int64_t last = 0;
    for (const int64_t size : sizes) {
      SCOPED_TRACE(size);
      const int64_t bound = c.bound(size);
      EXPECT_GE(bound, c.floor);
      EXPECT_GE(bound, last);
      EXPECT_LE(bound, std::max(c.ceiling, c.floor));
      if (size >= c.ceilingSize) {
        EXPECT_EQ(bound, atCeiling);
      }
      last = bound;
    }
    // Below the ceiling's size a bound still follows the size, unless the floor holds it.
    EXPECT_LT(c.bound(c.ceilingSize / 2), std::max(atCeiling, c.floor + 1));
  }
  // On any machine the work meter's memory, held three times over by the pool, stays within half
  // of it; on one too small, the floor wins.
  for (const int64_t machine :
       {int64_t{256} << 20, int64_t{2} << 30, int64_t{64} << 30, int64_t{16} << 40}) {
    SCOPED_TRACE(machine);
    const int64_t bound = TReaderLimits::Bound(0, INT64_MAX, TReaderLimits::kWorkBytesPerInputByte,
                                               TReaderLimits::kMinWorkBytes,
                                               TReaderLimits::MemoryCeilingSizeFor(machine));
    EXPECT_LE(3 * bound, std::max(machine / 2, 3 * TReaderLimits::kMinWorkBytes));
    EXPECT_GE(3 * bound, std::max(machine / 2 * 9 / 10, 3 * TReaderLimits::kMinWorkBytes));
  }
}

// The watch calls stopped only a process that is neither running nor waiting: one that waits on
// reads that each take a while, or that is kept from running by busier processes, works however
// slowly; one stopped by a signal, or blocked on nothing that moves, is found within the stall
// bound. Each case is a process of the test's own, watched as a reading's is.
TEST(ReadingWatch, CallsStoppedOnlyAProcessNeitherRunningNorWaiting) {
  TReadingLimits limits;
  limits.CpuMillis = limits.DeadlineMillis = 60000;
  limits.StallMillis = 700;
  struct TCase {
    const char* what;
    bool stalled;
  };
  const TCase cases[] = {
      {"reads slowly", false}, {"kept from running", false}, {"stopped", true}, {"sleeps", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    // Busy threads and the watched process share one processor: the process, of the idle class,
    // gets next to none of it.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    const pid_t pid = fork();
    if (pid == 0) {
      if (what == "reads slowly") {
        char byte;
        while (read(pipe[0], &byte, 1) > 0) {
        }
      } else if (what == "kept from running") {
        sched_setaffinity(0, sizeof one, &one);
        const sched_param idle{};
        sched_setscheduler(0, SCHED_IDLE, &idle);
        volatile uint64_t spun = 0;
        for (;;) spun = spun + 1;
      } else {
        for (;;) pause();
      }
      _exit(0);
    }
    close(pipe[0]);
    std::atomic<bool> busy{what == "kept from running"};
    std::vector<std::thread> loads;
    for (int t = 0; busy && t < 4; ++t)
      loads.emplace_back([&] {
        sched_setaffinity(0, sizeof one, &one);
        volatile uint64_t spun = 0;
        while (busy) spun = spun + 1;
      });
    if (what == "stopped") kill(pid, SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    TReadingWatch watch(limits, 0, start);
    watch.Begin(pid, start);
    TReadingEnd seen = TReadingEnd::None;
    auto nextByte = start;
    while (seen == TReadingEnd::None && std::chrono::steady_clock::now() - start < 3s) {
      const auto now = std::chrono::steady_clock::now();
      // A read that takes 500 ms each: most of the stall bound.
      if (what == "reads slowly" && now >= nextByte) {
        (void)!write(pipe[1], "x", 1);
        nextByte = now + 500ms;
      }
      seen = watch.Check(now);
      std::this_thread::sleep_for(10ms);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    busy = false;
    for (std::thread& load : loads) load.join();
    close(pipe[1]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(seen == TReadingEnd::Stalled, c.stalled);
    if (c.stalled) {
      EXPECT_LT(took, 2s);
    }
  }
}

// A family's installed font is read once per pool, however often and by however many readings
// it is asked for, and however its name is spelt (every mix of upper and lower case finds the same
// font), and lent from what was read: by a reading that asks for it again and again, and by the
// product's reader reading a PDF of 256 fonts that spell the family in 256 ways.
TEST_F(ReaderPool, AFamilysFontIsReadOncePerPool) {
  const std::optional<std::vector<uint8_t>> installed = InstalledFontData(u"DejaVu Sans");
  if (!installed) GTEST_SKIP() << "DejaVu Sans is not installed";
  const std::string pdf = pdftest::FontSpellingsPDF("DejaVu-Sans", 256, 256);
  struct TCase {
    const char* reader;
    fs::path file;
    std::vector<UString> lines;  // what each reading answers (none: as item loading does)
  };
  const TCase cases[] = {
      {QUORLIN_MISBEHAVING_READER, Behaviour("fonts", "fonts 256 DejaVu Sans"), {u"256"}},
      {QUORLIN_MISBEHAVING_READER, Behaviour("spellings", "spellings 256 DejaVu Sans"), {u"256"}},
      {QUORLIN_READER_TOOL, WriteBytes("spellings.pdf", Bytes(pdf)), {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const std::vector<UString> expected =
        c.lines.empty() ? LoadItemFile(c.file, {}).Lines : c.lines;
    ASSERT_FALSE(expected.empty());
    ::TReaderPool pool({c.reader}, 1);
    const int64_t before = BytesRead();
    for (int reading = 0; reading < 2; ++reading) {
      const TLoadResult result = pool.LoadItem(c.file, {});
      ASSERT_TRUE(result.Ok);
      EXPECT_TRUE(result.Lines == expected);
    }
    // Once, not 512 times: what else the pool reads meanwhile (the readings' frames, its watch's
    // /proc files, the PDF; 30 to 200 KB) is a fraction of a font.
    EXPECT_LT(BytesRead() - before, 2 * static_cast<int64_t>(installed->size()));
  }
}

// A file of 4 GiB that holds a few bytes on disk is read under the bounds of the ceiling's size,
// not of its own: the reading, confined, computes the same ceiling as the pool (the machine's
// memory was read before it was confined).
TEST_F(ReaderPool, ASparseFilesReadingIsBoundAtTheCeiling) {
  const fs::path sparse = Behaviour("sparse", "limits\n");
  fs::resize_file(sparse, uint64_t{4} << 30);
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1);
  const TLoadResult result = pool.LoadItem(sparse, {});
  ASSERT_TRUE(result.Ok) << Utf16ToUtf8(result.Message);
  const TReaderLimits limits;
  const int64_t memoryCeiling = TReaderLimits::MemoryCeilingSize();
  const int64_t workCeiling = TReaderLimits::kWorkCeilingSize;
  const std::vector<UString> expected = {
      Utf8ToUtf16(std::to_string(limits.WorkBytesFor(memoryCeiling))),
      Utf8ToUtf16(std::to_string(limits.WorkUnitsFor(workCeiling))),
      Utf8ToUtf16(std::to_string(limits.WorkNanosFor(workCeiling))),
      Utf8ToUtf16(std::to_string(limits.OutputCharsFor(memoryCeiling)))};
  EXPECT_EQ(result.Lines, expected);
}

// A reader's lines go to the pool as each part of the document ends (a slide, a chapter file of
// a book's parts, 256 blocks of RTF, a DOC's page headers and footers): a worker stopped right
// after a part ended, by a crash or killed at its deadline, keeps exactly the lines of the parts
// before, with the notice of its stop; one that reads to the end answers as item loading does, the
// lines sent while it read and the rest after them.
TEST_F(ReaderPool, AReaderStoppedPartWayKeepsThePartsItFinished) {
  struct TParts final : TLineProgress {
    std::vector<size_t> Ends;  // the number of lines told at each part's end
    void Add(std::span<const UString> lines) override {
      Ends.push_back((Ends.empty() ? 0 : Ends.back()) + lines.size());
    }
  };
  TLoadOptions throughMarkup;
  throughMarkup.ThroughMarkup = true;
  const fs::path fixtures = QUORLIN_FIXTURES;
  const fs::path ppt = fixtures / "office/sample.ppt";
  struct TCase {
    fs::path path;
    TLoadOptions options;
    const char* stop;  // how the worker stops: "crash" or "hang"
  };
  const std::vector<TCase> cases = {
      {SymbolDeck(), {}, "crash"},
      {fixtures / "pptx/features.pptx", {}, "crash"},
      {LongRtf(), {}, "crash"},
      {Book(), {}, "crash"},
      {ppt, {}, "hang"},
      {ppt, throughMarkup, "crash"},
      {fixtures / "word/headers.doc", {}, "crash"},
  };
  TReadingLimits limits;
  limits.DeadlineMillis = 1500;
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1, limits);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path.string() + (c.options.ThroughMarkup ? " through markup" : ""));
    const auto named = [&](size_t stopAfter) {
      const fs::path path = dir_ / (std::string(c.stop) + "-after-" + std::to_string(stopAfter) +
                                    c.path.extension().string());
      fs::copy_file(c.path, path, fs::copy_options::overwrite_existing);
      return path;
    };
    TParts parts;
    const fs::path whole = named(0);
    const TLoadResult local = LoadItemFile(whole, c.options, &parts);
    ASSERT_TRUE(local.Ok);
    ASSERT_FALSE(parts.Ends.empty());
    ExpectSameLoad(pool.LoadItem(whole, c.options), local, whole.string());
    for (size_t stopAfter = 1; stopAfter <= parts.Ends.size(); ++stopAfter) {
      SCOPED_TRACE("stopped after part " + std::to_string(stopAfter));
      const TLoadResult result = pool.LoadItem(named(stopAfter), c.options);
      const std::vector<UString> finished(local.Lines.begin(),
                                          local.Lines.begin() + parts.Ends[stopAfter - 1]);
      EXPECT_TRUE(result.Ok);
      EXPECT_TRUE(result.Lines == finished)
          << result.Lines.size() << " lines kept of " << finished.size();
      EXPECT_EQ(Utf16ToUtf8(result.Notice),
                c.stop == std::string("crash")
                    ? "its reader stopped (SIGILL): the rest was not read"
                    : "its reader did not answer in time: the rest was not read");
    }
  }
}

// What the pool promises whatever a worker does between requests or sends: a worker that ended
// while it waited costs the next document nothing, a worker stopped by a signal is reported as not
// answering in time, and a frame that says it holds more than the answer may take is refused before
// the pool makes room for it.
TEST_F(ReaderPool, AReadingsEndOrSilenceCostsNoOtherDocument) {
  TReadingLimits limits;
  limits.DeadlineMillis = 1500;
  limits.AnswerBytes = int64_t{8} << 20;
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1, limits);
  const fs::path next = Behaviour("next", "lines 1");
  ASSERT_TRUE(pool.LoadItem(next, {}).Ok);

  // The template killed while it waited (as the system's out-of-memory killer may): the next
  // file reads, whether the end is seen before the request goes or only as it goes.
  for (const bool seenFirst : {true, false}) {
    const pid_t idle = pool.TemplatePid();
    ASSERT_EQ(kill(idle, SIGKILL), 0);
    while (seenFirst && fs::exists("/proc/" + std::to_string(idle) + "/fd/3"))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const TLoadResult result = pool.LoadItem(next, {});
    EXPECT_TRUE(result.Ok) << seenFirst << ": " << Utf16ToUtf8(result.Reason);
    EXPECT_EQ(result.Lines.size(), 1u) << seenFirst;
    EXPECT_NE(pool.TemplatePid(), idle) << seenFirst;
  }

  // Stopped part way through a reading: it did not answer in time.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pool.RunningReadings().at(0), SIGSTOP);
  });
  const TLoadResult stopped = pool.LoadItem(Behaviour("slow", "slow 800"), {});
  stopper.join();
  EXPECT_FALSE(stopped.Ok);
  EXPECT_EQ(Utf16ToUtf8(stopped.Reason),
            "The document could not be read: its reader did not answer in time");
  ASSERT_TRUE(pool.LoadItem(next, {}).Ok);

  // A frame of 512 MiB announced, 1 MiB of it sent: refused at once, not waited for until the
  // deadline, nor given room here.
  const auto start = std::chrono::steady_clock::now();
  const TLoadResult flood = pool.LoadItem(Behaviour("frame", "bigframe 512"), {});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(flood.Ok);
  EXPECT_EQ(Utf16ToUtf8(flood.Reason),
            "The document could not be read: it needs more work than its size allows");
  EXPECT_TRUE(pool.LoadItem(next, {}).Ok);
}

// The template loads libzip and libcrypto once, at its start, for every reading it makes: a
// document that needs them (an encrypted PDF) reads as in process, as does one that does not.
TEST_F(ReaderPool, TheTemplateLoadsTheLibrariesOnce) {
  const auto mapsCrypto = [](pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
      if (line.find("libcrypto") != std::string::npos) return true;
    return false;
  };
  const fs::path fixtures = QUORLIN_FIXTURES;
  const fs::path plain = fixtures / "office/sample.doc", encrypted = fixtures / "pdf/aes-256.pdf";
  ::TReaderPool pool({QUORLIN_READER_TOOL}, 1);
  ExpectSameLoad(pool.LoadItem(plain, {}), LoadItemFile(plain, {}), plain.string());
  const pid_t from = pool.TemplatePid();
  EXPECT_TRUE(mapsCrypto(from));
  for (const fs::path& path : {encrypted, plain, encrypted})
    ExpectSameLoad(pool.LoadItem(path, {}), LoadItemFile(path, {}), path.string());
  EXPECT_EQ(pool.TemplatePid(), from);
}

// A worker that owes an answer and uses no processor time (stopped, or blocked on anything) is
// found within the stall bound, long before the deadline; a reading its caller stops ends at once.
// Either way the worker is replaced and the next document reads.
TEST_F(ReaderPool, AReadingThatStopsAnsweringOrIsStoppedEndsAtOnce) {
  TReadingLimits limits;
  limits.CpuMillis = 60000;
  limits.DeadlineMillis = 60000;
  limits.StallMillis = 700;
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1, limits);
  const fs::path next = Behaviour("next", "lines 1");
  ASSERT_TRUE(pool.LoadItem(next, {}).Ok);
  const std::string cannotRead = "The document could not be read: ";
  struct TCase {
    const char* does;
    const char* how;  // "signal": stopped by SIGSTOP; "caller": stopped through TReadingStop
    std::string told;
  };
  const TCase cases[] = {
      {"spin 0", "signal", cannotRead + "its reader stopped answering"},
      {"spin 2", "signal", "its reader stopped answering: the rest was not read"},
      {"sleep 0", "", cannotRead + "its reader stopped answering"},
      // What the user stopped keeps nothing: its row is passed over.
      {"spin 2", "caller", cannotRead + "stopped by the user"},
  };
  const pid_t from = pool.TemplatePid();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.does) + " " + c.how);
    TReadingStop stop;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const std::vector<pid_t> reading = pool.RunningReadings();
      if (c.how == std::string("signal") && !reading.empty()) kill(reading.at(0), SIGSTOP);
      if (c.how == std::string("caller")) stop.Stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const TLoadResult result = pool.LoadItem(Behaviour("item", c.does), {}, &stop);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(Utf16ToUtf8(result.Ok ? result.Notice : result.Reason), c.told);
    EXPECT_EQ(result.ReaderStopped, !result.Ok);
    EXPECT_TRUE(pool.LoadItem(next, {}).Ok);
    EXPECT_EQ(pool.TemplatePid(), from);
  }
  // Stopped before it began: nothing is sent.
  TReadingStop early;
  early.Stop();
  EXPECT_EQ(Utf16ToUtf8(pool.LoadItem(next, {}, &early).Reason),
            cannotRead + "stopped by the user");
}

namespace {

// Hides /proc from this process, which must be single-threaded: a user namespace of its own, its
// root mapped to the caller's user (written while /proc can still be read), and a mount namespace
// in which an empty file system stands over /proc. Empty, or why the machine refused.
std::string HideProc() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return std::string("unshare: ") + std::strerror(errno);
  // Each in one write, as the kernel takes a map.
  const auto put = [](const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0) close(fd);
    return written;
  };
  if (!put("/proc/self/setgroups", "deny") ||
      !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
    return std::string("the user namespace's maps: ") + std::strerror(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("hidden", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0555") != 0)
    return std::string("mount: ") + std::strerror(errno);
  return {};
}

}  // namespace

// Where /proc cannot be read, every document still reads as in process, and the pool says once,
// however many readings on however many threads find it, that it cannot watch them: the line on
// standard error the tools print, and the sentence to what the pool's owner gave it. The readings
// run in a child of the test's that hides /proc from itself; it reports line by line through a
// pipe, its standard error going to a file.
TEST_F(ReaderPool, WithoutProcTheReadingsGoOnAndTheOwnerIsToldOnce) {
  const fs::path fixtures = QUORLIN_FIXTURES;
  const std::vector<fs::path> documents = {fixtures / "office/sample.doc", Book(), LongRtf()};
  const fs::path errors = dir_ / "stderr.txt";
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    std::string said;
    if (const std::string refused = HideProc(); !refused.empty()) {
      said = "skip " + refused + "\n";
    } else {
      const int error = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      dup2(error, STDERR_FILENO);
      std::mutex mutex;
      ::TReaderPool pool({QUORLIN_READER_TOOL}, 2, {}, [&](const UString& sentence) {
        std::lock_guard lock(mutex);
        said += "told " + Utf16ToUtf8(sentence) + "\n";
      });
      std::vector<std::thread> threads;
      for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
          for (const fs::path& path : documents) {
            const TLoadResult worker = pool.LoadItem(path, {}), local = LoadItemFile(path, {});
            const bool same = worker.Ok && worker.Lines == local.Lines &&
                              worker.Notice == local.Notice && local.Ok;
            std::lock_guard lock(mutex);
            said += "read " + path.filename().string() + (same ? " as in process" : " otherwise") +
                    " " + Utf16ToUtf8(worker.Reason) + "\n";
          }
        });
      for (std::thread& thread : threads) thread.join();
    }
    (void)!::write(report[1], said.data(), said.size());
    _exit(0);
  }
  close(report[1]);
  // Bounded, so that a child that hangs fails the test instead of holding it.
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start > 120s) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the child did not end";
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  if (said.starts_with("skip ")) GTEST_SKIP() << "this machine refuses: " << said.substr(5);

  std::vector<std::string> told;
  size_t readings = 0;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("told ")) told.push_back(line.substr(5));
    if (!line.starts_with("read ")) continue;
    ++readings;
    EXPECT_NE(line.find(" as in process"), std::string::npos) << line;
  }
  EXPECT_EQ(readings, 2 * documents.size());
  ASSERT_EQ(told.size(), 1u) << said;
  EXPECT_TRUE(std::regex_match(
      told[0],
      std::regex("the readers' memory and stalls cannot be watched here: /proc/[0-9]+/stat "
                 "cannot be read \\(No such file or directory\\); their processor time "
                 "and the wall clock still bound them")))
      << told[0];
  // The tools' line is the same sentence behind the program's name, once.
  const std::string standardError = Read(errors);
  const std::string line = "quorlin: " + told[0] + "\n";
  EXPECT_NE(standardError.find(line), std::string::npos) << standardError;
  EXPECT_EQ(standardError.find(line), standardError.rfind(line)) << standardError;
  EXPECT_EQ(standardError.find("cannot be watched"), standardError.rfind("cannot be watched"))
      << standardError;
}

}  // namespace reader_pool_test
