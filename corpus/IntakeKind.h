// Source kind of the text in the intake buffer: the cleaning driver reads it, and the corpus
// log row takes its source columns by it.
#pragma once

enum TAutoProcessKind : int {
  apClipboard = -1,
  apFile = 0,
  apWebText = 1,
  apPageHtml = 2,
  apPageHtmlToSkipList = 3,
  apTextToSkipList = 4,
};
