// Reads arbitrary bytes as a downloaded site map and splits every address found into the parts
// the site-map grids show.
#include <cstddef>
#include <cstdint>

#include "corpus/SiteMapParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TSitemapLocs locs =
      ReadSitemapLocs(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const UString& address : locs.Urls) (void)AddressParts(address);
  for (const UString& address : locs.Sitemaps) (void)AddressParts(address);
  return 0;
}
