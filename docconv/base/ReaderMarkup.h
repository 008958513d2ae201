// The markup that ties the readers to the walks that turn their output into text lines: the class
// names, ids and notices a reader writes and a walk in corpus/ looks for. Both sides name them
// here and never spell them out, so a reader's output and the walk that reads it cannot drift
// apart.
#pragma once

#include <string_view>

namespace reader_markup {

// DOCX: a paragraph is a `div` whose class starts with this (then the paragraph's style class).
inline constexpr std::u16string_view kDocParagraphClass = u"docpara";
// Word binary: the `div` holding the body, after the page headers and footers; its parts
// (THtOfficeDocument::WriteHTMLParts) each hold some of its blocks in a `div` of this class.
inline constexpr std::u16string_view kWordBodyClass = u"part docbody";
// DOCX, Word and RTF: the blocks of a section's header and footer parts (`div`, with the part's id
// where the reader writes one).
inline constexpr std::u16string_view kPageHeaderClass = u"pageheader";
inline constexpr std::u16string_view kPageFooterClass = u"pagefooter";
// EPUB: an empty `div` of this class stands before each chapter file's text, so that what ends
// reading inside one file (a notes block) ends it for that file alone.
inline constexpr std::u16string_view kChapterFileClass = u"chapterfile";
// DOCX, Word and RTF: a page or column break inside a paragraph, an empty element of this class
// (a `div`, or a `span` where a block cannot stand). It keeps the words on either side apart as
// a line break does.
inline constexpr std::u16string_view kPageBreakClass = u"pagebreak";
// PPT and PPTX: a slide is a `div` whose class starts with this.
inline constexpr std::u16string_view kSlideClass = u"slide";

// PDF: a page's `div` carries a kPdfPageAttribute (and an id) of this prefix and the page's
// index; a link to a page is "#" and that id.
inline constexpr std::u16string_view kPdfPageId = u"pdfpage";
inline constexpr std::u16string_view kPdfPageAttribute = u"_toc_id";
// PDF: a run of text is an element of this name. Its attributes come in this order: `class`, the
// class of its look (this prefix and the look's number); then `y`, the baseline (with `x`, or
// `dx` and the offsets), for a run on a horizontal baseline, or `transform` (and `dx`) for any
// other; then, where its characters do not read as they are shown (right-to-left script, which
// stands in visual order; substitutes that select a font's glyphs), kPdfReadingAttribute with the
// text in reading order.
inline constexpr std::u16string_view kPdfRunElement = u"text";
inline constexpr std::u16string_view kPdfStyleClassPrefix = u"f";
inline constexpr std::u16string_view kPdfBaselineAttribute = u"y";
inline constexpr std::u16string_view kPdfReadingAttribute = u"data-text";
// PDF: a filled-in text field's value, a paragraph of this class.
inline constexpr std::u16string_view kPdfFormFieldClass = u"pdfformfield";

// A reader's notices of what it could not read, whatever its format: the text of one `div` of this
// class (THtOfficeDocument::AddNotice), which holds no text of the document. A PDF writes it after
// its pages, every other reader before its content.
inline constexpr std::u16string_view kReaderNoticeClass = u"readernotice";
// The notice of a document whose output ran past its budget (TReaderLimits).
inline constexpr std::u16string_view kOutputBudgetNotice =
    u"the document repeats more content than it holds: the rest was not read";
// The notice of a document whose reading took more memory or time than its size allows (the work
// meter, TReaderLimits).
inline constexpr std::u16string_view kWorkMeterNotice =
    u"the document needs more work than its size allows: the rest was not read";

}  // namespace reader_markup
