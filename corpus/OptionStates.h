// The state of every option control as plain values: the model that the cleaning snapshot reads.
// The window fills it from its widgets at snapshot time; the command-line cleaner starts from
// the designed defaults and applies a settings file, so both build their cleaning jobs through
// the same code. No Qt.
#pragma once

#include <vector>

#include "corpus/OptionDesign.h"
#include "platform/UString.h"

struct TSettingsFile;

class TOptionStates {
 public:
  struct TState {
    UString Name;
    TOptionKind Kind;
    UString Group;  // radio group
    int ItemCount;  // combo boxes: number of items
    UString Value;  // "1"/"0", a number, an item index or a text, as TOptionDesign::Default
  };

  // Every designed option at its designed default.
  TOptionStates();

  const std::vector<TState>& States() const { return states_; }
  // Names compare without regard to the case of ASCII letters. Null when there is no such option.
  const TState* Find(UStringView name) const;

  bool IsChecked(UStringView name) const;
  // Checking a radio button unchecks the others of its group.
  void SetChecked(UStringView name, bool on);
  // Spin boxes and combo boxes; 0 when the option is unknown or its value is no number.
  int Number(UStringView name) const;
  UString Text(UStringView name) const;
  // Sets the value as it is, in the form of the option's default.
  void SetValue(UStringView name, UString value);

  // Applies a settings file as loading it into the window does: every check box and radio button
  // unchecked, then each selection within its combo box's items, then each named check box or
  // radio button checked. Unknown names and other kinds of control are skipped.
  void Apply(const TSettingsFile& settings);

 private:
  TState* FindMutable(UStringView name);
  std::vector<TState> states_;
};
