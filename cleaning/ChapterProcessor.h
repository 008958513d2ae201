// The ebook chapter processor: one pass over a book's text that removes ebook furniture lines
// (transcriber's notes, illustrations, footnotes, book and phase lines, bracketed and star lines),
// recognises the table of contents and puts the new-text marker before each chapter heading, found
// by the chapter words of the chosen language or by the shape of the line.
#pragma once

#include "cleaning/CleaningJob.h"

// Processes the text in place. Reads the options, word lists and new-text marker of the job and
// writes only its chapter work lists (`wasoutputmemo`, `wasmemo3`, `wasmemo4`, `wasmemo6`) and
// `lastnewchapterposition`. The text is expected with CR LF line breaks.
void ProcessChapters(UString& text, TCleaningJob& job);
