// Rules of the file and URL list that need no window: which files the intake accepts, how an
// entry's folder or host is found, how a long path or URL is shortened for display, which site
// map addresses may become rows, and the start times written into the status column. The list
// handlers of the window and the tests share these.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/UString.h"

// Row states by the font colour of the status cell.
constexpr uint32_t kStartedColor = 0xFFFFD700u;  // gold
constexpr uint32_t kSkippedColor = 0xFF8B0000u;  // dark red
constexpr uint32_t kNoTextColor = 0xFFFF0000u;   // red: imported row without text

// Longest web address taken from outside (a site map, a list workbook, a redirect), in UTF-16
// units: what browsers and servers commonly refuse is refused where it enters.
constexpr size_t kMaxWebAddressLength = 8192;

// A row is a web row when its full value begins with "https://" or "http://".
bool IsWebEntry(UStringView value);
// An address from a remote source (a site map) that may become a list row: an absolute http or
// https URL with a host, scheme in any case, no control character and no longer than
// kMaxWebAddressLength. Anything else could name a local file.
bool IsRemoteWebAddress(UStringView value);
// The scheme of an accepted remote address written in lower case, so that the row is a web row.
UString NormalizedWebAddress(UStringView value);

// The upper-cased extension of the file name (".PDF"), empty without one.
UString UpperExtension(UStringView path);
// Documents the intake takes: a listed extension, or none at all.
bool IsAcceptedDocument(UStringView path);
// ".XLSX" or ".XLS": imported as a list workbook.
bool IsListWorkbook(UStringView path);
// Offered as a drop: an accepted document or anything whose extension begins with ".XLS".
bool IsDropOffered(UStringView path);

// The host of a web entry: the text after the first "//" up to the next "/"; empty when none.
UString EntryHost(UStringView url);
// The name of the folder that holds a local file; "/" for a file in the root folder.
UString ParentFolderName(UStringView path);

// What the list and log grids show for a value: up to 30 characters whole; a longer local path
// by its file name; a longer URL from after its domain, without the query.
UString ListDisplayText(UStringView value, UStringView domain);

// The site map addresses that become new rows, in order: remote web addresses that are in
// neither `existing` nor earlier in `addresses`. One hash set, so thousands take milliseconds.
std::vector<UString> NewSitemapRows(const std::vector<UString>& addresses,
                                    const std::vector<UString>& existing);

// Start times: "yyyy-MM-dd hh:mm:ss +hh:mm", local time with its offset, so that the text reads
// back to the same instant whatever the time zone or daylight saving does in between.
UString FormatListTime(int64_t epochSeconds, int offsetSeconds);
std::optional<int64_t> ParseListTime(UStringView text);
