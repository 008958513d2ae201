// Throughput of the whole cleaning pipeline with every option of its rewriting steps, filters and
// line-break handling on, over generated English and Chinese books of 1 and 8 MB (mega code units).
// "bytes_per_second" counts UTF-16 code units, so it reads as millions of characters per second on
// one core; the Ratio benchmarks time 8 MB against 1 MB. Linear steps give about 8 in theory, but
// a 1 MB text (2 MB of UTF-16) stays in a core's cache between passes and 8 MB does not, so the
// Baseline ratio, a plain search pass over the same texts (as most replacements are), shows what
// this machine's memory alone makes of a linear pass; a quadratic step would push the pipeline's
// ratio towards 64.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "cleaning/CleaningPipeline.h"
#include "cleaning/EbookMarkers.h"
#include "platform/TextSearch.h"

namespace {

constexpr size_t kMega = 1 << 20;

UString Number(unsigned n) {
  const std::string s = std::to_string(n);
  return UString(s.begin(), s.end());
}

// Hard-wrapped paragraphs with notes, quotes, italics, tags, dashes, ampersands and a running
// header, between ebook start and end markers.
UString EnglishBook(size_t units) {
  static const char16_t* words[] = {u"the",        u"and",        u"of",
                                    u"a",          u"to",         u"in",
                                    u"was",        u"he",         u"that",
                                    u"it",         u"his",        u"her",
                                    u"with",       u"as",         u"had",
                                    u"for",        u"she",        u"not",
                                    u"at",         u"but",        u"be",
                                    u"on",         u"they",       u"said",
                                    u"which",      u"him",        u"you",
                                    u"from",       u"all",        u"were",
                                    u"would",      u"there",      u"been",
                                    u"morning",    u"letter",     u"garden",
                                    u"window",     u"family",     u"neighbourhood",
                                    u"fortune",    u"_indeed_",   u"\u201Cwell\u201D",
                                    u"Mr.",        u"Elizabeth,", u"however,",
                                    u"house;",     u"day.",       u"[12]",
                                    u"<i>now</i>", u"\u2014",     u"&amp;",
                                    u"caf\u00E9",  u"na\u00EFve", u"\u2018so\u2019"};
  std::mt19937 random(1342);
  UString text = u"Header of the ebook\r\n*** START OF THE PROJECT GUTENBERG EBOOK X ***\r\n\r\n";
  unsigned page = 1;
  unsigned lines = 0;
  while (text.size() < units) {
    const int paragraphLines = 2 + static_cast<int>(random() % 9);
    for (int l = 0; l < paragraphLines; ++l) {
      UString line;
      while (line.size() < 64) {
        if (!line.empty()) line.push_back(u' ');
        line += words[random() % std::size(words)];
      }
      if (random() % 40 == 0) line += u"[" + Number(1 + random() % 400) + u"]";
      text += line + u"\r\n";
      if (++lines % 45 == 0)
        text += u"THE HISTORY OF A COUNTRY FAMILY \u2014 page " + Number(++page) + u"\r\n";
    }
    text += u"\r\n";
  }
  text += u"*** END OF THE PROJECT GUTENBERG EBOOK X ***\r\nlicence\r\n";
  return text;
}

// Han text with full-width punctuation, some Latin words, digits, notes and paragraph tags.
UString ChineseBook(size_t units) {
  std::mt19937 random(2020);
  UString text;
  while (text.size() < units) {
    UString line;
    const int length = 20 + static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      const unsigned r = random() % 100;
      if (r < 86) line.push_back(static_cast<char16_t>(0x4E00 + random() % 0x51A5));
      else if (r < 92) line.push_back(u'\uFF0C');
      else if (r < 95) line.push_back(u'\u3002');
      else if (r < 96) line += u"\u201C\u4F60\u597D\u201D";
      else if (r < 97) line += u" OK ";
      else if (r < 98) line += Number(random() % 2000);
      else if (r < 99) line += u"[" + Number(1 + random() % 300) + u"]";
      else line += u"<p>";
    }
    text += line + u"\r\n";
    if (random() % 4 == 0) text += u"\r\n";
  }
  return text;
}

TCleaningJob EverythingOn(const UString& text, int32_t scriptset) {
  TCleaningJob job;
  job.newtext = text;
  job.waslistbox1 = DesignedEbookStartMarkers();
  job.waslistbox2 = DesignedEbookEndMarkers();
  job.scriptset = scriptset;
  job.checkbox31IsChecked = job.checkbox4ischecked = job.checkbox45ischecked = true;
  job.checkbox46ischecked = job.checkbox33ischecked = true;
  job.UseGutenbergCheckBox8IsChecked = job.CheckBox9IsChecked = job.CheckBox11IsChecked = true;
  job.CheckBox13IsChecked = job.CheckBox22IsChecked = job.CheckBox17IsChecked = true;
  job.checkbox39ischecked = job.CheckBox5IsChecked = job.CheckBox35IsChecked = true;
  job.CheckBox26IsChecked = job.checkbox42ischecked = job.CheckBox27IsChecked = true;
  job.checkbox47ischecked = job.CheckBox7IsChecked = job.CheckBox6IsChecked = true;
  job.checkbox43ischecked = job.RadioButton14IsChecked = job.CheckBox1IsChecked = true;
  job.CheckBox29IsChecked = job.checkbox21ischecked = job.CheckBox36IsChecked = true;
  job.CheckBox28IsChecked = true;
  return job;
}

const UString& Book(bool chinese, size_t megas) {
  static const UString english1 = EnglishBook(kMega), english8 = EnglishBook(8 * kMega);
  static const UString chinese1 = ChineseBook(kMega), chinese8 = ChineseBook(8 * kMega);
  if (chinese) return megas == 1 ? chinese1 : chinese8;
  return megas == 1 ? english1 : english8;
}

double Clean(const UString& text, bool chinese) {
  TCleaningJob job = EverythingOn(text, chinese ? 2 : 0);
  const auto start = std::chrono::steady_clock::now();
  RunCleaningSteps(job, nullptr);
  benchmark::DoNotOptimize(job.outtext.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Pipeline(benchmark::State& state, bool chinese) {
  const UString& text = Book(chinese, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    TCleaningJob job = EverythingOn(text, chinese ? 2 : 0);
    state.ResumeTiming();
    RunCleaningSteps(job, nullptr);
    benchmark::DoNotOptimize(job.outtext.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

void BM_Ratio(benchmark::State& state, bool chinese) {
  double small = 0, large = 0;
  for (auto _ : state) {
    small += Clean(Book(chinese, 1), chinese);
    large += Clean(Book(chinese, 8), chinese);
  }
  state.counters["ratio_8MB_to_1MB"] = large / small;
}

double OnePass(const UString& text) {
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < 20; ++pass) benchmark::DoNotOptimize(FindText(text, u"\x01absent"));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BaselineRatio(benchmark::State& state, bool chinese) {
  double small = 0, large = 0;
  for (auto _ : state) {
    small += OnePass(Book(chinese, 1));
    large += OnePass(Book(chinese, 8));
  }
  state.counters["ratio_8MB_to_1MB"] = large / small;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Pipeline, English, false)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Pipeline, Chinese, true)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Ratio, English, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Ratio, Chinese, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_BaselineRatio, English, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_BaselineRatio, Chinese, true)->Unit(benchmark::kMillisecond)->Iterations(2);
