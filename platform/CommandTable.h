// The record of a command table: a keyword and the handler an interpreter runs for it. The PDF
// content-stream operators and the RTF control words are kept in tables of these, built once and
// only read afterwards; the handler gets the running interpreter, so the table holds no state.
#pragma once

template <class T>
struct TCommandRecOf {
  const char* Name;
  void (*Handler)(T&);
};
