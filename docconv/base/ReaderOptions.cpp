/*
 * Gives the options their default installed-font look-up and builds DATE field text from the
 * caller's function or today's date.
 */
#include "docconv/base/ReaderOptions.h"

#include "platform/DateText.h"
#include "platform/Fonts.h"

TReaderOptions::TReaderOptions() : InstalledFont(&InstalledFontData) {}

UString TReaderOptions::TodayText() const {
  if (DateText) return DateText();
  return ShortDateText(LocalToday(), DateLocale.empty() ? EnvironmentDateLocale() : DateLocale);
}
