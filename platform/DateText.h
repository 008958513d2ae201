// Dates as the user's locale writes them, through ICU and without the C library's locale: the
// short date of a locale ("12/14/26" in en_US, "14.12.26" in de_DE, "14/12/2026" in en_GB), and
// the locale the environment chooses for dates, as POSIX programs choose it.
#pragma once

#include <chrono>
#include <string>

#include "platform/UString.h"

// The locale the environment names for dates: LC_ALL, else LC_TIME, else LANG, without its
// code set and modifier ("de_DE.UTF-8@euro" gives "de_DE"). "C", "POSIX" and an unset
// environment give "en_US_POSIX", ICU's name for the C locale.
std::string EnvironmentDateLocale();

// The date in the locale's short date format; the locale is an ICU or POSIX name ("de_DE",
// "de-DE", "en_US_POSIX"); for a name it does not know ICU falls back as it does for every
// service. Empty when ICU cannot format at all.
UString ShortDateText(const std::chrono::year_month_day& date, const std::string& locale);

// Today in the local time zone.
std::chrono::year_month_day LocalToday();
