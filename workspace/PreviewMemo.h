// The preview editors: the text the user checks and edits before it is saved. The full preview
// highlights XML-like markup (the paragraph and new-text markers, tags and attributes), wraps
// words and can find text; the plain preview is used in reduced mode.
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextOption>
#include <memory>
#include <vector>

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

// An editor's text taken as it stands on the UI thread, and made whole by Text() on any thread:
// a text of millions of characters is not joined on the window's thread. A preview holding the
// text it was filled with, unchanged since, hands that text on as it is (see
// TPreviewMemo::FilledText); any other editor, or a preview once its text changed, gives the
// document's raw text and the places where a line the preview shows in pieces continues.
class TEditorText {
 public:
  // The editor's text as typed, lines separated by LF: toPlainText() would turn no-break spaces
  // into spaces. A line the preview shows in pieces (see TPreviewMemo) is one line again.
  QString Text() const;

 private:
  friend TEditorText TakeEditorText(const QPlainTextEdit* editor);
  QString filled_;                      // null unless the preview shows it unchanged
  QString raw_;                         // the document's text, U+2029 between blocks
  std::vector<qsizetype> pieceBreaks_;  // separators of raw_ in front of a continuing piece
  bool grouped_ = false;                // U+2028 separates the lines of a group
};
TEditorText TakeEditorText(const QPlainTextEdit* editor);
// TakeEditorText(editor).Text().
QString EditorText(const QPlainTextEdit* editor);

// The editor lays each block out whole, and goes over every block whenever it takes a document
// or its width changes: a line of millions of characters, or millions of lines, would hold the
// window for seconds. So a line longer than kPieceChars is shown in pieces, one block each (a
// piece after the first carries kPieceState), and a text of kGroupedFromLines lines or more
// (holding no line separator of its own) shows up to kLinesPerGroup short lines in one block,
// separated by U+2028. The editor's text (EditorText), the caret's place in it (TextPlace) and
// its positions (DocumentPosition) read the lines as they are.
class TPreviewMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  // `highlighted` adds the XML highlighter; the plain preview goes without.
  TPreviewMemo(QWidget* parent, const QString& name, bool highlighted);
  ~TPreviewMemo() override;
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
    bool Highlighted = false;  // the editor preview highlights markup; the plain one does not
  };
  TLook Look() const;
  // A document of `text` laid out as `look` says, built on any thread (a large text costs
  // seconds to build) and handed to the UI thread's ownership. Its markup is highlighted here
  // too, when the look asks and the document is Highlightable: the highlighter goes over every
  // block at once, which on the UI thread would hold the window for a large text.
  static std::unique_ptr<QTextDocument> BuildDocument(const QString& text, const TLook& look);
  // Gives a document the parts of `look` it does not have yet.
  static void ApplyLook(QTextDocument& document, const TLook& look);
  // Shows a document from BuildDocument in place of the current one; the old document is freed
  // off the UI thread, and the memory it held given back to the system. Markup is highlighted up
  // to kMaxHighlightedBlocks lines and kMaxHighlightedChars characters only: past that the
  // highlighting, which goes over the whole document at once, would take seconds.
  void ShowDocument(std::unique_ptr<QTextDocument> document);
  // Shows `text` in the current document, as setPlainText does, with the highlighting on.
  void ShowText(const QString& text);
  // The text ShowText or ShowDocument (through BuildDocument) showed, as it was given, until
  // anything changes the document's text; null after a change or when the text came otherwise.
  const QString& FilledText() const { return filled_; }
  static constexpr int kMaxHighlightedBlocks = 100000;
  static constexpr int kMaxHighlightedChars = 2000000;
  // Whether a document is small enough to be highlighted.
  static bool Highlightable(const QTextDocument& document);
  static constexpr qsizetype kPieceChars = 16384;
  static constexpr int kGroupedFromLines = 100000;
  static constexpr int kLinesPerGroup = 64;
  static constexpr int kPieceState = 0x5045;

  // The place of a document position in the editor's text: its line and column, and its
  // position in the whole text.
  struct TTextPlace {
    int Line = 0, Column = 0, Position = 0;
  };
  TTextPlace TextPlace(int documentPosition) const;
  // The document position of a position in the editor's text.
  int DocumentPosition(int textPosition) const;
  // Searches and selects as QPlainTextEdit::find does, in the editor's text: a hit may span the
  // break between two pieces of a line. Whole words are searched for by the editor itself.
  using QPlainTextEdit::find;
  bool find(const QString& text, QTextDocument::FindFlags flags = QTextDocument::FindFlags());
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
  // Keeps `text` as FilledText() until the current document's text next changes.
  void KeepFilledText(const QString& text);
  // Highlights the current document, as the editor preview asks, when it may go over it at once.
  void HighlightShownDocument();
  bool highlighted_ = false;
  TXmlHighlighter* highlighter_ = nullptr;  // the current document's, which owns it
  QString filled_;
  QMetaObject::Connection filledWatch_;
  bool wrapsAtColumn_ = false;
  bool fitting_ = false;
};
