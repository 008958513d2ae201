// The multilingual word lists of the ebook steps: chapter, contents, note, illustration, letter and
// diary words for English, Chinese (Simplified and Traditional), Japanese, Spanish and French, or
// all six joined. Each language's set is built once on first use and only read afterwards, so runs
// on several threads share it; a run copies the lists it needs into its job record.
#pragma once

#include <cstdint>

#include "cleaning/CleaningJob.h"

struct TWordListSet {
  TStringList Sentence_Endings;
  TStringList Start_Contents;
  TStringList Start_The;
  TStringList Start_End;
  TStringList Start_BookPhase;
  TStringList Start_Footnote;
  TStringList Start_Illustration;
  TStringList Start_TranscribersNotes;
  TStringList Start_FirstChapter;
  TStringList Start_Book1Chapter;
  TStringList Start_Chapter;
  TStringList End_Diary;
  TStringList Start_Letter;
  TStringList End_Continued;
  TStringList Mid_And;
  TStringList Endnote_Prefixes;
  int32_t minlengthfortypicalheading = 3;
};

// Indices of the language selection: 0 "All supported", then the six languages. Any index outside
// 1 to 6 means "All supported".
enum : int32_t {
  wlAllSupported = 0,
  wlEnglish = 1,
  wlChineseSimplified = 2,
  wlChineseTraditional = 3,
  wlJapanese = 4,
  wlSpanish = 5,
  wlFrench = 6,
};

// The shared, immutable set for a language index.
const TWordListSet& WordListsFor(int32_t languageset);

// Fills the word lists and the minimum heading length of the job by its `languageset`.
void LoadWordLists(TCleaningJob& job);

// Removes the empty items of a list.
void DeleteEmptyEntries(TStringList& list);
