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
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/FreedMemory.h"

namespace {

// Set on a document that holds a line in pieces, and on one that holds lines in groups.
const char kPiecesProperty[] = "quorlinPieces";
const char kGroupedProperty[] = "quorlinGrouped";
// Set on a document BuildDocument made: the text it was given, until the preview takes it.
const char kFilledProperty[] = "quorlinFilled";

bool HasPieces(const QTextDocument* document) {
  return document->property(kPiecesProperty).toBool();
}

bool IsGrouped(const QTextDocument* document) {
  return document->property(kGroupedProperty).toBool();
}

bool ContinuesLine(const QTextBlock& block) {
  return block.userState() == TPreviewMemo::kPieceState && block.position() != 0;
}

// A character that ends a block where the document takes plain text in (CR LF ends one too). The
// document reads the two frame marks as block ends as well.
bool EndsBlock(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
         c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

qsizetype LineEnd(const QChar* data, qsizetype from, qsizetype n) {
  while (from < n && !EndsBlock(data[from])) ++from;
  return from;
}

// The length of the line end at `end`: two for CR LF.
qsizetype LineEndLength(const QChar* data, qsizetype end, qsizetype n) {
  return data[end] == QLatin1Char('\r') && end + 1 < n && data[end + 1] == QLatin1Char('\n') ? 2
                                                                                             : 1;
}

// The text as the preview shows it: each line longer than kPieceChars broken into pieces by LF,
// and, when `grouped`, short lines joined by U+2028 into blocks of at most kLinesPerGroup lines
// and kPieceChars characters. `continued` gets the numbers of the blocks that continue a line. A
// piece ends after the last space of its last quarter where there is one, else at kPieceChars,
// never inside a surrogate pair.
QString ShownText(const QString& text, bool grouped, std::vector<int>& continued) {
  constexpr qsizetype limit = TPreviewMemo::kPieceChars;
  const qsizetype n = text.size();
  const QChar* data = text.constData();
  QString shown;
  qsizetype copied = 0;
  auto copyTo = [&](qsizetype end) {
    if (shown.isNull()) shown.reserve(n + n / (limit * 3 / 4) + 1);
    shown.append(data + copied, end - copied);
    copied = end;
  };
  int block = 0, groupLines = 0;
  qsizetype groupChars = 0;
  for (qsizetype lineStart = 0, separator = 0;;) {
    const qsizetype lineEnd = LineEnd(data, lineStart, n);
    const qsizetype length = lineEnd - lineStart;
    const bool joined = grouped && lineStart > 0 && length <= limit && groupLines > 0 &&
                        groupLines < TPreviewMemo::kLinesPerGroup &&
                        groupChars + 1 + length <= limit;
    if (joined) {
      copyTo(lineStart - separator);
      shown.append(QChar::LineSeparator);
      copied = lineStart;
      ++groupLines;
      groupChars += 1 + length;
    } else {
      if (lineStart > 0) ++block;
      groupLines = 1;
      groupChars = length;
    }
    qsizetype start = lineStart;
    while (lineEnd - start > limit) {
      qsizetype cut = start + limit;
      for (qsizetype k = cut; k > start + limit * 3 / 4; --k)
        if (data[k - 1] == QLatin1Char(' ')) {
          cut = k;
          break;
        }
      if (data[cut - 1].isHighSurrogate() && data[cut].isLowSurrogate()) --cut;
      copyTo(cut);
      shown.append(QLatin1Char('\n'));
      start = cut;
      continued.push_back(++block);
      groupLines = TPreviewMemo::kLinesPerGroup;  // nothing joins a long line's last piece
    }
    if (lineEnd >= n) break;
    separator = LineEndLength(data, lineEnd, n);
    lineStart = lineEnd + separator;
  }
  if (shown.isNull()) return text;
  copyTo(n);
  return shown;
}

// The text as the preview shows it, and what the document is to be told of it.
struct TShownText {
  QString Text;
  bool Grouped = false;
  std::vector<int> Continued;
};

TShownText ShownText(const QString& text) {
  TShownText shown;
  qsizetype lines = 1;
  const QChar* data = text.constData();
  for (qsizetype end = LineEnd(data, 0, text.size());
       end < text.size() && lines < TPreviewMemo::kGroupedFromLines;
       end = LineEnd(data, end + LineEndLength(data, end, text.size()), text.size()))
    ++lines;
  shown.Grouped = lines >= TPreviewMemo::kGroupedFromLines && !text.contains(QChar::LineSeparator);
  shown.Text = ShownText(text, shown.Grouped, shown.Continued);
  return shown;
}

// `text` with every line end the document takes in as one (see EndsBlock) made an LF, as the
// document's text reads once it is in.
QString LinesEndedByLf(const QString& text) {
  const qsizetype n = text.size();
  const QChar* data = text.constData();
  // The next line end from `from` on that is not an LF already.
  const auto nextOther = [&](qsizetype from) {
    while (from < n && (data[from] == QLatin1Char('\n') || !EndsBlock(data[from]))) ++from;
    return from;
  };
  qsizetype end = nextOther(0);
  if (end == n) return text;
  QString lines;
  lines.reserve(n);
  qsizetype copied = 0;
  for (; end < n; end = nextOther(copied)) {
    lines.append(data + copied, end - copied);
    lines.append(QLatin1Char('\n'));
    copied = end + LineEndLength(data, end, n);
  }
  lines.append(data + copied, n - copied);
  return lines;
}

// Marks the document, once the shown text is in.
void MarkShownText(QTextDocument& document, const TShownText& shown) {
  document.setProperty(kGroupedProperty, shown.Grouped);
  document.setProperty(kPiecesProperty, !shown.Continued.empty());
  for (int number : shown.Continued)
    document.findBlockByNumber(number).setUserState(TPreviewMemo::kPieceState);
}

// The position in the editor's text of a document position: each piece that continues a line
// up to the position's own takes away the separator in front of it.
int TextPosition(const QTextDocument& document, int documentPosition) {
  if (!HasPieces(&document)) return documentPosition;
  const int atBlock = document.findBlock(documentPosition).position();
  int position = documentPosition;
  for (QTextBlock block = document.begin(); block.isValid() && block.position() <= atBlock;
       block = block.next())
    if (ContinuesLine(block)) --position;
  return position;
}

}  // namespace

QString TEditorText::Text() const {
  if (!filled_.isNull()) return LinesEndedByLf(filled_);
  QString text = raw_;
  if (!pieceBreaks_.empty()) {
    // The separator in front of each piece that continues a line goes.
    QString joined;
    joined.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype separator : pieceBreaks_) {
      joined.append(text.constData() + copied, separator - copied);
      copied = separator + 1;
    }
    joined.append(text.constData() + copied, text.size() - copied);
    text = std::move(joined);
  }
  if (grouped_) text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

TEditorText TakeEditorText(const QPlainTextEdit* editor) {
  TEditorText taken;
  const auto* preview = qobject_cast<const TPreviewMemo*>(editor);
  if (preview && !preview->FilledText().isNull()) {
    taken.filled_ = preview->FilledText();
    return taken;
  }
  const QTextDocument* document = editor->document();
  taken.raw_ = document->toRawText();
  if (HasPieces(document))
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
      if (ContinuesLine(block)) taken.pieceBreaks_.push_back(block.position() - 1);
  taken.grouped_ = IsGrouped(document);
  return taken;
}

QString EditorText(const QPlainTextEdit* editor) { return TakeEditorText(editor).Text(); }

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
    highlighted_ = true;
    highlighter_ = new TXmlHighlighter(document());
    wrapsAtColumn_ = true;
    FitWrapColumn();
  }
}

TPreviewMemo::~TPreviewMemo() {
  // The watch reaches into this editor: nothing the document does while it goes with the
  // editor's children may reach it.
  disconnect(filledWatch_);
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
  return {document()->defaultFont(), document()->defaultTextOption(), document()->documentMargin(),
          highlighted_};
}

std::unique_ptr<QTextDocument> TPreviewMemo::BuildDocument(const QString& text, const TLook& look) {
  auto document = std::make_unique<QTextDocument>();
  document->setDefaultFont(look.Font);
  document->setDefaultTextOption(look.Option);
  document->setDocumentMargin(look.Margin);
  document->setUndoRedoEnabled(false);
  const TShownText shown = ShownText(text);
  document->setPlainText(shown.Text);
  MarkShownText(*document, shown);
  document->setProperty(kFilledProperty, text);
  // Highlighted before the layout is set, so that no block is laid out twice. The highlighter's
  // own first pass, which it asks for later, finds the work done and does nothing.
  if (look.Highlighted && Highlightable(*document))
    (new TXmlHighlighter(document.get()))->rehighlight();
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
  // The old document's highlighter goes with it, untouched: taken off, it would first go over
  // every block to clear its formats.
  highlighter_ = nullptr;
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
  HighlightShownDocument();
  KeepFilledText(shown->property(kFilledProperty).toString());
  shown->setProperty(kFilledProperty, QVariant());
  old->moveToThread(nullptr);
  // Freed once the window is done with what it is doing now (a cleaning run lets go of its texts
  // when its publication ends), so that the memory given back includes theirs: a large
  // document's blocks and layouts, and the texts it was made from, leave much of the memory they
  // were built in free, in the arenas of the threads that built them.
  QTimer::singleShot(0, [old] {
    QThreadPool::globalInstance()->start([old] {
      delete old;
      GiveFreedMemoryBack();
    });
  });
}

void TPreviewMemo::HighlightShownDocument() {
  QTextDocument* shown = document();
  highlighter_ = shown->findChild<TXmlHighlighter*>(QString(), Qt::FindDirectChildrenOnly);
  if (!highlighted_ && highlighter_) {
    // Built for the editor preview, shown in the plain one.
    delete highlighter_;
    highlighter_ = nullptr;
  }
  if (highlighted_ && !highlighter_ && Highlightable(*shown))
    highlighter_ = new TXmlHighlighter(shown);
}

void TPreviewMemo::ShowText(const QString& text) {
  // The highlighter is off while the text goes in, and on again only for a text it may go over.
  delete highlighter_;
  highlighter_ = nullptr;
  const TShownText shown = ShownText(text);
  setPlainText(shown.Text);
  MarkShownText(*document(), shown);
  HighlightShownDocument();
  KeepFilledText(text);
}

void TPreviewMemo::KeepFilledText(const QString& text) {
  disconnect(filledWatch_);
  filled_ = text;
  // Highlighting changes no text and says nothing here; an edit, by the user or by code (a
  // setPlainText or clear past ShowText), does.
  filledWatch_ = connect(document(), &QTextDocument::contentsChange, this, [this] {
    filled_ = QString();
    disconnect(filledWatch_);
  });
}

bool TPreviewMemo::Highlightable(const QTextDocument& document) {
  return document.blockCount() <= kMaxHighlightedBlocks &&
         document.characterCount() <= kMaxHighlightedChars;
}

TPreviewMemo::TTextPlace TPreviewMemo::TextPlace(int documentPosition) const {
  const QTextBlock at = document()->findBlock(documentPosition);
  TTextPlace place{at.blockNumber(), documentPosition - at.position(), documentPosition};
  if (!HasPieces(document()) && !IsGrouped(document())) return place;
  place.Position = TextPosition(*document(), documentPosition);
  // The line and column are read from the text.
  const QString text = EditorText(this);
  const QStringView before = QStringView(text).left(place.Position);
  place.Line = static_cast<int>(before.count(u'\n'));
  place.Column = place.Position - static_cast<int>(before.lastIndexOf(u'\n') + 1);
  return place;
}

int TPreviewMemo::DocumentPosition(int textPosition) const {
  if (!HasPieces(document())) return textPosition;
  // Past each separator in front of a piece that continues a line, one position more; the
  // place where two pieces meet is the start of the later one.
  int position = textPosition;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (ContinuesLine(block)) {
      if (block.position() - 1 > position) break;
      ++position;
      continue;
    }
    if (block.position() > position) break;
  }
  return position;
}

bool TPreviewMemo::find(const QString& text, QTextDocument::FindFlags flags) {
  // The editor's own search looks within one block at a time.
  if (!HasPieces(document()) || (flags & QTextDocument::FindWholeWords))
    return QPlainTextEdit::find(text, flags);
  if (text.isEmpty()) return false;
  // As the editor searches: forward from the selection's end, back from before its start, case
  // folded unless asked, a no-break space taken for a space.
  QString searched = EditorText(this);
  searched.replace(QChar::Nbsp, QLatin1Char(' '));
  const Qt::CaseSensitivity sensitivity =
      flags & QTextDocument::FindCaseSensitively ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const QTextCursor cursor = textCursor();
  qsizetype hit = -1;
  if (flags & QTextDocument::FindBackward) {
    const int from = TextPosition(*document(), cursor.selectionStart()) - 1;
    if (from >= 0) hit = searched.lastIndexOf(text, from, sensitivity);
  } else {
    hit = searched.indexOf(text, TextPosition(*document(), cursor.selectionEnd()), sensitivity);
  }
  if (hit < 0) return false;
  const int start = static_cast<int>(hit), last = static_cast<int>(hit + text.size() - 1);
  QTextCursor found(document());
  found.setPosition(DocumentPosition(start));
  // The hit ends after its last character, not at the start of a piece after it.
  found.setPosition(DocumentPosition(last) + 1, QTextCursor::KeepAnchor);
  setTextCursor(found);
  return true;
}
