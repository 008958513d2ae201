// The designed option controls of the main window as plain data: name, kind, caption, designed
// default and radio group, in the order the window owns them. The window builds its widgets from
// this table and the command-line tools build their option states from it, so both start from
// the same defaults. No Qt.
#pragma once

#include <vector>

enum class TOptionKind { CheckBox, RadioButton, Switch, SpinBox, ComboBox, Edit, Memo };

// One designed option control. Texts are UTF-8 literals; `Default` is "1"/"0" for check boxes,
// radio buttons and switches, the value of a spin box, the item index of a combo box and the
// text of an edit or memo.
struct TOptionDesign {
  const char* Name;
  TOptionKind Kind;
  const char* Caption;  // the control's text, or the label in front of it
  const char* Default;
  const char* Group = "";  // radio group
  const char* Hint = "";
  int Min = 0, Max = 0, Step = 1;  // spin boxes
  const char* Items = "";          // combo boxes: items separated by "|"
};

// The designed option controls of the window in component order.
const std::vector<TOptionDesign>& DesignedOptions();
