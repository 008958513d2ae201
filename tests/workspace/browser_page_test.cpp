// The address bar's scheme rule and the addresses a new-window request may open in place.
#include <gtest/gtest.h>

#include "workspace/BrowserPage.h"

namespace browser_page_test {

TEST(BrowserPage, TypedAddressesGetASchemeOnlyWhenTheyHaveNone) {
  const std::pair<const char*, const char*> cases[] = {
      {"example.org", "http://example.org"},
      {"HTTPS://Example.org/a", "HTTPS://Example.org/a"},
      {"Http://example.org", "Http://example.org"},
      {"https://example.org", "https://example.org"},
      {"ftp://example.org", "http://ftp://example.org"},
      {"httpsexample.org", "http://httpsexample.org"},
  };
  // Streaming the typed address names the failing case.
  for (const auto& [typed, opened] : cases) EXPECT_EQ(WithWebScheme(typed), opened) << typed;
}

// Only http and https in any case, plus exactly about:blank, open in place; every other scheme
// listed here is refused.
TEST(BrowserPage, OnlyWebAddressesAndTheBlankPageOpenInPlace) {
  const std::pair<const char*, bool> cases[] = {
      {"http://example.org/", true},
      {"HTTPS://example.org/x", true},
      {"about:blank", true},
      {"about:config", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<p>x</p>", false},
      {"ms-settings:", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(OpensInPlace(QUrl(url)), allowed) << url;
}

}  // namespace browser_page_test
