/*
 * Builds option widgets from their designs and registers each one as an entry holding its name,
 * kind, widget, default text, group and caption. Find looks names up with ASCII letters lowered,
 * so "AutoSave" and "autosave" reach the same entry. Radio buttons share a QButtonGroup per group
 * name, parented to groupOwner_. Value gives each widget's state back as a string in the same form
 * as its default, and States collects those strings for every entry.
 */
#include "workspace/OptionRegistry.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Only A to Z are lowered, by adding 32; "Opt_A" becomes "opt_a", and other characters stay as
// they are.
QString Key(const QString& name) {
  // Control names are ASCII; settings files may write them in any letter case.
  QString key = name;
  for (QChar& c : key)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return key;
}

// These kinds are built as QAbstractButton widgets, which the static casts in IsChecked,
// SetChecked and Value rely on.
bool IsCheckable(TOptionKind kind) {
  return kind == TOptionKind::CheckBox || kind == TOptionKind::RadioButton ||
         kind == TOptionKind::Switch;
}

}  // namespace

QWidget* TOptionRegistry::Create(const TOptionDesign& design, QWidget* parent) {
  const QString name = QString::fromUtf8(design.Name);
  const QString caption = QString::fromUtf8(design.Caption);
  const QString value = QString::fromUtf8(design.Default);
  QWidget* widget = nullptr;
  switch (design.Kind) {
    case TOptionKind::CheckBox:
    case TOptionKind::Switch: {
      // A switch shows no text of its own, but its caption is still kept in the entry.
      auto* box = new QCheckBox(design.Kind == TOptionKind::Switch ? QString() : caption, parent);
      // Only a default of "1" checks the box; any other text leaves it unchecked.
      box->setChecked(value == u"1");
      widget = box;
      break;
    }
    case TOptionKind::RadioButton: {
      auto* radio = new QRadioButton(caption, parent);
      const QString group = QString::fromUtf8(design.Group);
      // The first radio button of a group creates the group and stores it in the map slot; later
      // ones reuse it. Unlike Find, the group name is matched in exact case.
      QButtonGroup*& buttons = groups_[group];
      if (!buttons) {
        buttons = new QButtonGroup(groupOwner_);
        buttons->setObjectName(group);
        buttons->setExclusive(true);
      }
      buttons->addButton(radio);
      // Inside an exclusive group, checking this button unchecks the one checked before, so the
      // last default of "1" wins.
      radio->setChecked(value == u"1");
      widget = radio;
      break;
    }
    case TOptionKind::SpinBox: {
      auto* spin = new QSpinBox(parent);
      // The range is set before the value, so the default is held to it; a default that is not a
      // number reads as 0 first.
      spin->setRange(design.Min, design.Max);
      spin->setSingleStep(design.Step);
      spin->setValue(value.toInt());
      widget = spin;
      break;
    }
    case TOptionKind::ComboBox: {
      auto* combo = new QComboBox(parent);
      // The items are split on '|': "Low|High" gives two items, and a default of "1" selects High.
      combo->addItems(QString::fromUtf8(design.Items).split(u'|'));
      combo->setCurrentIndex(value.toInt());
      widget = combo;
      break;
    }
    case TOptionKind::Edit: widget = new QLineEdit(value, parent); break;
    case TOptionKind::Memo: widget = new QPlainTextEdit(value, parent); break;
  }
  widget->setObjectName(name);
  if (*design.Hint) widget->setToolTip(QString::fromUtf8(design.Hint));
  // Default keeps the design's text, even where the widget adjusted it, for example a spin value
  // held to its range.
  entries_.push_back({name, design.Kind, widget, value, QString::fromUtf8(design.Group), caption});
  return widget;
}

const TOptionRegistry::TEntry* TOptionRegistry::Find(const QString& name) const {
  const QString key = Key(name);
  for (const TEntry& entry : entries_)
    if (Key(entry.Name) == key) return &entry;
  return nullptr;
}

QWidget* TOptionRegistry::Widget(const QString& name) const {
  const TEntry* entry = Find(name);
  return entry ? entry->Widget : nullptr;
}

QButtonGroup* TOptionRegistry::Group(const QString& name) const {
  auto it = groups_.find(name);
  return it == groups_.end() ? nullptr : it->second;
}

bool TOptionRegistry::IsChecked(const QString& name) const {
  const TEntry* entry = Find(name);
  if (!entry || !IsCheckable(entry->Kind)) return false;
  return static_cast<QAbstractButton*>(entry->Widget)->isChecked();
}

void TOptionRegistry::SetChecked(const QString& name, bool on) {
  const TEntry* entry = Find(name);
  if (!entry || !IsCheckable(entry->Kind)) return;
  auto* button = static_cast<QAbstractButton*>(entry->Widget);
  QButtonGroup* group = entry->Kind == TOptionKind::RadioButton ? Group(entry->Group) : nullptr;
  // An exclusive group refuses to uncheck its checked button.
  if (group && !on) group->setExclusive(false);
  button->setChecked(on);
  if (group && !on) group->setExclusive(true);
}

QStringList TOptionRegistry::CheckedNames() const {
  QStringList names;
  for (const TEntry& entry : entries_)
    if ((entry.Kind == TOptionKind::CheckBox || entry.Kind == TOptionKind::RadioButton) &&
        static_cast<QAbstractButton*>(entry.Widget)->isChecked())
      names << entry.Name;
  return names;
}

QString TOptionRegistry::Value(const TEntry& entry) const {
  switch (entry.Kind) {
    case TOptionKind::CheckBox:
    case TOptionKind::RadioButton:
    case TOptionKind::Switch:
      // "1" and "0" are the forms Create reads for checkable defaults.
      return static_cast<QAbstractButton*>(entry.Widget)->isChecked() ? QStringLiteral("1")
                                                                      : QStringLiteral("0");
    case TOptionKind::SpinBox:
      return QString::number(static_cast<QSpinBox*>(entry.Widget)->value());
    case TOptionKind::ComboBox:
      // The index is given as a number, the same form as the combo box's default.
      return QString::number(static_cast<QComboBox*>(entry.Widget)->currentIndex());
    case TOptionKind::Edit: return static_cast<QLineEdit*>(entry.Widget)->text();
    case TOptionKind::Memo: return static_cast<QPlainTextEdit*>(entry.Widget)->toPlainText();
  }
  return {};
}

// Each entry's name and value go to the states as UTF-16 text, in registration order.
TOptionStates TOptionRegistry::States() const {
  TOptionStates states;
  for (const TEntry& entry : entries_)
    states.SetValue(entry.Name.toStdU16String(), Value(entry).toStdU16String());
  return states;
}
