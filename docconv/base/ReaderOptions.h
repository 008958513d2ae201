// What one document's reading takes from its surroundings, in one record the document holds
// beside its limits (TReaderLimits): a reader made anywhere, by the program, a test or a fuzzer,
// reads alike with the defaults, and a caller that wants other surroundings sets them before
// loading.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/UString.h"

// The program of an installed font of a family; nothing when none is installed.
using TInstalledFontLookup = std::optional<std::vector<uint8_t>> (*)(UStringView family);

struct TReaderOptions {
  // The text DATE fields show. When empty: today in the short date format of DateLocale.
  std::function<UString()> DateText;
  // The locale whose short date DATE fields show ("de_DE", "en_US.UTF-8"); empty for the one the
  // environment names for dates (LC_ALL, else LC_TIME, else LANG).
  std::string DateLocale;
  // A PDF font without a program or a character map may take an installed font of its family
  // through this look-up (by default InstalledFontData: the fonts installed on the machine, found
  // through fontconfig); null: its text comes from the document alone, the same on every machine.
  TInstalledFontLookup InstalledFont;

  TReaderOptions();
  // The text a DATE field shows, by the rules above.
  UString TodayText() const;
};
