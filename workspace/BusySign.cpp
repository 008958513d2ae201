#include "workspace/BusySign.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

TBusySign::TBusySign(QWidget* parent, const QString& name) : QLabel(parent) {
  setObjectName(name);
  setAlignment(Qt::AlignCenter);
  setToolTip(QStringLiteral("Stop"));
  setCursor(Qt::PointingHandCursor);
}

QSize TBusySign::sizeHint() const {
  // As wide as a line is high, whether the sign shows or not, so the toolbar does not jump.
  const int side = fontMetrics().height();
  return QLabel::sizeHint().expandedTo(QSize(side, side));
}

void TBusySign::mouseReleaseEvent(QMouseEvent* event) {
  if (text() == Hourglass() && event->button() == Qt::LeftButton) emit StopAsked();
  QLabel::mouseReleaseEvent(event);
}

bool TBusySign::event(QEvent* event) {
  // The hint and the pointer say that the sign stops the work, while it shows.
  if (event->type() == QEvent::ToolTip && text() != Hourglass()) return true;
  return QLabel::event(event);
}

QPainterPath TBusySign::Glass(QPointF centre, qreal height) {
  const qreal width = height * 0.7;
  const QRectF box(centre.x() - width / 2, centre.y() - height / 2, width, height);
  const qreal bar = std::max<qreal>(1, height / 10);
  // Two bars, and between them two triangles that meet at the waist: the sand glass.
  QPainterPath glass;
  glass.addRect(box.left(), box.top(), box.width(), bar);
  glass.addRect(box.left(), box.bottom() - bar, box.width(), bar);
  const qreal inset = box.width() / 8;
  glass.moveTo(box.left() + inset, box.top() + bar);
  glass.lineTo(box.right() - inset, box.top() + bar);
  glass.lineTo(box.center().x(), box.center().y());
  glass.closeSubpath();
  glass.moveTo(box.center().x(), box.center().y());
  glass.lineTo(box.right() - inset, box.bottom() - bar);
  glass.lineTo(box.left() + inset, box.bottom() - bar);
  glass.closeSubpath();
  return glass;
}

QIcon TBusySign::Icon(const QColor& color) {
  constexpr int kSide = 32;
  QPixmap picture(kSide, kSide);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Glass(QPointF(kSide / 2.0, kSide / 2.0), kSide * 0.8), color);
  painter.end();
  return QIcon(picture);
}

void TBusySign::paintEvent(QPaintEvent* event) {
  if (text() != Hourglass()) {
    QLabel::paintEvent(event);
    return;
  }
  const QRect area = contentsRect();
  const qreal height = std::min<qreal>(area.height(), fontMetrics().height()) * 0.8;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Glass(QPointF(area.center()) + QPointF(0.5, 0.5), height),
                   palette().brush(foregroundRole()));
}
