/*
 * Runs the static helpers of HttpFaviconService, and is_public_address, over literal inputs, so no
 * page is fetched. The checks follow a lookup from end to end: turning typed text into a host,
 * deriving related hosts, reading icon candidates from a page or manifest, ranking them,
 * recognising image data, and deciding which addresses may be contacted. Each helper depends on
 * its arguments alone here, so the tests can run in any order.
 */
#include "app_core/services/favicon_service.hpp"

#include <gtest/gtest.h>

namespace favicon_service_test {

using app_core::services::FetchedPage;
using app_core::services::HttpFaviconService;
using app_core::services::IconCandidate;
using S = HttpFaviconService;

TEST(FaviconHosts, ExtractsPublicHostsOnly) {
  // An empty optional means the text is refused. Accepted text is trimmed and lowercased, and
  // loses its scheme, port, path and query. Non-ASCII names are refused, not converted.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"  Example.COM/login?x=1 ", "example.com"},
      {"https://Sub.Example.com:8443/a", "sub.example.com"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"a..b.com", std::nullopt},
      {"https://ex_ample.com/", std::nullopt},
      {"https://bücher.de/", std::nullopt},
      // Never the local network.
      {"192.168.1.1", std::nullopt},
      {"https://10.0.0.1:8080/", std::nullopt},
      {"https://[::1]/", std::nullopt},
      {"intranet", std::nullopt},
      {"localhost", std::nullopt},
      {"printer.localhost", std::nullopt},
      {"nas.local", std::nullopt},
  };
  for (const auto& [text, host] : cases) EXPECT_EQ(S::extract_host(text), host) << text;
}

TEST(FaviconHosts, FallbackHosts) {
  using List = std::vector<std::string>;
  EXPECT_EQ(S::fallback_hosts("example.com"), (List{"www.example.com"}));
  EXPECT_EQ(S::fallback_hosts("www.example.com"), (List{"example.com"}));
  // The www host is listed before the bare domain, and the host that was asked for is left out.
  EXPECT_EQ(S::fallback_hosts("app.example.com"), (List{"www.example.com", "example.com"}));
  // co.uk counts as one suffix, so the site is shop.co.uk. The two nearest parents come first, one
  // label dropped at a time, followed by the www and bare forms of the site.
  EXPECT_EQ(S::fallback_hosts("a.b.c.shop.co.uk"),
            (List{"c.shop.co.uk", "b.c.shop.co.uk", "www.shop.co.uk", "shop.co.uk"}));
  EXPECT_EQ(S::fallback_hosts("intranet"), List{});
  EXPECT_EQ(S::fallback_hosts("10.1.2.3"), List{});
}

TEST(FaviconHosts, ComSiblingsAndMentions) {
  // The label is the one just before the suffix, with subdomains ignored. Sites under com, net and
  // org.uk give none, and neither does the two-letter "ab".
  EXPECT_EQ(S::com_sibling_label("www.acme.de"), "acme");
  EXPECT_EQ(S::com_sibling_label("shop.acme.com.cn"), "acme");
  EXPECT_EQ(S::com_sibling_label("acme.com"), std::nullopt);
  EXPECT_EQ(S::com_sibling_label("acme.net"), std::nullopt);
  EXPECT_EQ(S::com_sibling_label("acme.org.uk"), std::nullopt);
  EXPECT_EQ(S::com_sibling_label("ab.de"), std::nullopt);
  // Case is ignored, but the name must stand alone. A letter or hyphen before it, or a letter or
  // further label after it, makes it a different site, while a full stop ending the sentence
  // doesn't.
  EXPECT_TRUE(S::mentions_com_site("Visit ACME.COM today", "acme"));
  EXPECT_TRUE(S::mentions_com_site("We are acme.com.", "acme"));
  EXPECT_FALSE(S::mentions_com_site("see newacme.com", "acme"));
  EXPECT_FALSE(S::mentions_com_site("see my-acme.com", "acme"));
  EXPECT_FALSE(S::mentions_com_site("acme.comics", "acme"));
  EXPECT_FALSE(S::mentions_com_site("acme.com.cn", "acme"));
}

TEST(FaviconHosts, SameBrand) {
  EXPECT_TRUE(S::same_brand("shop.acme.com", "acme.co.uk"));
  // A brand may be the beginning of a longer one, as google is of googleusercontent, but three
  // letters are too few for that: abc doesn't match abcd.
  EXPECT_TRUE(S::same_brand("google.de", "googleusercontent.com"));
  EXPECT_FALSE(S::same_brand("abc.com", "abcd.com"));
  EXPECT_FALSE(S::same_brand("acme.com", "other.com"));
  // Bundle ids run in reverse, with the top-level name first.
  EXPECT_TRUE(S::looks_like_bundle_id("com.tencent.xin"));
  EXPECT_FALSE(S::looks_like_bundle_id("tencent.com"));
}

TEST(FaviconPages, RankingTriesFiveUrlsInOrder) {
  const std::vector<IconCandidate> declared = {{32, "a32"}, {192, "a192"},  {180, "a180"}, {512, "a512"},
                                               {0, "a0"},   {180, "apple"}, {0, "favicon"}};
  std::vector<std::string> order;
  for (const auto& c : S::ranked(declared)) order.push_back(c.uri);
  // 180 comes first, then larger sizes going up, then smaller ones, and unknown sizes (0) last.
  // Ties keep the declared order, so "a180" stays before "apple" and "a0" before "favicon".
  EXPECT_EQ(order, (std::vector<std::string>{"a180", "apple", "a192", "a512", "a32", "a0", "favicon"}));
}

TEST(FaviconPages, DeclaredIcons) {
  // The markup mixes upper case, both quote styles and an unquoted value, all of which must parse.
  // The trailing slash of the page address matters: "i/f.ico" resolves below /home/, while
  // "/t.png" resolves from the root.
  const FetchedPage page{
      R"(<html><LINK rel="manifest" href="/m.json"><link rel='apple-touch-icon' href=/t.png>
      <link rel="shortcut icon" sizes="16x16 48X48" href="i/f.ico"><link rel="mask-icon" href="/m.png">
      <link rel="icon" type="image/svg+xml" href="/a.png"><link rel="icon" href="/b.SVG?v=2">
      <link rel="icon" href="data:image/png;base64,AAAA"><link rel="icon" href="data:text/html,x">
      <link rel="icon" href=""><link rel="icon" sizes="any" href="/any.png">)",
      "https://www.example.com/home/"};
  const auto found = S::page_icons(page);
  EXPECT_EQ(found.manifest, "https://www.example.com/m.json");
  // An apple-touch-icon without sizes counts as 180, and "16x16 48X48" gives its largest value.
  // Dropped are the mask-icon, the SVGs (known by type, or by extension even before a query), the
  // data address that isn't an image, and the empty href.
  EXPECT_EQ(found.icons, (std::vector<IconCandidate>{{180, "https://www.example.com/t.png"},
                                                     {48, "https://www.example.com/home/i/f.ico"},
                                                     {0, "data:image/png;base64,AAAA"},
                                                     {0, "https://www.example.com/any.png"}}));
  EXPECT_EQ(S::attr(R"(<link rel = " icon ">)", "rel"), "icon");
  EXPECT_EQ(S::attr("<link href=x>", "rel"), std::nullopt);
  // "any" holds no number; in a candidate that becomes size 0, as for /any.png above.
  EXPECT_EQ(S::max_size("any"), std::nullopt);
  EXPECT_EQ(S::max_size("16x16 32 x 64"), 64);
}

TEST(FaviconPages, ManifestIcons) {
  const std::string base = "https://a.example.com/app/manifest.json";
  EXPECT_TRUE(
      S::manifest_icons({R"({"icons": [{"src": "m.png", "sizes": "512x512", "purpose": "maskable"}]})", base}).empty());
  // Purpose is a list of words, so "maskable any" is kept although "maskable" alone is not. The
  // bare 3 and the null purpose do no harm to their neighbours.
  EXPECT_EQ(S::manifest_icons({R"({"icons": [{"src": "m.png", "sizes": "256x256", "purpose": "maskable any"},
                                 {"src": "i.svg"}, {"src": "t.png", "type": "image/svg+xml"}, {"src": ""}, 3,
                                 {"src": "/n.png", "purpose": null}]})",
                               base}),
            (std::vector<IconCandidate>{{256, "https://a.example.com/app/m.png"}, {0, "https://a.example.com/n.png"}}));
  // A sizes value of the wrong type empties the whole result, including the valid entry before it.
  EXPECT_TRUE(S::manifest_icons({R"({"icons": [{"src": "m.png"}, {"src": "n.png", "sizes": 5}]})", base}).empty());
  EXPECT_TRUE(S::manifest_icons({"not json", base}).empty());
  EXPECT_TRUE(S::manifest_icons({R"({"icons": {}})", base}).empty());
}

TEST(FaviconPages, ImageSniffing) {
  // Building the string from a literal stops at the first zero byte, so samples must not contain
  // one.
  const auto bytes = [](std::string text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  EXPECT_TRUE(S::looks_like_image(bytes("\x89PNG\r\n\x1a\n")));
  EXPECT_TRUE(S::looks_like_image(bytes("  <SVG width='1'>")));
  EXPECT_TRUE(S::looks_like_image(bytes("GIF89a..")));
  EXPECT_FALSE(S::looks_like_image(bytes("<html><body>")));
  // The three letters without a version are not enough.
  EXPECT_FALSE(S::looks_like_image(bytes("GIF")));
  // The declared type outweighs the .png ending, whatever its case.
  EXPECT_TRUE(S::is_svg("/a.png", "image/SVG+xml"));
  EXPECT_FALSE(S::is_svg("data:image/svg+xml,abc", std::nullopt));
  EXPECT_TRUE(S::is_svg("https://x.com/a.svg#frag", std::nullopt));
}

TEST(FaviconAddresses, OnlyPublicAddressesAreReached) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"93.184.216.34", true}, {"127.0.0.1", false},   {"10.1.2.3", false},   {"172.16.0.1", false},
      {"172.32.0.1", true},    {"192.168.0.1", false}, {"100.64.0.1", false}, {"100.128.0.1", true},
      {"169.254.1.1", false},  {"0.0.0.0", false},     {"224.0.0.1", false},  {"::1", false},
      {"::", false},           {"fe80::1", false},     {"fd00::1", false},    {"::ffff:10.0.0.1", false},
      {"2606:2800::1", true},  {"not an ip", false},
  };
  for (const auto& [ip, allowed] : cases) EXPECT_EQ(app_core::services::is_public_address(ip, false), allowed) << ip;
  // With the second argument true, even loopback is allowed.
  EXPECT_TRUE(app_core::services::is_public_address("127.0.0.1", true));
}

}  // namespace favicon_service_test
