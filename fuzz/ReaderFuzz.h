// What the reader fuzz targets share (FuzzDefaults.cpp starts the reader library): the lowered
// limits a fuzzed document is read with, and the checks of the output budget's and the work
// meter's promises. The output budget of a fuzzed input keeps the program's 64 characters per
// input byte but lowers the floor from 64 M to 64 K characters, so that an input that makes a
// reader write far more than it holds (a part named many times, each use written again) becomes
// a crash libFuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "docconv/base/OfficeDocument.h"

// The output budget of `inputSize` bytes read under the fuzzer.
inline int64_t FuzzOutputBudget(size_t inputSize) {
  return static_cast<int64_t>(inputSize) * TReaderLimits::kOutputPerInputByte + (int64_t{64} << 10);
}

// The work meter's bounds for `inputSize` bytes read under the fuzzer: the program's memory per
// input byte over a floor of 64 MB instead of 192 MB, the program's units of work per input byte
// over a floor of 1 M units instead of 4 M (the sanitizers make a unit several times slower), and
// a processor-time backstop of 4 s, so that a reading that works without checks is cut (and its
// second allowance ends) before libFuzzer's timeout of 10 s.
inline int64_t FuzzWorkBytes(size_t inputSize) {
  return static_cast<int64_t>(inputSize) * TReaderLimits::kWorkBytesPerInputByte +
         (int64_t{64} << 20);
}
inline int64_t FuzzWorkUnits(size_t inputSize) {
  return static_cast<int64_t>(inputSize) * TReaderLimits::kWorkUnitsPerInputByte +
         (int64_t{1} << 20);
}
inline int64_t FuzzWorkNanos(size_t) { return 4'000'000'000; }

// The limits a fuzzed document of `inputSize` bytes is read with: its output budget and work
// meter, a quick key
// derivation for encrypted packages, and package and book budgets well above the few thousand
// elements the seeds and their mutations hold, far below what a package of a few kilobytes can
// inflate to. Installed fonts are not used: an input that fails on one machine fails on every
// other.
inline void LowerFuzzLimits(THtOfficeDocument& document, size_t inputSize) {
  TReaderLimits& limits = document.Limits;
  limits.MaxOutputChars = FuzzOutputBudget(inputSize);
  limits.MaxWorkBytes = FuzzWorkBytes(inputSize);
  limits.MaxWorkUnits = FuzzWorkUnits(inputSize);
  limits.MaxWorkNanos = FuzzWorkNanos(inputSize);
  limits.MaxSpinCount = 1000;
  limits.MaxXMLBytes = int64_t{4} << 20;
  limits.MaxXMLTags = 50'000;
  limits.MaxBookBytes = int64_t{4} << 20;
  limits.MaxEntryBytes = int64_t{1} << 20;
  limits.MaxChapterTags = 50'000;
  document.Options.InstalledFont = nullptr;
}

// A reader class whose documents are read with LowerFuzzLimits, for the one-call conversions.
template <class T>
THtOfficeDocumentClass FuzzDocumentClass(size_t inputSize) {
  return [inputSize] {
    auto document = std::make_unique<T>();
    LowerFuzzLimits(*document, inputSize);
    return std::unique_ptr<THtOfficeDocument>(std::move(document));
  };
}

// The budget's promise: a reading writes at most its budget, and a reading the budget cut writes
// what closes its output within one more allowance of it, so the output (HTML, style sheet and
// the notice) stays within twice the budget. Anything more is a finding.
inline void CheckOutputBudget(size_t outputChars, size_t inputSize) {
  constexpr size_t kNotice = 1024;
  const size_t allowed = 2 * static_cast<size_t>(FuzzOutputBudget(inputSize)) + kNotice;
  if (outputChars <= allowed) return;
  std::fprintf(stderr, "output of %zu characters from %zu input bytes: more than %zu\n",
               outputChars, inputSize, allowed);
  std::abort();
}

// The meter's promise: a reading stops at its checks soon after it passes a bound, and what
// closes its output takes at most one more allowance of each. A reading whose memory reached the
// hard bound (twice the bound, where allocations fail: no check stopped it), whose units ran past
// both allowances and a few thousand more (the work between a check and the next), or whose time
// ran past both allowances of the backstop and a second more is a finding.
inline void CheckWorkMeter(const TWorkMeter& meter) {
  const int64_t units = meter.UsedUnits();
  const int64_t allowedUnits = 2 * meter.LimitUnits() + 100'000;
  const int64_t nanos = meter.UsedNanos();
  const int64_t allowedNanos = 2 * meter.LimitNanos() + 1'000'000'000;
  if (!meter.Refused() && units <= allowedUnits && nanos <= allowedNanos) return;
  std::fprintf(stderr,
               "work of %lld bytes at most, %lld units and %lld ns: more than %lld bytes, %lld "
               "units or %lld ns\n",
               static_cast<long long>(meter.PeakBytes()), static_cast<long long>(units),
               static_cast<long long>(nanos), static_cast<long long>(meter.LimitBytes()),
               static_cast<long long>(allowedUnits), static_cast<long long>(allowedNanos));
  std::abort();
}
inline void CheckWorkMeter(const THtOfficeDocument& document) {
  CheckWorkMeter(document.WorkMeter());
}

// A work meter for a fuzzed input in place on this thread while it lives, checked when it ends:
// for a reading through a one-call conversion, whose document (and its own meter) the target does
// not see — the document finds this meter in place and is metered by it.
struct TFuzzWorkScope {
  explicit TFuzzWorkScope(size_t inputSize) : Scope(Started(Meter, inputSize)) {}
  ~TFuzzWorkScope() {
    Scope.reset();
    CheckWorkMeter(Meter);
  }
  static TWorkMeter& Started(TWorkMeter& meter, size_t inputSize) {
    meter.Reset(FuzzWorkBytes(inputSize), FuzzWorkUnits(inputSize), FuzzWorkNanos(inputSize));
    return meter;
  }
  TWorkMeter Meter;
  std::optional<TWorkMeterScope> Scope;
};

// For the targets that call a converter or a shape writer without a document: the output budget
// and the work meter of a fuzzed input, in place on this thread while it lives.
struct TFuzzOutputScope {
  explicit TFuzzOutputScope(size_t inputSize)
      : Budget(FuzzOutputBudget(inputSize)), Scope(Budget), Work(inputSize) {}
  TOutputBudget Budget;
  TOutputBudgetScope Scope;
  TFuzzWorkScope Work;
};
