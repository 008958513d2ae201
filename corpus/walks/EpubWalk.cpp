// The EPUB walk: the headings, paragraphs and list items of the book's parts, and the notice of
// chapters the reader could not read.
#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"
#include "platform/WorkMeter.h"

#include <utility>

using namespace walks;

namespace {

// A part of a book's body: a chapter, and the preface and appendices around the chapters.
bool IsBookPart(const THtNode& n) {
  return (n.FTag == u"div" || n.FTag == u"section") &&
         (n.HasAttributeValue(u"class", u"chapter") || n.HasAttributeValue(u"class", u"preface") ||
          n.HasAttributeValue(u"class", u"appendix"));
}

// Where the reader starts the text of the book's next chapter file.
bool IsChapterFileStart(const THtNode& n) {
  return n.FTag == u"div" && n.GetAttribute(u"class") == reader_markup::kChapterFileClass;
}

}  // namespace

namespace {

// The second pass of the walk, an element at a time in document order: whether the book has
// parts is known before it.
struct TEpubLines {
  explicit TEpubLines(bool hasChapters) : HasChapters(hasChapters), InChapter(!hasChapters) {}
  const bool HasChapters;
  bool InChapter;
  TWalkLines Lines;

  // Adds the line of element `n`; false to leave its subtree out.
  bool Visit(const THtNode& n) {
    const UString& t = n.FTag;
    if (InChapter) {
      const bool heading = IsHeadingTag(t);
      if (heading || t == u"p" || t == u"li" || t == u"dt" || t == u"dd") {
        // A heading is a paragraph of its own: it must not run on from the text before it.
        if (heading && !Lines.empty() && Lines.back() != kParagraphMark)
          Lines.emplace_back(kParagraphMark);
        Lines.push_back(n.TextContent());
        if (heading) Lines.emplace_back(kParagraphMark);
        return false;  // what it holds is already in its line
      }
      if ((t == u"div" || t == u"ul") &&
          (n.HasAttributeValue(u"class", u"footnotes") || n.HasAttributeValue(u"class", u"index")))
        InChapter = false;
    } else if (IsBookPart(n) || (!HasChapters && IsChapterFileStart(n))) {
      // A notes block or an index ends the reading of its own chapter file alone.
      InChapter = true;
    }
    return true;
  }
  // Visits `n` and its subtree.
  void VisitTree(const THtNode& n) {
    if (n.IsElement() && Visit(n))
      ForEachElement(&n, [this](const THtNode& e) { return Visit(e); });
  }
};

}  // namespace

TWalkLines WalkEpubOutput(const THtDocument& document) {
  bool hasChapters = false;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (IsBookPart(n)) hasChapters = true;
    return !hasChapters;
  });
  TEpubLines lines(hasChapters);
  ForEachElement(document.Root(), [&](const THtNode& n) { return lines.Visit(n); });
  return std::move(lines.Lines);
}

// ---- The walk of a book's tree as it is built

struct TEpubProgress::TWalked {
  TEpubLines Lines{true};
  size_t Given = 0;
};

TEpubProgress::TEpubProgress(TWalkTree& tree, TLineProgress& progress)
    : tree_(tree), progress_(progress) {}

TEpubProgress::~TEpubProgress() = default;

void TEpubProgress::Open(UStringView tag, UStringView cls, UStringView id) {
  tree_.Open(tag, cls, id);
}

void TEpubProgress::Text(UStringView text) { tree_.Text(text); }

void TEpubProgress::Close() { tree_.Close(); }

void TEpubProgress::EndPart() { tree_.EndPart(); }

void TEpubProgress::EndChapter() {
  tree_.EndChapter();
  // A chapter file ends in the book's part div, the body's last element while its chapters are
  // read: what the div holds is whole.
  const THtNode* html = tree_.Document().Root()->LastChild();
  const THtNode* body = html && html->IsElement() ? html->LastChild() : nullptr;
  const THtNode* book = body && body->IsElement() ? body->LastChild() : nullptr;
  if (!book || !book->IsElement() || book->FTag != u"div" ||
      book->GetAttribute(u"class") != u"part docbody")
    return;
  // Telling is no work of the document's.
  TUnmeteredWork unmetered;
  // The walk of a book with parts: until its first part it reads nothing, so that what it gives
  // stays whether or not the book has parts further on (a book without gives it nothing). The
  // elements it passes on the way to the book's children make no line and change nothing.
  if (!walked_) walked_ = std::make_unique<TWalked>();
  TEpubLines& lines = walked_->Lines;
  for (; walkedChildren_ < book->ChildCount(); ++walkedChildren_)
    lines.VisitTree(*book->Child(walkedChildren_));
  TellFinishedLines(&progress_, lines.Lines, lines.Lines.size(), walked_->Given);
  // Only the last line is needed again: where a heading follows it.
  if (lines.Lines.size() > 1) {
    lines.Lines.erase(lines.Lines.begin(), lines.Lines.end() - 1);
    walked_->Given = 1;
  }
}
