// Construction of the main window's controls: the two panels, their tab pages and the option
// controls taken from the registry. Behaviour is connected in ConnectHandlers.
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "workspace/BusySign.h"
#include "workspace/ListDisplay.h"
#include "workspace/TForm1.h"

namespace {

// Creates a vertical layout and installs it on owner through the QVBoxLayout constructor. It sets
// equal margins on all four sides and 4-pixel spacing. The default margin of 4 suits page bodies;
// callers pass 0 for nested columns and 2 for the narrow button strips.
QVBoxLayout* VBox(QWidget* owner, int margin = 4) {
  auto* box = new QVBoxLayout(owner);
  box->setContentsMargins(margin, margin, margin, margin);
  box->setSpacing(4);
  return box;
}

// Horizontal counterpart of VBox, with a default margin of 0 so a row nested inside another layout
// lines up with its siblings. ToolBar passes 2 so its buttons keep off the frame edge.
QHBoxLayout* HBox(QWidget* owner, int margin = 0) {
  auto* box = new QHBoxLayout(owner);
  box->setContentsMargins(margin, margin, margin, margin);
  box->setSpacing(4);
  return box;
}

// Sets the object name and hands back the same pointer, so a new widget can be built, named and
// stored in one expression. The result is typed QWidget*, so callers that need the concrete type
// must keep their own typed pointer.
QWidget* Named(QWidget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Returns a styled-panel frame that already owns a 2-pixel-margin HBox. Callers fetch that layout
// through layout() and static_cast it to QHBoxLayout. The cast is valid only because this function
// is what installs the layout.
QWidget* ToolBar(QWidget* parent, const char* name) {
  auto* bar = new QFrame(parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setFrameShape(QFrame::StyledPanel);
  HBox(bar, 2);
  return bar;
}

// An empty name leaves the object name unset. The test reads the first character, so name must
// point to a valid string, never null.
QLabel* Caption(QWidget* parent, const QString& text, const char* name = "") {
  auto* label = new QLabel(text, parent);
  if (*name) label->setObjectName(QString::fromLatin1(name));
  return label;
}

// Stacks members in a VBox in initializer order, and adding them to the layout reparents each
// widget into the group box. Radio buttons placed in one group therefore become siblings, so with
// Qt's default auto-exclusivity they switch each other off. An empty name skips setObjectName.
QGroupBox* Group(QWidget* parent, const char* name, const char* title,
                 std::initializer_list<QWidget*> members) {
  auto* group = new QGroupBox(QString::fromLatin1(title), parent);
  if (*name) group->setObjectName(QString::fromLatin1(name));
  auto* box = VBox(group);
  for (QWidget* w : members) box->addWidget(w);
  return group;
}

// Puts page in a frameless scroll area that resizes page to the viewport width. A long page then
// scrolls vertically instead of forcing the window taller. The scroll area is created without a
// parent and is adopted by whichever tab widget or layout receives it.
QWidget* Scrolled(QWidget* page) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(page);
  return scroll;
}

}  // namespace

// Uses the text-only style so the caption, not an icon, fills the button; the hint becomes its
// tooltip.
TSpeedButton::TSpeedButton(QWidget* parent, const QString& name, const QString& text,
                           const QString& hint)
    : QToolButton(parent) {
  setObjectName(name);
  setText(text);
  setToolTip(hint);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
}

// Goes through SetImageIndex so the first text follows the same index-to-text mapping as any later
// change.
TGlyph::TGlyph(QWidget* parent, const QString& name, int imageIndex) : QLabel(parent) {
  setObjectName(name);
  SetImageIndex(imageIndex);
}

// Stores the index in image_ before choosing the text. Indices 16, 17, 29 and 30 each get their
// own symbol and 6 clears the text. Any other index, such as the 26 given to Glyph26, falls to the
// default symbol.
void TGlyph::SetImageIndex(int index) {
  image_ = index;
  // Full screen (17) shows the way back; every other image is drawn as its state name.
  switch (index) {
    case 16: setText(QStringLiteral("\u2922")); break;
    case 17: setText(QStringLiteral("\u2921")); break;
    case 6: setText(QString()); break;
    case 29: setText(QStringLiteral("\u2713")); break;
    case 30: setText(QStringLiteral("\u2022")); break;
    default: setText(QStringLiteral("\u27F3")); break;
  }
}

// Converts C strings for TSpeedButton: the object name as Latin-1, and the caption and hint as
// UTF-8 so that escaped symbol characters in captions survive.
TSpeedButton* TForm1::Button(QWidget* parent, const char* name, const char* text,
                             const char* hint) {
  return new TSpeedButton(parent, QString::fromLatin1(name), QString::fromUtf8(text),
                          QString::fromUtf8(hint));
}

// Builds the "Text to find:" row with a stretch that pushes the refresh button to the right edge.
// The label and button come back through reference parameters, so each caller stores them in its
// own fields (Label13/SpeedButton3 or Label18/SpeedButton4), while the row itself is returned for
// layout.
QWidget* TForm1::FindEntries(QWidget* parent, QLabel*& label, const char* labelName,
                             TSpeedButton*& refresh, const char* refreshName) {
  auto* row = new QWidget(parent);
  auto* box = HBox(row);
  label = Caption(row, QStringLiteral("Text to find:"), labelName);
  refresh = Button(row, refreshName, "\u27F3", "Refresh");
  box->addWidget(label);
  box->addStretch();
  box->addWidget(refresh);
  return row;
}

// Places a registry option in a row, with its caption first when the entry has one. Adding
// entry->Widget here reparents it out of the form, where CreateOptions left it hidden, and layout
// insertion makes it visible again. CreateOptions must already have run and registered name,
// because the entry is used without a check.
QWidget* TForm1::LabelledOption(const char* name, QWidget* parent) {
  const TOptionRegistry::TEntry* entry = options_->Find(QString::fromLatin1(name));
  auto* row = new QWidget(parent);
  auto* box = HBox(row);
  if (!entry->Caption.isEmpty()) box->addWidget(Caption(row, entry->Caption));
  box->addWidget(entry->Widget);
  box->addStretch();
  return row;
}

namespace {

// Fetches the widget registered under name and converts it with static_cast, which does no runtime
// check. The widget registered under that name must really be a T.
template <class T>
void Take(T*& field, const TOptionRegistry& options, const char* name) {
  field = static_cast<T*>(options.Widget(QString::fromLatin1(name)));
}

}  // namespace

// Creates each designed option with the form as parent, then hides it until a page takes it into a
// layout. The tab builders add the fields filled below directly to layouts (Switch4, CheckBox6,
// Memo1 and others), so this must run before BuildWindow.
void TForm1::CreateOptions() {
  for (const TOptionDesign& design : DesignedOptions()) {
    QWidget* widget = options_->Create(design, this);
    widget->hide();  // shown again when a page takes it into its layout
  }
  const TOptionRegistry& o = *options_;
// The macro stringizes the field name, so each field name must equal its registry key exactly.
#define QUORLIN_TAKE(field) Take(field, o, #field)
  QUORLIN_TAKE(InfileencodingsystemRadioButton);
  QUORLIN_TAKE(InfileencodingUTF16RadioButton);
  QUORLIN_TAKE(InfileencodingUTF8RadioButton);
  QUORLIN_TAKE(InfileencodingANSIRadioButton);
  QUORLIN_TAKE(ImportmetadataCheckBox);
  QUORLIN_TAKE(LoadTextFieldcheckbox);
  QUORLIN_TAKE(CheckBox1);
  QUORLIN_TAKE(CheckBox2);
  QUORLIN_TAKE(CheckBox3);
  QUORLIN_TAKE(CheckBox4);
  QUORLIN_TAKE(CheckBox5);
  QUORLIN_TAKE(CheckBox6);
  QUORLIN_TAKE(CheckBox7);
  QUORLIN_TAKE(CheckBox8);
  QUORLIN_TAKE(CheckBox9);
  QUORLIN_TAKE(CheckBox11);
  QUORLIN_TAKE(CheckBox12);
  QUORLIN_TAKE(CheckBox13);
  QUORLIN_TAKE(CheckBox14);
  QUORLIN_TAKE(CheckBox15);
  QUORLIN_TAKE(CheckBox16);
  QUORLIN_TAKE(CheckBox17);
  QUORLIN_TAKE(CheckBox18);
  QUORLIN_TAKE(CheckBox19);
  QUORLIN_TAKE(CheckBox20);
  QUORLIN_TAKE(CheckBox21);
  QUORLIN_TAKE(CheckBox22);
  QUORLIN_TAKE(CheckBox23);
  QUORLIN_TAKE(CheckBox24);
  QUORLIN_TAKE(CheckBox25);
  QUORLIN_TAKE(CheckBox26);
  QUORLIN_TAKE(CheckBox27);
  QUORLIN_TAKE(CheckBox28);
  QUORLIN_TAKE(CheckBox29);
  QUORLIN_TAKE(CheckBox30);
  QUORLIN_TAKE(CheckBox31);
  QUORLIN_TAKE(CheckBox32);
  QUORLIN_TAKE(CheckBox33);
  QUORLIN_TAKE(CheckBox34);
  QUORLIN_TAKE(CheckBox35);
  QUORLIN_TAKE(CheckBox36);
  QUORLIN_TAKE(CheckBox37);
  QUORLIN_TAKE(CheckBox38);
  QUORLIN_TAKE(CheckBox39);
  QUORLIN_TAKE(CheckBox40);
  QUORLIN_TAKE(CheckBox41);
  QUORLIN_TAKE(CheckBox42);
  QUORLIN_TAKE(CheckBox43);
  QUORLIN_TAKE(CheckBox44);
  QUORLIN_TAKE(CheckBox45);
  QUORLIN_TAKE(CheckBox46);
  QUORLIN_TAKE(CheckBox47);
  QUORLIN_TAKE(XCheckBox10);
  QUORLIN_TAKE(UseGutenbergCheckBox8);
  QUORLIN_TAKE(PDFPageRangeCheckBox);
  QUORLIN_TAKE(RadioButton1);
  QUORLIN_TAKE(RadioButton2);
  QUORLIN_TAKE(RadioButton3);
  QUORLIN_TAKE(RadioButton4);
  QUORLIN_TAKE(RadioButton5);
  QUORLIN_TAKE(RadioButton6);
  QUORLIN_TAKE(RadioButton7);
  QUORLIN_TAKE(RadioButton8);
  QUORLIN_TAKE(RadioButton9);
  QUORLIN_TAKE(RadioButton10);
  QUORLIN_TAKE(RadioButton11);
  QUORLIN_TAKE(RadioButton12);
  QUORLIN_TAKE(RadioButton13);
  QUORLIN_TAKE(RadioButton14);
  QUORLIN_TAKE(RadioButton15);
  QUORLIN_TAKE(RadioButton18);
  QUORLIN_TAKE(RadioButtonreplacingCheckBox10);
  QUORLIN_TAKE(RadioButtonreplacingCheckBox48);
  QUORLIN_TAKE(OutputUTF8RadioButton);
  QUORLIN_TAKE(OutputUTF16RadioButton);
  QUORLIN_TAKE(OutputWordRadioButton);
  QUORLIN_TAKE(OutputXMLRadioButton);
  QUORLIN_TAKE(ComboBox1);
  QUORLIN_TAKE(ComboBox2);
  QUORLIN_TAKE(Edit3);
  QUORLIN_TAKE(Edit5);
  QUORLIN_TAKE(Edit6);
  QUORLIN_TAKE(Memo1);
  QUORLIN_TAKE(Memo2);
  QUORLIN_TAKE(SpinBox1);
  QUORLIN_TAKE(SpinBox2);
  QUORLIN_TAKE(SpinBox3);
  QUORLIN_TAKE(SpinBox4);
  QUORLIN_TAKE(SpinBox5);
  QUORLIN_TAKE(SpinBox6);
  QUORLIN_TAKE(Switch1);
  QUORLIN_TAKE(Switch2);
  QUORLIN_TAKE(Switch3);
  QUORLIN_TAKE(Switch4);
  QUORLIN_TAKE(Switch5);
#undef QUORLIN_TAKE
  // Designed states that are not defaults of a setting.
  Switch2->setEnabled(false);
  CheckBox9->setEnabled(false);
  // The placeholder sits in Edit5, which the Input page lays out beside PDFPageRangeCheckBox.
  Edit5->setPlaceholderText(QStringLiteral("1-999"));
}

// Lays out four columns from left to right: Panel8, the left content, Panel9 and the right
// content. Both content columns have stretch 1, so extra width is shared equally while the
// 44-pixel strips stay fixed. Panel8 and Panel9 are created before the builders because each
// builder fills its strip.
void TForm1::BuildWindow() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("ClientArea"));
  auto* row = HBox(central);
  // Zero spacing makes each button strip touch the content beside it.
  row->setSpacing(0);
  Panel8 = new QFrame(central);
  Panel9 = new QFrame(central);
  Panel8->setObjectName(QStringLiteral("Panel8"));
  Panel9->setObjectName(QStringLiteral("Panel9"));
  QWidget* left = BuildLeftPanel();
  QWidget* right = BuildRightPanel();
  row->addWidget(Panel8);
  row->addWidget(left, 1);
  row->addWidget(Panel9);
  row->addWidget(right, 1);
  setCentralWidget(central);
}

// Fills Panel8 with five checkable page buttons and the full-screen button. It returns a
// parentless column holding InTabControl and the running-count bar, which BuildWindow adds to its
// row.
QWidget* TForm1::BuildLeftPanel() {
  auto* bar = VBox(Panel8, 2);
  Panel8->setFixedWidth(44);
  FilesSpeedButton = Button(Panel8, "FilesSpeedButton", "Files", "Files");
  WebSpeedButton = Button(Panel8, "WebSpeedButton", "Web", "Browser");
  SettingsSpeedButton = Button(Panel8, "SettingsSpeedButton", "Set", "Settings");
  SitemapSpeedButton = Button(Panel8, "SitemapSpeedButton", "Map", "Sitemap List");
  PasteTabSpeedButton = Button(Panel8, "PasteTabSpeedButton", "Paste", "Paste");
  // A QButtonGroup is exclusive by default, so checking one page button unchecks the previous one.
  // The buttons are listed in the same order as the pages added to InTabControl below.
  intab = new QButtonGroup(this);
  intab->setObjectName(QStringLiteral("intab"));
  for (TSpeedButton* b : {FilesSpeedButton, WebSpeedButton, SettingsSpeedButton, SitemapSpeedButton,
                          PasteTabSpeedButton}) {
    b->setCheckable(true);
    intab->addButton(b);
    bar->addWidget(b);
  }
  // Files starts checked, matching the first page, which QStackedWidget shows by default.
  FilesSpeedButton->setChecked(true);
  bar->addStretch();
  // The button is created with empty text. The glyph built on it holds image index 16, and its
  // text is copied onto the button before the glyph is hidden. The button therefore shows the
  // case-16 symbol from SetImageIndex while the hidden glyph keeps the index.
  SpeedButton18 = Button(Panel8, "SpeedButton18", "", "Full screen toggle for left panel");
  Glyph19 = new TGlyph(SpeedButton18, QStringLiteral("Glyph19"), 16);
  SpeedButton18->setText(Glyph19->text());
  Glyph19->hide();
  bar->addWidget(SpeedButton18);

  auto* column = new QWidget;
  auto* box = VBox(column, 0);
  InTabControl = new QStackedWidget(column);
  InTabControl->setObjectName(QStringLiteral("InTabControl"));
  TabItem11 = Named(BuildFilesTab(), "TabItem11");
  TabItem12 = Named(BuildBrowserTab(), "TabItem12");
  TabItem16 = Named(BuildSettingsTab(), "TabItem16");
  TabItem17 = Named(BuildSitemapTab(), "TabItem17");
  TabItem19 = Named(BuildPasteTab(), "TabItem19");
  // Adding pages in the order Files, Browser, Settings, Sitemap, Paste gives stack indices 0 to 4
  // in the same order as the Panel8 buttons.
  for (QWidget* page : {TabItem11, TabItem12, TabItem16, TabItem17, TabItem19})
    InTabControl->addWidget(page);
  box->addWidget(InTabControl, 1);
  // The running-count bar sits under the left panel and shares its width.
  Layout4 = Named(new QFrame(column), "Layout4");
  auto* counts = HBox(Layout4, 2);
  // Starts with zero counts. The label has stretch 1, so the Reset button stays at the right end.
  Label5 =
      Caption(Layout4, QStringLiteral("Running counts: 0 characters; approx. 0 words"), "Label5");
  ResetCounterSpeedButton =
      Button(Layout4, "ResetCounterSpeedButton", "Reset", "Reset the word counter");
  counts->addWidget(Label5, 1);
  counts->addWidget(ResetCounterSpeedButton);
  box->addWidget(Layout4);
  // InTabControl stands for the left panel in the layout rules; the column follows it.
  column->setObjectName(QStringLiteral("LeftColumn"));
  return column;
}

// Builds the Files page: a toolbar, the import-metadata option, the file grid with stretch 1 and a
// fixed drop area underneath.
QWidget* TForm1::BuildFilesTab() {
  auto* page = new QWidget;
  auto* box = VBox(page);
  ToolBar1 = ToolBar(page, "ToolBar1");
  auto* bar = static_cast<QHBoxLayout*>(ToolBar1->layout());
  SpeedButton10 = Button(ToolBar1, "SpeedButton10", "Open", "Open files...");
  SpeedButton9 =
      Button(ToolBar1, "SpeedButton9", "Folder", "Choose a folder and import its contents...");
  SpeedButton12 =
      Button(ToolBar1, "SpeedButton12", "Save list", "Save the list of files and urls ...");
  SpeedButton16 = Button(ToolBar1, "SpeedButton16", "Next", "Process the next item in the list.");
  SkipFileSpeedbutton =
      Button(ToolBar1, "SkipFileSpeedbutton", "Skip", "Skip this item and move to next in list");
  SpeedButton17 = Button(ToolBar1, "SpeedButton17", "Clear", "Clear the whole list");
  SpeedButton36 = Button(ToolBar1, "SpeedButton36", "Delete filtered",
                         "Delete all items that have been filtered out.");
  Glyph26 = new TGlyph(ToolBar1, QStringLiteral("Glyph26"), 26);
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton10, SpeedButton9, SpeedButton12})
    bar->addWidget(w);
  bar->addWidget(Caption(ToolBar1, QStringLiteral("Auto Process List:")));
  // Switch4 comes from CreateOptions and sits between its caption and the processing buttons,
  // after the three file buttons.
  bar->addWidget(Switch4);
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton16, SkipFileSpeedbutton,
                                                    SpeedButton17, SpeedButton36, Glyph26})
    bar->addWidget(w);
  bar->addStretch();
  box->addWidget(ToolBar1);
  box->addWidget(ImportmetadataCheckBox);
  TMSFNCGrid1 = new TGrid(page, QStringLiteral("TMSFNCGrid1"));
  // The list grid gets a TListCellDelegate built with the value 1, while the log grid in
  // BuildLogTab uses 2.
  TMSFNCGrid1->setItemDelegate(new TListCellDelegate(TMSFNCGrid1, 1));
  box->addWidget(TMSFNCGrid1, 1);
  DropTarget1 =
      Caption(page, QStringLiteral("DOCX, DOC, RTF, PDF, PPTX, PPT, EPUB, TXT or XLS(X) for list"),
              "DropTarget1");
  // The drop area is a framed, centred label at least 48 pixels tall, so it stays visible under
  // the stretching grid.
  DropTarget1->setAlignment(Qt::AlignCenter);
  DropTarget1->setFrameShape(QFrame::StyledPanel);
  DropTarget1->setMinimumHeight(48);
  box->addWidget(DropTarget1);
  return page;
}

// Builds the Browser page with two toolbars over a host area that takes all remaining height.
QWidget* TForm1::BuildBrowserTab() {
  auto* page = new QWidget;
  auto* box = VBox(page);
  auto* toolbar = ToolBar(page, "BrowserToolBar");
  auto* bar = static_cast<QHBoxLayout*>(toolbar->layout());
  WebBackSpeedButton = Button(toolbar, "WebBackSpeedButton", "\u25C0", "Back (browser)");
  WebForwardSpeedButton = Button(toolbar, "WebForwardSpeedButton", "\u25B6", "Forward (browser)");
  WebCancelRefreshSpeedButton =
      Button(toolbar, "WebCancelRefreshSpeedButton", "\u27F3", "Reload / Stop (browser)");
  Edit1 = new QLineEdit(toolbar);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setPlaceholderText(QStringLiteral("Enter a website address"));
  Edit1->setToolTip(QStringLiteral("Enter a website address"));
  WebSearchSpeedButton = Button(toolbar, "WebSearchSpeedButton", "Go", "Open web address");
  WebSitemapSpeedButton =
      Button(toolbar, "WebSitemapSpeedButton", "Sitemap", "Find sitemap for this website");
  CaptureRepeatSpeedButton20 = Button(toolbar, "CaptureRepeatSpeedButton20", "Block",
                                      "Add text from current page to the Web Skip list.");
  SpeedButton14 = Button(toolbar, "SpeedButton14", "Add", "Add current page to list");
  WebExtractSpeedButton1 =
      Button(toolbar, "WebExtractSpeedButton1", "Extract", "Copy text from this page");
  SpeedButton41 = Button(toolbar, "SpeedButton41", "Next URL", "Open next URL in the list.");
  SpeedButton42 = Button(toolbar, "SpeedButton42", "Next URL", "Open next URL in the list.");
  bar->addWidget(WebBackSpeedButton);
  bar->addWidget(WebForwardSpeedButton);
  bar->addWidget(WebCancelRefreshSpeedButton);
  // The address edit gets stretch 1, so it takes the spare width between the navigation buttons
  // and Go.
  bar->addWidget(Edit1, 1);
  bar->addWidget(WebSearchSpeedButton);
  box->addWidget(toolbar);
  auto* tools = ToolBar(page, "BrowserToolsBar");
  auto* tbar = static_cast<QHBoxLayout*>(tools->layout());
  for (QWidget* w : std::initializer_list<QWidget*>{
           WebSitemapSpeedButton, CaptureRepeatSpeedButton20, SpeedButton14, WebExtractSpeedButton1,
           SpeedButton41, SpeedButton42})
    tbar->addWidget(w);
  tbar->addStretch();
  // Switch5 and the two labelled spin boxes come after the stretch, so they sit at the right end
  // of the tools bar.
  tbar->addWidget(Switch5);
  tbar->addWidget(LabelledOption("SpinBox5", tools));
  tbar->addWidget(LabelledOption("SpinBox6", tools));
  box->addWidget(tools);
  // Rectangle1 keeps a 5-pixel margin around BrowserHost. BrowserHost gets an empty zero-margin
  // VBox, so anything later added to that layout fills the host.
  Rectangle1 = Named(new QFrame(page), "Rectangle1");
  BrowserHost = Named(new QWidget(Rectangle1), "BrowserHost");
  VBox(BrowserHost, 0);
  VBox(Rectangle1, 5)->addWidget(BrowserHost);
  box->addWidget(Rectangle1, 1);
  return page;
}

// Builds the Settings page: a load/save toolbar over TabControl1 with six tabs. Input, Cleaning
// and Ebooks are wrapped in Scrolled because they hold long option lists. Split Files, Cut Strings
// and Web Skip are added directly because each ends in a stretching memo or grid that should fill
// the tab.
QWidget* TForm1::BuildSettingsTab() {
  auto* page = new QWidget;
  auto* box = VBox(page);
  auto* toolbar = ToolBar(page, "SettingsToolBar");
  auto* bar = static_cast<QHBoxLayout*>(toolbar->layout());
  SpeedButton1 = Button(toolbar, "SpeedButton1", "Load settings",
                        "Load checkboxes and drop-down language selections.");
  SpeedButton2 = Button(toolbar, "SpeedButton2", "Save settings",
                        "Save checkboxes and drop-down language selections.");
  bar->addWidget(SpeedButton1);
  bar->addWidget(SpeedButton2);
  bar->addStretch();
  box->addWidget(toolbar);
  TabControl1 = new QTabWidget(page);
  TabControl1->setObjectName(QStringLiteral("TabControl1"));
  box->addWidget(TabControl1, 1);

  // Input
  InputPage = Named(new QWidget, "InputPage");
  {
    auto* v = VBox(InputPage);
    // The four encoding radio buttons become children of one group box, so choosing one clears the
    // other three.
    v->addWidget(Group(InputPage, "", "Input encoding",
                       {InfileencodingsystemRadioButton, InfileencodingUTF16RadioButton,
                        InfileencodingUTF8RadioButton, InfileencodingANSIRadioButton}));
    v->addWidget(LoadTextFieldcheckbox);
    v->addWidget(CheckBox2);
    // The page-range checkbox and Edit5 share one row, so the range field sits next to the option
    // that uses it.
    auto* range = new QWidget(InputPage);
    auto* rh = HBox(range);
    rh->addWidget(PDFPageRangeCheckBox);
    rh->addWidget(Edit5);
    rh->addStretch();
    v->addWidget(range);
    v->addStretch();
  }
  TabControl1->addTab(Scrolled(InputPage), QStringLiteral("Input"));

  // Cleaning
  CleaningPage = Named(new QWidget, "CleaningPage");
  {
    auto* v = VBox(CleaningPage);
    // LabelledOption adds ComboBox1 together with its registered caption, if it has one.
    v->addWidget(LabelledOption("ComboBox1", CleaningPage));
    v->addWidget(CheckBox6);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox4, CheckBox5, CheckBox35, CheckBox44,
                                                      CheckBox39, CheckBox7, CheckBox47})
      v->addWidget(w);
    // The five line-break radio buttons get their own group, so they are exclusive only among
    // themselves.
    v->addWidget(Group(CleaningPage, "", "Single line breaks",
                       {RadioButton14, RadioButton4, RadioButton5, RadioButton6, RadioButton7}));
    for (QWidget* w : std::initializer_list<QWidget*>{
             CheckBox1, CheckBox26, CheckBox27, CheckBox42, CheckBox28, CheckBox31, CheckBox33,
             CheckBox45, CheckBox46, CheckBox43, CheckBox29, CheckBox21, CheckBox36})
      v->addWidget(w);
    v->addStretch();
  }
  TabControl1->addTab(Scrolled(CleaningPage), QStringLiteral("Cleaning"));

  // Ebooks
  TabItem2 = Named(new QWidget, "TabItem2");
  {
    auto* v = VBox(TabItem2);
    v->addWidget(UseGutenbergCheckBox8);
    v->addWidget(CheckBox9);
    auto* langRow = new QWidget(TabItem2);
    auto* lh = HBox(langRow);
    Label24 = Caption(langRow, QStringLiteral("Target language for eBook settings:"), "Label24");
    lh->addWidget(Label24);
    lh->addWidget(ComboBox2);
    lh->addStretch();
    v->addWidget(langRow);
    for (QWidget* w : std::initializer_list<QWidget*>{
             CheckBox3, CheckBox8, CheckBox20, CheckBox22, CheckBox24, CheckBox11, CheckBox12,
             CheckBox13, CheckBox14, CheckBox15, CheckBox16, CheckBox17, CheckBox18, CheckBox19,
             CheckBox23, RadioButtonreplacingCheckBox10, RadioButtonreplacingCheckBox48})
      v->addWidget(w);
    // The 20-pixel left margin indents the Edit6 row under the entry listed just before it.
    splitdialogueLayout = Named(new QWidget(TabItem2), "splitdialogueLayout");
    auto* sh = HBox(splitdialogueLayout);
    sh->setContentsMargins(20, 0, 0, 0);
    sh->addWidget(LabelledOption("Edit6", splitdialogueLayout));
    v->addWidget(splitdialogueLayout);
    v->addWidget(RadioButton18);
    v->addStretch();
  }
  TabControl1->addTab(Scrolled(TabItem2), QStringLiteral("Ebooks"));

  // Split files
  SplitFilesPage = Named(new QWidget, "SplitFilesPage");
  {
    auto* v = VBox(SplitFilesPage);
    v->addWidget(CheckBox30);
    // GroupBox4 and GroupBox5 each hold three radio buttons and one checkbox. Because the radio
    // buttons have different parents, each group keeps its own selection.
    GroupBox4 = Group(SplitFilesPage, "GroupBox4", "Match Settings",
                      {RadioButton1, RadioButton2, RadioButton3, CheckBox32});
    GroupBox5 = Group(SplitFilesPage, "GroupBox5", "Match Event Settings",
                      {RadioButton8, RadioButton9, RadioButton10, CheckBox38});
    v->addWidget(GroupBox4);
    v->addWidget(GroupBox5);
    // Label13 and SpeedButton3 are filled by FindEntries, and Memo1 below takes the remaining
    // height through stretch 1.
    v->addWidget(FindEntries(SplitFilesPage, Label13, "Label13", SpeedButton3, "SpeedButton3"));
    v->addWidget(Memo1, 1);
  }
  TabControl1->addTab(SplitFilesPage, QStringLiteral("Split Files"));

  // Cut strings
  CutStringsPage = Named(new QWidget, "CutStringsPage");
  {
    auto* v = VBox(CutStringsPage);
    v->addWidget(CheckBox40);
    GroupBox7 = Group(CutStringsPage, "GroupBox7", "Match Settings",
                      {RadioButton11, RadioButton12, RadioButton13, RadioButton15, CheckBox41});
    v->addWidget(GroupBox7);
    // Same find row as on the Split Files tab, filling Label18 and SpeedButton4 for this page.
    v->addWidget(FindEntries(CutStringsPage, Label18, "Label18", SpeedButton4, "SpeedButton4"));
    v->addWidget(Memo2, 1);
  }
  TabControl1->addTab(CutStringsPage, QStringLiteral("Cut Strings"));

  // Web Skip
  TabItem20 = Named(new QWidget, "TabItem20");
  {
    auto* v = VBox(TabItem20);
    auto* toolbarSkip = ToolBar(TabItem20, "WebSkipToolBar");
    auto* sb = static_cast<QHBoxLayout*>(toolbarSkip->layout());
    SpeedButton22 =
        Button(toolbarSkip, "SpeedButton22", "Delete unchecked", "Delete unchecked items");
    SpeedButton24 =
        Button(toolbarSkip, "SpeedButton24", "Save list", "Save the list of files and urls ...");
    sb->addWidget(SpeedButton22);
    sb->addWidget(SpeedButton24);
    sb->addStretch();
    v->addWidget(toolbarSkip);
    // The Web Skip grid gets no delegate or filters here; it only fills the rest of the tab.
    TMSFNCGrid4 = new TGrid(TabItem20, QStringLiteral("TMSFNCGrid4"));
    v->addWidget(TMSFNCGrid4, 1);
  }
  TabControl1->addTab(TabItem20, QStringLiteral("Web Skip"));
  return page;
}

// Builds the Sitemap page inside Layout28: a toolbar, TMSFNCGrid5 in Rectangle3, a second toolbar,
// and TMSFNCGrid3. Both grids have stretch 1, so they split spare height equally around Toolbar7.
QWidget* TForm1::BuildSitemapTab() {
  auto* page = new QWidget;
  auto* box = VBox(page);
  Layout28 = Named(new QWidget(page), "Layout28");
  auto* v = VBox(Layout28, 0);
  ToolBar2 = ToolBar(Layout28, "ToolBar2");
  auto* b2 = static_cast<QHBoxLayout*>(ToolBar2->layout());
  SpeedButton34 =
      Button(ToolBar2, "SpeedButton34", "Download", "Use selected sitemap and download its links");
  SpeedButton32 = Button(ToolBar2, "SpeedButton32", "Clear", "Clear sitemap data");
  b2->addWidget(SpeedButton34);
  b2->addWidget(SpeedButton32);
  b2->addStretch();
  v->addWidget(ToolBar2);
  Rectangle3 = Named(new QWidget(Layout28), "Rectangle3");
  TMSFNCGrid5 = new TGrid(Rectangle3, QStringLiteral("TMSFNCGrid5"));
  // Only column 1 of TMSFNCGrid5 gets a filter, while TMSFNCGrid3 below filters columns 1 to 4.
  TMSFNCGrid5->EnableFilters({1});
  VBox(Rectangle3, 0)->addWidget(TMSFNCGrid5);
  v->addWidget(Rectangle3, 1);
  Toolbar7 = ToolBar(Layout28, "Toolbar7");
  auto* b7 = static_cast<QHBoxLayout*>(Toolbar7->layout());
  SpeedButton33 = Button(Toolbar7, "SpeedButton33", "Open", "Open the selected website.");
  ClearSitemapsSpeedButton =
      Button(Toolbar7, "ClearSitemapsSpeedButton", "Clear", "Clear sitemap data");
  AddallfromsitemapSpeedButton = Button(Toolbar7, "AddallfromsitemapSpeedButton", "Add all",
                                        "Add all website addresses shown to queue");
  SpeedButton25 =
      Button(Toolbar7, "SpeedButton25", "Save list", "Save the list of files and urls ...");
  // The label starts empty and has stretch 1, so it fills the gap between the four buttons and
  // AniIndicator2, which stays at the right end.
  SitemapactionsLabel = Caption(Toolbar7, QString(), "SitemapactionsLabel");
  AniIndicator2 = new TBusySign(Toolbar7, QStringLiteral("AniIndicator2"));
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton33, ClearSitemapsSpeedButton,
                                                    AddallfromsitemapSpeedButton, SpeedButton25})
    b7->addWidget(w);
  b7->addWidget(SitemapactionsLabel, 1);
  b7->addWidget(AniIndicator2);
  v->addWidget(Toolbar7);
  TMSFNCGrid3 = new TGrid(Layout28, QStringLiteral("TMSFNCGrid3"));
  // A site map of thousands of pages is narrowed by domain or level; the address stays whole.
  TMSFNCGrid3->EnableFilters({1, 2, 3, 4});
  v->addWidget(TMSFNCGrid3, 1);
  box->addWidget(Layout28, 1);
  return page;
}

// Builds the Paste page: a toolbar with two buttons and two labelled switches, a caption, and a
// preview memo that takes the remaining height.
QWidget* TForm1::BuildPasteTab() {
  auto* page = new QWidget;
  auto* box = VBox(page);
  auto* toolbar = ToolBar(page, "PasteToolBar");
  auto* bar = static_cast<QHBoxLayout*>(toolbar->layout());
  SpeedButton8 = Button(toolbar, "SpeedButton8", "Paste", "Paste text from clipboard");
  SpeedButton21 = Button(toolbar, "SpeedButton21", "Preview", "Preview contents of clipboard");
  bar->addWidget(SpeedButton8);
  bar->addWidget(SpeedButton21);
  bar->addWidget(Caption(toolbar, QStringLiteral("Auto Detect:")));
  bar->addWidget(Switch1);
  bar->addWidget(Caption(toolbar, QStringLiteral("Auto Process:")));
  // Switch2 is placed here, but CreateOptions has already disabled it.
  bar->addWidget(Switch2);
  bar->addStretch();
  box->addWidget(toolbar);
  box->addWidget(
      Caption(page, QStringLiteral("Clipboard pre-processing preview (first 1024 characters):")));
  Memo3 = new QPlainTextEdit(page);
  Memo3->setObjectName(QStringLiteral("Memo3"));
  box->addWidget(Memo3, 1);
  return page;
}

// Builds the right strip in the same way as Panel8, with three page buttons plus Glyph6 and its
// own full-screen button. It returns OutTabControl itself, which has no count bar and no parent
// until BuildWindow adds it.
QWidget* TForm1::BuildRightPanel() {
  auto* bar = VBox(Panel9, 2);
  Panel9->setFixedWidth(44);
  SpeedButton5 = Button(Panel9, "SpeedButton5", "Prev", "Preview Tab");
  SpeedButton6 = Button(Panel9, "SpeedButton6", "Out", "Output Settings");
  SpeedButton7 = Button(Panel9, "SpeedButton7", "Log", "Log");
  outtab = new QButtonGroup(this);
  outtab->setObjectName(QStringLiteral("outtab"));
  for (TSpeedButton* b : {SpeedButton5, SpeedButton6, SpeedButton7}) {
    b->setCheckable(true);
    outtab->addButton(b);
    bar->addWidget(b);
  }
  SpeedButton5->setChecked(true);
  // Index 6 maps to empty text in SetImageIndex, so Glyph6 starts blank while still holding its
  // place in the strip.
  Glyph6 = new TGlyph(Panel9, QStringLiteral("Glyph6"), 6);
  bar->addWidget(Glyph6);
  bar->addStretch();
  SpeedButton19 = Button(Panel9, "SpeedButton19", "", "Full screen toggle for right panel");
  Glyph20 = new TGlyph(SpeedButton19, QStringLiteral("Glyph20"), 16);
  SpeedButton19->setText(Glyph20->text());
  Glyph20->hide();
  bar->addWidget(SpeedButton19);

  OutTabControl = new QStackedWidget;
  OutTabControl->setObjectName(QStringLiteral("OutTabControl"));
  TabItem14 = Named(BuildPreviewTab(), "TabItem14");
  TabItem15 = Named(BuildOutputSettingsTab(), "TabItem15");
  TabItem3 = Named(BuildLogTab(), "TabItem3");
  // The stack order Preview, Output settings, Log matches SpeedButton5, SpeedButton6 and
  // SpeedButton7 in outtab.
  for (QWidget* page : {TabItem14, TabItem15, TabItem3}) OutTabControl->addWidget(page);
  return OutTabControl;
}

// Builds the Preview page: an editing toolbar, two preview memos, and a metadata area split
// between text and producer metadata.
QWidget* TForm1::BuildPreviewTab() {
  auto* page = new QWidget;
  auto* box = VBox(page);
  auto* toolbar = ToolBar(page, "PreviewToolBar");
  auto* bar = static_cast<QHBoxLayout*>(toolbar->layout());
  SpeedButton23 = Button(toolbar, "SpeedButton23", "Undo", "Undo");
  SpeedButton20 = Button(toolbar, "SpeedButton20", "Redo", "Redo");
  CutallaboveSpeedButton =
      Button(toolbar, "CutallaboveSpeedButton", "Cut above", "Cut all text above cursor");
  CutallbelowSpeedButton =
      Button(toolbar, "CutallbelowSpeedButton", "Cut below", "Cut all text below cursor");
  NextChapterSpeedButton =
      Button(toolbar, "NextChapterSpeedButton", "\u25BC", "Go to next chapter/section break");
  SpeedButton37 =
      Button(toolbar, "SpeedButton37", "\u25B2", "Go to previous chapter/section break");
  SpeedButton38 =
      Button(toolbar, "SpeedButton38", "Find", "Find text in the preview (goes round the ends)");
  SpeedButton15 = Button(toolbar, "SpeedButton15", "Save", "Save current text to corpus folder");
  AniIndicator1 = new TBusySign(toolbar, QStringLiteral("AniIndicator1"));
  for (QWidget* w : std::initializer_list<QWidget*>{
           SpeedButton23, SpeedButton20, CutallaboveSpeedButton, CutallbelowSpeedButton,
           NextChapterSpeedButton, SpeedButton37, SpeedButton38, AniIndicator1})
    bar->addWidget(w);
  bar->addStretch();
  bar->addWidget(Caption(toolbar, QStringLiteral("Auto Save:")));
  bar->addWidget(Switch3);
  bar->addWidget(SpeedButton15);
  box->addWidget(toolbar);
  // The two memos differ only in the final flag passed in, and the alternate one starts hidden. A
  // hidden widget takes no layout space, so the visible memo (stretch 3) and Layout14 (stretch 1)
  // split spare height 3:1, giving the memo three quarters.
  ThePreviewMemo = new TPreviewMemo(page, QStringLiteral("ThePreviewMemo"), true);
  ThePreviewMemoAlt = new TPreviewMemo(page, QStringLiteral("ThePreviewMemoAlt"), false);
  ThePreviewMemoAlt->hide();
  box->addWidget(ThePreviewMemo, 3);
  box->addWidget(ThePreviewMemoAlt, 3);
  Layout14 = Named(new QWidget(page), "Layout14");
  auto* meta = VBox(Layout14, 0);
  Layout6 = Named(new QWidget(Layout14), "Layout6");
  auto* m6 = VBox(Layout6, 0);
  m6->addWidget(Caption(Layout6, QStringLiteral("Text Metadata")));
  TextMetadataMemo = new QPlainTextEdit(Layout6);
  TextMetadataMemo->setObjectName(QStringLiteral("TextMetadataMemo"));
  m6->addWidget(TextMetadataMemo);
  auto* producer = new QWidget(Layout14);
  auto* mp = VBox(producer, 0);
  mp->addWidget(Caption(producer, QStringLiteral("Producer Metadata")));
  ProducerMetadataMemo = new QPlainTextEdit(producer);
  ProducerMetadataMemo->setObjectName(QStringLiteral("ProducerMetadataMemo"));
  mp->addWidget(ProducerMetadataMemo);
  // Equal stretch gives the text and producer metadata memos half of Layout14 each.
  meta->addWidget(Layout6, 1);
  meta->addWidget(producer, 1);
  box->addWidget(Layout14, 1);
  return page;
}

// Builds the Output settings content in inner and returns it wrapped by Scrolled. The widget the
// caller names TabItem15 is therefore the scroll area, not inner.
QWidget* TForm1::BuildOutputSettingsTab() {
  auto* inner = new QWidget;
  auto* box = VBox(inner);
  auto* top = new QWidget(inner);
  auto* th = HBox(top);
  SpeedButton39 = Button(top, "SpeedButton39", "Back", "Back");
  th->addWidget(SpeedButton39);
  th->addStretch();
  box->addWidget(top);

  UseTheseSettingsLayout = Named(new QFrame(inner), "UseTheseSettingsLayout");
  {
    auto* v = VBox(UseTheseSettingsLayout);
    // The reason label starts empty and wraps, so long text set later grows downward instead of
    // widening the panel.
    UseTheseSettingsReasonLabel =
        Caption(UseTheseSettingsLayout, QString(), "UseTheseSettingsReasonLabel");
    UseTheseSettingsReasonLabel->setWordWrap(true);
    auto* row = new QWidget(UseTheseSettingsLayout);
    auto* h = HBox(row);
    h->addWidget(Caption(row, QStringLiteral("Use these settings and continue:")));
    UseTheseSettingsSpeedButton =
        Button(row, "UseTheseSettingsSpeedButton", "Continue", "Use these settings and continue");
    h->addWidget(UseTheseSettingsSpeedButton);
    h->addStretch();
    v->addWidget(UseTheseSettingsReasonLabel);
    v->addWidget(row);
  }
  box->addWidget(UseTheseSettingsLayout);

  auto* folderRow = new QWidget(inner);
  auto* fh = HBox(folderRow);
  fh->addWidget(Caption(folderRow, QStringLiteral("Output location:")));
  MainFolderEdit1 = new QLineEdit(folderRow);
  MainFolderEdit1->setObjectName(QStringLiteral("MainFolderEdit1"));
  // Read-only and outside the focus chain, so the path can't be typed into or tabbed to.
  // SpeedButton28 beside it is the control for choosing the folder.
  MainFolderEdit1->setReadOnly(true);
  MainFolderEdit1->setFocusPolicy(Qt::NoFocus);
  SpeedButton28 = Button(folderRow, "SpeedButton28", "\u2026",
                         "Change the output destination folder for all corpus files.");
  SpeedButton35 =
      Button(folderRow, "SpeedButton35", "\u27F3", "Refresh the Corpus and Category lists.");
  fh->addWidget(MainFolderEdit1, 1);
  fh->addWidget(SpeedButton28);
  fh->addWidget(SpeedButton35);
  box->addWidget(folderRow);

  box->addWidget(Caption(inner, QStringLiteral("Corpus (Folder) and Subfolder (Category):")));
  Layout15 = Named(new QWidget(inner), "Layout15");
  auto* lists = HBox(Layout15);
  // Builds one list panel and stores its list, edit and four buttons through reference parameters.
  // The list stretches above a row laid out as edit, +, ZIP, delete, "...". The edit's hint gains
  // a fixed suffix, for example "Enter a name for a new corpus, then press Enter or +". The + and
  // "..." buttons start disabled, and "..." is checkable.
  auto makePanel = [&](const char* panelName, QListWidget*& list, const char* listName,
                       QLineEdit*& edit, const char* editName, const char* editHint,
                       TSpeedButton*& create, const char* createName, const char* createHint,
                       TSpeedButton*& more, const char* moreName, TSpeedButton*& share,
                       const char* shareName, const char* shareHint, TSpeedButton*& remove,
                       const char* removeName, const char* removeHint) {
    auto* panel = Named(new QFrame(Layout15), panelName);
    auto* v = VBox(panel, 0);
    list = new QListWidget(panel);
    list->setObjectName(QString::fromLatin1(listName));
    // With sorting enabled, the list keeps its items sorted as entries are inserted.
    list->setSortingEnabled(true);
    v->addWidget(list, 1);
    auto* row = new QWidget(panel);
    auto* h = HBox(row);
    edit = new QLineEdit(row);
    edit->setObjectName(QString::fromLatin1(editName));
    const QString hint = QString::fromLatin1(editHint) + QStringLiteral(", then press Enter or +");
    edit->setPlaceholderText(hint);
    edit->setToolTip(hint);
    create = Button(row, createName, "+", createHint);
    create->setEnabled(false);
    more = Button(row, moreName, "...", "More options...");
    more->setCheckable(true);
    more->setEnabled(false);
    share = Button(row, shareName, "ZIP", shareHint);
    remove = Button(row, removeName, "\u2716", removeHint);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, create, share, remove, more})
      h->addWidget(w);
    // Stretch 1 on the edit lets it take the row's spare width while the buttons keep their size.
    h->setStretchFactor(edit, 1);
    v->addWidget(row);
    return panel;
  };
  Panel2 = makePanel("Panel2", SelectCorpusListBox, "SelectCorpusListBox", Edit4, "Edit4",
                     "Enter a name for a new corpus", SpeedButton26, "SpeedButton26",
                     "Create new folder using the new corpus name", SpeedButton30, "SpeedButton30",
                     ShareSelectedCorpusSpeedButton, "ShareSelectedCorpusSpeedButton",
                     "ZIP selected corpus...", DeleteSelectedCorpusSpeedButton,
                     "DeleteSelectedCorpusSpeedButton", "Delete selected corpus...");
  Panel3 = makePanel("Panel3", SelectCategoryListBox, "SelectCategoryListBox", Edit2, "Edit2",
                     "Enter a name for a new Category (to be used as subfolder)", SpeedButton27,
                     "SpeedButton27", "Create new subfolder using the new category name",
                     SpeedButton31, "SpeedButton31", ShareSelectedCategorySpeedButton,
                     "ShareSelectedCategorySpeedButton", "ZIP selected category...",
                     DeleteSelectedCategorySpeedButton, "DeleteSelectedCategorySpeedButton",
                     "Delete selected category...");
  // Layout16 and Panel2 refer to the same widget, so changes through either field affect the
  // corpus panel.
  Layout16 = Panel2;
  lists->addWidget(Panel2, 1);
  lists->addWidget(Panel3, 1);
  box->addWidget(Layout15, 1);

  // Two equal columns: the Edit3 and SpinBox1/2 options with CheckBox25, and the zero-padding
  // options with CheckBox37 and SpinBox3/4.
  Layout20 = Named(new QWidget(inner), "Layout20");
  auto* counters = HBox(Layout20);
  Layout21 = Named(new QWidget(Layout20), "Layout21");
  auto* c21 = VBox(Layout21, 0);
  c21->addWidget(LabelledOption("Edit3", Layout21));
  c21->addWidget(LabelledOption("SpinBox1", Layout21));
  c21->addWidget(LabelledOption("SpinBox2", Layout21));
  c21->addWidget(CheckBox25);
  auto* c22w = new QWidget(Layout20);
  auto* c22 = VBox(c22w, 0);
  Label11 = Caption(c22w, QStringLiteral("Zero padding:"), "Label11");
  c22->addWidget(CheckBox37);
  c22->addWidget(Label11);
  c22->addWidget(LabelledOption("SpinBox3", c22w));
  c22->addWidget(LabelledOption("SpinBox4", c22w));
  counters->addWidget(Layout21, 1);
  counters->addWidget(c22w, 1);
  box->addWidget(Layout20);

  Layout25 = Named(new QWidget(inner), "Layout25");
  auto* kinds = HBox(Layout25);
  // The four output radio buttons share Layout26 as parent, so they are exclusive among
  // themselves.
  Layout26 = Group(
      Layout25, "Layout26", "Output",
      {OutputUTF8RadioButton, OutputUTF16RadioButton, OutputWordRadioButton, OutputXMLRadioButton});
  auto* wrap = Group(Layout25, "", "Text files", {CheckBox34});
  // The cast holds because Group installs a VBox. The stretch keeps CheckBox34 at the top when the
  // group is stretched to the height of the Output group beside it.
  static_cast<QVBoxLayout*>(wrap->layout())->addStretch();
  kinds->addWidget(Layout26, 1);
  kinds->addWidget(wrap, 1);
  box->addWidget(Layout25);
  box->addStretch();
  return Scrolled(inner);
}

// Builds the Log page: a toolbar, the log grid with stretch 3, and SaveLogMemo1 with stretch 1, so
// the grid gets three quarters of spare height.
QWidget* TForm1::BuildLogTab() {
  auto* page = new QWidget;
  auto* box = VBox(page);
  auto* toolbar = ToolBar(page, "LogToolBar");
  auto* bar = static_cast<QHBoxLayout*>(toolbar->layout());
  SpeedButton40 = Button(toolbar, "SpeedButton40", "Back", "Back");
  SpeedButton11 = Button(toolbar, "SpeedButton11", "Clear", "Clear the log");
  SpeedButton13 = Button(toolbar, "SpeedButton13", "Save", "Save a copy of the log");
  SpeedButton29 = Button(toolbar, "SpeedButton29", "Save as", "Save a copy of the log");
  for (QWidget* w :
       std::initializer_list<QWidget*>{SpeedButton40, SpeedButton11, SpeedButton13, SpeedButton29})
    bar->addWidget(w);
  bar->addStretch();
  box->addWidget(toolbar);
  TMSFNCGrid2 = new TGrid(page, QStringLiteral("TMSFNCGrid2"));
  TMSFNCGrid2->setItemDelegate(new TListCellDelegate(TMSFNCGrid2, 2));
  // Only columns 5, 6 and 11 are editable, and columns 7 and 8 are marked as number columns.
  TMSFNCGrid2->Model().SetEditableColumns({5, 6, 11});
  TMSFNCGrid2->Model().SetNumberColumns({7, 8});
  // Editing starts only on double-click or the platform edit key, so typing over a selected cell
  // does not open an editor.
  TMSFNCGrid2->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed);
  box->addWidget(TMSFNCGrid2, 3);
  SaveLogMemo1 = new QPlainTextEdit(page);
  SaveLogMemo1->setObjectName(QStringLiteral("SaveLogMemo1"));
  box->addWidget(SaveLogMemo1, 1);
  return page;
}
