// The busy sign of the toolbars. The window shows it by setting the label's text to the
// hourglass character and hides it by clearing the text; few installed fonts have a glyph for
// that character, so the label draws the hourglass itself instead of the font's empty box. While
// it shows, a click on it asks to stop the work it stands for.
#pragma once

#include <QLabel>

class TBusySign : public QLabel {
  Q_OBJECT
 public:
  // The text that shows the sign.
  static QString Hourglass() { return QStringLiteral("\u231B"); }

  TBusySign(QWidget* parent, const QString& name);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void StopAsked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
};
