// What the page-text walks share: how a captured text becomes lines under the Web Skip list.
#pragma once

#include <vector>

#include "corpus/PageText.h"

// The Web Skip list holds physical lines (a capture splits the text at its line breaks), so a
// text that spans lines in the page's source is tested line by line: blocked lines are left out,
// and the text goes when nothing but blank lines would be left of it. Appends the line (and an
// empty one after it when asked) to `lines`; false when the text went.
bool AddPageLine(std::vector<UString>& lines, const UString& line, bool emptyLineAfter,
                 UStringView domain, const TWebSkipKeys& blocked);

// Fills the metadata lines of `text` from the title and description, author and copyright.
void FillPageMetadata(TPageText& text, const UString& title, const UString& description,
                      const UString& author, const UString& copyright);

// Reads the page as it streams past, holding only the open elements its rules need and the text
// it keeps. False when the markup needs the parser's tree to be read exactly (content moved out
// of a table, misnested formatting around blocks, templates, framesets, foreign content broken
// out of); `text` then holds the reading as it streamed, close to the tree's. `maxChars` bounds
// the kept text: past it the rest is not read and the notice says so.
bool StreamPageText(UStringView html, UStringView domain, const TWebSkipKeys& blocked,
                    int64_t maxChars, TPageText& text);
