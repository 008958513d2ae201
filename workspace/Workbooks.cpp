#include "workspace/Workbooks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "corpus/ListRules.h"
#include "docconv/base/ReaderLimits.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"

namespace {

QString Q(const UString& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

UString U(const QString& text) {
  return UString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// A number as the log's count columns hold it; digit-group commas and spaces are allowed. What
// no count can be (infinity, not-a-number, beyond a 64-bit integer) is no number here.
bool ReadNumber(const QString& text, double& value) {
  std::string ascii;
  for (QChar ch : text.trimmed())
    if (ch != u',' && ch != u' ' && ch != QChar(0xA0))
      ascii += static_cast<char>(ch.unicode() < 128 ? ch.unicode() : '?');
  if (ascii.empty()) return false;
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  return result.ec == std::errc() && result.ptr == ascii.data() + ascii.size() &&
         std::isfinite(value) && std::fabs(value) < 9.0e18;
}

// Texts from this length on are looked up among those already converted.
constexpr qsizetype kSharedTextMinimum = 64;

bool HasDataRow(const TGridModel& buffer) { return buffer.RowCount() > 1; }

bool IsCheckedValue(const QString& text) {
  return text == u"1" || text.compare(u"true", Qt::CaseInsensitive) == 0;
}

// A web address longer than browsers and servers take: the row that holds it is left out.
bool IsOverlongAddress(const QString& value) {
  return value.size() > qsizetype(kMaxWebAddressLength) &&
         IsWebEntry(UStringView(reinterpret_cast<const char16_t*>(value.constData()),
                                static_cast<size_t>(value.size())));
}

// Appends the buffer's data rows to `target`: `columns` as text and font colour, the comment
// of column 0 when `withComment`, and column 0 as a check state when `checkColumn`. A row whose
// address (column 0's comment, else its text) is overlong is left out and counted.
void CopyImportedRows(const TGridModel& buffer, TGridModel& target, int columns, bool withComment,
                      bool checkColumn, int& refused) {
  for (int r = 1; r < buffer.RowCount(); ++r) {
    if (withComment && IsOverlongAddress(buffer.Comment(0, r).isEmpty() ? buffer.Text(0, r)
                                                                        : buffer.Comment(0, r))) {
      ++refused;
      continue;
    }
    const int row = target.AddRow();
    for (int c = 0; c < columns; ++c) {
      if (checkColumn && c == 0) {
        target.SetChecked(0, row, IsCheckedValue(buffer.Text(0, r)));
        continue;
      }
      target.SetText(c, row, buffer.Text(c, r));
      if (buffer.FontColor(c, r) != 0) target.SetFontColor(c, row, buffer.FontColor(c, r));
    }
    if (withComment) target.SetComment(0, row, buffer.Comment(0, r));
  }
}

enum TBibField { bfAU, bfTI, bfSO, bfPY, bfDL, bfUT, bfAB, bfCount };

std::array<int, bfCount> FindBibliographicColumns(const TGridModel& buffer, bool textColumns) {
  static const char* const kHeaders[bfCount][2] = {
      {"AU", "Authors"},          {"TI", "Article Title"}, {"SO", "Source Title"},
      {"PY", "Publication Year"}, {"DL", "DOI Link"},      {"UT", "UT (Unique WOS ID)"},
      {"AB", "Abstract"}};
  std::array<int, bfCount> found;
  found.fill(-1);
  for (int c = 0; c < buffer.ColumnCount(); ++c) {
    const QString header = buffer.Text(c, 0);
    for (int f = 0; f < bfCount; ++f) {
      if (found[f] >= 0 || (f == bfAB && !textColumns)) continue;
      if (header == QLatin1String(kHeaders[f][0]) || header == QLatin1String(kHeaders[f][1])) {
        found[f] = c;
        break;
      }
    }
  }
  return found;
}

// Charges the texts the rows of a bibliographic sheet make anew: a title joined with its year, and
// a DOI link the mending changes (one it leaves as it was stays the cell's string). The cells
// they come from may all hold one shared string, so each row's text is charged.
void ChargeBibliographicRows(const TGridModel& buffer, const std::array<int, bfCount>& col,
                             TWorkbookText& text) {
  for (int r = 1; r < buffer.RowCount(); ++r) {
    if (col[bfAB] < 0) {
      const QString link = buffer.Text(col[bfDL], r);
      const QString mended = FixDoiLink(link);
      if (IsOverlongAddress(mended)) continue;
      if (mended.constData() != link.constData()) text.Take(static_cast<size_t>(mended.size()));
    }
    if (col[bfTI] >= 0 && col[bfPY] >= 0)
      text.Take(static_cast<size_t>(buffer.Text(col[bfTI], r).size() + 1 +
                                    buffer.Text(col[bfPY], r).size()));
  }
}

void CopyBibliographicRows(const TGridModel& buffer, TGridModel& list,
                           const std::array<int, bfCount>& col, int& refused) {
  for (int r = 1; r < buffer.RowCount(); ++r) {
    if (col[bfAB] < 0 && IsOverlongAddress(FixDoiLink(buffer.Text(col[bfDL], r)))) {
      ++refused;
      continue;
    }
    const int row = list.AddRow();
    list.SetText(0, row, buffer.Text(col[bfUT], r));
    if (col[bfAB] < 0) {
      list.SetComment(0, row, FixDoiLink(buffer.Text(col[bfDL], r)));
    } else if (buffer.Text(col[bfAB], r).isEmpty()) {
      list.SetText(4, row, QStringLiteral("No text in column %1").arg(col[bfAB] + 1));
      list.SetFontColor(4, row, kMissingTextColor);
    } else {
      list.SetComment(0, row, buffer.Text(col[bfAB], r));
    }
    if (col[bfAU] >= 0) list.SetText(3, row, buffer.Text(col[bfAU], r));
    if (col[bfTI] >= 0 && col[bfPY] >= 0)
      list.SetText(2, row,
                   buffer.Text(col[bfTI], r) + QLatin1Char('\n') + buffer.Text(col[bfPY], r));
    else if (col[bfTI] >= 0) list.SetText(2, row, buffer.Text(col[bfTI], r));
    else if (col[bfPY] >= 0) list.SetText(2, row, buffer.Text(col[bfPY], r));
    if (col[bfSO] >= 0) list.SetText(1, row, buffer.Text(col[bfSO], r));
  }
}

// The clear-or-add rule: an empty target is reset and filled; a filled one is reset only when
// the user says so, else the rows go after its own.
void ClearOrAdd(TWorkbookGrids& grids, int target, const char* question) {
  if (grids.Grid[target]->RowCount() <= 1 || grids.Confirm(QString::fromLatin1(question)))
    grids.ResetGrid(target);
}

}  // namespace

void CheckWorkbookExpansion(const std::vector<TSheet>& sheets, uint64_t fileBytes) {
  const auto bound = static_cast<uint64_t>(TReaderLimits().OutputCharsFor(
      static_cast<int64_t>(std::min<uint64_t>(fileBytes, INT64_MAX))));
  uint64_t chars = 0;
  for (const TSheet& sheet : sheets)
    for (const auto& row : sheet.Rows)
      for (const TSheetCell& cell : row) {
        chars += cell.Text.size() + cell.Comment.size();
        if (chars > bound)
          throw EHtOfficeException("The workbook is refused: its rows would hold more than " +
                                   IntToStr(static_cast<int64_t>(bound)) +
                                   " characters, more than a workbook of " +
                                   WholeUnitSize(fileBytes) + " may expand to.");
      }
}

size_t SheetText(const std::vector<TSheet>& sheets) {
  size_t chars = 0;
  for (const TSheet& sheet : sheets) {
    std::unordered_set<const UString*> shared;
    for (const auto& row : sheet.Rows)
      for (const TSheetCell& cell : row) {
        if (!cell.Text.IsShared() || shared.insert(&cell.Text.Str()).second)
          chars += cell.Text.size();
        chars += cell.Comment.size();
      }
  }
  return chars;
}

QString FixDoiLink(const QString& link) {
  QString text = link;
  text.replace(QLatin1String("http:"), QLatin1String("https:"));
  const qsizetype first = text.indexOf(QLatin1Char('"'));
  if (first >= 0) {
    text = text.mid(first + 1);
    const qsizetype second = text.indexOf(QLatin1Char('"'));
    if (second >= 0) text.truncate(second);
  }
  return text;
}

TSheet GridToSheet(const TGridModel& grid, const QString& name,
                   std::initializer_list<int> numberColumns) {
  // The cells that share one string in the grid (Qt's implicit sharing, as an import leaves a
  // workbook's shared strings) share one string in the sheet too, so a long text named by many
  // rows is converted and held once.
  std::unordered_map<const QChar*, TCellText> shared;
  const auto text = [&](const QString& from) -> TCellText {
    if (from.size() < kSharedTextMinimum) return TCellText(U(from));
    auto [it, added] = shared.try_emplace(from.constData());
    if (added) it->second = TCellText(std::make_shared<const UString>(U(from)));
    return it->second;
  };
  TSheet sheet;
  sheet.Name = U(name);
  sheet.Rows.resize(static_cast<size_t>(grid.RowCount()));
  for (int r = 0; r < grid.RowCount(); ++r) {
    auto& cells = sheet.Rows[static_cast<size_t>(r)];
    cells.resize(static_cast<size_t>(grid.ColumnCount()));
    for (int c = 0; c < grid.ColumnCount(); ++c) {
      TSheetCell& cell = cells[static_cast<size_t>(c)];
      const TGridCell& from = grid.Cell(c, r);
      cell.Text = text(from.Text);
      cell.Comment = U(from.Comment);
      cell.FontColor = from.FontColor;
      cell.Kind = TSheetCellKind::Text;
      if (r == 0) continue;  // the header row is text
      if (c == grid.CheckColumn()) {
        cell.Kind = TSheetCellKind::Boolean;
        cell.Text = from.Checked ? u"1" : u"0";
      } else if (std::find(numberColumns.begin(), numberColumns.end(), c) != numberColumns.end() &&
                 ReadNumber(from.Text, cell.Number)) {
        cell.Kind = TSheetCellKind::Number;
      }
    }
  }
  return sheet;
}

void SheetToGrid(const TSheet& sheet, TGridModel& buffer) {
  size_t columns = 0;
  for (const auto& row : sheet.Rows) columns = std::max(columns, row.size());
  buffer.SetRowCount(0);
  buffer.SetColumnCount(static_cast<int>(columns));
  buffer.SetRowCount(static_cast<int>(sheet.Rows.size()));
  // The cells that hold one shared string get one QString (which Qt shares between them) rather
  // than a copy each.
  std::unordered_map<const UString*, QString> shared;
  for (size_t r = 0; r < sheet.Rows.size(); ++r)
    for (size_t c = 0; c < sheet.Rows[r].size(); ++c) {
      const TSheetCell& cell = sheet.Rows[r][c];
      const int col = static_cast<int>(c), row = static_cast<int>(r);
      if (cell.Text.IsShared()) {
        auto found = shared.find(&cell.Text.Str());
        if (found == shared.end()) found = shared.emplace(&cell.Text.Str(), Q(cell.Text)).first;
        buffer.SetText(col, row, found->second);
      } else if (!cell.Text.empty()) {
        buffer.SetText(col, row, Q(cell.Text));
      }
      if (!cell.Comment.empty()) buffer.SetComment(col, row, Q(cell.Comment));
      if (cell.FontColor != 0) buffer.SetFontColor(col, row, cell.FontColor);
    }
}

TSheetRoute TryCopyImportedData(const TGridModel& buffer, bool isloadinglog,
                                TWorkbookGrids& grids) {
  auto H = [&](int c) { return buffer.Text(c, 0); };
  if (isloadinglog && H(0) == u"File/URL" && H(1) == u"Redirect") {
    if (!HasDataRow(buffer)) return TSheetRoute::NotTaken;
    grids.ResetGrid(grLog);
    TGridModel& log = *grids.Grid[grLog];
    for (int r = 1; r < buffer.RowCount(); ++r) {
      const int row = log.AddRow();
      for (int c = 0; c < 12; ++c) {
        QString text = buffer.Text(c, r);
        double number = 0;
        if ((c == 7 || c == 8) && ReadNumber(text, number))
          text = QString::number(static_cast<qlonglong>(std::nearbyint(number)));
        log.SetText(c, row, text);
      }
    }
    return TSheetRoute::Log;
  }
  const auto bib = FindBibliographicColumns(buffer, grids.TextColumns);
  if (bib[bfUT] >= 0 && (bib[bfAB] >= 0 || bib[bfDL] >= 0)) {
    if (!HasDataRow(buffer)) return TSheetRoute::NotTaken;
    ChargeBibliographicRows(buffer, bib, grids.Text);
    ClearOrAdd(grids, grList, "Do you want to clear the current list? (Choose No to add).");
    CopyBibliographicRows(buffer, *grids.Grid[grList], bib, grids.RefusedAddresses);
    return TSheetRoute::Bibliographic;
  }
  struct TRoute {
    bool Match;
    TSheetRoute Route;
    int Target, Columns;
    bool Comment, Check;
    const char* Question;
  };
  const TRoute routes[] = {
      {H(0) == u"File/URL" && H(4) == u"Completed", TSheetRoute::List, grList, 5, true, false,
       "Do you want to clear the current list? (Choose No to add)."},
      {H(0) == u"URL" && H(1) == u"Domain", TSheetRoute::SitemapData, grSitemapData, 5, true, false,
       "Do you want to clear the current sitemaps? (Choose No to add)."},
      {H(0) == u"Sitemap URL" && H(1) == u"Domain", TSheetRoute::SitemapUrls, grSitemapUrls, 2,
       true, false, "Do you want to clear the current sitemap lists? (Choose No to add)."},
      {H(2) == u"Blocked Text" && H(1) == u"Domain", TSheetRoute::SkipList, grSkipList, 3, false,
       true, "Do you want to clear the current web page block list? (Choose No to add)."},
  };
  for (const TRoute& route : routes) {
    if (!route.Match) continue;
    if (!HasDataRow(buffer)) return TSheetRoute::NotTaken;
    ClearOrAdd(grids, route.Target, route.Question);
    CopyImportedRows(buffer, *grids.Grid[route.Target], route.Columns, route.Comment, route.Check,
                     grids.RefusedAddresses);
    return route.Route;
  }
  return TSheetRoute::NotTaken;
}

std::vector<TSheet> ListWorkbookSheets(const TWorkbookGrids& grids) {
  return {GridToSheet(*grids.Grid[grList], QStringLiteral("Process List")),
          GridToSheet(*grids.Grid[grSkipList], QStringLiteral("Blocked Text")),
          GridToSheet(*grids.Grid[grSitemapUrls], QStringLiteral("Sitemap URLs")),
          GridToSheet(*grids.Grid[grSitemapData], QStringLiteral("Sitemap Data"))};
}

std::vector<TSheet> LogWorkbookSheets(const TGridModel& log) {
  return {GridToSheet(log, QString(), {7, 8})};
}
