// Both roads from a reader to its walk, compared under the fuzzer: the lines a walk reads from the
// reader's walk input and from its markup parsed. A disagreement is a finding libFuzzer reports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "fuzz/ReaderFuzz.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"
#include "platform/UString.h"
#include "platform/WorkMeter.h"

// Hands what the reader writes to the walk and keeps it as well, the copy unmetered: the reading
// is cut where it would be without it.
class TKeptWalkInput final : public TWalkInput {
 public:
  TKeptWalkInput(TWalkInput& input, TRecordedWalkInput& kept) : input_(input), kept_(kept) {}
  void Open(UStringView tag, UStringView cls, UStringView id) override {
    input_.Open(tag, cls, id);
    TUnmeteredWork unmetered;
    kept_.Open(tag, cls, id);
  }
  void Text(UStringView text) override {
    input_.Text(text);
    TUnmeteredWork unmetered;
    kept_.Text(text);
  }
  void Close() override {
    input_.Close();
    TUnmeteredWork unmetered;
    kept_.Close();
  }
  void EndPart() override {
    input_.EndPart();
    TUnmeteredWork unmetered;
    kept_.EndPart();
  }

 private:
  TWalkInput& input_;
  TRecordedWalkInput& kept_;
};

// The lines a walk read from one road and whether the output budget cut the reading short;
// nullopt when the document did not load.
using TRoadLines = std::optional<std::pair<std::vector<UString>, bool>>;

// What `read` gives, or nullopt when the document does not load: a reader's own failure, or its
// output budget or work meter spent before it could end its output.
template <class TRead>
TRoadLines RoadLinesOrNone(TRead read) {
  try {
    return read();
  } catch (const EHtException&) {
  } catch (const EOutputSpent&) {
  } catch (const EWorkSpent&) {
  }
  return std::nullopt;
}

// The lines `walk` reads from a document of a reader that hands its output over whole (DOCX,
// EPUB, RTF), loaded from `bytes` with the fuzzer's limits, by one road: its walk input, or its
// markup parsed. `checkWalkInput` looks at the document after a reading for the walk input.
template <class TDocument, class TWalk, class TCheck>
TRoadLines WholeDocumentRoadLines(const std::vector<uint8_t>& bytes, bool throughMarkup, TWalk walk,
                                  TCheck checkWalkInput) {
  return RoadLinesOrNone([&]() -> TRoadLines {
    TDocument document;
    LowerFuzzLimits(document, bytes.size());
    document.ForTextWalk = true;
    TWalkTree tree;
    if (!throughMarkup) document.WalkInput = &tree;
    document.LoadFromBytes(bytes);
    std::vector<UString> lines;
    if (throughMarkup) {
      THtDocument parsed;
      parsed.Parse(document.TakeHTMLWithStyle());
      lines = walk(parsed);
    } else {
      document.WriteWalkInput(tree);
      lines = walk(tree.Document());
      checkWalkInput(document);
    }
    CheckWorkMeter(document);
    return std::pair(std::move(lines), document.ReadInPart());
  });
}

template <class TDocument, class TWalk>
TRoadLines WholeDocumentRoadLines(const std::vector<uint8_t>& bytes, bool throughMarkup,
                                  TWalk walk) {
  return WholeDocumentRoadLines<TDocument>(bytes, throughMarkup, walk, [](const TDocument&) {});
}

// The lines `walk` (a walk that reads the walk input as it comes) reads from a document loaded
// from `bytes` with the fuzzer's limits, as item loading reads it; `kept` receives the walk input.
template <class TDocument, class TWalk>
TRoadLines StreamedRoadLines(const std::vector<uint8_t>& bytes, TWalk& walk,
                             TRecordedWalkInput& kept) {
  return RoadLinesOrNone([&]() -> TRoadLines {
    TDocument document;
    LowerFuzzLimits(document, bytes.size());
    TKeptWalkInput input(walk, kept);
    document.ForTextWalk = true;
    document.WalkInput = &input;
    document.LoadFromBytes(bytes);
    document.WriteWalkInput(input);
    CheckWorkMeter(document);
    return std::pair(walk.TakeLines(), document.ReadInPart());
  });
}

// The same for a reader that hands its output over a part at a time (DOC, PPT): `add` takes each
// part's tree (walk input or markup parsed) and `finish` makes the lines of the document read.
// The walk input is asked for only on its own road, as item loading asks for it.
template <class TDocument, class TAdd, class TFinish>
TRoadLines PartsDocumentRoadLines(const std::vector<uint8_t>& bytes, bool throughMarkup, TAdd add,
                                  TFinish finish) {
  return RoadLinesOrNone([&]() -> TRoadLines {
    TDocument document;
    LowerFuzzLimits(document, bytes.size());
    TWalkTree tree(add);
    if (!throughMarkup) {
      document.ForTextWalk = true;
      document.WalkInput = &tree;
    }
    document.LoadFromBytes(bytes);
    if (throughMarkup) {
      document.WriteHTMLParts([&add](UString&& part) {
        THtDocument parsed;
        parsed.Parse(std::move(part));
        add(parsed);
      });
    } else {
      document.WriteWalkInput(tree);
    }
    CheckWorkMeter(document);
    return std::pair(finish(document), document.ReadInPart());
  });
}

// Both roads load or fail alike and give the same lines; a reading cut short by the output
// budget, where the cut falls elsewhere on each road (the walk input holds no markup, so more text
// fits), gives the same lines up to the shorter one's last, which may stop inside its paragraph.
inline void AbortUnlessRoadsAgree(const TRoadLines& direct, const TRoadLines& parsed) {
  if (direct.has_value() != parsed.has_value()) std::abort();
  if (!direct) return;
  const std::vector<UString>&a = direct->first, &b = parsed->first;
  if (!direct->second && !parsed->second) {
    if (a != b) std::abort();
    return;
  }
  size_t common = std::min(a.size(), b.size());
  common -= common > 0;
  for (size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) std::abort();
}
