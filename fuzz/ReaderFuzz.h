// What the reader fuzz targets share (FuzzDefaults.cpp starts the reader library): the lowered
// limits a fuzzed document is read with, and the check of the output budget's promise. The output
// budget of a fuzzed input keeps the program's 64 characters per input byte but lowers the floor
// from 64 M to 64 K characters, so that an input that makes a reader write far more than it holds
// (a part named many times, each use written again) becomes a crash libFuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "docconv/base/OfficeDocument.h"

// The output budget of `inputSize` bytes read under the fuzzer.
inline int64_t FuzzOutputBudget(size_t inputSize) {
  return static_cast<int64_t>(inputSize) * TReaderLimits::kOutputPerInputByte + (int64_t{64} << 10);
}

// The limits a fuzzed document of `inputSize` bytes is read with: its output budget, a quick key
// derivation for encrypted packages, and package and book budgets well above the few thousand
// elements the seeds and their mutations hold, far below what a package of a few kilobytes can
// inflate to. Installed fonts are not used: an input that fails on one machine fails on every
// other.
inline void LowerFuzzLimits(THtOfficeDocument& document, size_t inputSize) {
  TReaderLimits& limits = document.Limits;
  limits.MaxOutputChars = FuzzOutputBudget(inputSize);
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

// For the targets that call a converter or a shape writer without a document: the output budget
// of a fuzzed input, charged on this thread while it lives.
struct TFuzzOutputScope {
  explicit TFuzzOutputScope(size_t inputSize)
      : Budget(FuzzOutputBudget(inputSize)), Scope(Budget) {}
  TOutputBudget Budget;
  TOutputBudgetScope Scope;
};
