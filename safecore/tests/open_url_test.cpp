/*
 * Checks which links is_openable_url accepts, and that open_url_in_browser answers the others with
 * its fixed refusal text.
 */
#include "safecore/open_url.hpp"

#include <gtest/gtest.h>

namespace open_url_test {

TEST(OpenUrl, OnlyWebAndOwnLinksReachTheHandler) {
  for (const std::string_view url : {"https://www.dropbox.com/oauth2/authorize?x=1", "http://localhost:53682/callback",
                                     "HTTPS://example.com", "orbalen://oauth/dropbox"})
    EXPECT_TRUE(safecore::is_openable_url(url)) << url;
  for (const std::string_view url :
       {"file:///etc/passwd", "javascript:alert(1)", "-h", "--help", "", "https", "smb://host/share", " https://x"}) {
    EXPECT_FALSE(safecore::is_openable_url(url)) << url;
    EXPECT_EQ(safecore::open_url_in_browser(url).error(), "refused: only http, https and orbalen links are opened");
  }
}

}  // namespace open_url_test
