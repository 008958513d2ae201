/*
 * Builds the word lists the cleaning steps match: one set of heading, note and sentence-ending
 * strings per language, plus one set that joins all six. The six sets and the joined one are built
 * together on the first call to AllWordLists and kept for the program's life. WordListsFor picks
 * one of them by the job's language number, and LoadWordLists copies every list of that pick into
 * the job's fields of the same names. ForEachList and ForEachListPair name the sixteen lists in
 * one fixed order, and joining and copying walk that order.
 */
#include "cleaning/WordLists.h"

#include <array>

namespace {

// Languages in the order "All supported" joins them.
constexpr int kLanguages = 6;

TWordListSet EnglishLists() {
  TWordListSet s;
  s.Sentence_Endings = {u".", u"?", u"!"};
  s.End_Continued = {u"continued", u"continued."};
  s.Start_Letter = {u"Letter,", u"Letter from "};
  s.End_Diary = {u"'s Diary."};
  s.Start_Chapter = {u"CHAPTER", u"CHAPT.", u"Chapter"};
  s.Start_Book1Chapter = {u"Book 1 Chapter"};
  s.Start_FirstChapter = {u"The first chapter", u"THE FIRST CHAPTER", u"_The First Chapter_"};
  s.Start_TranscribersNotes = {u"TRANSCRIBER'S NOTES", u"ORIGINAL TRANSCRIBER'S NOTES",
                               u"PG EDITOR"};
  s.Start_Illustration = {u"ILLUSTRATION"};
  s.Start_Footnote = {u"FOOTNOTE"};
  s.Start_BookPhase = {u"BOOK ", u"PHASE ", u"VOLUME "};
  s.Start_End = {u"BOOK THE ", u"PHASE THE ", u"END OF PHASE THE ", u"END OF THE "};
  s.Start_The = {u"THE ", u"_THE ", u"The ", u"_The "};
  s.Start_Contents = {u"CONTENTS.", u"CONTENTS"};
  s.Mid_And = {u" AND "};
  // English has one endnote prefix, while the other languages list theirs with and without a
  // trailing space.
  s.Endnote_Prefixes = {u"[Endnote: "};
  s.minlengthfortypicalheading = 8;
  return s;
}

// The lists the two Chinese scripts and Japanese share.
TWordListSet CjkBase() {
  // Start_BookPhase and Start_End are set neither here nor in the three sets built on this base,
  // so for Chinese and Japanese they keep their default.
  TWordListSet s;
  s.Sentence_Endings = {u"\u3002", u"\uFF1F", u"\uFF01"};
  s.Start_Chapter = {u"\u3000\u7B2C", u"\u7B2C"};
  s.Start_The = {u"\u7B2C", u"_\u7B2C"};
  // This is 3 rather than the 8 of the alphabetic languages, and every set copied from this base
  // keeps it.
  s.minlengthfortypicalheading = 3;
  return s;
}

TWordListSet ChineseSimplifiedLists() {
  // Each CJK set starts as a copy of CjkBase and overwrites only the lists it names.
  TWordListSet s = CjkBase();
  s.End_Continued = {u"续", u"续。"};
  s.Start_Letter = {u"信函"};
  s.End_Diary = {u"的信函", u"的日记"};
  s.Start_Book1Chapter = {u"第1册第", u"第一册第", u"上册第", u"卷一第"};
  s.Start_FirstChapter = {u"第一章", u"_第一章_"};
  s.Start_TranscribersNotes = {u"转录员笔记", u"原始转录员笔记", u"古滕贝格项目编辑"};
  s.Start_Illustration = {u"插图"};
  s.Start_Footnote = {u"脚注"};
  s.Start_Contents = {u"目录"};
  s.Mid_And = {u"与"};
  // Both prefixes are listed because each is matched with its own number suffix.
  s.Endnote_Prefixes = {u"[尾注：", u"[尾注： "};
  return s;
}

TWordListSet ChineseTraditionalLists() {
  TWordListSet s = CjkBase();
  s.End_Continued = {u"續", u"續。"};
  s.Start_Letter = {u"信函"};
  s.End_Diary = {u"的信函", u"的日記"};
  s.Start_Book1Chapter = {u"第1册第", u"第一册第", u"上册第", u"卷一第"};
  s.Start_FirstChapter = {u"第一章", u"_第一章_"};
  s.Start_TranscribersNotes = {u"轉錄員筆記", u"原始轉錄員筆記", u"古滕貝格項目編輯"};
  s.Start_Illustration = {u"插圖"};
  s.Start_Footnote = {u"註腳"};
  s.Start_Contents = {u"目錄"};
  s.Mid_And = {u"與"};
  s.Endnote_Prefixes = {u"[章節附註：", u"[章節附註： "};
  return s;
}

TWordListSet JapaneseLists() {
  TWordListSet s = CjkBase();
  s.End_Continued = {u"続き", u"続き。"};
  s.Start_Letter = {u"レター"};
  s.End_Diary = {u"の手紙", u"の日記"};
  s.Start_Book1Chapter = {u"第1巻第"};
  s.Start_FirstChapter = {u"第1章", u"_第1章_", u"第一章", u"_第一章_"};
  s.Start_TranscribersNotes = {u"書き起こし手ノート", u"元の書き起こし者ノート",
                               u"グーテンベルク計画エディタ"};
  s.Start_Illustration = {u"さしえ"};
  s.Start_Footnote = {u"脚注"};
  s.Start_Contents = {u"ディレクトリ", u"目次"};
  s.Mid_And = {u"と"};
  s.Endnote_Prefixes = {u"[文末脚注：", u"[文末脚注： "};
  return s;
}

TWordListSet SpanishLists() {
  TWordListSet s;
  s.Sentence_Endings = {u".", u"?", u"!"};
  s.End_Continued = {u"continúa", u"continúa."};
  // Spanish sets no End_Diary list, and its diary opening stands among the letter openings
  // instead.
  s.Start_Letter = {u"Carta,", u"Carta de ", u"Diario de"};
  s.Start_Chapter = {u"CAPÍTULO", u"Capítulo", u"Cap.o", u"CAP.O"};
  s.Start_Book1Chapter = {u"Volumen 1, Capítulo"};
  s.Start_FirstChapter = {u"El primer capítulo", u"EL PRIMER CAPÍTULO", u"_El Primer Capítulo_"};
  s.Start_TranscribersNotes = {u"NOTA DEL TRANSCIPTOR", u"NOTA DE TRANSCRIPCIÓN", u"PG EDITOR"};
  s.Start_Illustration = {u"ILUSTRACIÓN"};
  s.Start_Footnote = {u"NOTA AL PIE", u"NOTAS AL PIE"};
  s.Start_BookPhase = {u"FASE ", u"VOLUMEN "};
  s.Start_End = {u"FIN DE "};
  // "EL " and "_EL " really come twice: the list is kept as it was handed down.
  s.Start_The = {u"EL ", u"_EL ", u"EL ", u"_EL ", u"LA ", u"_LA ", u"La ", u"_La "};
  s.Start_Contents = {u"Catálogo", u"Catálogo."};
  s.Mid_And = {u" CON "};
  s.Endnote_Prefixes = {u"[Nota final:", u"[Nota final: "};
  s.minlengthfortypicalheading = 8;
  return s;
}

TWordListSet FrenchLists() {
  TWordListSet s;
  s.Sentence_Endings = {u".", u"?", u"!"};
  s.End_Continued = {u"suite", u"suite."};
  // As in Spanish, End_Diary is left unset, and the diary opening is listed with the letter
  // openings.
  s.Start_Letter = {u"Lettre,", u"La lettre de ", u"Le journal de"};
  s.Start_Chapter = {u"CHAPITRE", u"CHAP.", u"Chapitre"};
  s.Start_Book1Chapter = {u"Livre 1 Chapitre"};
  s.Start_FirstChapter = {u"Le premier chapitre", u"LE PREMIER CHAPITRE", u"_Le Premier Chapitre_"};
  s.Start_TranscribersNotes = {u"Notes du transcripteur", u"PG EDITEUR"};
  s.Start_Illustration = {u"ILLUSTRATION"};
  s.Start_Footnote = {u"NOTE DE BAS DE PAGE", u"NOTES DE BAS DE PAGE"};
  s.Start_BookPhase = {u"LIVRE ", u"PHASE ", u"VOLUME "};
  s.Start_End = {u"FIN DE "};
  s.Start_The = {u"LE ", u"_LE ", u"Le ", u"_Le ", u"LA ", u"_LA ", u"La ", u"_La "};
  s.Start_Contents = {u"Catalogue.", u"Catalogue"};
  s.Mid_And = {u" ET "};
  s.Endnote_Prefixes = {u"[Note de fin:", u"[Note de fin: "};
  s.minlengthfortypicalheading = 8;
  return s;
}

// Every list of a set, so that joining and copying walk them in one place.
template <typename Set, typename Fn>
void ForEachList(Set& a, Fn fn) {
  // A list left out here keeps its empty entries in the joined set. A list left out of
  // ForEachListPair is neither joined nor copied into the job.
  fn(a.Sentence_Endings);
  fn(a.Start_Contents);
  fn(a.Start_The);
  fn(a.Start_End);
  fn(a.Start_BookPhase);
  fn(a.Start_Footnote);
  fn(a.Start_Illustration);
  fn(a.Start_TranscribersNotes);
  fn(a.Start_FirstChapter);
  fn(a.Start_Book1Chapter);
  fn(a.Start_Chapter);
  fn(a.End_Diary);
  fn(a.Start_Letter);
  fn(a.End_Continued);
  fn(a.Mid_And);
  fn(a.Endnote_Prefixes);
}

template <typename A, typename B, typename Fn>
void ForEachListPair(A& a, B& b, Fn fn) {
  fn(a.Sentence_Endings, b.Sentence_Endings);
  fn(a.Start_Contents, b.Start_Contents);
  fn(a.Start_The, b.Start_The);
  fn(a.Start_End, b.Start_End);
  fn(a.Start_BookPhase, b.Start_BookPhase);
  fn(a.Start_Footnote, b.Start_Footnote);
  fn(a.Start_Illustration, b.Start_Illustration);
  fn(a.Start_TranscribersNotes, b.Start_TranscribersNotes);
  fn(a.Start_FirstChapter, b.Start_FirstChapter);
  fn(a.Start_Book1Chapter, b.Start_Book1Chapter);
  fn(a.Start_Chapter, b.Start_Chapter);
  fn(a.End_Diary, b.End_Diary);
  fn(a.Start_Letter, b.Start_Letter);
  fn(a.End_Continued, b.End_Continued);
  fn(a.Mid_And, b.Mid_And);
  fn(a.Endnote_Prefixes, b.Endnote_Prefixes);
}

TWordListSet AllSupportedLists(const std::array<TWordListSet, kLanguages>& languages) {
  TWordListSet all;
  for (const TWordListSet& one : languages) {
    ForEachListPair(all, one, [](TStringList& to, const TStringList& from) {
      // Lists are appended in array order, so each joined list begins with the English entries.
      // Duplicates across languages stay: ILLUSTRATION comes once from English and once from
      // French.
      to.insert(to.end(), from.begin(), from.end());
    });
  }
  // Only empty strings are removed, and only from the joined set. The per-language sets are used
  // as built.
  ForEachList(all, [](TStringList& list) { DeleteEmptyEntries(list); });
  // This is a fixed 3, the CJK value, rather than the 8 the other languages use.
  all.minlengthfortypicalheading = 3;
  return all;
}

struct TAllWordLists {
  std::array<TWordListSet, kLanguages> languages;
  TWordListSet all;
};

const TAllWordLists& AllWordLists() {
  // A function-local static: C++ runs the initializer once, on the first call, even when threads
  // race to make it, and the lists are only read afterwards.
  static const TAllWordLists lists = [] {
    // The array order must follow the language numbers that WordListsFor subtracts one from.
    TAllWordLists l{{EnglishLists(), ChineseSimplifiedLists(), ChineseTraditionalLists(),
                     JapaneseLists(), SpanishLists(), FrenchLists()},
                    {}};
    // The join runs only after all six sets are stored, since it reads them from l.languages.
    l.all = AllSupportedLists(l.languages);
    return l;
  }();
  return lists;
}

}  // namespace

const TWordListSet& WordListsFor(int32_t languageset) {
  const TAllWordLists& lists = AllWordLists();
  // wlEnglish to wlFrench index the array as languageset - 1. Any other value, including one out
  // of range, gets the joined set.
  if (languageset >= wlEnglish && languageset <= wlFrench) return lists.languages[languageset - 1];
  return lists.all;
}

void LoadWordLists(TCleaningJob& job) {
  const TWordListSet& set = WordListsFor(job.languageset);
  // Assignment replaces each job list whole, so nothing from an earlier language choice is left
  // behind.
  ForEachListPair(job, set, [](TStringList& to, const TStringList& from) { to = from; });
  job.minlengthfortypicalheading = set.minlengthfortypicalheading;
}

void DeleteEmptyEntries(TStringList& list) {
  // Removes the entries in place and keeps the others in their order.
  std::erase_if(list, [](const UString& item) { return item.empty(); });
}
