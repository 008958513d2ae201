// The text of a web page as the browser tab takes it: headings, paragraphs and list items of the
// page's main content as lines, the title, description, author and copyright as metadata, and
// the lines the Web Skip list blocks for the page's domain left out. No Qt: the command-line
// converter runs the same walk on saved pages.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/UString.h"

// The domain key of an address: the text after the first "//" up to and including the next "/"
// ("https://h/a" gives "h/"); empty when no "/" follows the host or there is no "//".
UString UrlDomain(UStringView url);

// Keys domain + "|" + trimmed line of the checked Web Skip rows.
using TWebSkipKeys = std::unordered_set<UString>;

struct TPageText {
  std::vector<UString> Lines;
  // Title and description, one a line, without empty lines.
  UString TextMetadata;
  // Author and copyright, one a line, without empty lines.
  UString ProducerMetadata;
  // What the reader tells about a document it read only in part; the lines are kept.
  UString Notice;
};

// Two metadata values joined by CR LF and split into lines again with the blank ones left out:
// a title that spans lines keeps its lines, an empty value adds nothing.
UString MetadataLines(const UString& first, const UString& second);

// Reads `html` as an HTML5 parser builds it and walks it from its first `main` element (else
// `body`) to the end of the page. Lines whose key (domain + "|" + trimmed line) is in `blocked`
// are dropped with their empty line. The memory used follows the text kept, not the page's
// elements. The kept text is bounded by `maxChars` (0: the readers' output budget for a document
// of the page's size); a page past it is read in part, with the readers' notice. Raises
// EHtException when the page cannot be parsed.
TPageText ExtractPageText(UStringView html, UStringView domain, const TWebSkipKeys& blocked,
                          int64_t maxChars = 0);

// The same reading from the parser's whole tree, at a cost in memory of many times the page.
TPageText ExtractPageTextFromTree(UStringView html, UStringView domain,
                                  const TWebSkipKeys& blocked);

// The text of a page saved to a file: a byte-order mark decides, else the charset its first
// kilobytes declare (`<meta charset>` or a content type), else UTF-8.
UString DecodeSavedPage(std::string_view bytes);

// The lines joined, each ended by CR LF, as the intake buffer holds them.
UString JoinPageLines(const std::vector<UString>& lines);
