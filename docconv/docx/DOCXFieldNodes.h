// Fields, links, bookmarks, comment ranges, content controls, embedded objects and Office Math
// of a WordprocessingML paragraph. A complex field (begin, instruction, separate, result, end,
// spread over runs) becomes a link for HYPERLINK and page-number spans for PAGE and NUMPAGES,
// whose cached results are dropped, and DATE writes today's date; other fields show their
// results, filled-in form fields included. Values from the document that reach attributes are
// escaped.
#pragma once

#include <functional>

#include "docconv/docx/DOCXNode.h"

class TDOCXDocument;
class TDOCXWalkWriter;

// `w:fldChar`.
class TDOCXFieldNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
  // The instruction of a "begin", collected from the instruction texts up to its separate or end.
  UString Instruction;
};

// `w:instrText`: PAGE and NUMPAGES write their placeholders, DATE today's date (the document's
// Options.TodayText()); other instructions nothing.
class TDOCXInstrNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
  void AsText(TFastString&) override {}
};

// `w:hyperlink`: a link to a bookmark of the document; external targets give no link.
class TDOCXHyperlinkNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
};

// `w:bookmarkStart`: an empty anchor, except directly inside a row.
// Writes the empty anchor a bookmark named `name` leaves in the page.
void WriteBookmarkAnchor(const UString& name, TFastString& out);
void WriteBookmarkAnchor(const UString& name, TDOCXWalkWriter& out);

class TDOCXBookmarkNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
};

// `w:commentRangeStart`, `w:commentRangeEnd`: the runs between are written with the comment.
class TDOCXCommentNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;

 private:
  // Puts the comment in force for the runs after it (its end: none); false at its end.
  bool Enter(TDOCXDocument& document) const;
};

// `w:sdt`: a content control as a div with its id and tag.
class TDOCXSDTNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
};

// `w:object`: the preview picture of an embedded object.
class TDOCXObjectNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
};

// Office Math elements written as the MathML element of their kind around their children.
class TDOCXMathElementNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
};

// The instruction of a field's begin: the instruction texts up to its separate or end, trimmed.
UString DOCXFieldInstruction(const THtXMLNode& begin);
// Ends a field still open at the end of a part, so that the rest of the document is not silenced.
void CloseDOCXField(TDOCXDocument& document, TFastString& out);
void CloseDOCXField(TDOCXDocument& document, TDOCXWalkWriter& out);
// A header or footer part written while a field of the body is open has fields of its own: the
// body's field waits (its link, if it is one, ends before the part) and goes on after it (its link
// opens again), so that a link ends where its field does and never spans parts. Suspend answers
// the field to hand Resume.
THtXMLNode* SuspendDOCXField(TDOCXDocument& document, TFastString& out);
THtXMLNode* SuspendDOCXField(TDOCXDocument& document, TDOCXWalkWriter& out);
void ResumeDOCXField(TDOCXDocument& document, THtXMLNode* field, TFastString& out);
void ResumeDOCXField(TDOCXDocument& document, THtXMLNode* field, TDOCXWalkWriter& out);
// Whether the text of runs is dropped while the current field is open (page numbers).
bool DOCXFieldHidesResult(const TDOCXDocument& document);
// Whether the document's current field is a link, whose `a` is open until the field ends.
bool DOCXLinkFieldOpen(const TDOCXDocument& document);
