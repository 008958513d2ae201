// The designed option controls, in the order the window owns them. A settings file lists the
// checked check boxes and radio buttons in this order, so entries move only with that in mind.
#include "corpus/OptionDesign.h"

namespace {

// A check box is in no radio group, so SetChecked never clears it on behalf of another control;
// its hint is optional.
TOptionDesign Check(const char* name, const char* caption, bool on, const char* hint = "") {
  return {name, TOptionKind::CheckBox, caption, on ? "1" : "0", "", hint};
}

// Radio buttons carry no hint. A button is exclusive only with others of the same group text, so a
// misspelt group forms a group of its own.
TOptionDesign Radio(const char* name, const char* caption, bool on, const char* group) {
  return {name, TOptionKind::RadioButton, caption, on ? "1" : "0", group};
}

// A switch stores "1" or "0" like a check box, but IsButton leaves it out, so TOptionStates::Apply
// neither clears nor checks it.
TOptionDesign Switch(const char* name, const char* label, bool on, const char* hint) {
  return {name, TOptionKind::Switch, label, on ? "1" : "0", "", hint};
}

// The designed value is text, as in a settings file. These helpers do not check it against min and
// max; every spin box in the table starts within its range.
TOptionDesign Spin(const char* name, const char* label, const char* value, int min, int max,
                   int step = 1, const char* hint = "") {
  // Brace order follows the TOptionDesign fields: group left empty, then hint, min, max and step;
  // Items keeps its empty default.
  return {name, TOptionKind::SpinBox, label, value, "", hint, min, max, step};
}

// `items` lists the entries separated by '|'; TOptionStates counts the separators plus one to get
// the item count that bounds a loaded selection.
TOptionDesign Combo(const char* name, const char* label, const char* items) {
  // Every combo box starts at item 0, its first entry; Min, Max and Step are filled only to reach
  // Items.
  return {name, TOptionKind::ComboBox, label, "0", "", "", 0, 0, 1, items};
}

// The designed text is the edit's starting content; an empty text leaves the field blank.
TOptionDesign Edit(const char* name, const char* label, const char* text, const char* hint = "") {
  return {name, TOptionKind::Edit, label, text, "", hint};
}

// A memo has no caption and starts empty; its lines come from the window or a settings file.
TOptionDesign Memo(const char* name) { return {name, TOptionKind::Memo, "", ""}; }

}  // namespace

// Each call returns the same table, so the window, TOptionStates and settings files all see one
// order.
const std::vector<TOptionDesign>& DesignedOptions() {
  // Built once, on the first call; C++ runs this initialization a single time even if first calls
  // overlap. In each of the seven radio groups exactly one button is designed on, so every group
  // starts with one choice made.
  static const std::vector<TOptionDesign> options = {
      // Input
      Radio("InfileencodingsystemRadioButton", "System default (automatic)", true,
            "importencodinggroup"),
      Radio("InfileencodingUTF16RadioButton", "Unicode (UTF-16)", false, "importencodinggroup"),
      Radio("InfileencodingUTF8RadioButton", "UTF-8", false, "importencodinggroup"),
      Radio("InfileencodingANSIRadioButton", "ANSI", false, "importencodinggroup"),
      Check("ImportmetadataCheckBox", "Add file title and author as metadata", true),
      Check("LoadTextFieldcheckbox", "XLS(X) files contain text columns", false),
      // Cleaning
      Check("CheckBox1", "Set maximum of 2 line breaks in a row", true),
      Check("CheckBox4", "Change <p> family tags to double line spaces", true),
      Check("CheckBox5", "Remove all < > tags and attributes", false),
      Check("CheckBox35", "Remove short < > tags and attributes", false),
      Check("CheckBox44", "Replace < and > with symbols (handle tags as text)", false),
      Check("CheckBox7", "Straighten quotes", true),
      Check("CheckBox47", "Replace \u00A1? with quotes/hyphen", false),
      Radio("RadioButton14", "Handle automatically", true, "linebreakgroup"),
      Radio("RadioButton4", "Do not change", false, "linebreakgroup"),
      Radio("RadioButton5", "Remove single line breaks", false, "linebreakgroup"),
      Radio("RadioButton6", "Double single line breaks", false, "linebreakgroup"),
      Radio("RadioButton7", "Remove and add a space", false, "linebreakgroup"),
      Check("CheckBox26", "Standardize space characters", true),
      Check("CheckBox27", "Standardize hyphens and dashes", false),
      Check("CheckBox42", "Standardize full stops and commas", false),
      Check("CheckBox28", "Try to remove headers/footers", false),
      Check("CheckBox29", "Finally, set max 2 consecutive spaces", true),
      Check("CheckBox31", "Remove hyphens at line endings", false),
      Check("CheckBox33", "Remove _ symbols", true),
      Check("CheckBox45", "Replace ** with * *", false),
      Check("CheckBox46", "Remove lines ending with tab and numeral", false),
      Check("CheckBox43", "Attempt to remove strings containing likely encoding errors", false),
      Check("CheckBox36", "Finally, add <p/> tags", true),
      // The window gives this box its caption with the bracket characters when it is created.
      Check("CheckBox39", "Remove all lenticular brackets", true),
      Check("CheckBox6", "Remove letters/characters not matching target", false),
      Combo("ComboBox1", "Target language character system:",
            "English (Basic Latin)|Latin (including Latin Extended)|"
            "Chinese (Simplified + Traditional)|Japanese"),
      Check("CheckBox2", "Try to exclude headers/footers from PDFs", true),
      Check("PDFPageRangeCheckBox", "Limit page range of PDFs:", false),
      Edit("Edit5", "", ""),
      Check("CheckBox21", "Finally, set max 2 consecutive linespaces", true),
      // Cut strings
      Check("CheckBox40", "Cut strings", false),
      Radio("RadioButton11", "Remove line if whole line matches", true, "cutstringsgroup"),
      Radio("RadioButton12", "Remove lines containing any match", false, "cutstringsgroup"),
      Radio("RadioButton13", "Remove lines starting with match", false, "cutstringsgroup"),
      Radio("RadioButton15", "Only remove matching strings", false, "cutstringsgroup"),
      Check("CheckBox41", "Match case (capitals/lowercase)", false),
      Memo("Memo2"),
      // Split files
      Check("CheckBox30", "Split files", false),
      Radio("RadioButton1", "Whole line must match", true, "splitmatchgroup"),
      Radio("RadioButton2", "Match anywhere", false, "splitmatchgroup"),
      Radio("RadioButton3", "Line must start with match", false, "splitmatchgroup"),
      Check("CheckBox32", "Match case (capitals/lowercase)", false),
      Radio("RadioButton8", "Delete matching lines", true, "splitEventgroup"),
      Radio("RadioButton9", "Start new file AFTER matching line", false, "splitEventgroup"),
      Radio("RadioButton10", "Start new file BEFORE matching line", false, "splitEventgroup"),
      Check("CheckBox38", "Group matches together", false),
      Memo("Memo1"),
      // The chapter check box that the chapter radio button replaced: never shown, still
      // designed checked and therefore still written to settings files.
      Check("XCheckBox10", "Split text into chapters", true),
      // Ebooks
      Check("UseGutenbergCheckBox8", "Activate eBook Settings", false),
      Check("CheckBox9", "Remove Gutenberg header and licence", false),
      Check("CheckBox11", "Remove all italics", true),
      Check("CheckBox12", "Remove *******", true),
      Check("CheckBox13", "Remove [##] and [###]", true),
      Check("CheckBox14", "Remove footnotes", true),
      Check("CheckBox15", "Remove lines beginning or ending with [  ]", true),
      Check("CheckBox16", "Remove illustrations", true),
      Check("CheckBox17", "Handle \"hand pointers\"", true),
      Check("CheckBox18", "Allow a maximum of 2 spaces", true),
      Check("CheckBox19", "Remove \"Book\", \"Phase\" lines", true),
      Check("CheckBox20", "Accept Roman Numerals as Chapter breaks", true),
      Check("CheckBox22", "Accept && for AND", true),
      Check("CheckBox23", "Remove Transcriber's notes", true),
      Check("CheckBox24", "Keep chapter headings", true),
      Check("CheckBox3", "Remove everything above first chapter", true),
      Check("CheckBox8", "Skip CONTENTS", true),
      Radio("RadioButtonreplacingCheckBox10", "Split text into chapters", true, "splitebook"),
      Radio("RadioButtonreplacingCheckBox48", "Split quotes and dialogue from narrative", false,
            "splitebook"),
      Radio("RadioButton18", "Don't split text", false, "splitebook"),
      Edit("Edit6", "Add marker where splits occur:", " \u2026 "),
      Combo("ComboBox2", "Target language for eBook settings:",
            "All supported|English|Chinese (Simplified)|Chinese (Traditional)|Japanese|Spanish|"
            "French"),
      // Output
      Radio("OutputUTF8RadioButton", "UTF-8 (text files)", true, "OutputEncodings"),
      Radio("OutputUTF16RadioButton", "UTF-16 (text files)", false, "OutputEncodings"),
      Radio("OutputWordRadioButton", "docx (Word documents)", false, "OutputEncodings"),
      Radio("OutputXMLRadioButton", "xml (with metadata)", false, "OutputEncodings"),
      Check("CheckBox37", "Omit _001 for first file", true),
      Check("CheckBox34", "Add <text> wrapper", false),
      Check("CheckBox25", "Rename files", false),
      Edit("Edit3", "Filename Base:", "",
           "Enter text to add to the beginning of the corpus text filenames."),
      Spin("SpinBox1", "File counter:", "1", 1, 100000),
      Spin("SpinBox2", "File sub-counter:", "1", 1, 100000),
      Spin("SpinBox3", "File counter zero padding:", "3", 1, 5),
      Spin("SpinBox4", "File sub-counter zero padding:", "3", 2, 4),
      // Switches
      Switch("Switch1", "Auto Detect:", false,
             "When enabled the preview box will check for changes to the clipboard content "
             "periodically."),
      Switch("Switch2", "Auto Process:", false,
             "When enabled the changes to the clipboard will be immediately processed."),
      Switch("Switch3", "Auto Save:", false,
             "When enabled, texts will be saved as soon as they have been processed."),
      Switch("Switch4", "Auto Process List:", false,
             "When enabled the table of files and websites will be processed one by one."),
      Switch("Switch5", "Timeout", true,
             "When enabled loading of the page will stop after the specified timeout."),
      Spin("SpinBox5", "Timeout:", "20", 5, 600, 5,
           "The number of seconds to wait before slow web page loading is cancelled."),
      Spin("SpinBox6", "Download deadline:", "120", 5, 3600, 5,
           "The number of seconds a site map or PDF download may take in all before it is "
           "stopped."),
  };
  // The reference stays valid for the rest of the program, so callers may hold it or keep pointers
  // into its entries.
  return options;
}
