// The size limits of one document's reading, in one record the document holds, so that a caller
// that must answer quickly (a fuzzer, a test) lowers them in one place before loading. Every
// reader is held to the output budget; the other limits concern the readers named beside them.
// The defaults are what the program reads with.
#pragma once

#include <algorithm>
#include <cstdint>

struct TReaderLimits {
  // The output budget: characters the reader may write in all (HTML, CSS, SVG, text), by default
  // a fixed multiple of the input's size, and never less than the floor.
  static constexpr int64_t kOutputPerInputByte = 64;
  static constexpr int64_t kMinOutputChars = int64_t{64} << 20;
  // Overrides the default budget when not 0.
  int64_t MaxOutputChars = 0;
  int64_t OutputCharsFor(int64_t inputSize) const {
    if (MaxOutputChars > 0) return MaxOutputChars;
    const int64_t size = std::clamp<int64_t>(inputSize, 0, INT64_MAX / kOutputPerInputByte);
    return std::max(size * kOutputPerInputByte, kMinOutputChars);
  }

  // The largest key-derivation spin count an encrypted package may ask for (the format allows
  // ten million).
  int64_t MaxSpinCount = 10'000'000;

  // DOCX and PPTX: what the XML parts may inflate to together, and what they may hold in tags
  // ("<"): a tree costs a few hundred bytes per element, so a part of nothing but tiny elements is
  // refused before it is built.
  static constexpr int64_t kXMLBytes = int64_t{192} << 20;
  static constexpr int64_t kXMLTags = 4000000;
  int64_t MaxXMLBytes = kXMLBytes;
  int64_t MaxXMLTags = kXMLTags;

  // EPUB: what the book's entries may inflate to together and any one of them, and what the
  // chapters may hold in tags together (the walk builds a tree of each).
  static constexpr int64_t kBookBytes = int64_t{384} << 20;
  static constexpr int64_t kEntryBytes = int64_t{64} << 20;
  static constexpr int64_t kChapterTags = 2000000;
  int64_t MaxBookBytes = kBookBytes;
  int64_t MaxEntryBytes = kEntryBytes;
  int64_t MaxChapterTags = kChapterTags;
};
