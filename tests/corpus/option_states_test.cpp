/*
 * Checks how the window's option states are set from a settings file or from their designed
 * defaults, and how a cleaning job record is filled from them. CheckedNames reduces a
 * TOptionStates to its checked check boxes and radio buttons, in the order States() yields them,
 * and the tests compare those lists. Apply takes a settings file made of two combo selections and
 * the names of the checked controls. TakeSettingsSnapshot then copies the states, memo texts and
 * marker lists into a TCleaningJob. SnapshotFlags pairs each job field with its control, so both
 * snapshot tests walk that table instead of naming every flag.
 */
#include <gtest/gtest.h>

#include "cleaning/EbookMarkers.h"
#include "corpus/CleaningSnapshot.h"
#include "corpus/OptionStates.h"
#include "corpus/SettingsFile.h"

namespace option_states_test {

namespace {

// Memos, edits and combo boxes are skipped; a box counts as checked only when its value is exactly
// the text "1".
std::vector<UString> CheckedNames(const TOptionStates& states) {
  std::vector<UString> names;
  for (const auto& state : states.States())
    if ((state.Kind == TOptionKind::CheckBox || state.Kind == TOptionKind::RadioButton) &&
        state.Value == u"1")
      names.push_back(state.Name);
  return names;
}

// Apply unchecks every box and radio button the file does not name, so an empty list clears the
// defaults. Names match in any case but come back in the control's own case ("checkbox31" gives
// CheckBox31). Unknown names and memo names are ignored. A selection of "7", "x" or "-1" leaves
// its combo box at 0. Switches never follow the file: Switch3 stays off even when named, and
// Switch5 stays on.
TEST(OptionStates, ApplyingASettingsFileWorksAsLoadingItIntoTheWindow) {
  struct Case {
    const char* what;
    TSettingsFile file;
    std::vector<UString> checked;
    int combo1, combo2;
  };
  const Case cases[] = {
      {"selections only: every box and radio button unchecked", {u"3", u"6", {}}, {}, 3, 6},
      {"out-of-range and non-numeric selections change nothing",
       {u"7", u"x", {u"checkbox31", u"Switch3", u"Memo1", u"NoSuchControl"}},
       {u"CheckBox31"},
       0,
       0},
      {"the later radio button of a group wins",
       {u"-1", u"1", {u"RadioButton4", u"RadioButton5", u"OutputXMLRadioButton"}},
       {u"RadioButton5", u"OutputXMLRadioButton"},
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOptionStates states;
    states.Apply(c.file);
    EXPECT_EQ(CheckedNames(states), c.checked);
    EXPECT_EQ(states.Number(u"ComboBox1"), c.combo1);
    EXPECT_EQ(states.Number(u"ComboBox2"), c.combo2);
    EXPECT_FALSE(states.IsChecked(u"Switch3"));
    EXPECT_TRUE(states.IsChecked(u"Switch5")) << "switches are not stored and keep their state";
  }
}

// Applying the defaults' own checked list with both selections at "0" gives the same list back, so
// a settings file saved from a fresh window reloads unchanged.
TEST(OptionStates, DesignedDefaultsAreTheSettingsFileOfAFreshWindow) {
  const std::vector<UString> expected = {u"InfileencodingsystemRadioButton",
                                         u"ImportmetadataCheckBox",
                                         u"CheckBox1",
                                         u"CheckBox4",
                                         u"CheckBox7",
                                         u"RadioButton14",
                                         u"CheckBox26",
                                         u"CheckBox29",
                                         u"CheckBox33",
                                         u"CheckBox36",
                                         u"CheckBox39",
                                         u"CheckBox2",
                                         u"CheckBox21",
                                         u"RadioButton11",
                                         u"RadioButton1",
                                         u"RadioButton8",
                                         u"XCheckBox10",
                                         u"CheckBox11",
                                         u"CheckBox12",
                                         u"CheckBox13",
                                         u"CheckBox14",
                                         u"CheckBox15",
                                         u"CheckBox16",
                                         u"CheckBox17",
                                         u"CheckBox18",
                                         u"CheckBox19",
                                         u"CheckBox20",
                                         u"CheckBox22",
                                         u"CheckBox23",
                                         u"CheckBox24",
                                         u"CheckBox3",
                                         u"CheckBox8",
                                         u"RadioButtonreplacingCheckBox10",
                                         u"OutputUTF8RadioButton",
                                         u"CheckBox37"};
  const TOptionStates defaults;
  EXPECT_EQ(CheckedNames(defaults), expected);
  TOptionStates loaded;
  loaded.Apply({u"0", u"0", expected});
  EXPECT_EQ(CheckedNames(loaded), expected);
}

// The file checks some radio buttons whose groups are checked by default elsewhere, so the
// snapshot must pick up the applied states rather than the defaults.
TEST(CleaningSnapshot, CopiesEveryOptionTheStepsRead) {
  TOptionStates states;
  states.Apply({u"2",
                u"5",
                {u"RadioButton13", u"RadioButton10", u"RadioButton3",
                 u"RadioButtonreplacingCheckBox48", u"RadioButton7", u"CheckBox40"}});
  states.SetValue(u"Memo1", u"CHAPTER\n\nPART");
  states.SetValue(u"Memo2", u"cut me\r\n");
  states.SetValue(u"Edit6", u"");
  TCleaningJob job;
  job.wasoutputmemo = {u"left from before"};
  TakeSettingsSnapshot(states, {u"Text", {u"START"}, {u"END"}, u"#NEWTEXTFILE#"}, job);

  EXPECT_EQ(job.newtext, u"Text");
  // Memo1 splits on line breaks and keeps the empty middle line. Memo2's trailing "\r\n" adds no
  // empty last line.
  EXPECT_EQ(job.wasmemo1, (TStringList{u"CHAPTER", u"", u"PART"}));
  EXPECT_EQ(job.wasmemo2, (TStringList{u"cut me"}));
  EXPECT_EQ(job.replacerfordialognarrative, u" ") << "an empty marker becomes one space";
  EXPECT_EQ(job.waslistbox1, (TStringList{u"START"}));
  EXPECT_EQ(job.waslistbox2, (TStringList{u"END"}));
  EXPECT_EQ(job.wasnewchapterstring, u"#NEWTEXTFILE#");
  // The two combo selections reach the job as the numbers 2 and 5.
  EXPECT_EQ(job.scriptset, 2);
  EXPECT_EQ(job.languageset, 5);
  EXPECT_TRUE(job.wasoutputmemo.empty());
  // The radio buttons that stand for the two old chapter and dialogue boxes.
  EXPECT_FALSE(job.CheckBox10IsChecked);
  EXPECT_TRUE(job.checkbox48ischecked);
  // Every flag follows its control, whatever the record's own default.
  for (const TSnapshotFlag& flag : SnapshotFlags())
    EXPECT_EQ(job.*flag.Field, states.IsChecked(flag.Control)) << Utf16ToUtf8(flag.Control);
  // The radio buttons named in the file are set, while those checked only by default
  // (RadioButton11, RadioButton1, RadioButton14, CheckBox1) are cleared, because Apply unchecked
  // every control the file did not name.
  EXPECT_TRUE(job.radiobutton13ischecked && job.radiobutton10ischecked &&
              job.radiobutton3ischecked && job.RadioButton7IsChecked && job.checkbox40ischecked);
  EXPECT_FALSE(job.radiobutton11ischecked || job.radiobutton1ischecked ||
               job.RadioButton14IsChecked || job.CheckBox1IsChecked);
}

// Uses the designed ebook markers and "<NEWTEXTFILE/>". Since the snapshot copies the chapter
// string, the record's own default must equal it.
TEST(CleaningSnapshot, DesignedDefaultsGiveTheJobRecordsDefaults) {
  // The job record's defaults are the designed states of the controls: a snapshot of a fresh
  // window changes none of them.
  TCleaningJob fresh;
  TCleaningJob job;
  TakeSettingsSnapshot(
      TOptionStates(),
      {u"x", DesignedEbookStartMarkers(), DesignedEbookEndMarkers(), u"<NEWTEXTFILE/>"}, job);
  for (const TSnapshotFlag& flag : SnapshotFlags())
    EXPECT_EQ(job.*flag.Field, fresh.*flag.Field) << Utf16ToUtf8(flag.Control);
  EXPECT_EQ(job.replacerfordialognarrative, fresh.replacerfordialognarrative);
  EXPECT_EQ(job.wasnewchapterstring, fresh.wasnewchapterstring);
  // Pins the table at 58 entries, so adding a control to SnapshotFlags or dropping one from it
  // shows up here.
  EXPECT_EQ(SnapshotFlags().size(), 58u);
}

}  // namespace

}  // namespace option_states_test
