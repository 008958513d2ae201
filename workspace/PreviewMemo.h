// The preview editors: the text the user checks and edits before it is saved. The full preview
// highlights XML-like markup (the paragraph and new-text markers, tags and attributes), wraps
// words and can find text; the plain preview is used in reduced mode.
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextOption>
#include <memory>

class TXmlHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit TXmlHighlighter(QTextDocument* document);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  QTextCharFormat tag_;
  QTextCharFormat attribute_;
  QTextCharFormat value_;
  QTextCharFormat comment_;
};

// The editor's text as typed, lines separated by LF: toPlainText() would turn no-break spaces
// into spaces.
QString EditorText(const QPlainTextEdit* editor);

class TPreviewMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  // `highlighted` adds the XML highlighter; the plain preview goes without.
  TPreviewMemo(QWidget* parent, const QString& name, bool highlighted);
  int Tag = 0;
  // Searches forward from the caret (`backward`: back from it) and wraps around once; selects
  // and returns true on a hit, leaves the caret and selection as they were on a miss.
  bool FindNext(const QString& text, bool matchCase = false, bool backward = false);

  // The editor preview wraps its lines at this column (or at its width when that is narrower).
  static constexpr int kWrapColumn = 80;
  // Text sizes the wheel zooms between, in points.
  static constexpr double kMinPointSize = 6, kMaxPointSize = 72;

  // How the preview lays its text out, taken on the UI thread for a document built elsewhere.
  struct TLook {
    QFont Font;
    QTextOption Option;
    qreal Margin = 0;
  };
  TLook Look() const;
  // A document of `text` laid out as `look` says, built on any thread (a large text costs
  // seconds to build) and handed to the UI thread's ownership.
  static std::unique_ptr<QTextDocument> BuildDocument(const QString& text, const TLook& look);
  // Gives a document the parts of `look` it does not have yet.
  static void ApplyLook(QTextDocument& document, const TLook& look);
  // Shows a document from BuildDocument in place of the current one; the old document is freed
  // off the UI thread. Markup is highlighted up to kMaxHighlightedBlocks lines only: past that
  // the highlighting alone would hold the window for seconds.
  void ShowDocument(std::unique_ptr<QTextDocument> document);
  // Shows `text` in the current document, as setPlainText does, with the highlighting on.
  void ShowText(const QString& text);
  static constexpr int kMaxHighlightedBlocks = 100000;
  // More lines than any screen shows: such a document always needs the vertical scroll bar.
  static constexpr int kBlocksShownWithoutScrollBar = 1000;

 protected:
  // Ctrl and the wheel zoom the editor preview's text.
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Narrows the text area to the wrap column with a right margin (none when the widget is
  // narrower).
  void FitWrapColumn();
  TXmlHighlighter* highlighter_ = nullptr;  // owned by the document
  bool wrapsAtColumn_ = false;
  bool fitting_ = false;
};
