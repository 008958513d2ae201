// What a reader hands a walk (corpus/walks/) when it reads for one: the elements the walk looks
// at, in document order, with their class, id and text, and nothing of their look: no markup to
// parse again, no style sheet, no pictures beyond the text they hold. A reader writes the elements
// and text its markup would parse into (the names of docconv/base/ReaderMarkup.h), so that a walk
// reads the same lines from either.
#pragma once

#include <vector>

#include "platform/UString.h"

class THtNode;

class TWalkInput {
 public:
  virtual ~TWalkInput() = default;

  // An element opens inside the one open last: its lower-case tag ("div", "p", "li", "br", ...),
  // its class and its id (empty when it has none).
  virtual void Open(UStringView tag, UStringView cls = {}, UStringView id = {}) = 0;
  // Text inside the element open last; text given in several calls with no element between them
  // reads as one text.
  virtual void Text(UStringView text) = 0;
  // The element open last ends.
  virtual void Close() = 0;
  // A part of the output ends (a slide, some blocks of a long body): every element opened since
  // the last part is closed, and a walk that reads a part at a time may be done with it.
  virtual void EndPart() = 0;
  // A book's chapter file ends inside elements that stay open for the files after it (the book's
  // div): what the file held was handed over whole and stays as it is. A walk that reads as it
  // comes may take its lines now; others need not heed it.
  virtual void EndChapter() {}

  // An element with no content of its own (a `br`, an empty break marker).
  void Empty(UStringView tag, UStringView cls = {}) {
    Open(tag, cls);
    Close();
  }
};

// What it is handed, kept to be handed again: a reader that writes the same piece on many parts
// (a layer of every slide) reads it once, and one that reads a piece before the place it is
// written in (a text box, ended before the paragraphs around it are written) keeps it until then.
class TRecordedWalkInput final : public TWalkInput {
 public:
  void Open(UStringView tag, UStringView cls, UStringView id) override;
  void Text(UStringView text) override;
  void Close() override;
  void EndPart() override;
  void Replay(TWalkInput& input) const;
  void Clear() { events_.clear(); }
  // The same events, in the same order.
  bool operator==(const TRecordedWalkInput& other) const { return events_ == other.events_; }

 private:
  enum class TKind : uint8_t { Open, Text, Close, EndPart };
  struct TEvent {
    TKind Kind;
    UString Tag, Cls, Id;  // Tag holds the text of a Text
    bool operator==(const TEvent&) const = default;
  };
  std::vector<TEvent> events_;
};

// Hands the elements and text below `root` to `input` in document order, each element with its
// class and id: a parsed markup read as a reader writing for a walk gives it. Comments are left
// out.
void WriteTreeAsWalkInput(const THtNode& root, TWalkInput& input);

// Hands `input` what the parse of `markup` gives where the markup stands inside a `div` of the
// body (a reader's block within its output): its elements, each with its class and id, and text.
// For the pieces a reader still writes as markup (pictures that hold text, charts).
void WriteMarkupAsWalkInput(UStringView markup, TWalkInput& input);

// Hands `input` what WriteMarkupAsWalkInput gives for the SVG of a picture converter
// (drawing/pictures: `svg`, `g`, `defs`, `clipPath`, `linearGradient`, `stop`, `rect`, `path`,
// `ellipse`, `image` and `text` elements, with blanks or text around them), read without an HTML
// parse: the same elements, lower-case as the parse names them, each with its class and id, and
// the same text. Markup it is not sure of (any other element, entity or construct, markup not
// well nested, a NUL) goes through WriteMarkupAsWalkInput. True when it was read directly.
bool WriteSVGAsWalkInput(UStringView svg, TWalkInput& input);
// Whether WriteSVGAsWalkInput reads `svg` without the parse.
bool ReadsSVGDirectly(UStringView svg);
// Appends to `holder` the nodes the parse of `svg`, standing in a body, gives (elements in the
// SVG namespace with their attributes as the parse names them, and text), charged to the output
// budget as the parse's document is, when the markup is read directly (ReadsSVGDirectly); false,
// with nothing appended, otherwise.
bool AppendSVGAsParsed(UStringView svg, THtNode& holder);
