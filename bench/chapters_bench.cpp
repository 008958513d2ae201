// Chapter processing and dialogue splitting over generated books of 1 MB and 8 MB: a contents
// block, "CHAPTER n." headings, hard-wrapped prose with curly-quoted dialogue and some furniture
// lines. Both steps must stay linear, so the 8 MB run should cost about 8 times the 1 MB run.
#include <benchmark/benchmark.h>

#include <string>

#include "cleaning/ChapterProcessor.h"
#include "cleaning/DialogueSplit.h"
#include "cleaning/WordLists.h"
#include "platform/Numbers.h"

namespace {

// Appends whole chapters until the size reaches targetUnits, so the book overshoots the target by
// up to one chapter of 40 paragraphs plus its heading and furniture.
UString MakeBook(size_t targetUnits) {
  UString book = u"A TALE OF TESTING\r\n\r\nby Nobody\r\n\r\nCONTENTS\r\n\r\n";
  // Indented contents entries for chapters 1 to 40, while the body's chapter numbers keep counting
  // for as long as the loop runs.
  for (int c = 1; c <= 40; ++c) book += u"   CHAPTER " + IntToStrU(c) + u". A Title\r\n";
  book += u"\r\n\r\n";
  const UString paragraph =
      u"It was the best of times, it was the worst of times, and the rain came\r\n"
      u"down on the roofs of the town while \u201CNobody,\u201D she said, \u201Cknows\r\n"
      u"what the morning will bring.\u201D He did not answer; he looked at the\r\n"
      u"river and thought of \u2018the old days\u2019 that would not come again.\r\n\r\n";
  int chapter = 1;
  // The size is checked only between chapters, never inside one.
  while (book.size() < targetUnits) {
    book += u"CHAPTER " + IntToStrU(chapter++) + u".\r\nA Title\r\n\r\n";
    for (int p = 0; p < 40; ++p) book += paragraph;
    book += u"[Illustration: a drawing]\r\n\r\n      *       *       *\r\n\r\n";
  }
  return book;
}

const UString& Book(size_t megabytes) {
  // Both books are built on the first call and reused; any argument other than 1 selects the 8 MB
  // book.
  static const UString one = MakeBook(size_t{1} << 20);
  static const UString eight = MakeBook(size_t{8} << 20);
  return megabytes == 1 ? one : eight;
}

void BM_ProcessChapters(benchmark::State& state) {
  const UString& book = Book(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // Job setup, word-list loading and the copy stay untimed; the copy gives every pass the same
    // input to rewrite.
    state.PauseTiming();
    TCleaningJob job;
    job.languageset = wlEnglish;
    LoadWordLists(job);
    UString text = book;
    state.ResumeTiming();
    ProcessChapters(text, job);
    benchmark::DoNotOptimize(text.data());
  }
  // Counts two bytes per UTF-16 code unit, so a 1 M-unit book reports about 2 MB per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * book.size() * 2));
}

void BM_SplitDialogue(benchmark::State& state) {
  const UString& book = Book(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    TCleaningJob job;
    // A fresh job each pass starts SplitDialogue from the unsplit book.
    job.outtext = book;
    state.ResumeTiming();
    SplitDialogue(job);
    benchmark::DoNotOptimize(job.outtext);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * book.size() * 2));
}

}  // namespace

// The argument reaches Book as megabytes through state.range(0).
BENCHMARK(BM_ProcessChapters)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitDialogue)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
