// The XLSX reading of the workbook reader: the package's workbook part and its relationships give
// the sheets in order; the shared strings, the cell styles' font colours, each sheet's cells
// (shared and inline strings, rich-text runs, "_xHHHH_" escapes, numbers, booleans, errors) and
// its comments part are read into the sheets, every cell and text charged to the workbook's caps.
#include <charconv>
#include <memory>
#include <string>

#include "docconv/ooxml/OORelations.h"
#include "platform/Exceptions.h"
#include "platform/XMLExpat.h"
#include "platform/XMLNode.h"
#include "platform/ZipPackage.h"
#include "worker/workbook/WorkbookReading.h"

namespace {

// The part of an element or attribute name after its prefix: transitional and strict files
// and files with other prefixes ("x:c") read alike.
UStringView Local(UStringView name) {
  // Only the first colon splits the name, so "a:b:c" gives "b:c"; a name without a colon comes
  // back whole.
  const size_t colon = name.find(u':');
  return colon == UStringView::npos ? name : name.substr(colon + 1);
}

// Returns the value of the first attribute whose local name matches. A missing attribute gives a
// reference to a function-local static empty string that stays valid after the call, so a missing
// attribute and an empty one read the same.
const UString& Attr(const std::vector<TXMLExpatSession::TAttribute>& attributes,
                    UStringView localName) {
  static const UString empty;
  for (const auto& a : attributes)
    if (Local(*a.Name) == localName) return a.Value;
  return empty;
}

// Same lookup as Attr, over a parsed node's attributes instead of the streaming parser's list.
const UString& NodeAttr(const THtXMLNode& node, UStringView localName) {
  static const UString empty;
  for (size_t i = 0; i < node.AttributeCount(); ++i) {
    const auto& a = node.AttributeAt(i);
    if (Local(a.Name) == localName) return a.Value;
  }
  return empty;
}

// Looks at direct children only, in document order; grandchildren are not searched.
std::vector<const THtXMLNode*> ChildrenNamed(const THtXMLNode& node, UStringView localName) {
  std::vector<const THtXMLNode*> found;
  for (size_t i = 0; i < node.ChildCount(); ++i)
    if (Local(node.Child(i)->Tag()) == localName) found.push_back(node.Child(i));
  return found;
}

const THtXMLNode* FirstNamed(const THtXMLNode& node, UStringView localName) {
  for (const THtXMLNode* n = node.FirstChild(); n; n = n->NextInDocument(&node))
    if (Local(n->Tag()) == localName) return n;
  return nullptr;
}

// Rich-text runs joined: every "t" below `node`, leaving out phonetic runs ("rPh").
void CollectRunText(const THtXMLNode& node, UString& out) {
  // Descends into every element that is neither "t" nor "rPh", so the "t" inside each "r" run is
  // reached; a "t" is taken whole with TextContent and not searched further.
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    const THtXMLNode& child = *node.Child(i);
    const UStringView name = Local(child.Tag());
    if (name == u"rPh") continue;
    if (name == u"t") out += child.TextContent();
    else CollectRunText(child, out);
  }
}

bool ParseInt(UStringView text, long long& value) {
  const std::string ascii = Utf16ToUtf8(text);
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // Accepts only when from_chars used every byte, so "12x", " 12" and "" fail. A leading '-' is
  // accepted and '+' is not.
  return result.ec == std::errc() && result.ptr == ascii.data() + ascii.size();
}

// "AB12" -> column 27, row 11 (both 0-based); false for anything else.
bool ParseCellRef(UStringView ref, int& column, int& row) {
  size_t i = 0;
  long long col = 0;
  while (i < ref.size() &&
         ((ref[i] >= u'A' && ref[i] <= u'Z') || (ref[i] >= u'a' && ref[i] <= u'z'))) {
    // Letters are base-26 digits with A=1, and `| 0x20` folds upper case to lower: "AB" gives
    // 1*26+2 = 28, which becomes column 27 after the -1 below.
    col = col * 26 + ((ref[i] | 0x20) - u'a' + 1);
    // The check runs after each letter, so a long run of letters is rejected before col can grow
    // large.
    if (col > kMaxSheetColumns) return false;
    ++i;
  }
  // Rejects a reference with no letters, and one with letters but no row digits such as "AB".
  if (i == 0 || i == ref.size()) return false;
  long long r = 0;
  // The digits must be the whole rest of the reference, so "A0" and "A1:B2" fail.
  if (!ParseInt(ref.substr(i), r) || r < 1 || r > kMaxSheetRows) return false;
  column = static_cast<int>(col - 1);
  row = static_cast<int>(r - 1);
  return true;
}

// Eight hex digits are read as written, as ARGB. Six are read as RGB with alpha FF added, so
// "FF0000" gives 0xFFFF0000. Any other length, or any non-hex digit, gives 0, which the sheet
// parser treats as no colour.
uint32_t ParseRgb(UStringView text) {
  uint32_t value = 0;
  if (text.size() != 8 && text.size() != 6) return 0;
  for (char16_t ch : text) {
    int digit;
    if (ch >= u'0' && ch <= u'9') digit = ch - u'0';
    else if (ch >= u'A' && ch <= u'F') digit = ch - u'A' + 10;
    else if (ch >= u'a' && ch <= u'f') digit = ch - u'a' + 10;
    else return 0;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return text.size() == 6 ? value | 0xFF000000u : value;
}

// The shared strings and style colours must be filled before any sheet is parsed, because
// TSheetParser holds references to both. The cell budget is one for the whole workbook.
class TXlsxPackage {
 public:
  explicit TXlsxPackage(std::span<const uint8_t> bytes) : zip_(TZipFile::OpenMemory(bytes)) {}

  std::vector<TSheet> Read();

 private:
  bool Has(const UString& part) const { return zip_->IndexOf(part) >= 0; }
  std::string Part(const UString& part) {
    const std::vector<uint8_t> b = zip_->Bytes(part);
    return std::string(b.begin(), b.end());
  }
  std::unique_ptr<TOORelations> Relations(const UString& part);
  void ReadSharedStrings(const UString& part);
  void ReadStyles(const UString& part);
  void ReadSheet(const UString& part, TSheet& sheet);
  void ReadComments(const UString& part, TSheet& sheet);

  std::unique_ptr<TZipFile> zip_;
  TSharedStrings shared_;
  std::vector<uint32_t> styleColors_;  // font colour per cell style index
  TCellBudget cells_;
};

// A part's relationships live in "_rels/<name>.rels" beside it: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels", and the empty name gives "_rels/.rels", the package's own. A
// missing rels part gives an empty set with its base path set, so every lookup in it finds
// nothing.
std::unique_ptr<TOORelations> TXlsxPackage::Relations(const UString& part) {
  const size_t slash = part.rfind(u'/');
  const UString folder = slash == UString::npos ? UString() : part.substr(0, slash + 1);
  const UString name = slash == UString::npos ? part : part.substr(slash + 1);
  auto rels = std::make_unique<TOORelations>();
  rels->BasePath = folder;
  const UString relsPart = folder + u"_rels/" + name + u".rels";
  if (Has(relsPart)) rels->Parse(Part(relsPart));
  return rels;
}

// Relationship target of the first relationship whose type ends in `typeTail`.
UString TargetOfType(const TOORelations& rels, UStringView typeTail) {
  // The type is matched by its suffix, so any namespace URI in front of the tail matches. External
  // targets name nothing inside the zip and are skipped. Gives empty when nothing matches.
  for (const THtXMLNode* rel : ChildrenNamed(rels, u"Relationship"))
    if (NodeAttr(*rel, u"Type").ends_with(typeTail) && NodeAttr(*rel, u"TargetMode") != u"External")
      return rels.RelativetoAbsolute(NodeAttr(*rel, u"Target"));
  return UString();
}

// Each "si" opens a new entry. Text is appended only inside a "t" of that entry and outside any
// phonetic run, so the runs of a rich-text item join into one string. phonetic_ is a depth
// counter.
class TSharedStringsParser : public TXMLExpatSession {
 public:
  explicit TSharedStringsParser(std::vector<UString>& out) : out_(out) {}

 protected:
  void OnStartElement(const UString& name, std::vector<TAttribute>&) override {
    const UStringView n = Local(name);
    if (n == u"si") {
      out_.emplace_back();
      inItem_ = true;
    } else if (n == u"rPh") {
      ++phonetic_;
    } else if (n == u"t") {
      inText_ = true;
    }
  }
  void OnEndElement(const UString& name) override {
    const UStringView n = Local(name);
    if (n == u"si") inItem_ = false;
    else if (n == u"rPh") --phonetic_;
    else if (n == u"t") inText_ = false;
  }
  void OnText(UString&& text) override {
    // out_.back() exists whenever inItem_ is set, because inItem_ is only set right after
    // emplace_back.
    if (inItem_ && inText_ && phonetic_ == 0) out_.back() += DecodeOoxmlEscapes(text);
  }

 private:
  std::vector<UString>& out_;
  bool inItem_ = false, inText_ = false;
  int phonetic_ = 0;
};

void TXlsxPackage::ReadSharedStrings(const UString& part) {
  // With no relationship, or no such part in the zip, the table stays empty, and any "s" cell
  // later throws in StoreCell.
  if (part.empty() || !Has(part)) return;
  std::vector<UString> strings;
  TSharedStringsParser parser(strings);
  parser.Run(Part(part));
  // Each string is passed to the table together with the workbook's cell budget as it is added.
  for (UString& text : strings) shared_.Add(std::move(text), cells_);
}

// styleColors_ ends up indexed like cellXfs. Each xf takes its font's colour, and each font takes
// the rgb of its last "color" child. A colour with no rgb attribute, such as a theme or indexed
// one, gives 0.
void TXlsxPackage::ReadStyles(const UString& part) {
  if (part.empty() || !Has(part)) return;
  THtXMLNode root;
  root.Parse(Part(part));
  std::vector<uint32_t> fontColors;
  if (const THtXMLNode* fonts = FirstNamed(root, u"fonts"))
    for (const THtXMLNode* font : ChildrenNamed(*fonts, u"font")) {
      uint32_t color = 0;
      for (const THtXMLNode* c : ChildrenNamed(*font, u"color"))
        color = ParseRgb(NodeAttr(*c, u"rgb"));
      fontColors.push_back(color);
    }
  if (const THtXMLNode* xfs = FirstNamed(root, u"cellXfs"))
    for (const THtXMLNode* xf : ChildrenNamed(*xfs, u"xf")) {
      // Starting at -1 makes a missing or unparsable fontId give colour 0. The xf still takes its
      // slot, so later style indexes stay aligned.
      long long font = -1;
      ParseInt(NodeAttr(*xf, u"fontId"), font);
      styleColors_.push_back(font >= 0 && static_cast<size_t>(font) < fontColors.size()
                                 ? fontColors[static_cast<size_t>(font)]
                                 : 0);
    }
}

// Streams one worksheet and ignores everything outside sheetData. row_ and column_ carry the
// position forward, so rows and cells without an "r" follow the previous one. A cell's type,
// colour and text are gathered between its tags and stored on its end tag.
class TSheetParser : public TXMLExpatSession {
 public:
  TSheetParser(TSheet& sheet, TCellBudget& cells, TSharedStrings& shared,
               const std::vector<uint32_t>& styleColors)
      : sheet_(sheet), cells_(cells), shared_(shared), styleColors_(styleColors) {}

 protected:
  void OnStartElement(const UString& name, std::vector<TAttribute>& attributes) override {
    const UStringView n = Local(name);
    if (n == u"sheetData") {
      inData_ = true;
    } else if (!inData_) {
      return;
    } else if (n == u"row") {
      long long r = 0;
      // An "r" gives the row directly, 1-based and range-checked. Without one, the row follows the
      // previous one, and since row_ starts at -1 the first is row 0. column_ is reset so the
      // row's first unreferenced cell lands in column 0.
      if (ParseInt(Attr(attributes, u"r"), r)) {
        if (r < 1 || r > kMaxSheetRows)
          throw EHtOfficeException("Row number out of range in a sheet");
        row_ = static_cast<int>(r - 1);
      } else {
        ++row_;
      }
      column_ = -1;
    } else if (n == u"c") {
      const UString& ref = Attr(attributes, u"r");
      int column = 0, row = 0;
      // A reference sets both coordinates, overriding the enclosing row's number. Without one, the
      // cell goes one column right of the previous cell, in row 0 if no row has been seen yet.
      if (!ref.empty()) {
        if (!ParseCellRef(ref, column, row))
          throw EHtOfficeException("Bad cell reference in a sheet");
        row_ = row;
        column_ = column;
      } else {
        if (row_ < 0) row_ = 0;
        if (++column_ >= kMaxSheetColumns) throw EHtOfficeException("Too many columns in a sheet");
      }
      // The type is empty for a plain number cell, which falls to the last branch of StoreCell.
      type_ = Attr(attributes, u"t");
      long long style = 0;
      color_ = 0;
      // A missing style, or a style index past the end of styleColors_, leaves the colour at 0.
      if (ParseInt(Attr(attributes, u"s"), style) && style >= 0 &&
          static_cast<size_t>(style) < styleColors_.size())
        color_ = styleColors_[static_cast<size_t>(style)];
      value_.clear();
      inCell_ = true;
      // hasValue_ is set only by a "v" or "t" child, so an empty <c/> is stored only when it
      // carries a colour.
      hasValue_ = false;
    } else if (inCell_ && n == u"v") {
      inValue_ = true;
      hasValue_ = true;
    } else if (inCell_ && n == u"rPh") {
      ++phonetic_;
    } else if (inCell_ && n == u"t") {
      // A "t" inside a phonetic run opens without collecting. The "t" runs of a rich inline string
      // all append to the same value_.
      inValue_ = phonetic_ == 0;
      hasValue_ = true;
    }
  }

  void OnEndElement(const UString& name) override {
    const UStringView n = Local(name);
    if (n == u"sheetData") inData_ = false;
    else if (n == u"v" || n == u"t") inValue_ = false;
    else if (n == u"rPh") --phonetic_;
    else if (n == u"c" && inCell_) {
      inCell_ = false;
      StoreCell();
    }
  }

  void OnText(UString&& text) override {
    // Text is collected raw. Escapes are decoded in StoreCell only for the text types, so error
    // values keep "_xHHHH_" as written.
    if (inValue_) value_ += text;
  }

 private:
  void StoreCell() {
    // A cell with neither a value nor a colour is never created, so it costs the budget nothing; a
    // coloured empty cell is created to carry its colour.
    if (!hasValue_ && color_ == 0) return;
    TSheetCell& cell = cells_.At(sheet_, column_, row_);
    cell.FontColor = color_;
    if (!hasValue_) return;
    if (type_ == u"s") {
      long long index = -1;
      // value_ is a 0-based index into the shared table: "3" takes the fourth string.
      if (!ParseInt(value_, index) || index < 0 || static_cast<size_t>(index) >= shared_.size())
        throw EHtOfficeException("Shared string index out of range in a sheet");
      cell.Kind = TSheetCellKind::Text;
      cell.Text = shared_.Name(static_cast<size_t>(index), cells_);
    } else if (type_ == u"b") {
      cell.Kind = TSheetCellKind::Boolean;
      // The comparison is case-sensitive, so anything but "1" or "true" is false; "TRUE", for
      // example, gives "0".
      cell.Text = value_ == u"1" || value_ == u"true" ? u"1" : u"0";
    } else if (type_ == u"e") {
      cell.Kind = TSheetCellKind::Error;
      // The budget is charged with the raw length. Decoding only shortens text, since seven
      // characters become one.
      cells_.TakeText(value_.size());
      cell.Text = value_;
    } else if (type_ == u"inlineStr" || type_ == u"str" || type_ == u"d") {
      cell.Kind = TSheetCellKind::Text;
      cells_.TakeText(value_.size());
      cell.Text = DecodeOoxmlEscapes(value_);
    } else {
      // Any other type, including "n" and no type at all, is parsed as a double from the trimmed
      // value and must be consumed whole. "1.5" becomes a number, while "" or "abc" is kept as
      // text, untrimmed.
      const std::string ascii = Utf16ToUtf8(Trim(value_));
      double number = 0;
      const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), number);
      if (result.ec == std::errc() && result.ptr == ascii.data() + ascii.size() && !ascii.empty()) {
        cell.Kind = TSheetCellKind::Number;
        cell.Number = number;
        cell.Text = NumberText(number);
      } else {
        cell.Kind = TSheetCellKind::Text;
        cells_.TakeText(value_.size());
        cell.Text = value_;
      }
    }
  }

  TSheet& sheet_;
  TCellBudget& cells_;
  TSharedStrings& shared_;
  const std::vector<uint32_t>& styleColors_;
  bool inData_ = false, inCell_ = false, inValue_ = false, hasValue_ = false;
  int phonetic_ = 0;
  int row_ = -1, column_ = -1;
  UString type_, value_;
  uint32_t color_ = 0;
};

// Cells are read first and the comments after them, through the sheet's own relationships. A
// comment on a cell without a value creates that cell; a comment on an existing cell is added to
// it.
void TXlsxPackage::ReadSheet(const UString& part, TSheet& sheet) {
  TSheetParser parser(sheet, cells_, shared_, styleColors_);
  parser.Run(Part(part));
  const auto rels = Relations(part);
  const UString comments = TargetOfType(*rels, u"/comments");
  if (!comments.empty() && Has(comments)) ReadComments(comments, sheet);
}

void TXlsxPackage::ReadComments(const UString& part, TSheet& sheet) {
  THtXMLNode root;
  root.Parse(Part(part));
  const THtXMLNode* list = FirstNamed(root, u"commentList");
  if (!list) return;
  for (const THtXMLNode* comment : ChildrenNamed(*list, u"comment")) {
    int column = 0, row = 0;
    // A comment whose ref is not a single cell is skipped.
    if (!ParseCellRef(NodeAttr(*comment, u"ref"), column, row)) continue;
    UString text;
    // A comment without a "text" element is still stored, with an empty comment.
    if (const THtXMLNode* body = FirstNamed(*comment, u"text")) CollectRunText(*body, text);
    // Charged for each comment read: a comments part that several sheets name (or a sheet that
    // several entries name) gives each of them copies of its own.
    cells_.TakeText(text.size());
    // The escapes are decoded once the whole text is collected, so an escape split across runs is
    // still decoded.
    cells_.At(sheet, column, row).Comment = DecodeOoxmlEscapes(text);
  }
}

std::vector<TSheet> TXlsxPackage::Read() {
  // Steps in order: package relationships, workbook part, its relationships, then shared strings
  // and styles before any sheet, because the sheet parser reads both. The sheets follow in
  // workbook order.
  const auto packageRels = Relations(UString());
  UString workbook = TargetOfType(*packageRels, u"/officeDocument");
  // Without an officeDocument relationship, the usual workbook path is tried.
  if (workbook.empty()) workbook = u"xl/workbook.xml";
  if (!Has(workbook)) throw EHtOfficeException("The package holds no workbook");
  const auto rels = Relations(workbook);
  ReadSharedStrings(TargetOfType(*rels, u"/sharedStrings"));
  ReadStyles(TargetOfType(*rels, u"/styles"));

  THtXMLNode root;
  root.Parse(Part(workbook));
  std::vector<TSheet> sheets;
  const THtXMLNode* list = FirstNamed(root, u"sheets");
  // A workbook without a sheets list gives no sheets rather than an error.
  if (!list) return sheets;
  for (const THtXMLNode* entry : ChildrenNamed(*list, u"sheet")) {
    // The relationship id is the attribute "id" in the relationships namespace, whatever its
    // prefix; the plain "sheetId" is a different attribute.
    UString id;
    for (size_t i = 0; i < entry->AttributeCount(); ++i) {
      const auto& a = entry->AttributeAt(i);
      if (a.Name.find(u':') != UString::npos && Local(a.Name) == u"id") id = a.Value;
    }
    const UString part = rels->GetFileName(id);
    // Chart sheets and dialog sheets have no cells to read.
    if (part.empty() || !Has(part)) continue;
    TSheet sheet;
    sheet.Name = NodeAttr(*entry, u"name");
    cells_.StartSheet();
    ReadSheet(part, sheet);
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

}  // namespace

// Replaces each "_x" plus four hex digits plus "_" with that UTF-16 unit, so "a_x000D_b" gives a,
// CR, b. A non-hex digit leaves the underscore literal, and scanning goes on at the next
// character. The output is not rescanned, so "_x005F_x0041_" gives "_x0041_".
UString DecodeOoxmlEscapes(UStringView text) {
  // Text without "_x" is copied as it is.
  if (text.find(u"_x") == UStringView::npos) return UString(text);
  UString out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // The closing underscore at i+6 must lie inside the text, so an escape cut short at the end
    // stays literal.
    if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
      uint32_t code = 0;
      bool hex = true;
      for (size_t k = i + 2; k < i + 6 && hex; ++k) {
        const char16_t ch = text[k];
        if (ch >= u'0' && ch <= u'9') code = code * 16 + (ch - u'0');
        else if (ch >= u'A' && ch <= u'F') code = code * 16 + (ch - u'A' + 10);
        else if (ch >= u'a' && ch <= u'f') code = code * 16 + (ch - u'a' + 10);
        else hex = false;
      }
      if (hex) {
        out += static_cast<char16_t>(code);
        i += 7;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// The zip opens in the constructor and the whole workbook is read in one call. Any exception
// thrown by the readers above reaches the caller, and no partial list of sheets is returned.
std::vector<TSheet> ReadXlsxWorkbook(std::span<const uint8_t> bytes) {
  TXlsxPackage package(bytes);
  return package.Read();
}
