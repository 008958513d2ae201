// Clipboard intake and the preview tools in the real window, with the real Qt clipboard: paste
// numbering, the preview and the poll with automatic processing, secret clips, cutting around
// the caret with undo and redo, and the new-text marker jumps in both previews.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include "GuiTestSupport.h"
#include "corpus/ListRules.h"
#include "workspace/Commands.h"
#include "workspace/PreviewMemo.h"

namespace clipboard_gui {

namespace {

QClipboard& Clipboard() { return *QGuiApplication::clipboard(); }

void PutSecret(const QString& text) {
  auto* mime = new QMimeData;
  mime->setText(text);
  mime->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
  Clipboard().setMimeData(mime);
}

QString Cached(TForm1& form) { return QString::fromStdU16String(form.InfileCacheMemo.Text()); }

void PlaceCaret(QPlainTextEdit* memo, int line, int column) {
  QTextCursor cursor(memo->document()->findBlockByNumber(line));
  cursor.setPosition(cursor.position() + column);
  memo->setTextCursor(cursor);
}

}  // namespace

class ClipboardGui : public WorkspaceGui {
 protected:
  // A click of the paste, preview or poll sender, run by the dispatcher.
  void Click(TForm1& form, QObject* sender) {
    form.SpeedButton8Click(sender);
    Pump(30);
    form.AutoProcess1Timer1->SetEnabled(false);  // the cleaning is not what is tested here
  }
};

TEST_F(ClipboardGui, PasteTakesTheClipAsANumberedNewItem) {
  auto form = MakeForm();
  form->lastfilename = "old.txt";
  form->lasturl = "https://old.example/";
  form->TextMetadataMemo->setPlainText("Old title");
  form->TMSFNCGrid1->TagString = "/d/old.txt";
  form->Switch4->setChecked(true);
  Clipboard().setText("abc");
  Click(*form, form->SpeedButton8);
  EXPECT_EQ(Cached(*form), "abc");
  EXPECT_EQ(form->AutoProcess1Timer1->Tag, apClipboard);
  EXPECT_EQ(form->AutoProcess1Timer1->TagString, "Pasted text #1");
  EXPECT_TRUE(form->lastfilename.isEmpty() && form->lasturl.isEmpty());
  EXPECT_TRUE(form->TextMetadataMemo->toPlainText().isEmpty());
  EXPECT_TRUE(form->TMSFNCGrid1->TagString.isEmpty());
  EXPECT_TRUE(ParseListTime(form->lastloadtime.toStdU16String()).has_value());
  EXPECT_FALSE(form->Switch4->isChecked());
  Clipboard().setText("second");
  Click(*form, form->SpeedButton8);
  EXPECT_EQ(form->AutoProcess1Timer1->TagString, "Pasted text #2");
  EXPECT_TRUE(Shown().Messages.empty());
}

// A paste while the list waits to retry its web rows ends the run as the switch does: the retry
// timer loads no further row, whose page text would replace the pasted text.
TEST_F(ClipboardGui, PasteDuringAListRetryStopsTheRun) {
  auto form = MakeForm();
  form->Switch4->setChecked(true);
  Pump(30);
  form->FileOpenTimer->SetEnabled(false);
  form->RetryWebsitesTimer1->SetEnabled(true);
  form->Glyph26->show();
  Clipboard().setText("pasted");
  Click(*form, form->SpeedButton8);
  EXPECT_FALSE(form->Switch4->isChecked());
  EXPECT_FALSE(form->RetryWebsitesTimer1->Enabled());
  EXPECT_FALSE(form->FileOpenTimer->Enabled());
  EXPECT_TRUE(form->Glyph26->isHidden());
  EXPECT_EQ(Cached(*form), "pasted");
}

TEST_F(ClipboardGui, NoTextOnTheClipboardIsToldAndTakesNoItem) {
  auto form = MakeForm();
  Clipboard().setText("kept");
  Click(*form, form->SpeedButton8);
  const QString message = "There is no text in the clipboard to paste.";
  struct TCase {
    const char* Name;
    std::function<void()> Fill;
  };
  const TCase cases[] = {
      {"empty", [] { Clipboard().clear(); }},
      {"empty text", [] { Clipboard().setText(QString()); }},
      {"picture",
       [] {
         QImage image(8, 8, QImage::Format_RGB32);
         image.fill(Qt::red);
         Clipboard().setImage(image);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Fill();
    Shown().Messages.clear();
    for (QObject* sender :
         {static_cast<QObject*>(form->SpeedButton8), static_cast<QObject*>(form->SpeedButton21)}) {
      Click(*form, sender);
      ASSERT_EQ(Shown().Messages.size(), 1u);
      EXPECT_EQ(Shown().Messages.back().Text, message);
      EXPECT_TRUE(Shown().Messages.back().Modal);
      Shown().Messages.clear();
    }
    Click(*form, form->Timer5);
    EXPECT_TRUE(Shown().Messages.empty()) << "the poll stays silent";
    EXPECT_EQ(Cached(*form), "kept");
    EXPECT_EQ(form->SpeedButton8->Tag, 1);
  }
}

TEST_F(ClipboardGui, PollShowsNewClipsAndAutoProcessTakesEachOnce) {
  auto form = MakeForm();
  form->Switch1->setChecked(true);
  EXPECT_TRUE(form->Timer5->Enabled());
  EXPECT_TRUE(form->Switch2->isEnabled());
  const QString head(1024, QLatin1Char('h'));
  const QString first = head + QString(976, QLatin1Char('1'));
  Clipboard().setText(first);
  Click(*form, form->Timer5);
  EXPECT_EQ(form->Memo3->toPlainText(), head);
  EXPECT_EQ(form->Switch2Tag, -1) << "a changed clip waits";
  EXPECT_EQ(form->SpeedButton8->Tag, 0);

  // Switching auto process on pastes the waiting clip once and stops the list run.
  form->Switch4->setChecked(true);
  form->Switch2->setChecked(true);
  Pump(30);
  form->AutoProcess1Timer1->SetEnabled(false);
  EXPECT_EQ(form->SpeedButton8->Tag, 1);
  EXPECT_EQ(Cached(*form), first);
  EXPECT_EQ(form->Switch2Tag, 0);
  EXPECT_FALSE(form->Switch4->isChecked());

  struct TStep {
    const char* Name;
    std::function<void()> Fill;
    int Counter;  // paste counter afterwards
  };
  const QString sameHead = head + QString(10, QLatin1Char('2'));
  const TStep steps[] = {
      {"same clip again", [] {}, 1},
      {"same first 1024 characters, different end", [&] { Clipboard().setText(sameHead); }, 2},
      {"secret clip", [] { PutSecret("hunter2"); }, 2},
      {"new clip", [] { Clipboard().setText("fresh"); }, 3},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Fill();
    Click(*form, form->Timer5);
    EXPECT_EQ(form->SpeedButton8->Tag, step.Counter);
  }
  EXPECT_EQ(form->AutoProcess1Timer1->TagString, "Pasted text #3");
  EXPECT_EQ(Cached(*form), "fresh");
  EXPECT_EQ(form->Memo3->toPlainText(), "fresh");

  // The preview button shows a changed clip without taking it.
  form->Switch2->setChecked(false);
  Clipboard().setText("look only");
  Click(*form, form->SpeedButton21);
  EXPECT_EQ(form->Memo3->toPlainText(), "look only");
  EXPECT_EQ(form->SpeedButton8->Tag, 3);

  form->Switch1->setChecked(false);
  EXPECT_FALSE(form->Timer5->Enabled());
  EXPECT_FALSE(form->Switch2->isEnabled());
}

TEST_F(ClipboardGui, CutUndoAndRedoInBothPreviews) {
  const QString text = "l0\nl1\nl2\nline3\nl4";
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "plain preview" : "editor preview");
    auto form = MakeForm();
    if (reduced) form->EnterReducedMode();
    TPreviewMemo* memo = form->ActivePreview();
    struct TCase {
      TSpeedButton* TForm1::*Button;
      const char* Cut;
    };
    for (const TCase& c : {TCase{&TForm1::CutallaboveSpeedButton, "ne3\nl4"},
                           TCase{&TForm1::CutallbelowSpeedButton, "l0\nl1\nl2\nli"}}) {
      memo->setPlainText(text);
      PlaceCaret(memo, 3, 2);
      form->CutallaboveSpeedButtonClick((*form).*c.Button);
      Pump(150);
      EXPECT_EQ(memo->toPlainText(), c.Cut);
      RunCommand(*form, cmdUndo);
      EXPECT_EQ(memo->toPlainText(), text);
      RunCommand(*form, cmdRedo);
      EXPECT_EQ(memo->toPlainText(), c.Cut);
      RunCommand(*form, cmdUndo);
      EXPECT_EQ(memo->toPlainText(), text);
      RunCommand(*form, cmdUndo);
      EXPECT_EQ(memo->toPlainText(), text) << "no kept text for a second undo";
    }
    // An empty editor preview is not cut.
    if (!reduced) {
      memo->clear();
      form->CutallaboveSpeedButtonClick(form->CutallaboveSpeedButton);
      Pump(150);
      EXPECT_TRUE(form->SpeedButton23->TagString.isEmpty());
    }
  }
}

TEST_F(ClipboardGui, CutUndoAndRedoKeepNoBreakSpaces) {
  const QString text = QString::fromUtf16(u"l0\u00A0a\nl1\u00A0b");
  const QString cut = QString::fromUtf16(u"l1\u00A0b");
  auto form = MakeForm();
  TPreviewMemo* memo = form->ActivePreview();
  memo->setPlainText(text);
  PlaceCaret(memo, 1, 0);
  form->CutallaboveSpeedButtonClick(form->CutallaboveSpeedButton);
  Pump(150);
  EXPECT_EQ(EditorText(memo), cut);
  RunCommand(*form, cmdUndo);
  EXPECT_EQ(EditorText(memo), text);
  RunCommand(*form, cmdRedo);
  EXPECT_EQ(EditorText(memo), cut);
}

TEST_F(ClipboardGui, MarkerJumpsInBothPreviews) {
  // Without "Split files" or the ebook settings the jumps show the ebook settings instead.
  {
    auto form = MakeForm();
    RunCommand(*form, cmdNextChapterBreak);
    EXPECT_EQ(form->InTabControl->currentWidget(), form->TabItem16);
    EXPECT_EQ(form->TabControl1->tabText(form->TabControl1->currentIndex()), "Ebooks");
    EXPECT_TRUE(form->SettingsSpeedButton->isChecked());
  }
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "plain preview" : "editor preview");
    auto form = MakeForm();
    if (reduced) form->EnterReducedMode();
    form->CheckBox30->setChecked(true);
    TPreviewMemo* memo = form->ActivePreview();
    QString text(600, QLatin1Char('x'));
    for (int i = 49; i < text.size(); i += 50) text[i] = QLatin1Char('\n');
    text.replace(100, form->newchapterstring.size(), form->newchapterstring);
    text.replace(400, form->newchapterstring.size(), form->newchapterstring);
    memo->setPlainText(text);
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(0);
    memo->setTextCursor(cursor);
    RunCommand(*form, cmdNextChapterBreak);
    EXPECT_EQ(memo->textCursor().selectionStart(), 100);
    cursor.setPosition(410);
    memo->setTextCursor(cursor);
    RunCommand(*form, cmdPreviousChapterBreak);
    // The editor finds the nearest marker back; the plain preview skips one within 25 characters.
    EXPECT_EQ(memo->textCursor().selectionStart(), reduced ? 100 : 400);
  }
}

TEST_F(ClipboardGui, FindDialogSearchesTheEditorPreviewOnly) {
  auto form = MakeForm();
  form->ThePreviewMemo->setPlainText("Alpha beta\nalpha BETA\nalpha");
  RunCommand(*form, cmdFindInPreview);
  auto* dialog = form->findChild<QDialog*>("PreviewFindDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  dialog->findChild<QLineEdit*>("FindText")->setText("alpha");
  auto buttons = dialog->findChildren<QPushButton*>();
  QPushButton* next = nullptr;
  QPushButton* previous = nullptr;
  for (QPushButton* b : buttons) (b->text() == "Next" ? next : previous) = b;
  ASSERT_TRUE(next && previous);
  dialog->findChild<QCheckBox*>()->setChecked(true);
  next->click();
  EXPECT_EQ(form->ThePreviewMemo->textCursor().selectionStart(), 11);
  next->click();
  EXPECT_EQ(form->ThePreviewMemo->textCursor().selectionStart(), 22);
  previous->click();
  EXPECT_EQ(form->ThePreviewMemo->textCursor().selectionStart(), 11);
  dialog->close();

  auto plain = MakeForm();
  plain->EnterReducedMode();
  RunCommand(*plain, cmdFindInPreview);
  EXPECT_EQ(plain->findChild<QDialog*>("PreviewFindDialog"), nullptr);
}

// A line longer than a piece is shown in pieces of at most kPieceChars, broken after a space
// where one is near the end and never inside a surrogate pair, yet the text, the caret's place for
// the cuts, the marker jumps and a line break typed inside a piece all read it as one line.
TEST_F(ClipboardGui, ALongLineIsShownInPiecesAndReadAsOneLine) {
  const qsizetype piece = TPreviewMemo::kPieceChars;
  // Words, then a run of surrogate pairs without spaces, where a piece of the full size would
  // end inside a pair.
  const QString longLine = QStringLiteral("word ").repeated(static_cast<int>(piece * 2 / 5)) +
                           QString::fromUtf16(u"\U0001F600").repeated(static_cast<int>(piece));
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "plain preview" : "editor preview");
    auto form = MakeForm();
    if (reduced) form->EnterReducedMode();
    form->CheckBox30->setChecked(true);
    TPreviewMemo* memo = form->ActivePreview();
    const QString marker = form->newchapterstring;
    const QString text = QStringLiteral("first\n") + longLine + marker + QStringLiteral("\nlast");
    memo->ShowText(text);
    ASSERT_EQ(EditorText(memo), text);
    ASSERT_GT(memo->document()->blockCount(), 4);
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
      EXPECT_LE(b.length() - 1, piece);
      EXPECT_FALSE(b.text().startsWith(QChar(0xDE00)));
    }
    EXPECT_TRUE(memo->document()->findBlockByNumber(1).text().endsWith(QStringLiteral("word ")));

    // The caret in the line's third piece: cut as the text's line and column say.
    const int at = memo->document()->findBlockByNumber(3).position() + 5;
    const int column = at - memo->document()->findBlockByNumber(1).position() - 2;
    const TPreviewMemo::TTextPlace place = memo->TextPlace(at);
    EXPECT_EQ(place.Line, 1);
    EXPECT_EQ(place.Column, column);
    EXPECT_EQ(place.Position, 6 + column);
    EXPECT_EQ(memo->DocumentPosition(place.Position), at);
    QTextCursor caret(memo->document());
    caret.setPosition(at);
    memo->setTextCursor(caret);
    form->CutallaboveSpeedButtonClick(form->CutallaboveSpeedButton);
    Pump(150);
    EXPECT_EQ(EditorText(memo), text.mid(6 + column));
    RunCommand(*form, cmdUndo);
    ASSERT_EQ(EditorText(memo), text);
    ASSERT_EQ(memo->document()->findBlockByNumber(3).position() + 5, at);

    // The marker at the line's end is found where the text has it.
    caret = QTextCursor(memo->document());
    memo->setTextCursor(caret);
    RunCommand(*form, cmdNextChapterBreak);
    const QTextCursor found = memo->textCursor();
    EXPECT_EQ(memo->TextPlace(found.selectionStart()).Position, text.indexOf(marker));

    // A line break typed inside a piece is one more line of the text, at its place.
    caret = QTextCursor(memo->document());
    caret.setPosition(at);
    memo->setTextCursor(caret);
    memo->textCursor().insertText(QStringLiteral("\n"));
    QString broken = text;
    broken.insert(6 + column, u'\n');
    EXPECT_EQ(EditorText(memo), broken);
  }
}

// Find goes over the break between two pieces of a long line as over any other place of it: a
// text that spans the break is found, forward and back, and selected as the line has it.
TEST_F(ClipboardGui, FindSpansTheBreakBetweenPiecesOfALine) {
  const int piece = static_cast<int>(TPreviewMemo::kPieceChars);
  // The first piece ends after the line's last space near its end: "needle" opens the second.
  const QString line = QString(piece - 10, u'a') + QStringLiteral(" needle") + QString(piece, u'b');
  const QString text = QStringLiteral("first\n") + line + QStringLiteral("\na NEEDLE");
  const int across = static_cast<int>(text.indexOf(QStringLiteral("a needle")));
  const int last = static_cast<int>(text.lastIndexOf(QStringLiteral("a NEEDLE")));
  const struct {
    const char* Name;
    QString Sought;
    bool MatchCase, Backward, FromEnd;
    int Found;  // the hit's start in the text; -1: none, the caret stays
  } cases[] = {
      {"forward", "a needle", false, false, false, across},
      {"forward, past the first", "A NEEDLE", false, false, true, -1},
      {"forward, case", "a NEEDLE", true, false, false, last},
      {"back", "a needle", true, true, true, across},
      {"back, case folded", "A Needle", false, true, true, last},
      {"nowhere", "a  needle", false, false, false, -1},
  };
  auto form = MakeForm();
  TPreviewMemo* memo = form->ActivePreview();
  memo->ShowText(text);
  ASSERT_EQ(EditorText(memo), text);
  const QTextBlock second = memo->document()->findBlockByNumber(2);
  ASSERT_TRUE(second.text().startsWith(QStringLiteral("needle")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QTextCursor caret(memo->document());
    caret.movePosition(c.FromEnd ? QTextCursor::End : QTextCursor::Start);
    memo->setTextCursor(caret);
    QTextDocument::FindFlags flags;
    if (c.MatchCase) flags |= QTextDocument::FindCaseSensitively;
    if (c.Backward) flags |= QTextDocument::FindBackward;
    EXPECT_EQ(memo->find(c.Sought, flags), c.Found >= 0);
    const QTextCursor found = memo->textCursor();
    if (c.Found < 0) {
      EXPECT_EQ(found.position(), caret.position());
      EXPECT_FALSE(found.hasSelection());
      continue;
    }
    EXPECT_EQ(memo->TextPlace(found.selectionStart()).Position, c.Found);
    EXPECT_EQ(memo->TextPlace(found.selectionEnd()).Position, c.Found + c.Sought.size());
    EXPECT_EQ(found.selectionStart(), memo->DocumentPosition(c.Found));
  }
}

// A text of very many lines is shown with its short lines grouped into fewer blocks, yet read
// line by line: its text, the caret's line and column for the cuts, and a line break deleted or
// typed inside a group.
TEST_F(ClipboardGui, VeryManyLinesAreShownInGroupsAndReadAsLines) {
  QStringList lines;
  for (int i = 0; i < TPreviewMemo::kGroupedFromLines + 10; ++i)
    lines << QStringLiteral("line %1").arg(i);
  const QString text = lines.join(u'\n');
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "plain preview" : "editor preview");
    auto form = MakeForm();
    if (reduced) form->EnterReducedMode();
    TPreviewMemo* memo = form->ActivePreview();
    // Lines ended by CR LF are grouped as well, and read with LF as the editor reads them.
    memo->ShowText(QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    EXPECT_EQ(EditorText(memo), text);
    EXPECT_LE(memo->document()->blockCount(), lines.size() / 32);
    memo->ShowText(text);
    ASSERT_EQ(EditorText(memo), text);
    EXPECT_LE(memo->document()->blockCount(), lines.size() / 32);
    // The caret at column 2 of line 1000, inside a group.
    const int lineStart = static_cast<int>(text.indexOf(QStringLiteral("\nline 1000\n"))) + 1;
    const TPreviewMemo::TTextPlace place = memo->TextPlace(lineStart + 2);
    EXPECT_EQ(place.Line, 1000);
    EXPECT_EQ(place.Column, 2);
    QTextCursor caret(memo->document());
    caret.setPosition(lineStart + 2);
    memo->setTextCursor(caret);
    form->CutallaboveSpeedButtonClick(form->CutallbelowSpeedButton);
    Pump(150);
    EXPECT_EQ(EditorText(memo), text.left(lineStart + 2));
    RunCommand(*form, cmdUndo);
    ASSERT_EQ(EditorText(memo), text);
    // Joining two lines of a group, and breaking one.
    caret = QTextCursor(memo->document());
    caret.setPosition(lineStart - 1);
    caret.deleteChar();
    caret.setPosition(lineStart + 3);
    caret.insertText(QStringLiteral("\n"));
    QString edited = text;
    edited.remove(lineStart - 1, 1);
    edited.insert(lineStart + 3, u'\n');
    EXPECT_EQ(EditorText(memo), edited);
  }
}

// The preview's text reads alike whether it is handed on as the preview was filled with it (the
// save takes it so, with no join on the window's thread) or, once anything has changed the
// document, read from the document: every line end the document takes in is one LF, and every
// other character stays. The frame marks U+FDD0 and U+FDD1 end a block in the document, so a
// line shown in pieces after one still reads as one line.
TEST_F(ClipboardGui, ThePreviewsTextReadsAlikeAsFilledAndFromTheDocument) {
  const QString longLine = QStringLiteral("word ").repeated(8000);
  QStringList many, manyRead;
  for (int i = 0; i < TPreviewMemo::kGroupedFromLines + 10; ++i) {
    many << QStringLiteral("line %1").arg(i) +
                (i % 3 == 0 ? QStringLiteral("\r\n") : QString(QChar(0xFDD0 + i % 2)));
    manyRead << QStringLiteral("line %1\n").arg(i);
  }
  const QString kept = QStringLiteral("nul ") + QChar(0) + QStringLiteral(", lone ") +
                       QChar(0xD800) + QStringLiteral(" and ") + QChar(0xDC00) +
                       QString::fromUtf16(u", \u2028 and\u00A0space");
  const struct {
    const char* Name;
    QString Filled;
    QString Read;
  } cases[] = {
      {"line ends", QString::fromUtf16(u"a\r\nb\rc\nd\u2029e\uFDD0f\uFDD1g\r\r\nh\n\ri"),
       QStringLiteral("a\nb\nc\nd\ne\nf\ng\n\nh\n\ni")},
      {"characters kept", kept, kept},
      {"a long line after a frame mark",
       QString::fromUtf16(u"a\uFDD0b\n") + longLine + QStringLiteral("\r\nend"),
       QStringLiteral("a\nb\n") + longLine + QStringLiteral("\nend")},
      {"many lines and a long one",
       many.join(QString()) + longLine + QStringLiteral("\r\n") + many.join(QString()),
       manyRead.join(QString()) + longLine + QStringLiteral("\n") + manyRead.join(QString())},
  };
  auto form = MakeForm();
  TPreviewMemo* memo = form->ActivePreview();
  for (const auto& c : cases) {
    for (bool built : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (built ? ", document built apart" : ", shown text"));
      if (built) memo->ShowDocument(TPreviewMemo::BuildDocument(c.Filled, memo->Look()));
      else memo->ShowText(c.Filled);
      ASSERT_EQ(memo->FilledText(), c.Filled);
      EXPECT_TRUE(EditorText(memo) == c.Read);
      // An edit that leaves the text as it was: the document is read.
      QTextCursor edit(memo->document());
      edit.insertText(QStringLiteral("x"));
      edit.deletePreviousChar();
      ASSERT_TRUE(memo->FilledText().isNull());
      EXPECT_TRUE(EditorText(memo) == c.Read);
    }
  }
}

// Find goes round past either end of the preview, and says "not found" for a text that is
// nowhere in it, leaving the last match selected. Enter in the text field searches forward as
// "Next" does.
TEST_F(ClipboardGui, FindGoesRoundAndSaysWhenNothingIsFound) {
  auto form = MakeForm();
  TPreviewMemo* memo = form->ThePreviewMemo;
  memo->setPlainText("one two\nthree one\nfour");
  RunCommand(*form, cmdFindInPreview);
  auto* dialog = form->findChild<QDialog*>("PreviewFindDialog");
  ASSERT_NE(dialog, nullptr);
  auto* what = dialog->findChild<QLineEdit*>("FindText");
  auto* status = dialog->findChild<QLabel*>("FindStatus");
  ASSERT_TRUE(what && status);
  QPushButton* next = nullptr;
  QPushButton* previous = nullptr;
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    (b->text() == "Next" ? next : previous) = b;
  ASSERT_TRUE(next && previous);
  enum TKey { kNext, kPrevious, kEnter };
  struct TStep {
    const char* Text;
    TKey Key;
    int Selected;  // where the selection starts afterwards
    const char* Status;
  };
  const TStep steps[] = {
      {"one", kNext, 0, ""},
      {"one", kNext, 14, ""},
      {"one", kNext, 0, ""},       // round to the start
      {"one", kPrevious, 14, ""},  // back round to the end
      {"one", kEnter, 0, ""},      // forward, round to the start
      {"one", kEnter, 14, ""},
      {"five", kNext, 14, "not found"},
      {"five", kPrevious, 14, "not found"},
      {"five", kEnter, 14, "not found"},
      {"four", kNext, 18, ""},
  };
  for (const TStep& step : steps) {
    const char* const keys[] = {"next", "previous", "enter"};
    SCOPED_TRACE(std::string(step.Text) + " " + keys[step.Key]);
    what->setText(step.Text);
    if (step.Key == kEnter) {
      // The key goes to the field and on to the dialog, as a typed one does.
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(what, &enter);
    } else {
      (step.Key == kNext ? next : previous)->click();
    }
    EXPECT_EQ(memo->textCursor().selectionStart(), step.Selected);
    EXPECT_EQ(status->text(), step.Status);
  }
  EXPECT_EQ(memo->textCursor().selectedText(), "four");
  dialog->close();
}

// The editor preview wraps at column 80 (at its width when narrower) and Ctrl with the wheel
// zooms its text, the wrap column staying at 80; the wheel alone scrolls, the plain preview
// does not zoom.
TEST(PreviewEditor, WrapsAtColumnEightyAndZoomsWithCtrlWheel) {
  TPreviewMemo editor(nullptr, QStringLiteral("editor"), true);
  TPreviewMemo plain(nullptr, QStringLiteral("plain"), false);
  for (TPreviewMemo* memo : {&editor, &plain}) {
    memo->resize(3000, 300);
    memo->setPlainText(QString(200, u'x') + QStringLiteral("\n") +
                       QStringLiteral("word ").repeated(40));
    memo->show();
  }
  Pump(50);
  auto firstLine = [](TPreviewMemo& memo, int block) {
    const QTextBlock b = memo.document()->findBlockByNumber(block);
    return b.layout()->lineAt(0).textLength();
  };
  auto wheel = [](TPreviewMemo& memo, int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at(10, 10);
    QWheelEvent event(at, memo.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(memo.viewport(), &event);
    Pump(20);
  };
  EXPECT_EQ(firstLine(editor, 0), TPreviewMemo::kWrapColumn);
  EXPECT_EQ(firstLine(editor, 1), 80);  // "word " sixteen times: wrapped after a word
  EXPECT_GT(firstLine(plain, 0), 80);   // the plain preview wraps at its width

  const double size = editor.font().pointSizeF();
  wheel(editor, 240, Qt::ControlModifier);
  EXPECT_EQ(editor.font().pointSizeF(), size + 2);
  EXPECT_EQ(firstLine(editor, 0), TPreviewMemo::kWrapColumn);
  wheel(editor, -120, Qt::ControlModifier);
  EXPECT_EQ(editor.font().pointSizeF(), size + 1);
  wheel(editor, -120 * 200, Qt::ControlModifier);
  EXPECT_EQ(editor.font().pointSizeF(), TPreviewMemo::kMinPointSize);
  wheel(editor, 120, Qt::NoModifier);
  EXPECT_EQ(editor.font().pointSizeF(), TPreviewMemo::kMinPointSize);
  const double plainSize = plain.font().pointSizeF();
  wheel(plain, 240, Qt::ControlModifier);
  EXPECT_EQ(plain.font().pointSizeF(), plainSize);

  // Narrower than 80 columns, the editor wraps at its width.
  editor.resize(200, 300);
  Pump(50);
  EXPECT_LT(firstLine(editor, 0), TPreviewMemo::kWrapColumn);
}

}  // namespace clipboard_gui
