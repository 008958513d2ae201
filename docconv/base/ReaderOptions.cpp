#include "docconv/base/ReaderOptions.h"

#include <atomic>

#include "platform/DateText.h"
#include "platform/Fonts.h"

namespace {

std::atomic<TInstalledFontLookup> g_defaultInstalledFont{&InstalledFontData};

}  // namespace

void SetDefaultInstalledFontLookup(TInstalledFontLookup lookup) { g_defaultInstalledFont = lookup; }

TReaderOptions::TReaderOptions() : InstalledFont(g_defaultInstalledFont.load()) {}

UString TReaderOptions::TodayText() const {
  if (DateText) return DateText();
  return ShortDateText(LocalToday(), DateLocale.empty() ? EnvironmentDateLocale() : DateLocale);
}
