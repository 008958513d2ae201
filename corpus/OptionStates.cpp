/*
 * Holds one name, kind, group, item count and value per designed option, built in table order from
 * DesignedOptions. Each lookup is a linear, ASCII case-insensitive search by name. Apply mirrors
 * loading a settings file: clear every button, set the combo selections, then check the named
 * buttons. The radio group rules are kept through SetChecked.
 */
#include "corpus/OptionStates.h"

#include <charconv>

#include "corpus/SettingsFile.h"

namespace {

bool IsButton(TOptionKind kind) {
  return kind == TOptionKind::CheckBox || kind == TOptionKind::RadioButton;
}

}  // namespace

TOptionStates::TOptionStates() {
  for (const TOptionDesign& design : DesignedOptions()) {
    int items = 0;
    if (design.Kind == TOptionKind::ComboBox) {
      items = 1;
      // Items are one more than the '|' separators: "A|B|C" gives 3.
      for (const char* c = design.Items; *c; ++c) items += *c == '|';
    }
    states_.push_back({Utf8ToUtf16(design.Name), design.Kind, Utf8ToUtf16(design.Group), items,
                       Utf8ToUtf16(design.Default)});
  }
}

const TOptionStates::TState* TOptionStates::Find(UStringView name) const {
  for (const TState& state : states_)
    if (SameTextAscii(state.Name, name)) return &state;
  return nullptr;
}

TOptionStates::TState* TOptionStates::FindMutable(UStringView name) {
  // The const lookup is reused; the cast is sound because `this` is not const here.
  return const_cast<TState*>(static_cast<const TOptionStates*>(this)->Find(name));
}

bool TOptionStates::IsChecked(UStringView name) const {
  const TState* state = Find(name);
  return state && state->Value == u"1";
}

void TOptionStates::SetChecked(UStringView name, bool on) {
  TState* state = FindMutable(name);
  if (!state) return;
  // Group members lose their mark before this one is set, so exactly the chosen button of the
  // group ends at "1".
  if (on && state->Kind == TOptionKind::RadioButton)
    for (TState& other : states_)
      if (other.Kind == TOptionKind::RadioButton && other.Group == state->Group) other.Value = u"0";
  state->Value = on ? u"1" : u"0";
}

int TOptionStates::Number(UStringView name) const {
  const TState* state = Find(name);
  if (!state) return 0;
  // A value with no selection index reads as 0.
  return SettingsSelectionIndex(state->Value).value_or(0);
}

UString TOptionStates::Text(UStringView name) const {
  const TState* state = Find(name);
  return state ? state->Value : UString();
}

void TOptionStates::SetValue(UStringView name, UString value) {
  if (TState* state = FindMutable(name)) state->Value = std::move(value);
}

void TOptionStates::Apply(const TSettingsFile& settings) {
  // Clearing first means only the buttons named by the file end up checked.
  for (TState& state : states_)
    if (IsButton(state.Kind)) state.Value = u"0";
  const std::pair<UStringView, const UString*> selections[] = {{u"ComboBox1", &settings.ComboBox1},
                                                               {u"ComboBox2", &settings.ComboBox2}};
  for (const auto& [name, value] : selections) {
    const std::optional<int> index = SettingsSelectionIndex(*value);
    TState* combo = FindMutable(name);
    // A missing or out-of-range selection leaves the combo box at its current value.
    if (combo && index && *index >= 0 && *index < combo->ItemCount) {
      char digits[16];
      const auto end = std::to_chars(digits, digits + sizeof digits, *index).ptr;
      combo->Value = AsciiToUtf16(std::string_view(digits, static_cast<size_t>(end - digits)));
    }
  }
  for (const UString& name : settings.CheckedNames) {
    const TState* state = Find(name);
    // Going through SetChecked keeps each radio group exclusive; if a file names two of one group,
    // the later one stays.
    if (state && IsButton(state->Kind)) SetChecked(name, true);
  }
}
