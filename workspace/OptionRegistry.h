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

#include "corpus/OptionDesign.h"
#include "corpus/OptionStates.h"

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
  // The current value of every option, for the cleaning snapshot.
  TOptionStates States() const;

 private:
  QObject* groupOwner_;  // not owned; parents the button groups
  std::vector<TEntry> entries_;
  std::map<QString, QButtonGroup*> groups_;  // owned by groupOwner_
};
