/*
 * Helpers for the list grid that need no window, built from plain string views. Extension tests go
 * through the format table's intake kind. Web addresses from a site map are checked and then given
 * a lower-case scheme, so IsWebEntry later treats them as web rows. Start times are written with
 * their own offset and read back to epoch seconds, using a day-count conversion in both
 * directions.
 */
#include "corpus/ListRules.h"

#include <charconv>
#include <string>
#include <unordered_set>

#include "readers/DocumentFormats.h"

namespace {

// Only ASCII A to Z in `text` are lowered; `prefix` must already be in lower case to match.
bool StartsWithNoCase(UStringView text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls at the end of it; an era is 400 years of
  // 146097 days. For the epoch day: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
  // 135080 - 719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: era, year of era and a March-based day of year are found, then the
// month is moved back to January-based and the year adjusted for January and February.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Zero padding goes after the sign, so -5 with width 4 gives "-0005".
void AppendNumber(UString& out, int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += u'-';
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out += u'0';
  for (char c : digits) out += static_cast<char16_t>(c);
}

// Reads exactly `width` digits at `pos`.
bool ReadDigits(UStringView text, size_t pos, size_t width, int& value) {
  // Fails without writing past the end when fewer than `width` units remain; `value` may be partly
  // set on a failed digit.
  if (pos + width > text.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
  }
  return true;
}

}  // namespace

// Case-sensitive, unlike IsRemoteWebAddress; NormalizedWebAddress makes the two agree for site map
// rows.
bool IsWebEntry(UStringView value) {
  return value.starts_with(u"https://") || value.starts_with(u"http://");
}

bool IsRemoteWebAddress(UStringView value) {
  size_t rest;
  if (StartsWithNoCase(value, u"https://")) rest = 8;
  else if (StartsWithNoCase(value, u"http://")) rest = 7;
  else return false;
  if (rest >= value.size() || value.size() > kMaxWebAddressLength) return false;
  const char16_t first = value[rest];
  // A path, query or fragment straight after the scheme means no host.
  if (first == u'/' || first == u'?' || first == u'#') return false;
  for (char16_t c : value)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

UString NormalizedWebAddress(UStringView value) {
  UString out(value);
  const size_t colon = out.find(u':');
  for (size_t i = 0; i < colon && i < out.size(); ++i)
    if (out[i] >= u'A' && out[i] <= u'Z') out[i] = static_cast<char16_t>(out[i] - u'A' + u'a');
  return out;
}

UString UpperExtension(UStringView path) {
  const size_t slash = path.find_last_of(u'/');
  // Only '/' separates folders, so a dot in a folder name is never taken for an extension. "a.b/c"
  // has none, and "x/file." gives ".".
  const UStringView name = slash == UStringView::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  if (dot == UStringView::npos) return UString();
  UString ext(name.substr(dot));
  for (char16_t& c : ext)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return ext;
}

namespace {

// What the intake makes of a file by the format of its upper-cased extension (".PDF").
TListIntake IntakeOf(UStringView extension) {
  // substr(1) drops the dot, so the format table is searched by "PDF".
  const TDocumentFormat* format =
      extension.empty() ? nullptr : FindDocumentFormat(extension.substr(1));
  return format ? format->List : TListIntake::NotTaken;
}

}  // namespace

bool IsAcceptedDocument(UStringView path) {
  const UString extension = UpperExtension(path);
  // A file without an extension is listed too; it fails when it is loaded.
  return extension.empty() || IntakeOf(extension) == TListIntake::Document;
}

bool IsListWorkbook(UStringView path) {
  return IntakeOf(UpperExtension(path)) == TListIntake::Workbook;
}

bool IsDropOffered(UStringView path) {
  // Any extension beginning with ".XLS" is offered, even one that IsListWorkbook does not take.
  return IsAcceptedDocument(path) || UpperExtension(path).starts_with(u".XLS");
}

UString EntryHost(UStringView url) {
  const size_t slashes = url.find(u"//");
  if (slashes == UStringView::npos) return UString();
  const UStringView rest = url.substr(slashes + 2);
  return UString(rest.substr(0, rest.find(u'/')));
}

UString ParentFolderName(UStringView path) {
  const size_t slash = path.find_last_of(u'/');
  if (slash == UStringView::npos) return UString();
  const UStringView folder = path.substr(0, slash);
  // "/c.txt" leaves an empty folder, and "//c.txt" a folder of slashes; both give "/". A path
  // without '/' gives empty.
  if (folder.find_first_not_of(u'/') == UStringView::npos) return u"/";
  const size_t start = folder.find_last_of(u'/');
  return UString(start == UStringView::npos ? folder : folder.substr(start + 1));
}

UString ListDisplayText(UStringView value, UStringView domain) {
  if (value.size() <= 30) return UString(value);
  const size_t slash = value.find_last_of(u'/');
  // A local path ending in '/' has no file name, so it falls through to the URL shortening below.
  if (!IsWebEntry(value) && slash != UStringView::npos && slash + 1 < value.size())
    return UString(value.substr(slash + 1));
  UStringView shown = value;
  if (!domain.empty()) {
    const size_t at = value.find(domain);
    if (at != UStringView::npos) shown = value.substr(at + domain.size());
  }
  const size_t query = shown.find(u'?');
  if (query != UStringView::npos) shown = shown.substr(0, query);
  return UString(shown);
}

std::vector<UString> NewSitemapRows(const std::vector<UString>& addresses,
                                    const std::vector<UString>& existing) {
  // Existing rows are compared as they are; only the new addresses are normalized first.
  std::unordered_set<UString> seen(existing.begin(), existing.end());
  std::vector<UString> rows;
  for (const UString& address : addresses) {
    if (!IsRemoteWebAddress(address)) continue;
    UString row = NormalizedWebAddress(address);
    // insert fails for a row already seen, so a repeat later in `addresses` is dropped too and the
    // first order is kept.
    if (seen.insert(row).second) rows.push_back(std::move(row));
  }
  return rows;
}

UString FormatListTime(int64_t epochSeconds, int offsetSeconds) {
  const int64_t local = epochSeconds + offsetSeconds;
  int64_t days = local / 86400;
  int64_t secs = local % 86400;
  // C++ division truncates toward zero, so a negative time is moved down a day: -1 gives day -1
  // and 86399 seconds, which is 23:59:59.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  UString out;
  AppendNumber(out, y, 4);
  out += u'-';
  AppendNumber(out, m, 2);
  out += u'-';
  AppendNumber(out, d, 2);
  out += u' ';
  AppendNumber(out, secs / 3600, 2);
  out += u':';
  AppendNumber(out, secs / 60 % 60, 2);
  out += u':';
  AppendNumber(out, secs % 60, 2);
  out += u' ';
  // Whole minutes only: -19800 seconds gives "-05:30", and any leftover seconds of the offset are
  // dropped.
  const int offsetMinutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
  out += offsetSeconds < 0 ? u'-' : u'+';
  AppendNumber(out, offsetMinutes / 60, 2);
  out += u':';
  AppendNumber(out, offsetMinutes % 60, 2);
  return out;
}

std::optional<int64_t> ParseListTime(UStringView text) {
  // yyyy-MM-dd hh:mm:ss +hh:mm
  if (text.size() != 26) return std::nullopt;
  int y, mo, d, h, mi, s, oh, om;
  if (!ReadDigits(text, 0, 4, y) || text[4] != u'-' || !ReadDigits(text, 5, 2, mo) ||
      text[7] != u'-' || !ReadDigits(text, 8, 2, d) || text[10] != u' ' ||
      !ReadDigits(text, 11, 2, h) || text[13] != u':' || !ReadDigits(text, 14, 2, mi) ||
      text[16] != u':' || !ReadDigits(text, 17, 2, s) || text[19] != u' ' ||
      (text[20] != u'+' && text[20] != u'-') || !ReadDigits(text, 21, 2, oh) || text[23] != u':' ||
      !ReadDigits(text, 24, 2, om))
    return std::nullopt;
  // The digits cannot be negative, so only the upper bounds need checks; year 0000 passes.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || oh > 14 || om > 59)
    return std::nullopt;
  int64_t y2;
  unsigned m2, d2;
  const int64_t days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  CivilFromDays(days, y2, m2, d2);
  // DaysFromCivil lets a day past the month's end run into the next month. Converting back then
  // gives another day of the month, and the text is refused.
  if (d2 != static_cast<unsigned>(d)) return std::nullopt;  // 31 April and the like
  const int offset = (oh * 3600 + om * 60) * (text[20] == u'-' ? -1 : 1);
  // Local time minus its offset: 12:00:00 at "+02:00" is 10:00:00 in epoch seconds.
  return days * 86400 + h * 3600 + mi * 60 + s - offset;
}
