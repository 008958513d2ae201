/*
 * Copies the window's option states and the run's sources into a job record before a cleaning run
 * starts. A table built once pairs each option control's name with a bool member of the job, and
 * TakeSettingsSnapshot walks that table in one loop. It then copies the memo texts as line lists,
 * the marker lists, the Edit6 text and the two combo-box numbers. The work lists the steps fill
 * are emptied last, and the word lists are left for the run to load by languageset.
 */
#include "corpus/CleaningSnapshot.h"

#include "platform/TextLines.h"

// The table is a function-local static, so it is built on the first call and only read afterwards.
// Its entries are member pointers, so adding a flag means adding one row here and nothing in the
// copy loop. The two "RadioButtonreplacing…" controls are copied into fields with check-box names,
// exactly as paired here.
const std::vector<TSnapshotFlag>& SnapshotFlags() {
  using J = TCleaningJob;
  static const std::vector<TSnapshotFlag> flags = {
      {u"RadioButton15", &J::radiobutton15ischecked},
      {u"RadioButton13", &J::radiobutton13ischecked},
      {u"RadioButton12", &J::radiobutton12ischecked},
      {u"RadioButton11", &J::radiobutton11ischecked},
      {u"RadioButton10", &J::radiobutton10ischecked},
      {u"RadioButton9", &J::radiobutton9ischecked},
      {u"RadioButton3", &J::radiobutton3ischecked},
      {u"RadioButton2", &J::radiobutton2ischecked},
      {u"RadioButton1", &J::radiobutton1ischecked},
      {u"CheckBox31", &J::checkbox31IsChecked},
      {u"CheckBox38", &J::checkbox38IsChecked},
      {u"CheckBox32", &J::checkbox32IsChecked},
      {u"CheckBox41", &J::checkbox41ischecked},
      {u"CheckBox40", &J::checkbox40ischecked},
      {u"CheckBox30", &J::checkbox30IsChecked},
      {u"CheckBox36", &J::CheckBox36IsChecked},
      {u"CheckBox29", &J::CheckBox29IsChecked},
      {u"CheckBox28", &J::CheckBox28IsChecked},
      {u"CheckBox1", &J::CheckBox1IsChecked},
      {u"RadioButton5", &J::RadioButton5IsChecked},
      {u"RadioButton7", &J::RadioButton7IsChecked},
      {u"RadioButton14", &J::RadioButton14IsChecked},
      {u"RadioButton4", &J::RadioButton4IsChecked},
      {u"CheckBox6", &J::CheckBox6IsChecked},
      {u"CheckBox47", &J::checkbox47ischecked},
      {u"CheckBox7", &J::CheckBox7IsChecked},
      {u"CheckBox42", &J::checkbox42ischecked},
      {u"CheckBox27", &J::CheckBox27IsChecked},
      {u"CheckBox26", &J::CheckBox26IsChecked},
      {u"CheckBox39", &J::checkbox39ischecked},
      {u"CheckBox35", &J::CheckBox35IsChecked},
      {u"CheckBox5", &J::CheckBox5IsChecked},
      {u"RadioButtonreplacingCheckBox10", &J::CheckBox10IsChecked},
      {u"CheckBox17", &J::CheckBox17IsChecked},
      {u"CheckBox22", &J::CheckBox22IsChecked},
      {u"CheckBox13", &J::CheckBox13IsChecked},
      {u"CheckBox11", &J::CheckBox11IsChecked},
      {u"CheckBox33", &J::checkbox33ischecked},
      {u"CheckBox46", &J::checkbox46ischecked},
      {u"CheckBox45", &J::checkbox45ischecked},
      {u"CheckBox44", &J::checkbox44ischecked},
      {u"CheckBox43", &J::checkbox43ischecked},
      {u"CheckBox4", &J::checkbox4ischecked},
      {u"UseGutenbergCheckBox8", &J::UseGutenbergCheckBox8IsChecked},
      {u"RadioButtonreplacingCheckBox48", &J::checkbox48ischecked},
      {u"CheckBox21", &J::checkbox21ischecked},
      {u"CheckBox20", &J::checkbox20ischecked},
      {u"CheckBox18", &J::CheckBox18IsChecked},
      {u"CheckBox8", &J::checkbox8ischecked},
      {u"CheckBox3", &J::checkbox3ischecked},
      {u"CheckBox12", &J::checkbox12ischecked},
      {u"CheckBox15", &J::checkbox15ischecked},
      {u"CheckBox19", &J::checkbox19ischecked},
      {u"CheckBox14", &J::checkbox14ischecked},
      {u"CheckBox16", &J::CheckBox16IsChecked},
      {u"CheckBox23", &J::CheckBox23IsChecked},
      {u"CheckBox9", &J::CheckBox9IsChecked},
      {u"CheckBox24", &J::CheckBox24IsChecked},
  };
  return flags;
}

void TakeSettingsSnapshot(const TOptionStates& options, TSnapshotSources sources,
                          TCleaningJob& job) {
  // `sources` arrives by value, so the intake text and, further down, the marker are moved out of
  // that copy instead of being copied a second time.
  job.newtext = std::move(sources.IntakeText);
  // Memo1 and Memo2 are stored as lines, split by TTextLines, not as one text.
  job.wasmemo1 = TTextLines(options.Text(u"Memo1")).Lines();
  job.wasmemo2 = TTextLines(options.Text(u"Memo2")).Lines();
  // `job.*flag.Field` reaches the member through its pointer, so one assignment serves every row
  // of the table.
  for (const TSnapshotFlag& flag : SnapshotFlags())
    job.*flag.Field = options.IsChecked(flag.Control);
  job.replacerfordialognarrative = options.Text(u"Edit6");
  // An empty Edit6 becomes a single space, so the dialogue-narrative replacer is never the empty
  // string.
  if (job.replacerfordialognarrative.empty()) job.replacerfordialognarrative.push_back(u' ');
  // The marker lists are appended rather than assigned, so the job holds only the window's lists
  // when its lists start empty.
  job.waslistbox1.insert(job.waslistbox1.end(), sources.EbookStartMarkers.begin(),
                         sources.EbookStartMarkers.end());
  job.waslistbox2.insert(job.waslistbox2.end(), sources.EbookEndMarkers.begin(),
                         sources.EbookEndMarkers.end());
  // The two combo-box selections are stored as numbers. A languageset outside 1 to 6 selects all
  // languages when the word lists are loaded.
  job.languageset = options.Number(u"ComboBox2");
  job.scriptset = options.Number(u"ComboBox1");
  job.wasnewchapterstring = std::move(sources.NewTextMarker);
  // The lists the steps build up are cleared so that a reused record does not carry a previous
  // run's results.
  job.wasmemo6.clear();
  job.wasmemo3.clear();
  job.wasmemo4.clear();
  job.wasoutputmemo.clear();
}
