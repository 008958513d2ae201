// The DOCX writer (DOCXWriter.h). In this file, in order:
//   helpers      text cleaning, spans, dates, picture signatures and sizes
//   table state  THtmlImportData
//   page width   HTMLMinContentWidth: the widest run of text that cannot be broken
//   package      page size, numbering, content types, core properties, saving
//   import       ImportHTML and ImportNode's steps: text, opening an element (paragraph,
//                table, row, cell), what a tag adds, the children (runs of inline elements that
//                hold blocks become one-row tables, positioned groups are left out), closing
//   pieces       body, blocks, paragraphs, runs, pictures, continuation cells, HoldsBlock
#include "docconv/docx/DOCXWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <optional>
#include <unordered_set>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXDrawingNodes.h"
#include "docconv/docx/DOCXNode.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXRunNodes.h"
#include "docconv/docx/DOCXTableNodes.h"
#include "docconv/ooxml/OORelations.h"
#include "drawing/fonts/FontEmbedding.h"
#include "platform/ElementStyle.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/Numbers.h"
#include "platform/UString.h"
#include "platform/ZipPackage.h"

namespace {

constexpr const char16_t* kHyperlinkType =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

bool IsBlock(TDisplay d) { return d == TDisplay::Block || d == TDisplay::ListItem; }
bool IsInlineDisplay(TDisplay d) { return d == TDisplay::Inline || d == TDisplay::InlineBlock; }

// Characters that stand alone between break points: East Asian wide and full-width letters.
bool IsWideChar(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool IsBlankText(UStringView text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0x20; });
}

// Control characters become blanks; tab, line feed and carriage return stay.
UString CleanText(UStringView text) {
  UString out(text);
  for (char16_t& c : out)
    if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) c = u' ';
  return out;
}

// Reads an optional sign and decimal digits after leading spaces or tabs, ignoring anything after
// the digits. For example, " 3px" gives 3 and true, "-2" gives -2 and true, and "x" gives false
// with value left at 0. OpenCell discards the result and clamps the value, so a failed or negative
// span becomes 1.
bool ParseSpan(const UString& text, int64_t& value) {
  value = 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  const size_t start = i;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    // Capping each step at 2^40 keeps an endless run of digits from overflowing int64_t; callers
    // clamp far below that anyway.
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t{1} << 40);
    ++i;
  }
  // With no digits the value is still 0, whatever sign was read.
  if (i == start) return false;
  if (negative) value = -value;
  return true;
}

// "yyyy-mm-ddThh:nn:ssZ" of days since 1899-12-30.
UString W3CDateTime(double days) {
  // Rounds to whole seconds, then subtracts 25569 days, the span from 1899-12-30 to 1970-01-01,
  // giving seconds since 1970. For example, 25569.5 gives 43200, which is 1970-01-01T12:00:00Z.
  const double seconds = std::floor(days * 86400.0 + 0.5) - 25569.0 * 86400.0;
  // The bounds are 0001-01-01 and 10000-01-01 in seconds since 1970, so only years 1 to 9999 are
  // written. The negated form also rejects NaN. Out of range gives an empty string.
  if (!(seconds > -62135596800.0 && seconds < 253402300800.0)) return {};
  const int64_t s = static_cast<int64_t>(seconds);
  // Floor division for negative seconds: -1 gives day -1 and secs 86399, not day 0 and secs -1.
  int64_t z = (s >= 0 ? s : s - 86399) / 86400;
  const int64_t secs = s - z * 86400;
  // Counts days from 0000-03-01, so each leap day falls at the end of its counted year.
  z += 719468;
  // An era is 400 years of 146097 days; doe is the day within it, from 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Removes the leap days before doe so that dividing by 365 gives the year of the era.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March, as mp 0 to 11. The 153-day blocks of five months set where each month
  // starts.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // mp 10 and 11 are January and February.
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next calendar year, because the counted year began in
  // March.
  const int64_t y = yoe + era * 400 + (m <= 2);
  // Room for six numbers of any size, though the range check above keeps each within its field.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d),
                static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                static_cast<long long>(secs % 60));
  return AsciiToUtf16(buffer);
}

// The extension a picture's bytes are stored under, from their signature; empty for what the
// package cannot hold as a picture (SVG text, which no converter here turns into a metafile).
UString PictureExtension(const std::vector<uint8_t>& b) {
  auto starts = [&](std::initializer_list<uint8_t> sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
  };
  if (starts({0x89, 'P', 'N', 'G'})) return u"png";
  if (starts({0xFF, 0xD8})) return u"jpg";
  if (starts({'G', 'I', 'F', '8'})) return u"gif";
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return u"tiff";
  if (starts({0xD7, 0xCD, 0xC6, 0x9A})) return u"wmf";
  // An EMF file opens with record type 1 and holds its " EMF" signature at byte 40, so 44 bytes
  // are needed before looking.
  if (b.size() >= 44 && starts({1, 0, 0, 0}) && b[40] == ' ' && b[41] == 'E' && b[42] == 'M' &&
      b[43] == 'F')
    return u"emf";
  if (starts({'B', 'M'})) return u"bmp";
  return {};
}

// The pixel size a PNG, GIF, BMP or JPEG picture gives itself; 0 by 0 for others.
std::pair<int64_t, int64_t> IntrinsicSize(const std::vector<uint8_t>& b, UStringView ext) {
  // Big-endian and little-endian reads of n bytes at an offset. Callers check the length before
  // reading.
  auto be = [&](size_t at, int n) {
    int64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + i];
    return v;
  };
  auto le = [&](size_t at, int n) {
    int64_t v = 0;
    for (int i = n; i-- > 0;) v = v << 8 | b[at + i];
    return v;
  };
  // Width and height are 32-bit big-endian at bytes 16 and 20, in the IHDR chunk.
  if (ext == u"png" && b.size() >= 24) return {be(16, 4), be(20, 4)};
  if (ext == u"gif" && b.size() >= 10) return {le(6, 2), le(8, 2)};
  // A negative BMP height marks rows stored top-down, so its magnitude is the height.
  if (ext == u"bmp" && b.size() >= 26)
    return {le(18, 4), std::abs(static_cast<int32_t>(le(22, 4)))};
  if (ext == u"jpg") {
    // Walks the segments after the start marker. at + 9 < size keeps the reads of the frame header
    // (up to at + 8) inside the bytes. The walk stops at any byte that is not a marker.
    for (size_t at = 2; at + 9 < b.size();) {
      if (b[at] != 0xFF) break;
      const uint8_t marker = b[at + 1];
      // The start-of-frame markers are C0 to CF, except C4, C8 and CC, which are other segment
      // kinds. The frame header holds the height at +5 and the width at +7, and they are returned
      // width first.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        return {be(at + 7, 2), be(at + 5, 2)};
      // A segment's length counts its own two bytes but not the marker, so the next marker is 2 +
      // length on.
      at += 2 + static_cast<size_t>(be(at + 2, 2));
    }
  }
  return {0, 0};
}

}  // namespace

// ---- Table state.

void THtmlImportData::Reserve(int64_t column) {
  if (column >= static_cast<int64_t>(RowSpanLeft.size())) {
    const size_t size = static_cast<size_t>(std::min<int64_t>(kColumns, column + 1));
    RowSpanLeft.resize(size, 0);
    ColSpan.resize(size, 0);
    ColWidth.resize(size, 0);
  }
}
// Columns outside the arrays read as 0, meaning no row span, column span or width recorded there.
int32_t THtmlImportData::RowSpanAt(int64_t column) const {
  return column >= 0 && column < static_cast<int64_t>(RowSpanLeft.size()) ? RowSpanLeft[column] : 0;
}
int32_t THtmlImportData::ColSpanAt(int64_t column) const {
  return column >= 0 && column < static_cast<int64_t>(ColSpan.size()) ? ColSpan[column] : 0;
}
float THtmlImportData::ColWidthAt(int64_t column) const {
  return column >= 0 && column < static_cast<int64_t>(ColWidth.size()) ? ColWidth[column] : 0;
}

// ---- Minimum content width.

double HTMLMinContentWidth(const THtDocument& document) {
  double widest = 0;
  struct TFrame {
    const THtNode* Node;
    TBaseElementStyle Style;
  };
  std::vector<TFrame> stack;
  const THtNode* root = document.Root();
  if (!root) return 0;
  // An explicit stack in place of recursion; each frame carries its node's computed style, so
  // children inherit from it.
  stack.push_back({root, TBaseElementStyle::Compute(*root, nullptr)});
  while (!stack.empty()) {
    TFrame frame = std::move(stack.back());
    stack.pop_back();
    // A hidden element hides its whole subtree, since its children are never pushed.
    if (frame.Style.Display == TDisplay::None) continue;
    if (frame.Node->IsText()) {
      const double em = frame.Style.FontSizePx;
      const UString& text = frame.Node->Text();
      double run = 0;
      for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
          c = SurrogatePairCodePoint(text[i], text[i + 1]);
          ++i;
        }
        // Spaces and control characters end a run. A no-break space does not: it falls through and
        // counts as half an em like a letter.
        if (c <= 0x20 || c == 0xA0 ? c != 0xA0 : false) {
          run = 0;
        } else if (IsWideChar(c)) {
          widest = std::max(widest, run);
          widest = std::max(widest, em);
          run = 0;
        } else {
          run += em / 2;
          widest = std::max(widest, run);
        }
      }
      continue;
    }
    if (frame.Node->Tag() == u"script" || frame.Node->Tag() == u"style" ||
        frame.Node->Tag() == u"head")
      continue;
    // Pushed last to first so that children pop in document order. Comments have no width.
    for (size_t i = frame.Node->ChildCount(); i-- > 0;) {
      const THtNode* child = frame.Node->Child(i);
      if (child->IsComment()) continue;
      stack.push_back({child, TBaseElementStyle::Compute(*child, &frame.Style)});
    }
  }
  return widest;
}

// ---- Page, numbering, core properties, saving.

void TDOCXWriter::SetPageWidth(int32_t px) {
  GetCreateBody()->SetNode(u"w:sectPr/w:pgSz/@w:w", IntToStrU(int64_t{px} * 15));
}

void TDOCXWriter::SetPageHeight(int32_t px) {
  GetCreateBody()->SetNode(u"w:sectPr/w:pgSz/@w:h", IntToStrU(int64_t{px} * 15));
}

// Creates the body in the main part when the template has none; without a main part there is
// nowhere to write, so this throws.
THtXMLNode* TDOCXWriter::GetCreateBody() {
  if (THtXMLNode* body = document_.GetBody()) return body;
  if (!document_.MainPart) throw EHtOfficeException("The template has no document part");
  return document_.MainPart->GetCreateNode(u"w:body");
}

// Adds one single-level list definition and the number instance that uses it, then returns the
// instance. NumberingPart must exist. The abstract id is the lowest unused from 0, and the number
// id the lowest unused from 1. For example, existing abstract ids {0, 1} give 2.
THtXMLNode* TDOCXWriter::WriteNumbering(TListStyleType listType) {
  THtXMLNode& part = *document_.NumberingPart;
  std::unordered_set<int64_t> abstractIds, numIds;
  // With no w:num in the part, the definition is inserted at the end.
  size_t firstNum = part.ChildCount();
  for (size_t i = 0; i < part.ChildCount(); ++i) {
    const THtXMLNode* child = part.Child(i);
    int64_t id = 0;
    if (child->Tag() == u"w:abstractNum" &&
        TryParseInt(child->GetAttribute(u"w:abstractNumId"), id))
      abstractIds.insert(id);
    if (child->Tag() == u"w:num") {
      firstNum = std::min(firstNum, i);
      if (TryParseInt(child->GetAttribute(u"w:numId"), id)) numIds.insert(id);
    }
  }
  int64_t abstractId = 0;
  while (abstractIds.contains(abstractId)) ++abstractId;
  int64_t numId = 1;
  while (numIds.contains(numId)) ++numId;
  // Every w:abstractNum of the part comes before the first w:num.
  THtXMLNode* abstractNum = part.Insert(firstNum, u"w:abstractNum");
  abstractNum->SetAttribute(u"w:abstractNumId", IntToStrU(abstractId));
  abstractNum->Add(u"w:multiLevelType")->SetAttribute(u"w:val", u"multilevel");
  THtXMLNode* level = abstractNum->Add(u"w:lvl");
  level->SetAttribute(u"w:ilvl", u"0");
  level->Add(u"w:start")->SetAttribute(u"w:val", u"1");
  level->Add(u"w:lvlText")->SetAttribute(u"w:val", listType == lstDisk ? u"\u2022" : u"%1.");
  const char16_t* format = u"decimal";
  switch (listType) {
    case lstCircle:
    case lstDisk:
    case lstSquare: format = u"bullet"; break;
    case lstNone: format = u"none"; break;
    case lstDecimal: format = u"decimal"; break;
    case lstLowerAlpha:
    case lstLowerLatin: format = u"lowerLetter"; break;
    case lstUpperAlpha:
    case lstUpperLatin: format = u"upperLetter"; break;
    case lstLowerRoman: format = u"lowerRoman"; break;
    case lstUpperRoman: format = u"upperRoman"; break;
  }
  level->Add(u"w:numFmt")->SetAttribute(u"w:val", format);
  THtXMLNode* props = level->Add(u"w:pPr");
  THtXMLNode* tab = props->Add(u"w:tabs")->Add(u"w:tab");
  tab->SetAttribute(u"w:val", u"num");
  // Twips: the number and the text indent sit half an inch in (720), and the first line hangs a
  // quarter inch (360) to the left of it.
  tab->SetAttribute(u"w:pos", u"720");
  THtXMLNode* indent = props->Add(u"w:ind");
  indent->SetAttribute(u"w:hanging", u"360");
  indent->SetAttribute(u"w:left", u"720");
  THtXMLNode* num = part.Add(u"w:num");
  num->SetAttribute(u"w:numId", IntToStrU(numId));
  num->Add(u"w:abstractNumId")->SetAttribute(u"w:val", IntToStrU(abstractId));
  return num;
}

// Leaves the package's core properties alone when there is no core part or its root is empty or
// "dummy". Dates are written only when set, so a zero date keeps what the template had.
void TDOCXWriter::UpdateCoreProperties() {
  THtXMLNode* core = document_.CorePart.get();
  if (!core || core->Tag().empty() || core->Tag() == u"dummy") return;
  core->SetNode(u"dc:title", document_.Title);
  core->SetNode(u"dc:creator", document_.Author);
  core->SetNode(u"cp:keywords", document_.Keywords);
  core->SetNode(u"cp:lastModifiedBy", document_.LastModifiedBy);
  if (document_.Created != 0) core->SetNode(u"dcterms:created", W3CDateTime(document_.Created));
  if (document_.Modified != 0) core->SetNode(u"dcterms:modified", W3CDateTime(document_.Modified));
}

// Close runs only after every entry is added; an exception from WritePackage skips it.
void TDOCXWriter::SavePackage(const std::filesystem::path& fileName) {
  std::unique_ptr<TZipWriter> zip = TZipWriter::ToFile(fileName);
  WritePackage(*zip);
  zip->Close();
}

// Writes the template's entries in their order, skipping those marked deleted. A catalogued entry
// with a parsed node is written from that node, so edits show; any other entry keeps its bytes.
// Parts marked as added follow.
void TDOCXWriter::WritePackage(TZipWriter& zip) {
  UpdateCoreProperties();
  // JPEG and PNG data is compressed already, so it is stored as is; every other entry is deflated.
  auto compression = [](UStringView name) {
    for (UStringView ext : {UStringView(u".jpg"), UStringView(u".jpeg"), UStringView(u".png")})
      if (name.ends_with(ext)) return TZipCompression::Stored;
    return TZipCompression::Deflated;
  };
  auto serialised = [](const THtXMLNode& node) {
    const std::string text = node.SaveToBytes();
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  if (const auto& package = document_.Package) {
    for (int i = 0; i < package->Count(); ++i) {
      const UString& name = package->Name(i);
      const TFileCatalogItem* item = document_.FindCatalogItem(name);
      if (item && item->Deleted) continue;
      zip.Add(name, item && item->Node ? serialised(*item->Node) : package->Bytes(i),
              compression(name));
    }
  }
  for (const auto& item : document_.PartCatalog()) {
    if (!item->Added || item->Deleted) continue;
    zip.Add(item->Name, item->Node ? serialised(*item->Node) : item->Bytes,
            compression(item->Name));
  }
}

// ---- Import.

namespace {

bool IsTag(const THtXMLNode* node, UStringView tag) { return node && node->Tag() == tag; }

// Up from node to the nearest element with one of the tags; null when there is none.
THtXMLNode* UpTo(THtXMLNode* node, std::initializer_list<UStringView> tags) {
  for (; node; node = node->Parent())
    for (UStringView tag : tags)
      if (node->Tag() == tag) return node;
  return nullptr;
}

bool IsPositioned(const TBaseElementStyle& style) {
  return style.Position == TPosition::Absolute || style.Position == TPosition::Fixed;
}

bool IsBlankTextNode(const THtNode& node) { return node.IsText() && IsBlankText(node.Text()); }

// The styles of an element's children, each computed once: the look-ahead over a run of inline
// children computes the styles of the children it passes, and their import takes them from here.
// Styles are kept from the child being imported on, and only so far ahead: a long run of inline
// children past that has the styles at its end computed again rather than held all at once.
class TChildStyles {
 public:
  TChildStyles(const THtNode& node, const TBaseElementStyle& parent)
      : node_(node), parent_(parent) {}
  // The style of child `index`, which is not before the one given to the last Forget. The
  // reference holds until the next call.
  const TBaseElementStyle& At(size_t index) {
    // Unsigned difference: an index more than kKept past first_ takes spare_. So does one before
    // first_, which wraps around.
    if (index - first_ >= kKept) {
      spare_ = TBaseElementStyle::Compute(*node_.Child(index), &parent_);
      return spare_;
    }
    while (first_ + styles_.size() <= index) styles_.emplace_back();
    std::optional<TBaseElementStyle>& style = styles_[index - first_];
    if (!style) style = TBaseElementStyle::Compute(*node_.Child(index), &parent_);
    return *style;
  }
  // Drops the styles of the children before `index`.
  void Forget(size_t index) {
    // Pops only what is held, then moves first_ to index even when the deque ran out first.
    for (; first_ < index && !styles_.empty(); ++first_) styles_.pop_front();
    first_ = std::max(first_, index);
  }

 private:
  static constexpr size_t kKept = 256;
  const THtNode& node_;
  const TBaseElementStyle& parent_;
  std::deque<std::optional<TBaseElementStyle>> styles_;  // children first_, first_ + 1, ...
  size_t first_ = 0;
  TBaseElementStyle spare_;
};

// The end of the run of inline children that starts at child `i` (white space between them is
// not one of them), and how many members it has.
size_t InlineRunEnd(const THtNode& node, size_t i, TChildStyles& styles, size_t& members) {
  size_t end = i;
  members = 0;
  for (; end < node.ChildCount(); ++end) {
    const THtNode* next = node.Child(end);
    // Comments and blank text neither count nor end the run.
    if (next->IsComment() || IsBlankTextNode(*next)) continue;
    if (!next->IsText()) {
      const TBaseElementStyle& nextStyle = styles.At(end);
      // A run ends at the first element that is not inline or inline-block, or that is absolutely
      // or fixed positioned. It also ends at any other node that is neither text nor an element.
      // For example, children [span, " ", span, text, p] give 3 members, ending at p.
      if (!next->IsElement() || !IsInlineDisplay(nextStyle.Display) || IsPositioned(nextStyle))
        break;
    }
    ++members;
  }
  return end;
}

}  // namespace

// The page turns landscape when the widest unbreakable run passes 800px. Its width is then the
// run, held between 1123px and 2112px, and its height 793px. Otherwise the page is 793 by 1123,
// portrait. Page size is set before the root check, so an empty document still gets one.
void TDOCXWriter::ImportHTML(const THtDocument& html) {
  // The widest page word processors open: 22 inches (31,680 twips).
  constexpr double kMaxPageWidthPx = 31680 / 15;
  const double width = HTMLMinContentWidth(html);
  if (width > 800) {
    SetPageWidth(static_cast<int32_t>(std::clamp(std::round(width), 1123.0, kMaxPageWidthPx)));
    SetPageHeight(793);
  } else {
    SetPageWidth(793);
    SetPageHeight(1123);
  }
  THtmlImportData data;
  const THtNode* root = html.Root();
  if (!root) return;
  const TBaseElementStyle style = TBaseElementStyle::Compute(*root, nullptr);
  // What is known of the elements' subtrees holds for this document only.
  holdsBlock_.clear();
  // The root is the document node: its children are imported into the body.
  for (size_t i = 0; i < root->ChildCount(); ++i) {
    const THtNode* child = root->Child(i);
    if (child->IsComment()) continue;
    const TBaseElementStyle childStyle = TBaseElementStyle::Compute(*child, &style);
    const TDOCXHTMLElement element{child->Tag(), childStyle, nullptr};
    // Every top-level child starts with list number 0 and depth 0, sharing one table state.
    ImportNode(GetCreateBody(), *child, element, 0, data, 0);
  }
  holdsBlock_.clear();
}

// Imports one node under parent in four steps: open the element, apply what its tag adds, import
// its children, close it. numId is the list number that list items take, and depth limits the
// nesting.
void TDOCXWriter::ImportNode(THtXMLNode* parent, const THtNode& node,
                             const TDOCXHTMLElement& element, int32_t numId, THtmlImportData& data,
                             int32_t depth) {
  const TBaseElementStyle& style = element.Style;
  // Hidden elements and comments drop with everything under them.
  if (style.Display == TDisplay::None || node.IsComment()) return;
  if (node.IsText()) {
    ImportText(parent, node, style);
    return;
  }
  if (node.IsLineBreak()) {
    static_cast<TDOCXRNode*>(EnsureRun(parent, style))->AddLineBreak();
    return;
  }
  // A document node (the parse's root) holds the html element.
  if (!node.IsElement()) {
    for (size_t i = 0; i < node.ChildCount(); ++i) {
      const TBaseElementStyle childStyle = TBaseElementStyle::Compute(*node.Child(i), &style);
      ImportNode(parent, *node.Child(i), {node.Child(i)->Tag(), childStyle, &element}, numId, data,
                 depth + 1);
    }
    return;
  }
  const UString& tag = node.Tag();
  if (tag == u"head" || tag == u"script" || tag == u"style" || tag == u"title") return;

  // A table gets its own state here, owned for the duration of this call. Rows and cells under it
  // use it through d, and the enclosing table's state comes back when the call returns.
  std::unique_ptr<THtmlImportData> tableData;
  THtmlImportData* d = &data;
  THtXMLNode* p = OpenElement(parent, node, element, numId, tableData, d);
  // Null means the element has no place (a row outside a table, a cell outside a row or past the
  // grid), and its subtree is left out.
  if (!p) return;
  // False means the tag took the element whole (img, svg): no children, no closing.
  if (!ApplyTag(p, node, style, numId, *d)) return;
  ImportChildren(p, node, element, numId, *d, depth);
  CloseElement(p, style.Display, *d);
}

void TDOCXWriter::ImportText(THtXMLNode* p, const THtNode& node, const TBaseElementStyle& style) {
  // Text directly in a cell joins the cell's last paragraph rather than opening one of its own.
  if (auto* cell = dynamic_cast<TDOCXTableCellNode*>(p);
      cell && cell->ChildCount() > 0 && IsTag(cell->LastChild(), u"w:p"))
    p = cell->LastChild();
  const UString text = CleanText(node.Text());
  if (text.empty()) return;
  // White space between blocks, rows or cells adds nothing. Only blank text in paragraphs and runs
  // is kept.
  if (IsBlankText(text) &&
      (p == document_.GetBody() || IsTag(p, u"w:tbl") || IsTag(p, u"w:tr") || IsTag(p, u"w:body")))
    return;
  static_cast<TDOCXRNode*>(EnsureRun(p, style))->SetText(text);
}

// Returns the node that the element's children go into. Tables swap d over to their new state
// through tableData.
THtXMLNode* TDOCXWriter::OpenElement(THtXMLNode* p, const THtNode& node,
                                     const TDOCXHTMLElement& element, int32_t numId,
                                     std::unique_ptr<THtmlImportData>& tableData,
                                     THtmlImportData*& d) {
  const UString& tag = node.Tag();
  const TDisplay display = element.Style.Display;
  // Both map to the one body, so nested html or body elements add no structure.
  if (tag == u"html" || tag == u"body") return GetCreateBody();
  if (IsBlock(display) && tag != u"img" && tag != u"svg") return OpenParagraph(p, element, numId);
  // Inline elements add no node of their own. From inside a run their children go to the run's
  // parent, so runs never nest.
  if (IsInlineDisplay(display)) return IsTag(p, u"w:r") ? p->Parent() : p;
  if (display == TDisplay::Table || display == TDisplay::InlineTable) {
    tableData = std::make_unique<THtmlImportData>();
    d = tableData.get();
    return OpenTable(p, node, element.Style);
  }
  if (display == TDisplay::TableRow) {
    THtXMLNode* table = UpTo(p, {u"w:tbl"});
    if (!table) return nullptr;
    THtXMLNode* row = static_cast<TDOCXTableNode*>(table)->AddRow();
    d->Column = 0;
    // Rows spanned from above take their columns first, as continuation cells. For example,
    // rowspan 3 at column 0 leaves RowSpanLeft[0] at 2, and this row starts with a continuation
    // cell, leaving 1 and Column at 1.
    while (d->Column < THtmlImportData::kColumns && d->RowSpanAt(d->Column) > 0)
      AppendContinuationCell(*row, *d);
    return row;
  }
  if (display == TDisplay::TableCell) return OpenCell(p, node, element.Style, *d);
  // Row groups hold rows; the rows find their table.
  return p;
}

// Reuses an empty paragraph. A paragraph that has content gets a new sibling right after it. Any
// other parent gets a new paragraph, kept ahead of the body's section properties.
THtXMLNode* TDOCXWriter::OpenParagraph(THtXMLNode* p, const TDOCXHTMLElement& element,
                                       int32_t numId) {
  // A block never stands in a run or a link: its paragraph's parent takes it.
  if (IsTag(p, u"w:r")) p = p->Parent();
  if (IsTag(p, u"w:hyperlink")) p = p->Parent();
  if (!dynamic_cast<TDOCXPNode*>(p)) {
    p = AddBlock(p, u"w:p");
  } else if (!static_cast<TDOCXPNode*>(p)->IsEmpty()) {
    p = p->Parent()->Insert(p->IndexInParent() + 1, u"w:p");
  }
  auto* para = static_cast<TDOCXPNode*>(p);
  para->GetCreateNode(u"w:pPr");
  // List items take level 0 of the list number passed down by their ol or ul.
  if (element.Style.Display == TDisplay::ListItem) {
    para->SetListLevel(0);
    para->SetNumId(numId);
  }
  para->ApplyHTMLParaStyle(element);
  return p;
}

// Tables go into the nearest cell or the body, never into a paragraph, so a table met inside a
// paragraph lands after it.
THtXMLNode* TDOCXWriter::OpenTable(THtXMLNode* p, const THtNode& node,
                                   const TBaseElementStyle& style) {
  p = UpTo(p, {u"w:tc", u"w:body"});
  if (!p) p = GetCreateBody();
  auto* table = static_cast<TDOCXTableNode*>(AddBlock(p, u"w:tbl"));
  THtXMLNode* width = table->GetCreateNode(u"w:tblPr/w:tblW");
  // Percent widths are stored in fiftieths of a percent (100% gives 5000). Other lengths are
  // stored in twips at 15 to a pixel (200px gives 3000). No width means auto.
  if (style.Width.Unit == TMeasureUnit::Percent) {
    width->SetAttribute(
        u"w:w",
        IntToStrU(static_cast<int64_t>(std::round(std::clamp(style.Width.Value, -1e6, 1e6) * 50))));
    width->SetAttribute(u"w:type", u"pct");
  } else if (style.Width.Unit != TMeasureUnit::None) {
    // The clamps keep absurd widths within int64_t once scaled.
    const double px = std::round(std::clamp(style.WidthPx(), -1e7, 1e7));
    width->SetAttribute(u"w:w", IntToStrU(static_cast<int64_t>(std::round(px * 1440 / 96))));
    width->SetAttribute(u"w:type", u"dxa");
  } else {
    width->SetAttribute(u"w:w", u"0");
    width->SetAttribute(u"w:type", u"auto");
  }
  if (node.GetAttribute(u"align") == u"center")
    table->GetCreateNode(u"w:tblPr")->Add(u"w:jc")->SetAttribute(u"w:val", u"center");
  // The grid starts empty; CloseElement fills in one column per column used.
  table->Add(u"w:tblGrid");
  return table;
}

// Adds a cell at the current column. It records its span and width in d, then moves Column past
// the cell and past any columns spanned from rows above.
THtXMLNode* TDOCXWriter::OpenCell(THtXMLNode* p, const THtNode& node,
                                  const TBaseElementStyle& style, THtmlImportData& d) {
  THtXMLNode* row = UpTo(p, {u"w:tr"});
  if (!row) return nullptr;
  if (d.Column >= THtmlImportData::kColumns) return nullptr;  // past the grid's end: left out
  auto* cell = static_cast<TDOCXTableRowNode*>(row)->AddCell();
  // Kept until CloseElement erases it, so paragraphs EnsureParagraph makes in the cell take the
  // cell's text alignment.
  if (style.TextAlign != thInherit) cellAlignment_[cell] = style.TextAlign;
  cell->ApplyHTMLCellStyle(style);
  int64_t span = 1;
  const int64_t room = THtmlImportData::kColumns - d.Column;
  // colspan is held to the columns left in the grid: at Column 38 of 40, colspan 5 becomes 2.
  if (node.HasAttribute(u"colspan")) {
    ParseSpan(node.GetAttribute(u"colspan"), span);
    span = std::clamp<int64_t>(span, 1, room);
    cell->SetGridSpan(span);
  }
  // Only single-column cells set a column's width, and the widest such cell across the rows wins.
  if (span == 1) {
    d.Reserve(d.Column);
    d.ColWidth[d.Column] =
        std::max<float>(d.ColWidth[d.Column], static_cast<float>(style.WidthPx()));
  }
  // Marks the start of a vertical merge. Each spanned column records rows - 1 rows still to
  // continue, and the first column records the span for the continuation cells. For example,
  // Column 1, colspan 2, rowspan 3 sets RowSpanLeft[1] and RowSpanLeft[2] to 2 and ColSpan[1] to
  // 2.
  if (node.HasAttribute(u"rowspan")) {
    int64_t rows = 1;
    ParseSpan(node.GetAttribute(u"rowspan"), rows);
    rows = std::clamp<int64_t>(rows, 1, THtmlImportData::kMaxRowSpan);
    cell->SetMergeStart();
    d.Reserve(d.Column + span - 1);
    for (int64_t c = d.Column; c < d.Column + span; ++c)
      d.RowSpanLeft[c] = static_cast<int32_t>(rows - 1);
    d.ColSpan[d.Column] = static_cast<int32_t>(span);
  }
  d.LastColumn = std::max<int64_t>(d.LastColumn, d.Column + span - 1);
  d.Column += span;
  // Continuation cells fill the columns to the right that rows above still span.
  while (d.Column < THtmlImportData::kColumns && d.RowSpanAt(d.Column) > 0)
    AppendContinuationCell(*row, d);
  return cell;
}

// Adds what a tag means beyond its display, and may redirect p or numId for the children. Returns
// false when the element is fully handled here.
bool TDOCXWriter::ApplyTag(THtXMLNode*& p, const THtNode& node, const TBaseElementStyle& style,
                           int32_t& numId, THtmlImportData& d) {
  const UString& tag = node.Tag();
  if (tag == u"a") {
    p = EnsureParagraph(p);
    // Links do not nest: a link inside a link starts a sibling link in the same paragraph.
    if (IsTag(p, u"w:hyperlink")) p = p->Parent();
    THtXMLNode* link = p->Add(u"w:hyperlink");
    const UString id = document_.NextRelationId();
    link->SetAttribute(u"r:id", id);
    // The attribute and the relationship share one new id. The target is the href as given, marked
    // external.
    document_.MainRelations->AddRelation(kHyperlinkType, node.GetAttribute(u"href"), id)
        ->SetAttribute(u"TargetMode", u"External");
    p = link;
  } else if (tag == u"img") {
    ImportPicture(p, node, style, false);
    return false;
  } else if (tag == u"svg") {
    // No converter turns SVG into a picture the package can hold: the element adds nothing.
    return false;
  } else if (tag == u"ol" || tag == u"ul") {
    // Each ol or ul gets a fresh number, so separate lists restart at 1. numId is passed by
    // reference, so the element's children take it.
    int64_t id = 0;
    TryParseInt(WriteNumbering(style.ListStyleType)->GetAttribute(u"w:numId"), id);
    numId = static_cast<int32_t>(id);
  } else if (tag == u"col") {
    if (node.HasAttribute(u"width") && d.ColIndex < THtmlImportData::kColumns) {
      double width = 0;
      if (TryParseDouble(node.GetAttribute(u"width"), width) && std::isfinite(width)) {
        d.Reserve(d.ColIndex);
        d.ColWidth[d.ColIndex] = static_cast<float>(std::clamp(width, 0.0, 1e6));
      }
    }
    // Counts every col, with or without a width, so widths go to the columns by position.
    ++d.ColIndex;
  }
  return true;
}

// p is a reference: a run that becomes a one-row table moves it to the table's holder, and the
// caller closes the element with that.
void TDOCXWriter::ImportChildren(THtXMLNode*& p, const THtNode& node,
                                 const TDOCXHTMLElement& element, int32_t numId, THtmlImportData& d,
                                 int32_t depth) {
  const TBaseElementStyle& style = element.Style;
  // Deeper than the cap, a subtree's text is imported as one text.
  if (depth >= kMaxImportDepth) {
    const UString text = CleanText(node.TextContent());
    if (!IsBlankText(text)) static_cast<TDOCXRNode*>(EnsureRun(p, style))->SetText(text);
    return;
  }
  // Children before this one start runs of inline children that stay in the paragraph.
  size_t plainUntil = 0;
  TChildStyles styles(node, style);
  for (size_t i = 0; i < node.ChildCount();) {
    styles.Forget(i);
    const THtNode* child = node.Child(i);
    if (child->IsComment()) {
      ++i;
      continue;
    }
    // Only when a run holds a block is any member's subtree searched, and the search stops at the
    // first block found. HoldsBlock keeps the answers for the rest of the document.
    if (i >= plainUntil) {
      // More than two inline children in a row, one of them holding a paragraph or a table,
      // cannot share one paragraph: they stand side by side as the cells of a one-row table.
      size_t members = 0;
      const size_t end = InlineRunEnd(node, i, styles, members);
      bool holdsBlock = false;
      // Runs of one or two members stay in the paragraph even when they hold blocks.
      for (size_t k = i; members > 2 && !holdsBlock && k < end; ++k)
        holdsBlock = node.Child(k)->IsElement() && HoldsBlock(*node.Child(k));
      if (!holdsBlock) {
        plainUntil = end;
      } else {
        // The one-row table goes into the nearest cell or the body, so a table is never put inside
        // a paragraph.
        THtXMLNode* holder = UpTo(p, {u"w:tc", u"w:body"});
        if (!holder) holder = GetCreateBody();
        auto* table = static_cast<TDOCXTableNode*>(AddBlock(holder, u"w:tbl"));
        table->SetWidth(u"auto");
        auto* row = table->AddRow();
        // Each member that is neither comment nor blank text gets its own cell and a grid column
        // of width 0.
        for (; i < end; ++i) {
          const THtNode* member = node.Child(i);
          if (member->IsComment() || IsBlankTextNode(*member)) continue;
          THtXMLNode* cell = row->AddCell();
          table->AddColumn(0);
          ImportNode(cell, *member, {member->Tag(), styles.At(i), &element}, numId, d, depth + 1);
          // A cell must end with a paragraph.
          if (!IsTag(cell->LastChild(), u"w:p")) cell->Add(u"w:p")->Add(u"w:pPr");
        }
        // What follows the run stands after the table, not in the paragraph before it.
        if (IsTag(p, u"w:p") || IsTag(p, u"w:hyperlink")) p = holder;
        continue;
      }
    }
    const TBaseElementStyle& childStyle = styles.At(i);
    // A positioned picture is anchored to the page, and other positioned elements are skipped with
    // their run.
    if (child->IsElement() && IsPositioned(childStyle)) {
      if (child->Tag() == u"img") {
        ImportPicture(p, *child, childStyle, true);
        ++i;
        continue;
      }
      // A positioned group would be drawn as one picture, which nothing here can make: the
      // group (with the blank text between its members) is left out.
      for (++i; i < node.ChildCount(); ++i) {
        const THtNode* next = node.Child(i);
        if (IsBlankTextNode(*next)) continue;
        if (!next->IsElement() || !IsPositioned(styles.At(i))) break;
      }
      continue;
    }
    ImportNode(p, *child, {child->Tag(), childStyle, &element}, numId, d, depth + 1);
    ++i;
  }
}

// Finishes tables, cells and rows. Other displays need nothing here.
void TDOCXWriter::CloseElement(THtXMLNode* p, TDisplay display, THtmlImportData& d) {
  if (display == TDisplay::Table || display == TDisplay::InlineTable) {
    auto* table = static_cast<TDOCXTableNode*>(p);
    const THtXMLNode* grid = table->NodebyName(u"w:tblGrid");
    int64_t columns = 0;
    // Counts columns the grid already has, then adds the rest up to the widest column any row
    // used, each with its recorded width.
    for (size_t i = 0; grid && i < grid->ChildCount(); ++i)
      columns += grid->Child(i)->Tag() == u"w:gridCol";
    for (int64_t c = columns; c <= d.LastColumn && c < THtmlImportData::kColumns; ++c)
      table->AddColumn(d.ColWidthAt(c));
    // A table with no row is removed, grid and all.
    if (!table->NodebyName(u"w:tr")) table->Parent()->RemoveChild(table);
  } else if (display == TDisplay::TableCell && dynamic_cast<TDOCXTableCellNode*>(p)) {
    cellAlignment_.erase(p);
    // The cell is empty or ends in something other than a paragraph, so a paragraph is found or
    // made under it.
    if (p->ChildCount() == 0 || !IsTag(p->LastChild(), u"w:p")) p->GetCreateNode(u"w:p/w:pPr");
    // Checked again so that the cell's last child is a paragraph whatever the line before found.
    if (!IsTag(p->LastChild(), u"w:p")) p->Add(u"w:p")->Add(u"w:pPr");
  } else if (display == TDisplay::TableRow && IsTag(p, u"w:tr")) {
    // Rows that received no cell are removed.
    if (!p->NodebyName(u"w:tc")) p->Parent()->RemoveChild(p);
  }
}

// ---- Pieces of the body.

bool TDOCXWriter::HoldsBlock(const THtNode& root) {
  if (const auto known = holdsBlock_.find(&root); known != holdsBlock_.end()) return known->second;
  // Depth first without recursion; each element's answer is kept once its subtree is done, and a
  // subtree stops being searched at its first block.
  struct TFrame {
    const THtNode* Node;
    size_t Next;
    bool Found;
  };
  std::vector<TFrame> stack{{&root, 0, false}};
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (!frame.Found && frame.Next < frame.Node->ChildCount()) {
      const THtNode* child = frame.Node->Child(frame.Next++);
      // Pictures and drawings are imported whole, whatever they hold.
      if (!child->IsElement() || child->Tag() == u"img" || child->Tag() == u"svg") continue;
      // Displays are computed without the parent's style, so only an element's own rules decide
      // whether it is a block.
      const TDisplay display = TBaseElementStyle::Compute(*child, nullptr).Display;
      if (IsBlock(display) || display == TDisplay::Table) {
        frame.Found = true;
      } else if (const auto known = holdsBlock_.find(child); known != holdsBlock_.end()) {
        frame.Found = known->second;
      } else {
        stack.push_back({child, 0, false});
      }
      continue;
    }
    const bool found = frame.Found;
    // Every node the search finished records its answer, and the parent takes true if any child
    // found a block.
    holdsBlock_[frame.Node] = found;
    stack.pop_back();
    if (!stack.empty()) stack.back().Found = stack.back().Found || found;
  }
  return holdsBlock_[&root];
}

// Adds the cell that continues a vertical merge at Column. It repeats the span recorded at the
// merge's start column, takes one row from each spanned column, and moves Column past the cell.
void TDOCXWriter::AppendContinuationCell(THtXMLNode& row, THtmlImportData& data) {
  THtXMLNode* cell = row.Add(u"w:tc");
  // A vMerge with no value continues the merge above it.
  cell->GetCreateNode(u"w:tcPr/w:vMerge");
  // Columns without a recorded span count as one.
  const int32_t span = std::max(1, data.ColSpanAt(data.Column));
  if (span > 1) cell->SetNode(u"w:tcPr/w:gridSpan/@w:val", IntToStrU(span));
  cell->GetCreateNode(u"w:p/w:pPr");
  for (int64_t c = data.Column; c < data.Column + span && c < THtmlImportData::kColumns; ++c) {
    data.Reserve(c);
    if (data.RowSpanLeft[c] > 0) --data.RowSpanLeft[c];
  }
  data.Column += span;
}

THtXMLNode* TDOCXWriter::AddBlock(THtXMLNode* parent, const UString& tag) {
  // The body's own section properties stay its last child.
  if (IsTag(parent, u"w:body") && IsTag(parent->LastChild(), u"w:sectPr"))
    return parent->Insert(parent->ChildCount() - 1, tag);
  return parent->Add(tag);
}

// Gives the paragraph that inline content goes into. A paragraph or a link is returned as is,
// since runs go inside links. A run gives its parent, a cell gets a new paragraph with the cell's
// alignment, and anything else gets a new paragraph.
THtXMLNode* TDOCXWriter::EnsureParagraph(THtXMLNode* p) {
  if (dynamic_cast<TDOCXPNode*>(p)) return p;
  if (auto* cell = dynamic_cast<TDOCXTableCellNode*>(p)) {
    auto* para = static_cast<TDOCXPNode*>(cell->Add(u"w:p"));
    para->Add(u"w:pPr");
    const auto found = cellAlignment_.find(cell);
    if (found != cellAlignment_.end()) para->SetAlignment(found->second);
    return para;
  }
  if (IsTag(p, u"w:hyperlink")) return p;
  if (IsTag(p, u"w:r")) return p->Parent();
  THtXMLNode* para = AddBlock(p, u"w:p");
  para->Add(u"w:pPr");
  return para;
}

// A run is reused as is, keeping its own formatting. A new run takes this style's span formatting
// in its run properties.
THtXMLNode* TDOCXWriter::EnsureRun(THtXMLNode* p, const TBaseElementStyle& style) {
  if (IsTag(p, u"w:r")) return p;
  p = EnsureParagraph(p);
  auto* run = static_cast<TDOCXRNode*>(p->Add(u"w:r"));
  run->Add(u"w:rPr");
  run->ApplyHTMLSpanStyle(style);
  return run;
}

// Adds a picture from a data URI as a drawing. It is inline, or floating when the style floats
// left or right, or anchored to the page when positioned is true. Unknown types, undecodable data
// and zero sizes add nothing.
void TDOCXWriter::ImportPicture(THtXMLNode* p, const THtNode& node, const TBaseElementStyle& style,
                                bool positioned) {
  // Bytes come only with the element itself: a path or an address is never read.
  const UString src = Trim(node.GetAttribute(u"src"));
  const size_t comma = src.find(u',');
  // Only the part before the comma must hold ";base64", so "data:image/png;base64,..." passes and
  // "data:image/png,..." does not.
  if (comma == UString::npos || AsciiLowerCase(UStringView(src).substr(0, 5)) != u"data:" ||
      AsciiLowerCase(UStringView(src).substr(0, comma)).find(u";base64") == UString::npos)
    return;
  std::vector<uint8_t> bytes;
  if (!Base64Decode(UStringView(src).substr(comma + 1), bytes) || bytes.empty()) return;
  const UString ext = PictureExtension(bytes);
  if (ext.empty()) return;
  // Absolute CSS widths and heights replace the picture's own size. Percentages are ignored, so
  // the intrinsic size stays.
  auto [width, height] = IntrinsicSize(bytes, ext);
  if (style.Width.Unit != TMeasureUnit::None && style.Width.Unit != TMeasureUnit::Percent)
    width = static_cast<int64_t>(std::round(std::clamp(style.WidthPx(), 0.0, 1e5)));
  if (style.Height.Unit != TMeasureUnit::None && style.Height.Unit != TMeasureUnit::Percent)
    height = static_cast<int64_t>(std::round(std::clamp(style.HeightPx(), 0.0, 1e5)));
  width = std::clamp<int64_t>(width, 0, 100000);
  height = std::clamp<int64_t>(height, 0, 100000);
  // SVG, TIFF, WMF and EMF report 0 by 0, so they are added only when CSS gives both sides.
  if (width == 0 || height == 0) return;
  THtXMLNode* run = nullptr;
  try {
    if (positioned) {
      // Anchored at the page's corner, in an empty paragraph or a new one at the body's end.
      auto* para = dynamic_cast<TDOCXPNode*>(p);
      if (!para || !para->IsEmpty()) {
        THtXMLNode* body = GetCreateBody();
        const THtXMLNode* section = body->LastChild();
        const size_t at = section && section->Tag() == u"w:sectPr" ? section->IndexInParent()
                                                                   : body->ChildCount();
        p = body->Insert(at, u"w:p");
        p->Add(u"w:pPr");
      }
      run = p->Add(u"w:r");
    } else {
      run = EnsureRun(p, style);
    }
    auto* drawing = static_cast<TDOCXDrawingNode*>(run->Add(u"w:drawing"));
    // Side 0 is inline (or anchored when positioned), 1 is float left and 2 is float right.
    const int32_t side = positioned                     ? 0
                         : style.Float == TFloat::Left  ? 1
                         : style.Float == TFloat::Right ? 2
                                                        : 0;
    drawing->SetInline(!positioned && side == 0);
    drawing->SetPosition(side);
    // Named after the relationship id without its first three characters; for an id rId7, a PNG
    // becomes image7.png.
    const UString name = u"image" + document_.NextRelationId().substr(3) + u"." + ext;
    drawing->AddPicture(name, std::move(bytes),
                        TRectF{0, 0, static_cast<double>(width), static_cast<double>(height)});
    // Left and right floats each take their own wrap setting, as given here.
    if (side == 1) drawing->SetWrap(2);
    if (side == 2) drawing->SetWrap(1);
    if (positioned) {
      THtXMLNode* anchor = drawing->NodebyName(u"wp:anchor");
      anchor->SetAttribute(u"relativeHeight", u"2");
      anchor->SetAttribute(u"allowOverlap", u"1");
    }
  } catch (const EHtException&) {
    // A picture that cannot be added leaves no trace.
    if (run && run->LastChild() && run->LastChild()->Tag() == u"w:drawing")
      run->RemoveChild(run->LastChild());
  }
}
