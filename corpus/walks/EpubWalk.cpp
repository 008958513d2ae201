// The EPUB walk: the headings, paragraphs and list items of the book's parts, and the notice of
// chapters the reader could not read.
#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"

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

TWalkLines WalkEpubOutput(const THtDocument& document) {
  TWalkLines lines;
  bool hasChapters = false;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (IsBookPart(n)) hasChapters = true;
    return !hasChapters;
  });
  bool inChapter = !hasChapters;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    const UString& t = n.FTag;
    if (inChapter) {
      const bool heading = IsHeadingTag(t);
      if (heading || t == u"p" || t == u"li" || t == u"dt" || t == u"dd") {
        // A heading is a paragraph of its own: it must not run on from the text before it.
        if (heading && !lines.empty() && lines.back() != kParagraphMark)
          lines.emplace_back(kParagraphMark);
        lines.push_back(n.TextContent());
        if (heading) lines.emplace_back(kParagraphMark);
        return false;  // what it holds is already in its line
      }
      if ((t == u"div" || t == u"ul") &&
          (n.HasAttributeValue(u"class", u"footnotes") || n.HasAttributeValue(u"class", u"index")))
        inChapter = false;
    } else if (IsBookPart(n) || (!hasChapters && IsChapterFileStart(n))) {
      // A notes block or an index ends the reading of its own chapter file alone.
      inChapter = true;
    }
    return true;
  });
  return lines;
}
