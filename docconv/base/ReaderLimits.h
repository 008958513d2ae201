// The size limits of one document's reading, in one record the document holds, so that a caller
// that must answer quickly (a fuzzer, a test) lowers them in one place before loading. Every
// reader is held to the output budget; the other limits concern the readers named beside them.
// The defaults are what the program reads with.
//
// Every default bound that grows with the input's size stops growing at a ceiling (Bound), so that
// a size that costs nothing (a sparse file of terabytes) lifts no bound past what the machine can
// give: the bounds of a larger input are those of the ceiling's size. Bounds of what a reading
// holds or makes (memory, output, XML and book sizes, tags, elements) stop at MemoryCeilingSize(),
// drawn from the machine's memory; the bounds of work (units and processor time) at
// kWorkCeilingSize, a fixed time. Neither falls below a floor: on a small machine the floor wins.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/SlowBuild.h"

struct TReaderLimits {
  // The output budget: characters the reader may write in all (HTML, CSS, SVG, text), by default
  // a fixed multiple of the input's size, and never less than the floor.
  static constexpr int64_t kOutputPerInputByte = 64;
  static constexpr int64_t kMinOutputChars = int64_t{64} << 20;
  // Overrides the default budget when not 0.
  int64_t MaxOutputChars = 0;
  int64_t OutputCharsFor(int64_t inputSize) const {
    return Bound(MaxOutputChars, inputSize, kOutputPerInputByte, kMinOutputChars,
                 MemoryCeilingSize());
  }

  // The work meter (platform/WorkMeter.h): the memory a reading may hold at once and the units of
  // work it may spend, by default fixed multiples of the input's size, and never less than the
  // floors; and, as a backstop that no reading which checks its loops reaches, processor time
  // (doubled in a sanitizer build, which runs several times slower).
  // Far above what any real document needs (the largest ratios measured over the corpus, the
  // fixtures and the fuzz seeds), so only a file that makes a reader copy, decode or build again
  // and again reaches them.
  static constexpr int64_t kWorkBytesPerInputByte = 256;
  static constexpr int64_t kMinWorkBytes = int64_t{192} << 20;
  static constexpr int64_t kWorkUnitsPerInputByte = 16;
  static constexpr int64_t kMinWorkUnits = int64_t{4} << 20;
  static constexpr int64_t kWorkNanosPerInputByte = static_cast<int64_t>(64000 * kSlowBuild);
  static constexpr int64_t kMinWorkNanos = static_cast<int64_t>(20'000'000'000 * kSlowBuild);
  // Override the default bounds when not 0.
  int64_t MaxWorkBytes = 0;
  int64_t MaxWorkUnits = 0;
  int64_t MaxWorkNanos = 0;
  int64_t WorkBytesFor(int64_t inputSize) const {
    return Bound(MaxWorkBytes, inputSize, kWorkBytesPerInputByte, kMinWorkBytes,
                 MemoryCeilingSize());
  }
  int64_t WorkUnitsFor(int64_t inputSize) const {
    return Bound(MaxWorkUnits, inputSize, kWorkUnitsPerInputByte, kMinWorkUnits, kWorkCeilingSize);
  }
  int64_t WorkNanosFor(int64_t inputSize) const {
    return Bound(MaxWorkNanos, inputSize, kWorkNanosPerInputByte, kMinWorkNanos, kWorkCeilingSize);
  }

  // The largest key-derivation spin count an encrypted package may ask for (the format allows
  // ten million).
  int64_t MaxSpinCount = 10'000'000;

  // DOCX and PPTX: what the XML parts may inflate to together, and what they may hold in tags
  // ("<"): a tree costs a few hundred bytes per element, so a part of nothing but tiny elements is
  // refused before it is built. By default a multiple of the input's size (a large document is
  // read whole; the work meter bounds what its tree takes), never less than the floors.
  static constexpr int64_t kXMLBytes = int64_t{192} << 20;
  static constexpr int64_t kXMLTags = 4000000;
  static constexpr int64_t kXMLBytesPerInputByte = 64;
  static constexpr int64_t kXMLTagsPerInputByte = 4;
  // Override the defaults when not 0.
  int64_t MaxXMLBytes = 0;
  int64_t MaxXMLTags = 0;
  int64_t XMLBytesFor(int64_t inputSize) const {
    return Bound(MaxXMLBytes, inputSize, kXMLBytesPerInputByte, kXMLBytes, MemoryCeilingSize());
  }
  int64_t XMLTagsFor(int64_t inputSize) const {
    return Bound(MaxXMLTags, inputSize, kXMLTagsPerInputByte, kXMLTags, MemoryCeilingSize());
  }

  // EPUB: what the book's entries may inflate to together and any one of them, and what the
  // chapters may hold in tags together (the walk builds a tree of each); by default as the XML
  // parts above.
  static constexpr int64_t kBookBytes = int64_t{384} << 20;
  static constexpr int64_t kEntryBytes = int64_t{64} << 20;
  static constexpr int64_t kChapterTags = 2000000;
  int64_t MaxBookBytes = 0;
  int64_t MaxEntryBytes = 0;
  int64_t MaxChapterTags = 0;
  int64_t BookBytesFor(int64_t inputSize) const {
    return Bound(MaxBookBytes, inputSize, kXMLBytesPerInputByte, kBookBytes, MemoryCeilingSize());
  }
  int64_t EntryBytesFor(int64_t inputSize) const {
    return Bound(MaxEntryBytes, inputSize, kXMLBytesPerInputByte, kEntryBytes, MemoryCeilingSize());
  }
  int64_t ChapterTagsFor(int64_t inputSize) const {
    return Bound(MaxChapterTags, inputSize, kXMLTagsPerInputByte, kChapterTags,
                 MemoryCeilingSize());
  }

  // RTF: the paragraphs and table cell definitions a file may make (a paragraph costs some
  // hundred bytes however short its text); by default a multiple of the input's size, never less
  // than the floor.
  static constexpr int64_t kRTFElements = 1000000;
  static constexpr int64_t kRTFElementsPerInputByte = 16;
  int64_t MaxRTFElements = 0;
  int64_t RTFElementsFor(int64_t inputSize) const {
    return Bound(MaxRTFElements, inputSize, kRTFElementsPerInputByte, kRTFElements,
                 MemoryCeilingSize());
  }

  // The ceilings of the bounds that grow with the input's size, as the input size past which they
  // grow no more.
  // Memory: the size whose work meter memory bound is a sixth of the machine's physical memory.
  // A reading may hold twice that bound before the meter refuses it anything, and the pool that
  // watches it ends it at three times it and bounds its answer so (worker/ReaderPool.h), so none
  // of them passes half the machine's memory.
  static constexpr int64_t kMemoryCeilingShare = 6;
  static int64_t MemoryCeilingSize() { return MemoryCeilingSizeFor(MachineMemoryBytes()); }
  static constexpr int64_t MemoryCeilingSizeFor(int64_t machineBytes) {
    return machineBytes / kMemoryCeilingShare / kWorkBytesPerInputByte;
  }
  // The machine's physical memory, read once, as the program starts (a confined reading may not
  // ask); 16 GB where the system does not tell.
  static int64_t MachineMemoryBytes();
  // Work: the size whose processor time bound is five minutes (doubled in a sanitizer build), so
  // that the pool's bound of processor time, twice the meter's, is ten minutes, and its deadline
  // twenty: the bounds of a file of 4.7 MB. Reading takes about 0.1 to 0.2 s per MB of text, so
  // only a document of hundreds of MB of text, or a reading that loops without end, meets it. The
  // units (75 million) stop at the same size, so that the meter's time backstop stays as far above
  // them as for any other input.
  static constexpr int64_t kMaxWorkNanos = static_cast<int64_t>(300'000'000'000 * kSlowBuild);
  static constexpr int64_t kWorkCeilingSize = kMaxWorkNanos / kWorkNanosPerInputByte;

  // `given` when not 0 (the caller's), otherwise `inputSize` (at most `ceilingSize`) times
  // `perByte`, never less than `floor`.
  static constexpr int64_t Bound(int64_t given, int64_t inputSize, int64_t perByte, int64_t floor,
                                 int64_t ceilingSize) {
    if (given > 0) return given;
    const int64_t size =
        std::clamp<int64_t>(inputSize, 0, std::min(ceilingSize, INT64_MAX / perByte));
    return std::max(size * perByte, floor);
  }
};
