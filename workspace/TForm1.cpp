#include "workspace/TForm1.h"

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Quorlin"));
  resize(1200, 800);
}
