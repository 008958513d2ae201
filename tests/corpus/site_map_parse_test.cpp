// Site maps: index and URL-set entries are told apart by their parent, only absolute web
// addresses are taken, and a DTD with declarations stops the reading without losing what came
// before it.
#include <gtest/gtest.h>

#include "corpus/SiteMapParse.h"

namespace site_map_parse_test {

namespace {

std::vector<std::string> Utf8(const std::vector<UString>& lines) {
  std::vector<std::string> out;
  for (const UString& line : lines) out.push_back(Utf16ToUtf8(line));
  return out;
}

}  // namespace

TEST(SiteMapParse, LocsGoByTheirParent) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* xml;
    Lines sitemaps;
    Lines urls;
    bool error;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
       "<sitemap><loc>https://h/s1.xml</loc><lastmod>2024-01-01</lastmod></sitemap>\n"
       "<sitemap><loc>\n  https://h/s2.xml\n</loc></sitemap></sitemapindex>",
       {"https://h/s1.xml", "https://h/s2.xml"},
       {},
       false},
      // Relative, local and other-scheme addresses are dropped; a prefixed loc does not count.
      {"<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" xmlns:x=\"urn:x\">"
       "<url><loc>HTTPS://h/a/b/c.html</loc></url><url><loc>/relative</loc></url>"
       "<url><loc>file:///etc/passwd</loc></url><url><loc>C:\\x.txt</loc></url>"
       "<url><loc>http:///nohost</loc></url><url><x:loc>https://h/prefixed</x:loc></url>"
       "<url><loc><![CDATA[https://h/cdata?a=1&b=2]]></loc></url>"
       "<image><loc>https://h/img.png</loc></image></urlset>",
       {},
       {"HTTPS://h/a/b/c.html", "https://h/cdata?a=1&b=2"},
       false},
      // The declared encoding is honoured.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><urlset><url><loc>https://h/caf\xE9"
       "</loc></url></urlset>",
       {},
       {"https://h/caf\xC3\xA9"},
       false},
      // An external DTD is never read; declarations are refused.
      {"<!DOCTYPE urlset SYSTEM \"http://127.0.0.1:9/x.dtd\"><urlset><url><loc>https://h/a</loc>"
       "</url></urlset>",
       {},
       {"https://h/a"},
       false},
      {"<urlset><url><loc>https://h/before</loc></url>"
       "<!DOCTYPE x [<!ENTITY e \"boom\">]><url><loc>https://h/&e;</loc></url></urlset>",
       {},
       {"https://h/before"},
       true},
      {"<!DOCTYPE urlset [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
       "<urlset><url><loc>https://h/&b;</loc></url></urlset>",
       {},
       {},
       true},
      // Not XML at all: nothing, and a reason.
      {"<html><body>Not found</p></body></html>", {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const TSitemapLocs locs = ReadSitemapLocs(c.xml);
    EXPECT_EQ(Utf8(locs.Sitemaps), c.sitemaps);
    EXPECT_EQ(Utf8(locs.Urls), c.urls);
    EXPECT_EQ(!locs.Error.empty(), c.error) << locs.Error;
  }
}

TEST(SiteMapParse, AddressPartsKeepEmptyParts) {
  EXPECT_EQ(Utf8(AddressParts(u"https://h/a/b/c.html")),
            (std::vector<std::string>{"h", "a", "b", "c.html"}));
  EXPECT_EQ(Utf8(AddressParts(u"https://h//b/")), (std::vector<std::string>{"h", "", "b", ""}));
  EXPECT_EQ(Utf8(AddressParts(u"https://h")), (std::vector<std::string>{"h"}));
}

}  // namespace site_map_parse_test
