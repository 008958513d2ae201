// The option controls of the main window in one registry: each control's name (as settings files
// store it), widget, designed default and radio group, in the order the window owns them. The
// settings file, the cleaning snapshot and the option dependencies all find controls here, so a
// name is looked up the same way everywhere (ignoring the case of ASCII letters).
#pragma once

#include <QButtonGroup>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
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

class TOptionRegistry {
 public:
  struct TEntry {
    QString Name;
    TOptionKind Kind;
    QWidget* Widget;  // owned by the window
    QString Default;
    QString Group;
    QString Caption;  // the control's text, or the label in front of it
  };

  explicit TOptionRegistry(QObject* groupOwner) : groupOwner_(groupOwner) {}

  // Creates the widget of `design` under `parent` and registers it; radio buttons join their
  // exclusive group.
  QWidget* Create(const TOptionDesign& design, QWidget* parent);

  const std::vector<TEntry>& Entries() const { return entries_; }
  const TEntry* Find(const QString& name) const;
  QWidget* Widget(const QString& name) const;
  QButtonGroup* Group(const QString& name) const;

  // Check boxes, radio buttons and switches; false for anything else.
  bool IsChecked(const QString& name) const;
  // Unchecking a radio button leaves its whole group unchecked, as loading a settings file
  // without that group's name must.
  void SetChecked(const QString& name, bool on);

  // Names of the checked check boxes and radio buttons in component order (switches excluded).
  QStringList CheckedNames() const;

  // The entry's current value in the form of its default ("1"/"0", number, index, text).
  QString Value(const TEntry& entry) const;

 private:
  QObject* groupOwner_;  // not owned; parents the button groups
  std::vector<TEntry> entries_;
  std::map<QString, QButtonGroup*> groups_;  // owned by groupOwner_
};
