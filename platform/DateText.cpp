/*
 * Reads the date locale from the environment, formats a day as a locale's short date through ICU,
 * and gives today's date in local time. EnvironmentDateLocale's result can be passed straight to
 * ShortDateText as its locale. Each formatting call opens and closes its own ICU formatter, so
 * nothing is kept between calls.
 */
#include "platform/DateText.h"

#include <unicode/udat.h>

#include <cstdlib>
#include <ctime>

namespace {

// An unset variable and one set to the empty string both give an empty string, so the caller's
// fallbacks treat them alike.
std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

std::string EnvironmentDateLocale() {
  std::string name = EnvironmentValue("LC_ALL");
  if (name.empty()) name = EnvironmentValue("LC_TIME");
  if (name.empty()) name = EnvironmentValue("LANG");
  // Cuts at the first '.' or '@', so "de_DE.UTF-8@euro" gives "de_DE"; with neither, find_first_of
  // returns npos and substr keeps the whole name.
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return "en_US_POSIX";
  return name;
}

UString ShortDateText(const std::chrono::year_month_day& date, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  // In UTC, so that midnight of the day is that day wherever the program runs.
  UDateFormat* format =
      udat_open(UDAT_NONE, UDAT_SHORT, locale.c_str(), u"UTC", 3, nullptr, 0, &status);
  if (U_FAILURE(status)) return {};
  // Days since 1970-01-01 times 86 400 000 ms give that day's midnight in UTC as an ICU date;
  // 1970-01-02 is day 1, which gives 86400000.
  const auto days = std::chrono::sys_days(date).time_since_epoch().count();
  const UDate at = static_cast<double>(days) * 86400000.0;
  char16_t buffer[64];
  const int32_t length = udat_format(format, at, buffer, 64, nullptr, &status);
  udat_close(format);
  // A result longer than the 64-unit buffer gives an empty text rather than a cut-off date.
  if (U_FAILURE(status) || length < 0 || length > 64) return {};
  return UString(buffer, static_cast<size_t>(length));
}

std::chrono::year_month_day LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // When localtime_r fails, the fallback is the day of the system clock in UTC, not in the local
  // zone.
  if (!localtime_r(&now, &local))
    return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}
