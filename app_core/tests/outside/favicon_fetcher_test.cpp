// The fetcher against loopback sites: names mapped to the stand-in, which
// serves start pages, manifests, redirects and icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

#include <QImage>

#include "app_core/services/favicon_service.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/outside/outside_support.hpp"
#include "base/tests/temp_dir.hpp"

namespace favicon_fetcher_test {

namespace fs = std::filesystem;
using app_core::services::Bytes;
using app_core::services::FaviconImages;
using app_core::services::HttpFaviconService;
using outside_support::SiteReply;
using outside_support::SiteRequest;

// An opaque two-coloured square icon.
std::string icon_png(int side) {
  Bytes pixels(static_cast<std::size_t>(side) * side * 4, 255);
  for (std::size_t i = 0; i < pixels.size() / 2; i += 4) pixels[i] = 0;
  const auto png = FaviconImages::encode_png(pixels, side, side);
  return std::string(png.begin(), png.end());
}

SiteReply page(std::string body) {
  SiteReply reply;
  reply.body = std::move(body);
  return reply;
}
SiteReply image(int side) {
  SiteReply reply;
  reply.body = icon_png(side);
  reply.content_type = "image/png";
  return reply;
}
SiteReply not_found() {
  SiteReply reply;
  reply.status = 404;
  return reply;
}
SiteReply redirect(std::string to) {
  SiteReply reply;
  reply.status = 301;
  reply.headers["Location"] = std::move(to);
  return reply;
}

const std::vector<std::string> hosts = {
    "rank.test",       "www.rank.test",       "manifest.test",  "www.manifest.test", "brand.test",
    "www.brand.test",  "www.brand-shop.test", "acme.de",        "www.acme.de",       "www.acme.com",
    "a.b.deep.test",   "b.deep.test",         "www.deep.test",  "deep.test",         "shared.test",
    "www.shared.test", "plain.test",          "www.plain.test", "svg.test",          "www.svg.test",
    "site1.test",      "site2.test",          "site3.test",     "site4.test",        "site5.test",
    "site6.test",      "site7.test",          "site8.test",     "site9.test",        "site10.test"};

struct Harness {
  using Handler = std::function<SiteReply(const SiteRequest&)>;
  explicit Harness(Handler h, bool allow_loopback = true) : handler(std::move(h)) {
    app_core::testing::ensure_application();
    app_core::services::FaviconOptions options;
    options.policy.allow_loopback = allow_loopback;
    options.policy.connect_to = {"::127.0.0.1:" + std::to_string(site.port())};
    options.policy.extra_ca_files = {site.ca_file().string()};
    options.policy.system_roots = false;
    options.cache_root = dir / "cache";
    service = std::make_unique<HttpFaviconService>(options, clock);
  }

  std::optional<Bytes> fetch(const std::string& host) {
    auto result = app_core::testing::wait_for(service->fetch(host), std::chrono::seconds(60));
    EXPECT_TRUE(result && *result);
    return result && *result ? **result : std::nullopt;
  }
  std::vector<std::string> paths_of(const std::string& host) const {
    std::vector<std::string> out;
    for (const auto& request : site.requests())
      if (request.host == host) out.push_back(request.path);
    return out;
  }
  fs::path cache() const { return dir / "cache/favicons/v8"; }

  base::testing::TempDir dir{"favicons"};
  Handler handler;
  base::testing::TestClock clock;
  outside_support::SiteStandIn site{dir / "site", hosts, [this](const SiteRequest& r) { return handler(r); }};
  std::unique_ptr<HttpFaviconService> service;
};

int px_of(const Bytes& png) { return QImage::fromData(png.data(), static_cast<int>(png.size())).width(); }

TEST(FaviconFetcher, TriesFiveRankedUrlsThenTheFavicon) {
  Harness h([](const SiteRequest& r) {
    if (r.host == "rank.test" && r.path == "/")
      return page(R"(<link rel=icon sizes=32x32 href=/i32.png><link rel=icon sizes=192x192 href=/i192.png>
                     <link rel=icon sizes=180x180 href=/i180.png><link rel=icon sizes=512x512 href=/i512.png>
                     <link rel=icon href=/i0.png><link rel=icon type=image/svg+xml href=/v.png>)");
    if (r.host == "rank.test" && r.path == "/favicon.ico") return image(64);
    return not_found();
  });
  const auto icon = h.fetch("https://rank.test/login");
  ASSERT_TRUE(icon);
  EXPECT_EQ(px_of(*icon), 64);
  auto paths = h.paths_of("rank.test");
  std::erase(paths, "/");
  EXPECT_EQ(paths, (std::vector<std::string>{"/i180.png", "/apple-touch-icon.png", "/i192.png", "/i512.png", "/i32.png",
                                             "/favicon.ico"}));
  // The smaller icon was kept while www. was asked for a larger one.
  EXPECT_FALSE(h.paths_of("www.rank.test").empty());
  EXPECT_TRUE(fs::exists(h.cache() / "rank.test"));
}

TEST(FaviconFetcher, ManifestIconsOfPurposeAnyOnly) {
  Harness h([](const SiteRequest& r) {
    if (r.host != "manifest.test") return not_found();
    if (r.path == "/") return page(R"(<link rel="manifest" href="/app.webmanifest">)");
    if (r.path == "/app.webmanifest")
      return page(R"({"icons": [{"src": "/mask.png", "sizes": "512x512", "purpose": "maskable"},
                                {"src": "/any.png", "sizes": "256x256", "purpose": "any maskable"}]})");
    if (r.path == "/any.png" || r.path == "/mask.png") return image(256);
    return not_found();
  });
  const auto icon = h.fetch("manifest.test");
  ASSERT_TRUE(icon);
  EXPECT_EQ(px_of(*icon), 256);
  const auto paths = h.paths_of("manifest.test");
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/mask.png"), 0);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/app.webmanifest"), 2);  // once per start page
  EXPECT_TRUE(h.paths_of("www.manifest.test").empty());                      // 256 ends the search
}

TEST(FaviconFetcher, IconOfASameBrandHostThatTheStartPageRedirectsTo) {
  Harness h([](const SiteRequest& r) {
    if (r.host == "brand.test" && r.path == "/") return redirect("https://www.brand-shop.test/");
    if (r.host == "www.brand-shop.test" && r.path == "/") return page("<html>no icons</html>");
    if (r.host == "www.brand-shop.test" && r.path == "/apple-touch-icon.png") return image(180);
    return not_found();
  });
  const auto icon = h.fetch("brand.test");
  ASSERT_TRUE(icon);
  EXPECT_EQ(px_of(*icon), 180);
}

TEST(FaviconFetcher, TheComSiblingThatPagesMention) {
  Harness h([](const SiteRequest& r) {
    if (r.host == "acme.de" && r.path == "/") return page("<p>Part of the ACME.com family.</p>");
    if (r.host == "www.acme.com" && r.path == "/favicon.ico") return image(48);
    return not_found();
  });
  const auto icon = h.fetch("acme.de");
  ASSERT_TRUE(icon);
  EXPECT_EQ(px_of(*icon), 48);
}

TEST(FaviconFetcher, FallbacksStopAfterTheBudget) {
  Harness* self = nullptr;
  Harness h([&self](const SiteRequest&) {
    self->clock.advance(std::chrono::seconds(2));  // each answer takes two virtual seconds
    return not_found();
  });
  self = &h;
  EXPECT_FALSE(h.fetch("a.b.deep.test"));
  EXPECT_FALSE(h.paths_of("a.b.deep.test").empty());
  // The first fallback host starts within the budget, the later ones do not.
  EXPECT_FALSE(h.paths_of("b.deep.test").empty());
  EXPECT_TRUE(h.paths_of("www.deep.test").empty());
  EXPECT_TRUE(h.paths_of("deep.test").empty());
  EXPECT_TRUE(fs::exists(h.cache() / "a.b.deep.test~miss"));
}

TEST(FaviconFetcher, SimultaneousRequestsShareOneLookup) {
  Harness h([](const SiteRequest& r) {
    if (r.host == "shared.test" && r.path == "/apple-touch-icon.png") {
      SiteReply reply = image(180);
      reply.delay = std::chrono::milliseconds(200);
      return reply;
    }
    return not_found();
  });
  auto first = h.service->fetch("shared.test");
  auto second = h.service->fetch("https://SHARED.test/x");
  const auto a = app_core::testing::wait_for(first, std::chrono::seconds(30));
  const auto b = app_core::testing::wait_for(second, std::chrono::seconds(30));
  ASSERT_TRUE(a && *a && **a && b && *b && **b);
  EXPECT_EQ(***a, ***b);
  const auto paths = h.paths_of("shared.test");
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/apple-touch-icon.png"), 1);
  EXPECT_EQ(h.service->peek("shared.test"), **a);
}

TEST(FaviconFetcher, MissMarkersFreshAndOld) {
  Harness h([](const SiteRequest&) { return not_found(); });
  fs::create_directories(h.cache());
  const auto marker = h.cache() / "plain.test~miss";
  outside_support::write_file(marker, "");
  fs::last_write_time(marker, fs::file_time_type::clock::from_sys(h.clock.wall_now() - std::chrono::hours(71)));
  EXPECT_FALSE(h.fetch("plain.test"));
  EXPECT_TRUE(h.site.requests().empty());
  // A fresh service (empty memory) after the marker aged past 72 hours asks again.
  h.clock.advance_wall(std::chrono::hours(2));
  app_core::services::FaviconOptions options;
  options.policy.allow_loopback = true;
  options.policy.connect_to = {"::127.0.0.1:" + std::to_string(h.site.port())};
  options.policy.extra_ca_files = {h.site.ca_file().string()};
  options.policy.system_roots = false;
  options.cache_root = h.dir / "cache";
  h.service = std::make_unique<HttpFaviconService>(options, h.clock);
  EXPECT_FALSE(h.fetch("plain.test"));
  EXPECT_FALSE(h.paths_of("plain.test").empty());
  // Renewed on the service's clock.
  EXPECT_EQ(fs::file_time_type::clock::to_sys(fs::last_write_time(marker)),
            std::chrono::time_point_cast<std::chrono::system_clock::duration>(h.clock.wall_now()));
}

TEST(FaviconFetcher, DiskCacheLayout) {
  Harness h([](const SiteRequest&) { return not_found(); });
  outside_support::write_file(h.dir / "cache/favicons/v7/old.test", "x");
  outside_support::write_file(h.dir / "cache/favicons/stray", "x");
  outside_support::write_file(h.cache() / "svg.test", "");  // an empty icon file is no icon
  outside_support::write_file(h.cache() / "www.svg.test", icon_png(130));
  EXPECT_FALSE(h.fetch("svg.test"));
  EXPECT_FALSE(fs::exists(h.dir / "cache/favicons/v7"));
  EXPECT_FALSE(fs::exists(h.dir / "cache/favicons/stray"));
  EXPECT_FALSE(h.paths_of("svg.test").empty());
  // 101 hosts served from disk push the first out of memory.
  for (int i = 0; i <= 100; ++i)
    outside_support::write_file(h.cache() / ("h" + std::to_string(i) + ".test"), icon_png(16));
  for (int i = 0; i <= 100; ++i) ASSERT_TRUE(h.fetch("h" + std::to_string(i) + ".test"));
  EXPECT_FALSE(h.service->peek("h0.test"));
  EXPECT_TRUE(h.service->peek("h1.test"));
  EXPECT_TRUE(h.service->peek("h100.test"));
}

TEST(FaviconFetcher, SvgIconsAreNeverFetched) {
  Harness h([](const SiteRequest& r) {
    if (r.host == "svg.test" && r.path == "/")
      return page(R"(<link rel=icon href=/logo.svg><link rel=icon type="image/svg+xml" href=/logo>)");
    if (r.host == "svg.test" && r.path == "/favicon.ico") {
      SiteReply reply;
      reply.body =
          R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64"/></svg>)";
      reply.content_type = "image/svg+xml";
      return reply;
    }
    return not_found();
  });
  EXPECT_FALSE(h.fetch("svg.test"));
  const auto paths = h.paths_of("svg.test");
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/logo.svg"), 0);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/logo"), 0);
}

TEST(FaviconFetcher, ProductionPolicyRefusesLocalAddressesAndPlainRedirects) {
  Harness local([](const SiteRequest&) { return image(180); }, false);
  EXPECT_FALSE(local.fetch("plain.test"));
  EXPECT_TRUE(local.site.requests().empty());

  Harness plain([](const SiteRequest& r) {
    if (r.path == "/apple-touch-icon.png") return redirect("http://" + r.host + "/a.png");
    if (r.path == "/a.png") return image(180);
    return not_found();
  });
  EXPECT_FALSE(plain.fetch("plain.test"));
  const auto paths = plain.paths_of("plain.test");
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/a.png"), 0);
}

// Start pages held until the test lets each site go: which sites are being
// looked up at the moment.
struct HeldStartPages {
  SiteReply answer(const SiteRequest& r) {
    if (r.path != "/") return not_found();
    std::unique_lock lock(mutex);
    if (std::find(seen.begin(), seen.end(), r.host) == seen.end()) seen.push_back(r.host);
    changed.notify_all();
    changed.wait(lock, [&] { return all_released || released.count(r.host) > 0; });
    return not_found();
  }
  std::vector<std::string> sites_seen() {
    std::lock_guard lock(mutex);
    return seen;
  }
  void release(const std::string& host) {
    std::lock_guard lock(mutex);
    released.insert(host);
    changed.notify_all();
  }
  void release_all() {
    std::lock_guard lock(mutex);
    all_released = true;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> seen;
  std::set<std::string> released;
  bool all_released = false;
};

TEST(FaviconFetcher, ALongListLooksUpAFewSitesAtATimeAndTheRestInTurn) {
  HeldStartPages held;
  Harness h([&](const SiteRequest& r) { return held.answer(r); });
  std::vector<app_core::services::IconTask> tasks;
  for (int n = 1; n <= 10; ++n) tasks.push_back(h.service->fetch("site" + std::to_string(n) + ".test"));
  const auto seen_at_least = [&](std::size_t count) {
    return app_core::testing::process_events_until([&] { return held.sites_seen().size() >= count; },
                                                   std::chrono::seconds(30));
  };
  const std::size_t limit = HttpFaviconService::concurrent_lookups;
  EXPECT_TRUE(seen_at_least(limit));
  // A site more would come at once if the lookups were not held to the limit.
  (void)app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(500));
  const auto first = held.sites_seen();
  EXPECT_EQ(first.size(), limit);

  // One site done lets the next one start: the newest ask that waits, for the
  // rows on screen now.
  held.release(first.front());
  EXPECT_TRUE(seen_at_least(limit + 1));
  EXPECT_EQ(held.sites_seen().back(), "site10.test");
  held.release_all();
  for (auto& task : tasks) {
    auto result = app_core::testing::wait_for(task, std::chrono::seconds(60));
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result && !**result) << "a site without icons has none";
  }
  EXPECT_EQ(held.sites_seen().size(), tasks.size());
}

}  // namespace favicon_fetcher_test
