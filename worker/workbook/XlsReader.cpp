// The BIFF reading of the workbook reader: the workbook stream of an XLS compound file (BIFF8, and
// BIFF5 with its 8-bit text in the workbook's code page). Its globals give the sheets, fonts,
// cell formats, number formats and palette; each worksheet's substream its cell values (shared
// and cell strings, numbers, booleans, formula results, a number whose format shows a date or a
// time as that text) and in BIFF8 its comments and font colours, every cell and text charged to
// the workbook's caps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "docconv/cfb/CDFContainer.h"
#include "platform/BinaryReader.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "worker/workbook/WorkbookReading.h"
#include "worker/workbook/XlsRecords.h"

namespace {

struct TXlsRecord {
  uint16_t Id = 0;
  std::span<const uint8_t> Body;
  // The body's fields; one cut off by the end of the body reads as zero.
  TBinaryReader Fields() const { return TBinaryReader(Body, TPastEnd::ZeroWhole); }
};

// The records of a stream from `at` on, each one whole.
class TXlsRecords {
 public:
  TXlsRecords(std::span<const uint8_t> book, size_t at) : book_(book), at_(at) {}
  bool Next(TXlsRecord& record) {
    if (at_ + 4 > book_.size()) return false;
    const TBinaryReader header(book_.subspan(at_, 4));
    const size_t length = header.U16LE(2);
    if (length > book_.size() - at_ - 4) return false;
    record.Id = header.U16LE(0);
    record.Body = book_.subspan(at_ + 4, length);
    at_ += 4 + length;
    return true;
  }
  bool PeekIs(uint16_t id) const {
    return at_ + 4 <= book_.size() && TBinaryReader(book_.subspan(at_, 4)).U16LE(0) == id;
  }

 private:
  std::span<const uint8_t> book_;
  size_t at_;
};

// What a cell's number format shows of its value: the number, or the date, time of day, or both
// that the value counts (days from the workbook's first day, the fraction the time of day).
enum class TXlsDateKind : uint8_t { None, Date, Time, DateTime };

// The built-in formats that show a date or a time (m/d/yy to m/d/yy h:mm, mm:ss to mm:ss.0).
TXlsDateKind BuiltInDateKind(uint16_t format) {
  if (format >= 14 && format <= 17) return TXlsDateKind::Date;
  if ((format >= 18 && format <= 21) || (format >= 45 && format <= 47)) return TXlsDateKind::Time;
  return format == 22 ? TXlsDateKind::DateTime : TXlsDateKind::None;
}

// Reads a format code for its date and time codes: y and d are dates, h and s and the elapsed
// [h], [m], [s] are times, AM/PM and A/P name the half of the day, and m is the month unless the
// code shows a time, where it is the minute. Quoted text, escaped characters, the spacing and fill
// characters after _ and *, colours, conditions and locales in brackets, "General" and the
// exponent of E+ and E- are not codes.
TXlsDateKind FormatCodeDateKind(UStringView code) {
  auto lower = [](char16_t ch) { return ch >= u'A' && ch <= u'Z' ? char16_t(ch | 0x20) : ch; };
  auto startsWith = [&](size_t at, std::u16string_view word) {
    if (at + word.size() > code.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
      if (lower(code[at + k]) != word[k]) return false;
    return true;
  };
  bool date = false, time = false, month = false;
  for (size_t i = 0; i < code.size(); ++i) {
    switch (lower(code[i])) {
      case u'"': {
        const size_t end = code.find(u'"', i + 1);
        i = end == UStringView::npos ? code.size() : end;
        break;
      }
      case u'\\':
      case u'_':
      case u'*': ++i; break;
      case u'[': {
        const size_t end = code.find(u']', i + 1);
        const UStringView inside =
            code.substr(i + 1, end == UStringView::npos ? UStringView::npos : end - i - 1);
        const char16_t first = inside.empty() ? 0 : lower(inside[0]);
        if ((first == u'h' || first == u'm' || first == u's') &&
            std::all_of(inside.begin(), inside.end(),
                        [&](char16_t c) { return lower(c) == first; }))
          time = true;
        i = end == UStringView::npos ? code.size() : end;
        break;
      }
      case u'g':
        if (startsWith(i, u"general")) i += 6;
        break;
      case u'e':
        if (i + 1 < code.size() && (code[i + 1] == u'+' || code[i + 1] == u'-')) ++i;
        break;
      case u'a':
        if (startsWith(i, u"am/pm")) i += 4, time = true;
        else if (startsWith(i, u"a/p")) i += 2, time = true;
        break;
      case u'y':
      case u'd': date = true; break;
      case u'h':
      case u's': time = true; break;
      case u'm': month = true; break;
      default: break;
    }
  }
  if (month && !time) date = true;
  if (date) return time ? TXlsDateKind::DateTime : TXlsDateKind::Date;
  return time ? TXlsDateKind::Time : TXlsDateKind::None;
}

// A value's date, time of day, or both as "YYYY-MM-DD", "HH:MM:SS", "YYYY-MM-DD HH:MM:SS": the
// value counts days from 1900-01-01 as day 1, with the 29 February 1900 the 1900 system has
// always counted as day 60, or (from1904) from 1904-01-01 as day 0. A time is rounded to the
// second, a whole day carried into the date; a date alone is the day the value falls in. False
// for a value that names no day from the first to 9999-12-31 (negative, not a number, day 0 of
// the 1900 system), which stays a number.
bool XlsDateText(double value, TXlsDateKind kind, bool from1904, UString& text) {
  constexpr double kMaxSerial = 2958466;  // 10000-01-01 in the 1900 system; later still in 1904
  if (!(value >= 0 && value < kMaxSerial)) return false;
  int64_t day = static_cast<int64_t>(value), second = 0;
  if (kind != TXlsDateKind::Date) {
    const int64_t total = std::llround(value * 86400);
    day = total / 86400;
    second = total % 86400;
  }
  char buffer[32];
  int length = 0;
  if (kind != TXlsDateKind::Time) {
    int64_t year = 1900, monthOf = 2, dayOf = 29;
    if (from1904 || day != 60) {
      if (!from1904 && day == 0) return false;
      // Days from 1970-01-01 of the 1900 system's day (30 December 1899 as day 0 from day 61 on,
      // 31 December 1899 before the day that never was) or of the 1904 system's.
      int64_t z = from1904 ? day - 24107 : day - (day < 60 ? 25568 : 25569);
      // The civil date of a day count (the proleptic Gregorian calendar in 400-year eras).
      z += 719468;
      const int64_t era = z / 146097, doe = z - era * 146097;
      const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
      const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
      dayOf = doy - (153 * mp + 2) / 5 + 1;
      monthOf = mp < 10 ? mp + 3 : mp - 9;
      year = yoe + era * 400 + (monthOf <= 2 ? 1 : 0);
    }
    if (year > 9999) return false;
    length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", static_cast<int>(year),
                           static_cast<int>(monthOf), static_cast<int>(dayOf));
  }
  if (kind != TXlsDateKind::Date)
    std::snprintf(buffer + length, sizeof buffer - static_cast<size_t>(length), "%s%02d:%02d:%02d",
                  length ? " " : "", static_cast<int>(second / 3600),
                  static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
  text = AsciiToUtf16(buffer);
  return true;
}

struct TXlsGlobals {
  bool Biff8 = true;  // else BIFF5: text is 8-bit, in CodePage
  int CodePage = kSystemAnsiCodePage;
  bool Date1904 = false;                         // dates count from 1904-01-01, not 1900-01-01
  std::vector<uint16_t> FontColors;              // colour index per font record
  std::vector<uint16_t> XfFonts;                 // font number per format record
  std::vector<uint16_t> XfNumberFormats;         // number format per format record
  std::map<uint16_t, TXlsDateKind> FormatKinds;  // what the workbook's own number formats show
  uint32_t Palette[56];
  struct TSheetEntry {
    size_t Offset;
    uint8_t Type;
    UString Name;
  };
  std::vector<TSheetEntry> Sheets;

  // 0xAARRGGBB of a cell format's font; 0 for the automatic colour and for black.
  uint32_t FontColor(uint16_t xf) const {
    if (xf >= XfFonts.size()) return 0;
    uint16_t font = XfFonts[xf];
    if (font == 4) return 0;
    if (font > 4) --font;  // font number 4 is never stored
    if (font >= FontColors.size()) return 0;
    const uint16_t icv = FontColors[font];
    uint32_t rgb;
    if (icv < 8) rgb = xls::kDefaultPalette[icv];
    else if (icv < 64) rgb = Palette[icv - 8];
    else return 0;
    return rgb == 0 ? 0 : 0xFF000000u | rgb;
  }

  // Whether a number in a cell of format `xf` shows a date or a time: the number format the
  // workbook defines under that number, or a built-in one.
  TXlsDateKind DateKind(uint16_t xf) const {
    if (xf >= XfNumberFormats.size()) return TXlsDateKind::None;
    const uint16_t format = XfNumberFormats[xf];
    const auto own = FormatKinds.find(format);
    return own != FormatKinds.end() ? own->second : BuiltInDateKind(format);
  }
};

UString XlsChars(std::span<const uint8_t> b, size_t at, size_t count, bool wide) {
  UString text;
  const size_t fit = b.size() > at ? (b.size() - at) / (wide ? 2 : 1) : 0;
  count = std::min(count, fit);
  text.reserve(count);
  const TBinaryReader units(b);
  for (size_t k = 0; k < count; ++k)
    text += wide ? static_cast<char16_t>(units.U16LE(static_cast<int64_t>(at + 2 * k)))
                 : static_cast<char16_t>(b[at + k]);
  return text;
}

// 8-bit text of a BIFF5 stream, in the workbook's code page (Latin-1 when it is not known here).
UString XlsNarrowChars(const TXlsGlobals& globals, std::span<const uint8_t> b, size_t at,
                       size_t count) {
  if (at >= b.size()) return {};
  const std::span<const uint8_t> bytes = b.subspan(at, std::min(count, b.size() - at));
  UString text;
  if (TryDecodeCodePage(bytes, globals.CodePage, text)) return text;
  return XlsChars(b, at, count, false);
}

// A string with a two-byte length in one record (LABEL, RSTRING, STRING): in BIFF8 a flags byte
// follows the length, in BIFF5 the 8-bit text does.
UString XlsLongString(const TXlsGlobals& globals, std::span<const uint8_t> b, size_t at) {
  const size_t length = TBinaryReader(b, TPastEnd::ZeroWhole).U16LE(static_cast<int64_t>(at));
  if (!globals.Biff8) return XlsNarrowChars(globals, b, at + 2, length);
  if (at + 3 > b.size()) return {};
  return XlsChars(b, at + 3, length, (b[at + 2] & 1) != 0);
}

// Reads the globals of a BIFF8 or BIFF5 workbook stream; false for any other.
bool ReadXlsGlobals(std::span<const uint8_t> book, TXlsGlobals& globals) {
  std::copy(std::begin(xls::kDefaultPalette), std::end(xls::kDefaultPalette), globals.Palette);
  TXlsRecords records(book, 0);
  TXlsRecord r;
  if (!records.Next(r) || r.Id != xls::rtBof) return false;
  const uint16_t version = r.Fields().U16LE(0);
  if (version != xls::kBiff8 && version != xls::kBiff5) return false;
  globals.Biff8 = version == xls::kBiff8;
  while (records.Next(r) && r.Id != xls::rtEof) {
    switch (r.Id) {
      case xls::rtCodepage:
        // 1200 names UTF-16, which BIFF8 text says itself; 32768 is the Macintosh's Roman.
        if (const uint16_t page = r.Fields().U16LE(0); page != 1200)
          globals.CodePage = page == 32768 ? 10000 : page;
        break;
      case xls::rtDateMode: globals.Date1904 = r.Fields().U16LE(0) == 1; break;
      case xls::rtFont: globals.FontColors.push_back(r.Fields().U16LE(4)); break;
      case xls::rtXf:
        globals.XfFonts.push_back(r.Fields().U16LE(0));
        globals.XfNumberFormats.push_back(r.Fields().U16LE(2));
        break;
      case xls::rtFormat:
        // The format's number, then its code: a BIFF8 string, or BIFF5 8-bit text after a
        // one-byte length.
        if (r.Body.size() >= 3)
          globals.FormatKinds[r.Fields().U16LE(0)] =
              FormatCodeDateKind(globals.Biff8 ? XlsLongString(globals, r.Body, 2)
                                               : XlsNarrowChars(globals, r.Body, 3, r.Body[2]));
        break;
      case xls::rtPalette:
        for (size_t k = 0; k < std::min<size_t>(r.Fields().U16LE(0), 56); ++k)
          if (2 + 4 * k + 3 <= r.Body.size())
            globals.Palette[k] = uint32_t(r.Body[2 + 4 * k]) << 16 |
                                 uint32_t(r.Body[3 + 4 * k]) << 8 | r.Body[4 + 4 * k];
        break;
      case xls::rtBoundSheet:
        if (!globals.Biff8 && r.Body.size() >= 7)
          globals.Sheets.push_back(
              {r.Fields().U32LE(0), r.Body[5], XlsNarrowChars(globals, r.Body, 7, r.Body[6])});
        else if (r.Body.size() >= 8)
          globals.Sheets.push_back({r.Fields().U32LE(0), r.Body[5],
                                    XlsChars(r.Body, 8, r.Body[6], (r.Body[7] & 1) != 0)});
        break;
      default: break;
    }
  }
  return true;
}

// Adds the comments and font colours of the sheet whose substream starts at `offset`.
void ReadXlsSheetExtras(std::span<const uint8_t> book, const TXlsGlobals& globals, size_t offset,
                        TSheet& sheet, TCellBudget& budget) {
  TXlsRecords records(book, offset);
  TXlsRecord r;
  if (!records.Next(r) || r.Id != xls::rtBof) return;
  // A sheet of this format has 256 columns; what names one past them is left out.
  constexpr uint16_t kColumns = 256;
  auto color = [&](uint16_t row, uint16_t column, uint16_t xf) {
    if (column >= kColumns) return;
    if (const uint32_t c = globals.FontColor(xf)) budget.At(sheet, column, row).FontColor = c;
  };
  std::map<uint16_t, UString> texts;  // object number -> comment text
  struct TNote {
    uint16_t Row, Column, Object;
  };
  std::vector<TNote> notes;
  int depth = 1;
  uint16_t object = 0;
  bool noteObject = false;
  while (depth > 0 && records.Next(r)) {
    const auto& b = r.Body;
    const TBinaryReader in = r.Fields();
    switch (r.Id) {
      case xls::rtBof: ++depth; break;
      case xls::rtEof: --depth; break;
      case xls::rtLabelSst:
      case xls::rtLabel:
      case xls::rtRString:
      case xls::rtNumber:
      case xls::rtRk:
      case xls::rtFormula:
      case xls::rtBoolErr:
      case xls::rtBlank:
        if (depth == 1 && b.size() >= 6) color(in.U16LE(0), in.U16LE(2), in.U16LE(4));
        break;
      case xls::rtMulRk:
      case xls::rtMulBlank: {
        if (depth != 1 || b.size() < 6) break;
        const size_t step = r.Id == xls::rtMulRk ? 6 : 2;
        const uint16_t row = in.U16LE(0);
        uint16_t column = in.U16LE(2);
        for (size_t at = 4; at + step + 2 <= b.size(); at += step, ++column)
          color(row, column, in.U16LE(static_cast<int64_t>(at)));
        break;
      }
      case xls::rtObj:
        // The common object data comes first: kind and number.
        noteObject = in.U16LE(0) == 0x15 && in.U16LE(4) == xls::kObjectNote;
        object = in.U16LE(6);
        break;
      case xls::rtTxo: {
        if (!noteObject) break;
        const size_t length = in.U16LE(10);
        UString text;
        // The text follows in CONTINUE records, each with its own width flag.
        while (text.size() < length && records.PeekIs(xls::rtContinue) && records.Next(r)) {
          if (r.Body.empty()) continue;
          text += XlsChars(r.Body, 1, length - text.size(), (r.Body[0] & 1) != 0);
        }
        budget.TakeText(text.size());
        texts[object] = std::move(text);
        noteObject = false;
        break;
      }
      case xls::rtNote:
        if (depth == 1 && b.size() >= 8 && in.U16LE(2) < kColumns)
          notes.push_back({in.U16LE(0), in.U16LE(2), in.U16LE(6)});
        break;
      default: break;
    }
  }
  // Every note that names a text gives its cell a copy, charged as it is made.
  for (const TNote& note : notes)
    if (auto found = texts.find(note.Object); found != texts.end() && !found->second.empty()) {
      budget.TakeText(found->second.size());
      budget.At(sheet, note.Column, note.Row).Comment = found->second;
    }
}

// ---- Cell values.

// Bytes of a record and the CONTINUE records after it, read across their boundaries; a string's
// characters take a new width flag at the start of each continuing record.
class TContinuedReader {
 public:
  explicit TContinuedReader(std::vector<std::span<const uint8_t>> parts)
      : parts_(std::move(parts)) {}
  bool AtEnd() {
    while (part_ < parts_.size() && pos_ >= parts_[part_].size()) ++part_, pos_ = 0;
    return part_ >= parts_.size();
  }
  uint8_t U8() {
    if (AtEnd()) throw EHtOfficeException("a shared string runs past its records");
    return parts_[part_][pos_++];
  }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  uint32_t U32() { return uint32_t(U16()) | uint32_t(U16()) << 16; }
  void Skip(uint64_t count) {
    while (count > 0) {
      if (AtEnd()) throw EHtOfficeException("a shared string runs past its records");
      const size_t n = static_cast<size_t>(std::min<uint64_t>(count, parts_[part_].size() - pos_));
      pos_ += n;
      count -= n;
    }
  }
  UString Chars(size_t count, bool wide) {
    UString text;
    text.reserve(count);
    while (text.size() < count) {
      if (pos_ >= parts_[part_].size()) {
        // The string goes on in the next record, which starts with its own width flag.
        if (AtEnd()) throw EHtOfficeException("a shared string runs past its records");
        wide = (U8() & 1) != 0;
        continue;
      }
      if (wide) {
        if (pos_ + 2 > parts_[part_].size()) throw EHtOfficeException("a character is split");
        text += static_cast<char16_t>(parts_[part_][pos_] | parts_[part_][pos_ + 1] << 8);
        pos_ += 2;
      } else {
        text += static_cast<char16_t>(parts_[part_][pos_++]);
      }
    }
    return text;
  }

 private:
  std::vector<std::span<const uint8_t>> parts_;
  size_t part_ = 0, pos_ = 0;
};

double XlsRk(uint32_t rk) {
  double value;
  if (rk & 2) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 1) ? value / 100 : value;
}

// Reads the shared strings of a workbook stream's globals into `strings`.
void ReadXlsSharedStrings(std::span<const uint8_t> book, TSharedStrings& strings,
                          TCellBudget& budget) {
  TXlsRecords records(book, 0);
  TXlsRecord r;
  while (records.Next(r) && r.Id != xls::rtEof) {
    if (r.Id != xls::rtSst) continue;
    std::vector<std::span<const uint8_t>> parts{r.Body};
    while (records.PeekIs(xls::rtContinue) && records.Next(r)) parts.push_back(r.Body);
    TContinuedReader in(std::move(parts));
    in.Skip(4);
    const uint32_t unique = in.U32();
    for (uint32_t i = 0; i < unique && !in.AtEnd(); ++i) {
      const uint16_t length = in.U16();
      const uint8_t flags = in.U8();
      const uint16_t runs = (flags & 0x08) ? in.U16() : 0;
      const uint32_t extra = (flags & 0x04) ? in.U32() : 0;
      UString text = in.Chars(length, (flags & 1) != 0);
      in.Skip(uint64_t(runs) * 4 + extra);
      strings.Add(std::move(text), budget);
    }
  }
}

// The cells of one worksheet as its values are put in them, each cell and text charged to the
// workbook's caps as it is made.
class TXlsSheetCells {
 public:
  TXlsSheetCells(const TXlsGlobals& globals, TSharedStrings& strings, TSheet& sheet,
                 TCellBudget& budget)
      : globals_(globals), strings_(strings), sheet_(sheet), budget_(budget) {}

  void Text(uint16_t row, uint16_t column, UString value) {
    budget_.TakeText(value.size());
    TSheetCell& cell = Put(row, column);
    cell.Kind = TSheetCellKind::Text;
    cell.Text = std::move(value);
  }
  // The shared string `index` names; nothing when it names none.
  void SharedString(uint16_t row, uint16_t column, uint32_t index) {
    if (index >= strings_.size()) return;
    TSheetCell& cell = Put(row, column);
    cell.Kind = TSheetCellKind::Text;
    cell.Text = strings_.Name(index, budget_);
  }
  // A number whose format `xf` shows a date or a time is that text.
  void Number(uint16_t row, uint16_t column, uint16_t xf, double value) {
    if (const TXlsDateKind kind = globals_.DateKind(xf); kind != TXlsDateKind::None) {
      UString date;
      if (XlsDateText(value, kind, globals_.Date1904, date)) return Text(row, column, date);
    }
    TSheetCell& cell = Put(row, column);
    cell.Kind = TSheetCellKind::Number;
    cell.Number = value;
    cell.Text = NumberText(value);
  }
  void Boolean(uint16_t row, uint16_t column, bool value) {
    TSheetCell& cell = Put(row, column);
    cell.Kind = TSheetCellKind::Boolean;
    cell.Text = value ? u"1" : u"0";
  }

 private:
  TSheetCell& Put(uint16_t row, uint16_t column) { return budget_.At(sheet_, column, row); }

  const TXlsGlobals& globals_;
  TSharedStrings& strings_;
  TSheet& sheet_;
  TCellBudget& budget_;
};

// The 8-byte floating-point number at `at` of a record's body, which holds all of it.
double XlsNumber(std::span<const uint8_t> b, size_t at) {
  double value;
  std::memcpy(&value, b.data() + at, sizeof value);
  return value;
}

// Puts the value of a worksheet's cell record in its cell. A formula whose result is text takes
// it from the STRING record that follows, which it reads from `records`.
void ReadXlsCell(const TXlsRecord& r, TXlsRecords& records, const TXlsGlobals& globals,
                 TXlsSheetCells& cells) {
  const auto& b = r.Body;
  const TBinaryReader in = r.Fields();
  const uint16_t row = in.U16LE(0), column = in.U16LE(2);
  if (b.size() < 6 || column >= 256) return;
  switch (r.Id) {
    case xls::rtLabelSst: cells.SharedString(row, column, in.U32LE(6)); break;
    case xls::rtLabel:
    case xls::rtRString: cells.Text(row, column, XlsLongString(globals, b, 6)); break;
    case xls::rtNumber:
      if (b.size() >= 14) cells.Number(row, column, in.U16LE(4), XlsNumber(b, 6));
      break;
    case xls::rtRk:
      if (b.size() >= 10) cells.Number(row, column, in.U16LE(4), XlsRk(in.U32LE(6)));
      break;
    case xls::rtMulRk:
      for (size_t at = 4, c = column; at + 6 + 2 <= b.size() && c < 256; at += 6, ++c)
        cells.Number(row, static_cast<uint16_t>(c), in.U16LE(static_cast<int64_t>(at)),
                     XlsRk(in.U32LE(static_cast<int64_t>(at + 2))));
      break;
    case xls::rtBoolErr:
      if (b.size() >= 8 && b[7] == 0) cells.Boolean(row, column, b[6] != 0);
      break;
    case xls::rtFormula: {
      if (b.size() < 14) break;
      TXlsRecord cached;
      if (in.U16LE(12) != 0xFFFF) cells.Number(row, column, in.U16LE(4), XlsNumber(b, 6));
      else if (b[6] == 0 && records.PeekIs(xls::rtString) && records.Next(cached))
        cells.Text(row, column, XlsLongString(globals, cached.Body, 0));
      else if (b[6] == 1) cells.Boolean(row, column, b[8] != 0);
      break;
    }
    default: break;
  }
}

// The values of the worksheet `entry` names. A sheet whose substream is not found is empty: the
// sheets stay in step with the list's worksheets, whose comments and colours are read after them.
TSheet ReadXlsSheetValues(std::span<const uint8_t> book, const TXlsGlobals& globals,
                          const TXlsGlobals::TSheetEntry& entry, TSharedStrings& strings,
                          TCellBudget& budget) {
  TSheet sheet;
  sheet.Name = entry.Name;
  budget.StartSheet();
  TXlsRecords records(book, entry.Offset);
  TXlsRecord r;
  if (!records.Next(r) || r.Id != xls::rtBof) return sheet;
  TXlsSheetCells cells(globals, strings, sheet, budget);
  // Records of a substream inside the sheet's (a chart's) are not the sheet's cells.
  int depth = 1;
  while (depth > 0 && records.Next(r)) {
    if (r.Id == xls::rtBof) ++depth;
    else if (r.Id == xls::rtEof) --depth;
    if (depth == 1) ReadXlsCell(r, records, globals, cells);
  }
  return sheet;
}

// The cells of a BIFF8 or BIFF5 workbook stream, each counted against the cap as it is read. The
// shared strings come first, each charged once however many cells of a sheet name it.
std::vector<TSheet> ReadXlsValues(std::span<const uint8_t> book, const TXlsGlobals& globals,
                                  TCellBudget& budget) {
  TSharedStrings strings;
  ReadXlsSharedStrings(book, strings, budget);
  std::vector<TSheet> sheets;
  for (const auto& entry : globals.Sheets)
    if (entry.Type == 0)
      sheets.push_back(ReadXlsSheetValues(book, globals, entry, strings, budget));
  return sheets;
}

// The workbook stream of a compound file, wherever it lies in it (in a storage too); empty when
// there is none or the container cannot be read.
std::vector<uint8_t> XlsWorkbookStreamOf(TReadStream& file) {
  try {
    TCDFContainer container(file);
    int index = container.IndexOfStreamAnywhere(u"Workbook");
    if (index < 0) index = container.IndexOfStreamAnywhere(u"Book");
    if (index < 0) return {};
    const std::unique_ptr<TMemoryStream> stream = container.StreamByIndex(index);
    const auto bytes = stream->Bytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  } catch (const EHtException&) {
    return {};
  }
}

// The sheets of a workbook stream: every worksheet's cells (counted against the
// caps as they are read, whatever size the sheet's dimension record declares), and in a BIFF8
// stream the comments and font colours. `name` names the file in the messages.
std::vector<TSheet> ReadXlsStream(std::span<const uint8_t> stream, const std::string& name) {
  TXlsGlobals globals;
  if (!ReadXlsGlobals(stream, globals))
    throw EHtOfficeException("Cannot read workbook \"" + name + "\": not a readable XLS file");
  try {
    TCellBudget budget;
    std::vector<TSheet> sheets = ReadXlsValues(stream, globals, budget);
    for (size_t s = 0, k = 0; s < globals.Sheets.size() && globals.Biff8; ++s)
      if (globals.Sheets[s].Type == 0)
        ReadXlsSheetExtras(stream, globals, globals.Sheets[s].Offset, sheets[k++], budget);
    return sheets;
  } catch (const EHtOfficeException& e) {
    throw EHtOfficeException("Cannot read workbook \"" + name + "\": " + Utf16ToUtf8(e.Message()));
  }
}

}  // namespace

std::vector<TSheet> ReadXlsWorkbook(std::span<const uint8_t> bytes) {
  TMemoryViewStream file(bytes);
  return ReadXlsStream(XlsWorkbookStreamOf(file), "(memory)");
}

std::vector<TSheet> ReadXlsFile(TReadStream& file, const std::string& name) {
  std::vector<uint8_t> stream;
  try {
    stream = XlsWorkbookStreamOf(file);
  } catch (const EHtException&) {
    // A file whose compound file cannot be read reads as one with no workbook stream.
  }
  return ReadXlsStream(stream, name);
}
