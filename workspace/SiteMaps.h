// The site-map grids: site-map addresses (address, domain) and page addresses (address, domain
// and the first three path levels). New rows go in below the header, the newest on top; each
// carries the address of the site map it came from as its comment; an address already in the
// grid's first column is not added again.
#pragma once

#include <QString>

#include "corpus/SiteMapParse.h"

class TGridModel;

// Adds `source` itself to the site-map grid, then the entries read from it. Returns the number
// of page rows added.
int AddSitemapRows(TGridModel& sitemaps, TGridModel& pages, const QString& source,
                   const TSitemapLocs& locs);
