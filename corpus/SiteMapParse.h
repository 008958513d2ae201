// Reading site maps: the `loc` addresses of a site-map index (`sitemap` entries) and of a URL set
// (`url` entries), the addresses probed when looking for a site's site map, and the address parts
// the site-map grids show. No Qt: a reader worker reads the window's site maps with it
// (worker/ReaderPool.h), and the window takes the probes and the address parts from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/UString.h"

struct TSitemapLocs {
  std::vector<UString> Sitemaps;  // `loc` under `sitemap`, in document order
  std::vector<UString> Urls;      // `loc` under `url`, in document order
  // Why reading stopped early or never began (malformed XML, a DTD with declarations, nesting
  // past the depth cap, a compressed body); empty when it did not. What was read before the
  // fault is kept.
  std::string Error;
  // `loc` addresses left out for being longer than kMaxWebAddressLength.
  size_t LongAddresses = 0;
  // The reader was stopped before it answered (it crashed, or ran past a limit the system keeps):
  // Error says why, and nothing was read. Reading in process never sets it; the pool of reader
  // workers does (worker/ReaderPool.h).
  bool ReaderStopped = false;
};

// Reads the raw bytes of a site map (their declared encoding honoured). DTDs are never read and
// entity declarations are refused. Element names are compared as written, so a prefixed `loc`
// does not count. Only absolute http and https addresses with a host are taken, trimmed, and none
// longer than kMaxWebAddressLength. A gzip body is not read: its Error says so.
TSitemapLocs ReadSitemapLocs(std::string_view bytes);

// True for an absolute http or https address (scheme in any case) with a host, without spaces or
// control characters.
bool IsWebAddress(UStringView address);

// The file names probed at "https://" + host + "/", in order.
const std::vector<UString>& SitemapCandidates();

// The parts of an address after "//", split at every "/", empty parts kept; the whole address
// when it has no "//".
std::vector<UString> AddressParts(UStringView address);
