// The main window of Quorlin: the corpus workspace with its two panels.
#pragma once

#include <QMainWindow>

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
};
