// What the DOCX reader writes when it reads for a walk (docconv/base/WalkInput.h): the elements and
// text its markup parses into, handed on to the walk input while the body is read, with the
// elements open (so that a cut output can be closed) and an estimate of the markup the same
// output takes (what repeated header and footer parts are measured in).
//
// A block (a paragraph, a table, anything the body, a header part or a cell holds) is written
// directly where each element of it stands where the parse of its markup would leave it;
// otherwise its markup is written and parsed where it stands, behind the elements open there.
// What follows such a block goes into the same markup until the parse stands as the direct
// writing expects it to (its lists and wrappers open, no link carried on): then the markup is
// handed on as its parse reads and the writing goes on directly.
//
// A link field's `a` is written as its parse gives it: the parse keeps the `a` among the elements
// it opens again (until its end tag, another `a` or the end of the cell it began in) and opens a
// new one wherever text or an inline element follows after the `a` was closed by the end of a
// run's element or a paragraph; a cell hides the `a`s from outside it. The writer keeps that
// account while it writes directly, and the markup written where it cannot starts with the same
// `a`s pending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "docconv/base/WalkInput.h"
#include "platform/FastString.h"

class THtXMLNode;
class TDOCXNode;
class TDOCXDocument;
struct TDOCXListStackItem;
class TDOCXNumbering;

class TDOCXWalkWriter final : public TWalkInput {
 public:
  // What an open element is to the writing: lists and paragraph wrappers outlive the block that
  // opened them.
  enum class TOpened : uint8_t { Element, List, Wrapper };

  explicit TDOCXWalkWriter(TWalkInput& to) : to_(to) {}
  ~TDOCXWalkWriter() override;

  void Open(UStringView tag, UStringView cls = {}, UStringView id = {}) override {
    OpenAs(tag, cls, id, TOpened::Element);
  }
  void OpenAs(UStringView tag, UStringView cls, UStringView id, TOpened kind);
  void Text(UStringView text) override;
  void Close() override;
  void EndPart() override;
  // Text as the parse of its HTML-encoded form reads it (CR LF and CR as LF, no NUL, ...).
  void EncodedText(UStringView text);
  // Closes the elements opened since the writer stood `depth` deep.
  void CloseTo(size_t depth) {
    while (Depth() > depth) Close();
  }
  size_t Depth() const { return markup_ ? nominal_.size() : open_.size(); }
  int64_t Written() const {
    return written_ + (markup_ ? static_cast<int64_t>(markup_->Length()) : 0);
  }

  // A run's own element (the span or abbr its markup wraps it in) starts: the parse opens a
  // pending link again in front of it. Answers the depth to hand EndRunElement.
  size_t BeginRunElement();
  // The run's element ends, and with it whatever opened inside it (a link's `a`).
  void EndRunElement(size_t depth) { CloseTo(depth); }
  // A link field's `<a>` (whose markup takes `length` characters) and `</a>`, as the parse takes
  // them.
  void OpenLink(size_t length);
  void EndLink();
  // Whether an `a` the parse would open again is pending anywhere.
  bool LinkPending() const { return !anchors_.empty(); }

  // Writes `node`: directly where it can be, else as markup (see above).
  void Write(TDOCXNode& node);
  // The markup written in place of walk input; null while the writing is direct.
  TFastString* Markup() { return markup_.get(); }
  // Hands on the markup written so far as its parse reads, however it leaves the parse.
  void EndMarkup();
  // What Write wrote: blocks found direct as a whole, and nodes written as markup.
  size_t DirectBlocks = 0, MarkupBlocks = 0;

  // What the ancestors of a node tell the check of whether it stands as parsed: the nearest one
  // that writes (and its kind, as DOCXWalkWriter.cpp counts kinds), whether a paragraph, a box,
  // an `a` or math holds the node, and whether a box stands between it and the nearest paragraph.
  struct TAbove {
    const THtXMLNode* Holder = nullptr;
    uint8_t HolderKind = 0;
    bool InParagraph = false, InBox = false, Boxed = false, InAnchor = false, InMath = false;
  };

  // While it lives, the blocks written are checked one by one again: a header part written inside
  // a block that was found direct as a whole.
  class TCheckAgain {
   public:
    explicit TCheckAgain(TDOCXWalkWriter& out) : out_(out), saved_(out.direct_) { out.direct_ = 0; }
    ~TCheckAgain() { out_.direct_ = saved_; }
    TCheckAgain(const TCheckAgain&) = delete;
    TCheckAgain& operator=(const TCheckAgain&) = delete;

   private:
    TDOCXWalkWriter& out_;
    int saved_;
  };

 private:
  struct TOpen {
    UString Tag;
    TOpened Kind;
  };
  // An `a` the parse would open again: how many cells were open when it was, and where it is open
  // now (npos when closed).
  struct TAnchor {
    size_t Markers;
    size_t OpenAt;
  };
  // Direct writing: an element opens in the walk input and ends.
  void Push(UStringView tag, UStringView cls, UStringView id, TOpened kind);
  void Pop();
  // Opens the pending `a` of the cell the writing stands in, as the parse does before text or an
  // inline element.
  void Reconstruct();
  // Removes the `a` pending in the cell the writing stands in, closing it (and what it holds)
  // where it is open.
  void DropVisibleAnchor();
  void BeginMarkup(TDOCXDocument* document);
  void TryHandOnMarkup();
  // Hands on the markup when its parse stands as the direct writing expects (or `always`);
  // answers whether it did.
  bool HandOnMarkup(bool always);

  TWalkInput& to_;
  // The elements open in the walk input, outermost first.
  std::vector<TOpen> open_;
  int64_t written_ = 0;
  // Above 0 inside a block found direct as a whole: what it holds is written without a check.
  int direct_ = 0;
  // The blocks being written block by block, outermost first, each with what its children have
  // above them: the check of a block inside one reads its ancestors only up to it.
  std::vector<std::pair<const THtXMLNode*, TAbove>> containers_;
  // While markup is written: the markup, the elements the direct writing opened (those open when
  // it began first, how many of them are still open), the document, and the markup's length at
  // the last hand-on that could not be made.
  std::unique_ptr<TFastString> markup_;
  std::vector<TOpen> nominal_;
  size_t prefix_ = 0, prefixKept_ = 0;
  TDOCXDocument* document_ = nullptr;
  size_t triedAt_ = 0;
  // The pending `a`s, outermost first (at most one for each cell), and how many cells are open.
  std::vector<TAnchor> anchors_;
  size_t markers_ = 0;
};

// The element a list of the list stack is written as ("ol" or "ul"): the one place that maps a
// level's format to it.
UStringView DOCXListTag(const TDOCXListStackItem& item);
// The element a list at a valid `level` of `numbering` is written as.
UStringView DOCXListTag(const TDOCXNumbering& numbering, int32_t level);
