/*
 * Runs one cleaning job from start to end in a fixed order. The intake text moves into `outtext`,
 * its line breaks are normalised, and then each step runs when its option is set, with checkpoints
 * 1 to 20 asked between groups of steps. `TStepRunner` holds the job and the checkpoint: `Check`
 * stores a stop in `needtoexitthread`, and `Apply` runs a step on `outtext` only when its gate
 * holds. The ebook steps run only under `UseGutenbergCheckBox8IsChecked`, and chapter processing
 * sits between protecting and restoring ampersands.
 */
#include "cleaning/CleaningPipeline.h"

#include "cleaning/BasicSteps.h"
#include "cleaning/CharacterFilters.h"
#include "cleaning/CleaningText.h"
#include "cleaning/LaterSteps.h"
#include "cleaning/NoteNumbers.h"
#include "cleaning/SingleLineBreaks.h"
#include "cleaning/WordLists.h"

namespace {

class TStepRunner {
 public:
  TStepRunner(TCleaningJob& job, const TCleaningCheckpoint& checkpoint)
      : job_(job), checkpoint_(checkpoint) {}

  // False when the run has been superseded.
  bool Check(int number) {
    // An empty checkpoint function never stops the run. Otherwise a false answer also sets
    // `needtoexitthread`, so code that reads the job sees the stop as well.
    job_.needtoexitthread = checkpoint_ && !checkpoint_(number);
    return !job_.needtoexitthread;
  }

  template <typename Step>
  void Apply(bool gate, Step step) {
    if (gate) step(job_.outtext);
  }

 private:
  TCleaningJob& job_;
  const TCleaningCheckpoint& checkpoint_;
};

}  // namespace

TCleaningOutcome RunCleaningSteps(TCleaningJob& job, const TCleaningCheckpoint& checkpoint) {
  TStepRunner run(job, checkpoint);
  constexpr auto superseded = TCleaningOutcome::Superseded;

  // The word lists are loaded before the empty-text check, so they are filled even when the run
  // ends with `EmptyText`.
  LoadWordLists(job);
  if (job.newtext.empty()) return TCleaningOutcome::EmptyText;

  job.outtext = std::move(job.newtext);
  // A moved-from string is only valid, not known to be empty. Clearing it makes `newtext` an empty
  // build buffer for the later steps.
  job.newtext.clear();
  NormalizeLineBreaks(job.outtext);
  if (!run.Check(1)) return superseded;

  run.Apply(job.checkbox31IsChecked, RemoveLineEndHyphens);
  run.Apply(job.checkbox4ischecked, ParagraphTagsToBlankLines);
  run.Apply(job.checkbox44ischecked, AngleBracketsToSymbols);
  run.Apply(job.checkbox45ischecked, SplitDoubleAsterisks);
  run.Apply(job.checkbox46ischecked, ClearTabNumeralLines);
  if (!run.Check(2)) return superseded;

  run.Apply(job.checkbox33ischecked, RemoveUnderscores);
  const bool ebook = job.UseGutenbergCheckBox8IsChecked;
  run.Apply(ebook && job.CheckBox9IsChecked, [&](UString& text) {
    CutGutenbergHeaderAndLicence(text, job.waslistbox1, job.waslistbox2);
  });
  // Checkpoints 3 and 4 are asked only in ebook runs, so a plain run goes from 2 straight to 5.
  if (ebook && !run.Check(3)) return superseded;
  run.Apply(ebook && job.CheckBox11IsChecked, RemoveItalics);
  if (ebook && !run.Check(4)) return superseded;
  run.Apply(ebook && job.CheckBox13IsChecked,
            [&](UString& text) { RemoveNoteNumbers(text, job.Endnote_Prefixes); });
  // Protecting and restoring ampersands share the same gate, so every protection is undone after
  // the chapter step.
  run.Apply(ebook && job.CheckBox22IsChecked, ProtectAmpersands);
  run.Apply(ebook && job.CheckBox17IsChecked, ReplaceHandPointers);
  // `ProcessChapters` also writes the job's chapter work lists and `lastnewchapterposition`. For
  // that reason it is called directly rather than through `Apply`, which passes only the text.
  if (ebook && job.CheckBox10IsChecked) ProcessChapters(job.outtext, job);
  run.Apply(ebook && job.CheckBox22IsChecked, RestoreAmpersands);
  // Unlike c3 and c4, this checkpoint does not depend on the ebook settings.
  if (!run.Check(5)) return superseded;

  run.Apply(job.checkbox39ischecked,
            [&](UString& text) { RemoveLenticularBrackets(text, job.wasnewchapterstring); });
  run.Apply(job.CheckBox5IsChecked || job.CheckBox35IsChecked, [&](UString& text) {
    RemoveTags(text, job.CheckBox5IsChecked, job.wasnewchapterstring);
  });
  if (!run.Check(6)) return superseded;
  run.Apply(job.CheckBox26IsChecked, StandardizeSpaces);
  if (!run.Check(7)) return superseded;
  run.Apply(job.checkbox42ischecked, StandardizeStopsAndCommas);
  run.Apply(job.CheckBox27IsChecked, StandardizeDashes);
  if (!run.Check(8)) return superseded;
  run.Apply(job.checkbox47ischecked, RepairMisdecodedQuotes);
  run.Apply(job.CheckBox7IsChecked, StraightenQuotes);
  run.Apply(job.CheckBox6IsChecked, [&](UString& text) {
    // The marker is passed so that new-text marker lines survive the filter whole.
    FilterTargetCharacters(text, job.scriptset, job.wasnewchapterstring);
  });
  run.Apply(job.checkbox43ischecked, RemoveGarbledTokens);
  if (!run.Check(9)) return superseded;

  // Runs only while `RadioButton4IsChecked` is false, so the mode always starts with that field
  // false. The step may change the mode, and the first three fields are copied back into the job,
  // while `RadioButton14IsChecked` is not copied back.
  if (!job.RadioButton4IsChecked) {
    TLineBreakMode mode{job.RadioButton4IsChecked, job.RadioButton5IsChecked,
                        job.RadioButton7IsChecked, job.RadioButton14IsChecked};
    HandleSingleLineBreaks(job.outtext, mode, job.wasnewchapterstring);
    job.RadioButton4IsChecked = mode.RadioButton4IsChecked;
    job.RadioButton5IsChecked = mode.RadioButton5IsChecked;
    job.RadioButton7IsChecked = mode.RadioButton7IsChecked;
  }
  if (!run.Check(10)) return superseded;
  run.Apply(job.CheckBox1IsChecked, LimitLineBreaks);
  if (!run.Check(11)) return superseded;
  TrimTextStart(job.outtext);
  if (!run.Check(12)) return superseded;
  TrimLineStartSpaces(job.outtext);
  if (!run.Check(13)) return superseded;
  LimitSpacesAndBlankLines(job.outtext, job.CheckBox29IsChecked, job.checkbox21ischecked);
  if (!run.Check(14)) return superseded;
  run.Apply(job.CheckBox36IsChecked, AddParagraphTags);
  if (!run.Check(15)) return superseded;

  if (job.CheckBox28IsChecked) {
    RemoveRepeatedLines(job.outtext);
    // The work list is not needed for the kept lines: they stay in the text.
    job.wasoutputmemo.clear();
    if (!run.Check(16)) return superseded;
  }
  if (job.checkbox48ischecked) {
    SplitDialogue(job);
    if (!run.Check(17)) return superseded;
  }
  // File splits and string cuts run only when their entry lists hold something.
  if (job.checkbox30IsChecked && !job.wasmemo1.empty()) {
    MarkFileSplits(job);
    if (!run.Check(18)) return superseded;
  }
  if (job.checkbox40ischecked && !job.wasmemo2.empty()) {
    CutStrings(job);
    if (!run.Check(19)) return superseded;
  }
  // The last checkpoint is asked even when steps 16 to 19 were all skipped.
  if (!run.Check(20)) return superseded;
  return TCleaningOutcome::Cleaned;
}
