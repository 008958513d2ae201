// The markup that ties the readers to the walks that turn their output into text lines: the class
// names, ids and notices a reader writes and a walk in corpus/ looks for. Both sides name them
// here and never spell them out, so a reader's output and the walk that reads it cannot drift
// apart. The PDF page markup's attribute order, which the PDF walk also relies on, is described
// with the page output (pdf/PDFOutput.h).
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
// PPT and PPTX: a slide is a `div` whose class starts with this.
inline constexpr std::u16string_view kSlideClass = u"slide";
// PDF: a page's `div` carries an `_toc_id` (and id) of this prefix and the page's index.
inline constexpr std::u16string_view kPdfPageId = u"pdfpage";
// PDF: a filled-in text field's value, a paragraph of this class.
inline constexpr std::u16string_view kPdfFormFieldClass = u"pdfformfield";

// A reader's notice of what it could not read: a `div` of its format's class after the content,
// holding the notice's text.
inline constexpr std::u16string_view kPdfNoticeClass = u"pdfnotice";
inline constexpr std::u16string_view kPptxNoticeClass = u"pptxnotice";
inline constexpr std::u16string_view kEpubNoticeClass = u"epubnotice";

}  // namespace reader_markup
