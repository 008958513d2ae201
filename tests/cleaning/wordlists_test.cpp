/*
 * Checks the word lists LoadWordLists puts into a TCleaningJob for its languageset: one language's
 * own items, or every supported language's items joined in a fixed order for wlAllSupported and
 * for an unknown index. Items are kept exactly as listed, and a later load replaces the earlier
 * lists. The file also checks that WordListsFor gives every thread the same shared set and that
 * DeleteEmptyEntries drops only empty strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "cleaning/WordLists.h"

namespace wordlists_test {

namespace {

size_t CountOf(const TStringList& list, UStringView item) {
  return static_cast<size_t>(std::count(list.begin(), list.end(), item));
}

TCleaningJob LoadedJob(int32_t languageset) {
  TCleaningJob job;
  job.languageset = languageset;
  LoadWordLists(job);
  return job;
}

}  // namespace

TEST(WordLists, AllSupportedJoinsTheSixLanguagesWithoutEmptyItems) {
  const TCleaningJob job = LoadedJob(wlAllSupported);
  // Eighteen endings are three per language, in the same order as the next test's table: English,
  // the two Chinese sets and Japanese with full-width marks, then Spanish and French.
  ASSERT_EQ(job.Sentence_Endings.size(), 18u);
  const TStringList expectedEndings = {u".",  u"?",  u"!",  u"。", u"？", u"！",
                                       u"。", u"？", u"！", u"。", u"？", u"！",
                                       u".",  u"?",  u"!",  u".",  u"?",  u"!"};
  EXPECT_EQ(job.Sentence_Endings, expectedEndings);
  EXPECT_EQ(job.Start_The.size(), 26u);
  // Joining keeps each language's copy of an item, so items that repeat across languages appear
  // more than once.
  EXPECT_EQ(CountOf(job.Start_Illustration, u"ILLUSTRATION"), 2u);
  EXPECT_EQ(CountOf(job.Start_TranscribersNotes, u"PG EDITOR"), 2u);
  // The joined set's heading length is 3, the value of the Chinese and Japanese lists, not the 8
  // of the others.
  EXPECT_EQ(job.minlengthfortypicalheading, 3);
  EXPECT_EQ(job.Endnote_Prefixes.size(), 11u);
  EXPECT_EQ(job.End_Diary.size(), 7u);  // Spanish and French have none
  for (const TStringList* list : {&job.Start_BookPhase, &job.Start_End, &job.End_Diary})
    for (const UString& item : *list) EXPECT_FALSE(item.empty());
}

TEST(WordLists, EachLanguageHasItsOwnItemsAndHeadingLength) {
  struct Case {
    int32_t language;
    int32_t minLength;
    size_t diaryItems;
    UString firstChapterWord;
    UString firstEndnotePrefix;
  };
  const Case cases[] = {
      {wlEnglish, 8, 1, u"CHAPTER", u"[Endnote: "},
      {wlChineseSimplified, 3, 2, u"\u3000第", u"[尾注："},
      {wlChineseTraditional, 3, 2, u"\u3000第", u"[章節附註："},
      {wlJapanese, 3, 2, u"\u3000第", u"[文末脚注："},
      {wlSpanish, 8, 0, u"CAPÍTULO", u"[Nota final:"},
      {wlFrench, 8, 0, u"CHAPITRE", u"[Note de fin:"},
      {99, 3, 7, u"CHAPTER", u"[Endnote: "},  // unknown index: all supported
      {-1, 3, 7, u"CHAPTER", u"[Endnote: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const TCleaningJob job = LoadedJob(c.language);
    EXPECT_EQ(job.minlengthfortypicalheading, c.minLength);
    EXPECT_EQ(job.End_Diary.size(), c.diaryItems);
    ASSERT_FALSE(job.Start_Chapter.empty());
    EXPECT_EQ(job.Start_Chapter.front(), c.firstChapterWord);
    EXPECT_EQ(job.Endnote_Prefixes.front(), c.firstEndnotePrefix);
  }
}

TEST(WordLists, ItemsKeepTrailingSpacesAndDuplicates) {
  const TCleaningJob english = LoadedJob(wlEnglish);
  EXPECT_EQ(english.Start_BookPhase.front(), u"BOOK ");
  // The trailing space is part of the item, so "BOOK " does not match the start of "BOOKS".
  EXPECT_FALSE(UStringView(u"BOOKS OF THE DEAD").starts_with(english.Start_BookPhase.front()));
  EXPECT_EQ(english.Mid_And, TStringList{u" AND "});
  const TCleaningJob spanish = LoadedJob(wlSpanish);
  // Repeated items in one language stay too: two copies each of "EL " and "_EL " among Spanish's
  // eight.
  EXPECT_EQ(CountOf(spanish.Start_The, u"EL "), 2u);
  EXPECT_EQ(CountOf(spanish.Start_The, u"_EL "), 2u);
  EXPECT_EQ(spanish.Start_The.size(), 8u);
  EXPECT_TRUE(spanish.Start_BookPhase == (TStringList{u"FASE ", u"VOLUMEN "}));
  const TCleaningJob japanese = LoadedJob(wlJapanese);
  // A language without book-phase items gets an empty list, not a list holding an empty string.
  EXPECT_TRUE(japanese.Start_BookPhase.empty());
  EXPECT_EQ(japanese.Start_Contents, (TStringList{u"ディレクトリ", u"目次"}));
}

TEST(WordLists, LoadingReplacesTheListsOfAnEarlierLanguage) {
  TCleaningJob job = LoadedJob(wlAllSupported);
  job.languageset = wlFrench;
  LoadWordLists(job);
  // Three endings, not the earlier eighteen plus three: loading replaces each list.
  EXPECT_EQ(job.Sentence_Endings, (TStringList{u".", u"?", u"!"}));
  EXPECT_EQ(job.minlengthfortypicalheading, 8);
}

TEST(WordLists, SharedSetsAreTheSameFromTwoThreads) {
  const TWordListSet* seen[2] = {};
  std::thread a([&] { seen[0] = &WordListsFor(wlJapanese); });
  std::thread b([&] { seen[1] = &WordListsFor(wlJapanese); });
  a.join();
  b.join();
  // Both threads get the same address, so WordListsFor returns a reference to one set per language
  // that all callers share.
  EXPECT_EQ(seen[0], seen[1]);
}

TEST(WordLists, DeleteEmptyEntriesKeepsOrderAndDuplicates) {
  TStringList list = {u"", u"a", u"", u"a", u"b", u""};
  DeleteEmptyEntries(list);
  EXPECT_EQ(list, (TStringList{u"a", u"a", u"b"}));
}

}  // namespace wordlists_test
