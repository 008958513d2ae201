#include "workspace/PreviewMemo.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPlainTextDocumentLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

QString EditorText(const QPlainTextEdit* editor) {
  QString text = editor->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

TXmlHighlighter::TXmlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  tag_.setForeground(QColor(0x00, 0x00, 0xA0));
  attribute_.setForeground(QColor(0xA0, 0x00, 0x00));
  value_.setForeground(QColor(0x00, 0x70, 0x00));
  comment_.setForeground(QColor(0x80, 0x80, 0x80));
}

void TXmlHighlighter::highlightBlock(const QString& text) {
  // One pattern per role; built once per program, read by every highlighter.
  static const QRegularExpression tagPattern(QStringLiteral("</?[A-Za-z_][^\\s/>]*|/?>"));
  static const QRegularExpression attributePattern(
      QStringLiteral("\\s([A-Za-z_:][A-Za-z0-9_:.-]*)\\s*="));
  static const QRegularExpression valuePattern(QStringLiteral("\"[^\"]*\"|'[^']*'"));
  static const QRegularExpression commentPattern(QStringLiteral("<!--.*?-->"));
  for (auto it = tagPattern.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), tag_);
  }
  // Attributes and values only count inside a tag; a quote in running text stays plain.
  qsizetype open = text.indexOf(u'<');
  while (open >= 0) {
    qsizetype close = text.indexOf(u'>', open);
    if (close < 0) close = text.size();
    const QString inside = text.mid(open, close - open);
    for (auto it = attributePattern.globalMatch(inside); it.hasNext();) {
      const auto m = it.next();
      setFormat(static_cast<int>(open + m.capturedStart(1)), static_cast<int>(m.capturedLength(1)),
                attribute_);
    }
    for (auto it = valuePattern.globalMatch(inside); it.hasNext();) {
      const auto m = it.next();
      setFormat(static_cast<int>(open + m.capturedStart()), static_cast<int>(m.capturedLength()),
                value_);
    }
    open = text.indexOf(u'<', close);
  }
  for (auto it = commentPattern.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), comment_);
  }
}

TPreviewMemo::TPreviewMemo(QWidget* parent, const QString& name, bool highlighted)
    : QPlainTextEdit(parent) {
  setObjectName(name);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  if (highlighted) {
    // The editor preview: fixed-pitch, no context menu and no dropping of text into it.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    highlighter_ = new TXmlHighlighter(document());
    wrapsAtColumn_ = true;
    FitWrapColumn();
  }
}

void TPreviewMemo::wheelEvent(QWheelEvent* event) {
  if (!wrapsAtColumn_ || !(event->modifiers() & Qt::ControlModifier)) {
    QPlainTextEdit::wheelEvent(event);
    return;
  }
  const int steps = event->angleDelta().y() / 120;
  const double size = std::clamp(font().pointSizeF() + steps, kMinPointSize, kMaxPointSize);
  if (steps != 0 && size != font().pointSizeF()) {
    QFont zoomed = font();
    zoomed.setPointSizeF(size);
    setFont(zoomed);
  }
  event->accept();
}

void TPreviewMemo::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  FitWrapColumn();
}

void TPreviewMemo::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitWrapColumn();
}

void TPreviewMemo::FitWrapColumn() {
  if (!wrapsAtColumn_ || fitting_) return;
  fitting_ = true;
  const QFontMetricsF metrics(font());
  // The lines' width: the columns, the document's margins on both sides and the caret.
  const int wanted =
      static_cast<int>(std::ceil(metrics.horizontalAdvance(QLatin1Char('0')) * kWrapColumn +
                                 2 * document()->documentMargin())) +
      cursorWidth() + 1;
  // The width the text area would have without the margin: inside the frame, beside the
  // vertical scroll bar.
  const int available = contentsRect().width() -
                        (verticalScrollBar()->isVisibleTo(this) ? verticalScrollBar()->width() : 0);
  const int margin = std::max(0, available - wanted);
  if (margin != viewportMargins().right()) setViewportMargins(0, 0, margin, 0);
  fitting_ = false;
}

bool TPreviewMemo::FindNext(const QString& text, bool matchCase, bool backward) {
  if (text.isEmpty()) return false;
  QTextDocument::FindFlags flags =
      matchCase ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
  if (backward) flags |= QTextDocument::FindBackward;
  if (find(text, flags)) return true;
  // A miss must not lose the user's place: the caret and selection return to where they were.
  const QTextCursor before = textCursor();
  QTextCursor start = before;
  start.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
  setTextCursor(start);
  if (find(text, flags)) return true;
  setTextCursor(before);
  return false;
}

TPreviewMemo::TLook TPreviewMemo::Look() const {
  return {document()->defaultFont(), document()->defaultTextOption(), document()->documentMargin()};
}

std::unique_ptr<QTextDocument> TPreviewMemo::BuildDocument(const QString& text, const TLook& look) {
  auto document = std::make_unique<QTextDocument>();
  document->setDefaultFont(look.Font);
  document->setDefaultTextOption(look.Option);
  document->setDocumentMargin(look.Margin);
  document->setUndoRedoEnabled(false);
  document->setPlainText(text);
  document->setUndoRedoEnabled(true);
  // The layout is set once the text is in: set before, it would follow every block inserted.
  auto* layout = new QPlainTextDocumentLayout(document.get());
  document->setDocumentLayout(layout);
  // Each block's text layout is made here: the editor's first relayout would otherwise make them
  // all on the UI thread.
  for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
    block.layout();
  if (QCoreApplication* app = QCoreApplication::instance()) document->moveToThread(app->thread());
  return document;
}

void TPreviewMemo::ApplyLook(QTextDocument& document, const TLook& look) {
  if (document.defaultFont() != look.Font) document.setDefaultFont(look.Font);
  const QTextOption& option = document.defaultTextOption();
  if (option.alignment() != look.Option.alignment() ||
      option.wrapMode() != look.Option.wrapMode() || option.flags() != look.Option.flags() ||
      option.tabStopDistance() != look.Option.tabStopDistance() ||
      option.textDirection() != look.Option.textDirection() ||
      option.useDesignMetrics() != look.Option.useDesignMetrics())
    document.setDefaultTextOption(look.Option);
  if (document.documentMargin() != look.Margin) document.setDocumentMargin(look.Margin);
}

void TPreviewMemo::ShowDocument(std::unique_ptr<QTextDocument> document) {
  QTextDocument* old = this->document();
  if (highlighter_) {
    highlighter_->setDocument(nullptr);
    highlighter_->setParent(this);
  }
  // Taken from the editor, which would otherwise delete it here.
  old->setParent(nullptr);
  QTextDocument* shown = document.release();
  shown->setParent(this);
  // Every change of the text area's width lays out every block again, and taking the document
  // lays it out once at the width it finds. A large text needs the vertical scroll bar: shown only
  // after the document was taken, it would narrow the text area and cost a second pass over all
  // blocks, so it is shown first, while the small document is still there.
  const bool barShownFirst = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                             !verticalScrollBar()->isVisibleTo(this) &&
                             shown->blockCount() > kBlocksShownWithoutScrollBar;
  if (barShownFirst) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setDocument(shown);
  if (barShownFirst) setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  if (highlighter_ && shown->blockCount() <= kMaxHighlightedBlocks)
    highlighter_->setDocument(shown);
  old->moveToThread(nullptr);
  QThreadPool::globalInstance()->start([old] { delete old; });
}

void TPreviewMemo::ShowText(const QString& text) {
  setPlainText(text);
  if (highlighter_ && highlighter_->document() != document() &&
      document()->blockCount() <= kMaxHighlightedBlocks)
    highlighter_->setDocument(document());
}
