// The busy sign of the toolbars. The window shows it by setting the label's text to the
// hourglass character and hides it by clearing the text; few installed fonts have a glyph for
// that character, so the label draws the hourglass itself instead of the font's empty box. While
// it shows, a click on it asks to stop the work it stands for. The same sand glass marks a grid
// cell whose work is under way (a list row being read).
#pragma once

#include <QIcon>
#include <QLabel>
#include <QPainterPath>

class TBusySign : public QLabel {
  Q_OBJECT
 public:
  // The text that shows the sign.
  static QString Hourglass() { return QStringLiteral("\u231B"); }
  // The sand glass centred on `centre`, `height` high.
  static QPainterPath Glass(QPointF centre, qreal height);
  // The sand glass as an icon, drawn in `color`.
  static QIcon Icon(const QColor& color);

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
