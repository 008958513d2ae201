// The job record of one cleaning run: the text being cleaned, a copy of every cleaning option taken
// from the main window in one synchronised step, and the word lists of the chosen language. The
// steps read their settings from this record only, so a run never touches the window between its
// checkpoints. Field names and defaults follow the option controls they are copied from.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/UString.h"

using TStringList = std::vector<UString>;

struct TCleaningJob {
  bool needtoexitthread = false;
  int32_t languageset = 0;
  TStringList waslistbox2;  // ebook end markers
  TStringList waslistbox1;  // ebook start markers
  bool radiobutton15ischecked = false;
  bool radiobutton13ischecked = false;
  bool radiobutton12ischecked = false;
  bool radiobutton11ischecked = true;
  bool radiobutton10ischecked = false;
  bool radiobutton9ischecked = false;
  bool radiobutton3ischecked = false;
  bool radiobutton2ischecked = false;
  bool radiobutton1ischecked = true;
  bool checkbox31IsChecked = false;
  bool checkbox38IsChecked = false;
  bool checkbox32IsChecked = false;
  bool checkbox41ischecked = false;
  bool checkbox40ischecked = false;
  bool checkbox30IsChecked = false;
  bool CheckBox36IsChecked = true;
  bool CheckBox29IsChecked = true;
  bool CheckBox28IsChecked = false;
  bool CheckBox1IsChecked = true;
  bool RadioButton5IsChecked = false;
  bool RadioButton7IsChecked = false;
  bool RadioButton14IsChecked = true;
  bool RadioButton4IsChecked = false;
  bool CheckBox6IsChecked = false;
  bool checkbox47ischecked = false;
  bool CheckBox7IsChecked = true;
  bool checkbox42ischecked = false;
  bool CheckBox27IsChecked = false;
  bool CheckBox26IsChecked = true;
  bool checkbox39ischecked = true;
  bool CheckBox35IsChecked = false;
  bool CheckBox5IsChecked = false;
  UString replacerfordialognarrative = u" \u2026 ";
  bool CheckBox10IsChecked = true;
  bool CheckBox17IsChecked = true;
  bool CheckBox22IsChecked = true;
  bool CheckBox13IsChecked = true;
  bool CheckBox11IsChecked = true;
  bool checkbox33ischecked = true;
  bool checkbox46ischecked = false;
  bool checkbox45ischecked = false;
  bool checkbox44ischecked = false;
  bool checkbox43ischecked = false;
  bool checkbox4ischecked = true;
  bool UseGutenbergCheckBox8IsChecked = false;
  bool checkbox48ischecked = false;
  bool checkbox21ischecked = true;
  TStringList wasmemo2;  // cut strings
  TStringList wasmemo1;  // file-splitting entries
  // The intake text at snapshot time; afterwards the build buffer: a step that cannot rewrite the
  // text in place builds its result here, and the text it replaces becomes the next build
  // buffer, so a run faults in the memory of at most two texts (see TakeBuildBuffer).
  UString newtext;
  bool checkbox20ischecked = true;
  TStringList wasmemo3;
  TStringList wasmemo4;
  bool CheckBox18IsChecked = true;
  TStringList Sentence_Endings;
  TStringList Start_Contents;
  bool checkbox8ischecked = true;
  int32_t anotherfinder = 0;
  bool checkbox3ischecked = true;
  TStringList wasoutputmemo;
  TStringList Start_The;
  int32_t minlengthfortypicalheading = 0;
  bool checkbox12ischecked = true;
  bool checkbox15ischecked = true;
  TStringList Start_End;
  TStringList Start_BookPhase;
  bool checkbox19ischecked = true;
  TStringList Start_Footnote;
  bool checkbox14ischecked = true;
  TStringList Start_Illustration;
  bool CheckBox16IsChecked = true;
  TStringList Start_TranscribersNotes;
  bool CheckBox23IsChecked = true;
  TStringList Start_FirstChapter;
  TStringList Start_Book1Chapter;
  int32_t lastnewchapterposition = 0;
  bool CheckBox9IsChecked = false;
  TStringList wasmemo6;
  TStringList Start_Chapter;
  TStringList End_Diary;
  TStringList Start_Letter;
  TStringList End_Continued;
  bool CheckBox24IsChecked = true;
  TStringList Mid_And;
  UString outtext;  // the text being cleaned
  int32_t scriptset = 0;
  UString wasnewchapterstring = u"<NEWTEXTFILE/>";
  // Not copied from a control: filled with the other word lists, read by the note-number step.
  TStringList Endnote_Prefixes;
  // Not copied from a control: asked now and then inside the long steps; true once the run has been
  // superseded, so that a step ends early and the next checkpoint stops the run. Null: never.
  std::function<bool()> superseded;
};

// Called between steps with the checkpoint's number (1 to 20). Returns false when the run has been
// superseded; the run then stops at once and publishes nothing.
using TCleaningCheckpoint = std::function<bool(int checkpoint)>;
