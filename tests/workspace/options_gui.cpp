// The option registry with its designed defaults, and the option dependencies.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "GuiTestSupport.h"

namespace options_gui {

// The checked option names of a new form must equal DesignedCheckedNames() element by element, so
// a change in the order of registration fails this test as surely as a wrong default.
TEST_F(WorkspaceGui, DesignedDefaultsCheckTheSettingsFileNamesInOrder) {
  auto form = MakeForm();
  EXPECT_EQ(form->Options().CheckedNames(), DesignedCheckedNames());
}

TEST_F(WorkspaceGui, RegistryHoldsEveryOptionWithItsDefault) {
  auto form = MakeForm();
  TOptionRegistry& options = form->Options();
  // Each pair is an option name and the text the registry reports as its value: a spin box gives
  // its number, a combo box its index, switches and check boxes "0" or "1", and edits and memos
  // their text.
  const std::pair<const char*, QString> values[] = {{"SpinBox1", "1"},
                                                    {"SpinBox2", "1"},
                                                    {"SpinBox3", "3"},
                                                    {"SpinBox4", "3"},
                                                    {"SpinBox5", "20"},
                                                    {"SpinBox6", "120"},
                                                    {"ComboBox1", "0"},
                                                    {"ComboBox2", "0"},
                                                    {"Edit6", " \u2026 "},
                                                    {"Edit3", ""},
                                                    {"Edit5", ""},
                                                    {"Switch1", "0"},
                                                    {"Switch2", "0"},
                                                    {"Switch3", "0"},
                                                    {"Switch4", "0"},
                                                    {"Switch5", "1"},
                                                    {"Memo1", ""},
                                                    {"CheckBox9", "0"},
                                                    {"UseGutenbergCheckBox8", "0"},
                                                    {"CheckBox30", "0"},
                                                    {"CheckBox40", "0"},
                                                    {"CheckBox25", "0"},
                                                    {"CheckBox34", "0"},
                                                    {"LoadTextFieldcheckbox", "0"},
                                                    {"PDFPageRangeCheckBox", "0"}};
  // Four views of each option must agree: the entry exists, its widget carries that object name,
  // the current value equals the stored default, and findChild on the form reaches the very same
  // widget pointer.
  for (const auto& [name, value] : values) {
    SCOPED_TRACE(name);
    const TOptionRegistry::TEntry* entry = options.Find(name);
    // ASSERT_NE returns from the whole test body, not only this iteration, so one missing name
    // ends the test before a null entry is used.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Widget->objectName(), name);
    EXPECT_EQ(options.Value(*entry), value);
    EXPECT_EQ(entry->Default, value);
    EXPECT_EQ(form->findChild<QWidget*>(name), entry->Widget);
  }
  // options.Widget returns a plain widget pointer; these two lines take the combo boxes as such to
  // check their item lists.
  EXPECT_EQ(static_cast<QComboBox*>(options.Widget("ComboBox2"))->count(), 7);
  EXPECT_EQ(static_cast<QComboBox*>(options.Widget("ComboBox1"))->itemText(3), "Japanese");
  EXPECT_EQ(form->SpinBox1->maximum(), 100000);
  EXPECT_EQ(form->SpinBox4->minimum(), 2);
  EXPECT_EQ(form->CheckBox39->text(), "Remove all \u3010 \u3011 tags");
  EXPECT_FALSE(form->Switch2->isEnabled());
  // Settings files may write a name in any letter case.
  EXPECT_EQ(options.Find("checkbox9"), options.Find("CheckBox9"));
  // An unknown name yields nullptr rather than an empty entry.
  EXPECT_EQ(options.Find("NoSuchControl"), nullptr);
}

TEST_F(WorkspaceGui, UncheckingARadioButtonLeavesItsGroupEmpty) {
  auto form = MakeForm();
  // Unchecking the checked output button through the registry leaves all four buttons unchecked,
  // so no button of the group is left selected.
  form->Options().SetChecked("OutputUTF8RadioButton", false);
  for (const char* name : {"OutputUTF8RadioButton", "OutputUTF16RadioButton",
                           "OutputWordRadioButton", "OutputXMLRadioButton"})
    EXPECT_FALSE(form->Options().IsChecked(name)) << name;
  // Checking XML and then Word leaves only Word checked: within the group the last
  // SetChecked(true) wins.
  form->Options().SetChecked("OutputXMLRadioButton", true);
  form->Options().SetChecked("OutputWordRadioButton", true);
  EXPECT_FALSE(form->OutputXMLRadioButton->isChecked());
  EXPECT_TRUE(form->OutputWordRadioButton->isChecked());
}

TEST_F(WorkspaceGui, GatesEnableExactlyTheirDependentsAndKeepTheirStates) {
  // One gate button, the dependent whose check state is toggled to show that disabling keeps it,
  // and every control the gate must enable.
  struct TRule {
    const char* Gate;
    const char* Kept;  // a dependent whose check state must survive disabling
    std::vector<const char*> Dependents;
  };
  const TRule rules[] = {
      {"UseGutenbergCheckBox8",
       "CheckBox11",
       {"CheckBox9",
        "RadioButtonreplacingCheckBox10",
        "CheckBox11",
        "CheckBox12",
        "CheckBox13",
        "CheckBox14",
        "CheckBox15",
        "CheckBox16",
        "CheckBox17",
        "CheckBox18",
        "CheckBox19",
        "CheckBox3",
        "CheckBox8",
        "CheckBox20",
        "CheckBox22",
        "CheckBox23",
        "CheckBox24",
        "splitdialogueLayout",
        "RadioButtonreplacingCheckBox48",
        "RadioButton18",
        "ComboBox2",
        "Label24"}},
      {"CheckBox30",
       "CheckBox38",
       {"GroupBox4", "GroupBox5", "CheckBox38", "RadioButton1", "RadioButton2", "RadioButton3",
        "RadioButton8", "RadioButton9", "RadioButton10", "CheckBox32", "Memo1", "SpeedButton3",
        "Label13"}},
      {"CheckBox40",
       "CheckBox41",
       {"GroupBox7", "RadioButton11", "RadioButton12", "RadioButton13", "RadioButton15",
        "CheckBox41", "Memo2", "SpeedButton4", "Label18"}},
  };
  auto form = MakeForm();
  // The form is shown and events are pumped so that the enabled states are settled before the
  // first expectation.
  form->show();
  Pump(20);
  auto widget = [&](const char* name) {
    QWidget* w = form->findChild<QWidget*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  };
  auto expectAll = [&](const TRule& rule, bool enabled) {
    for (const char* name : rule.Dependents)
      if (QWidget* w = widget(name)) {
        EXPECT_EQ(w->isEnabled(), enabled) << name;
      }
  };
  // Rules run in order and each ends with its gate clicked twice, so every gate is off again when
  // the next rule starts.
  for (const TRule& rule : rules) {
    SCOPED_TRACE(rule.Gate);
    expectAll(rule, false);
    auto* gate = static_cast<QAbstractButton*>(widget(rule.Gate));
    gate->click();
    Pump(150);
    expectAll(rule, true);
    // A dependent changed while enabled keeps its state when disabled again.
    auto* first = qobject_cast<QAbstractButton*>(widget(rule.Kept));
    ASSERT_NE(first, nullptr);
    // Taking the opposite of the current state makes the check hold whether Kept starts checked or
    // not.
    const bool flipped = !first->isChecked();
    first->setChecked(flipped);
    gate->click();
    Pump(150);
    expectAll(rule, false);
    EXPECT_EQ(first->isChecked(), flipped);
  }
  // Each gate acts on its own controls only.
  form->CheckBox30->click();
  Pump(150);
  EXPECT_FALSE(form->GroupBox7->isEnabled());
  EXPECT_FALSE(form->CheckBox11->isEnabled());
  EXPECT_TRUE(form->Memo1->isEnabled());
  // None of the gate clicks or state flips above may have raised a question.
  EXPECT_TRUE(Shown().Questions.empty());
}

TEST_F(WorkspaceGui, EbookTermsAreAskedUntilAcceptedOncePerRun) {
  auto form = MakeForm();
  form->UseGutenbergCheckBox8->click();
  Pump(150);
  // The scripted answers are used in order: the first question is answered no, the second yes.
  Shown().Answers = {false, true};
  form->CheckBox9->click();
  Pump(300);
  ASSERT_EQ(Shown().Questions.size(), 1u);
  EXPECT_TRUE(Shown().Questions[0].startsWith(
      "To use Gutenberg Text Proecessing, you must accept the Gutenberg terms of use.\r\n\r\n"));
  EXPECT_TRUE(Shown().Questions[0].endsWith("\r\n\r\nDo you accept these terms?"));
  EXPECT_FALSE(form->CheckBox9->isChecked()) << "No unchecks it";

  form->CheckBox9->click();
  Pump(300);
  EXPECT_EQ(Shown().Questions.size(), 2u);
  EXPECT_TRUE(form->CheckBox9->isChecked());
  // Accepting sets UseGutenbergCheckBox8Tag to 1; the two clicks below uncheck and recheck
  // CheckBox9 without a third question, so the tag carries the acceptance for the rest of the run.
  EXPECT_EQ(form->UseGutenbergCheckBox8Tag, 1);

  form->CheckBox9->click();
  Pump(150);
  form->CheckBox9->click();
  Pump(150);
  EXPECT_EQ(Shown().Questions.size(), 2u) << "accepted terms are not asked again";
  EXPECT_TRUE(form->CheckBox9->isChecked());
}

TEST_F(WorkspaceGui, OptionChangeSwitchesAutoSaveOffAndDropsTheRunningClean) {
  auto form = MakeForm();
  form->Switch3->setChecked(true);
  form->processtextthreadcounter = 7;
  form->CheckBox30->click();
  // The counter is already 0 before any events are pumped, so the option change clears it at once,
  // while Switch3 is only seen off after the pump.
  EXPECT_EQ(form->processtextthreadcounter, 0);
  Pump(150);
  EXPECT_FALSE(form->Switch3->isChecked());
  // With an empty intake buffer the auto-process timer stays disabled.
  EXPECT_FALSE(form->AutoProcess1Timer1->Enabled()) << "empty intake buffer starts nothing";
  // With text in the intake buffer, an option change after Switch3 is turned on switches Switch3
  // off again and enables AutoProcess1Timer1.
  form->InfileCacheMemo.SetText(u"Some text");
  form->Switch3->setChecked(true);
  form->CheckBox7->setChecked(false);
  EXPECT_FALSE(form->Switch3->isChecked());
  EXPECT_TRUE(form->AutoProcess1Timer1->Enabled());
}

TEST_F(WorkspaceGui, NamedControlsCarryTheirDesignedTexts) {
  auto form = MakeForm();
  const std::pair<const char*, const char*> texts[] = {
      {"DropTarget1", "DOCX, DOC, RTF, PDF, PPTX, PPT, EPUB, TXT or XLS(X) for list"},
      {"Label13", "Text to find:"},
      {"Label18", "Text to find:"},
      {"Label24", "Target language for eBook settings:"},
  };
  // findChild<QLabel*> returns null for a missing control or one of another class, and the ASSERT
  // then ends the test before the null label is used.
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    auto* label = form->findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), text);
  }
}

}  // namespace options_gui
