/*
 * Drives the quick-access detail loader on virtual time and checks the small formatting helpers
 * beside it. A load reaches the `Fetches` functor, which records the id and leaves a promise open;
 * the test completes that promise by index, and the loader then publishes the detail and, if it
 * carries a one-time code secret, asks `Codes` for a code. Timers move only when a test advances
 * them, so each delay can be checked to the millisecond. The fixture holds the fakes the loader's
 * functors point into, so they have to outlive it.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include <gtest/gtest.h>

#include "app_core/async/future.hpp"
#include "app_core/time/timers.hpp"
#include "vault_ui/vault/quick_access_detail.hpp"

namespace quick_access_detail_test {

namespace svc = app_core::services;
namespace models = app_core::models;
namespace qa = vault_ui::vault::quick_access;
using namespace std::chrono_literals;

models::VaultItem item_of(std::string id, std::int64_t version = 1) {
  models::VaultItem item;
  item.id = std::move(id);
  item.title = item.id;
  item.version = version;
  return item;
}

// Without `totp` the detail has no code secret, so loading it starts no code cycle.
models::VaultItemPtr detail_of(const std::string& id, std::optional<std::string> totp = {}) {
  auto item = item_of(id);
  item.password = base::SecretString("pw-" + id);
  if (totp) item.totp = base::SecretString(*totp);
  return models::share(std::move(item));
}

// A vault service stand-in whose fetches stay open until the test answers.
struct Fetches {
  std::vector<std::string> asked;
  // Runs parallel to `asked`: the promise at index n belongs to the id at index n. Answered
  // entries stay in place, so later indexes do not shift.
  std::vector<app_core::async::Promise<models::VaultItemPtr, svc::ServiceError>> open;
  qa::FetchDetail fetch() {
    // The lambda holds `this`, so the struct must stay at its address for as long as a loader uses
    // the functor.
    return [this](const std::string& id) {
      asked.push_back(id);
      open.emplace_back();
      return open.back().future();
    };
  }
  // `at()` throws for a fetch that was not made, so a wrong index fails the test instead of
  // touching other memory.
  void answer(std::size_t at, models::VaultItemPtr detail) { open.at(at).complete(std::move(detail)); }
};

struct Codes {
  std::vector<std::int64_t> remaining;  // what each generation reports, the last one repeated
  int generated = 0;
  bool fail = false;
  qa::GenerateCode generate() {
    return [this](const std::string&) {
      // A failure leaves `generated` alone, so the counter covers successful codes only.
      if (fail) return svc::Task<svc::TotpResult>::failed({"no code"});
      // With {10, 20} the calls report 10, 20, 20 and so on, since the index stops at size - 1. An
      // empty list makes `at()` throw.
      const auto left = remaining.at(std::min<std::size_t>(generated, remaining.size() - 1));
      ++generated;
      return svc::Task<svc::TotpResult>::ready(svc::TotpResult{base::SecretString("123456"), left, 90});
    };
  }
};

struct QuickAccessDetailLoader : ::testing::Test {
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  QObject guard;
  Fetches fetches;
  Codes codes{{30}};
  int changes = 0;
  // Declared last and so destroyed first, before the timers, fakes and counter that its functors
  // refer to.
  std::unique_ptr<qa::DetailLoader> loader =
      std::make_unique<qa::DetailLoader>(&guard, timers, fetches.fetch(), codes.generate(), [this] { ++changes; });
};

TEST_F(QuickAccessDetailLoader, FiveQuickMovesFetchOnlyWhereTheHighlightRests) {
  for (const char* id : {"a", "b", "c", "d", "e"}) {
    loader->load(item_of(id));
    // Each step is shorter than the rest delay, so every new load replaces the one waiting. After
    // five steps 100 ms have passed in all, yet no item has rested long enough to be fetched.
    timers.advance(20ms);
  }
  EXPECT_TRUE(fetches.asked.empty());
  timers.advance(100ms);
  EXPECT_EQ(fetches.asked, std::vector<std::string>{"e"});
}

TEST_F(QuickAccessDetailLoader, AClickFetchesAtOnce) {
  loader->load_now(item_of("a"));
  EXPECT_EQ(fetches.asked, std::vector<std::string>{"a"});
}

TEST_F(QuickAccessDetailLoader, TheIndicatorShowsOnlyForFetchesLongerThan200ms) {
  loader->load_now(item_of("a"));
  // Checks both sides of the limit: hidden at 199 ms, shown at 200 ms.
  timers.advance(199ms);
  EXPECT_FALSE(loader->loading());
  timers.advance(1ms);
  EXPECT_TRUE(loader->loading());
  fetches.answer(0, detail_of("a"));
  EXPECT_FALSE(loader->loading());
  ASSERT_NE(loader->detail_for("a"), nullptr);

  loader->load_now(item_of("b"));
  fetches.answer(1, detail_of("b"));
  // The fetch for "b" was answered at once, so its indicator timer must be gone; if it were left
  // running it would switch the indicator on at 200 ms.
  timers.advance(300ms);
  EXPECT_FALSE(loader->loading());
}

TEST_F(QuickAccessDetailLoader, DetailsAreCachedByIdAndVersion) {
  loader->load_now(item_of("a"));
  fetches.answer(0, detail_of("a"));
  loader->load_now(item_of("b"));
  fetches.answer(1, detail_of("b"));
  // Going back to "a" is served from the cache, so the count stays at 2.
  loader->load_now(item_of("a"));
  EXPECT_EQ(fetches.asked.size(), 2U);
  EXPECT_NE(loader->detail_for("a"), nullptr);
  // Same id, but version 2 makes a different cache key, so an edited item is fetched again.
  loader->load_now(item_of("b", 2));
  EXPECT_EQ(fetches.asked.size(), 3U);
}

TEST_F(QuickAccessDetailLoader, AFailedFetchLeavesNothingAndIsRetriedOnlyAfterAnotherItem) {
  loader->load_now(item_of("a"));
  timers.advance(250ms);
  // At 250 ms the indicator is already on, so this also checks that a failure switches it off.
  fetches.open.at(0).complete(std::unexpected(svc::ServiceError{"gone"}));
  EXPECT_EQ(loader->detail_for("a"), nullptr);
  EXPECT_FALSE(loader->loading());
  // Asking again for the item that just failed does not fetch, which keeps repeated selection from
  // hammering the service. Moving to "b" and back lifts that.
  loader->load_now(item_of("a"));
  EXPECT_EQ(fetches.asked.size(), 1U);
  loader->load_now(item_of("b"));
  loader->load_now(item_of("a"));
  EXPECT_EQ(fetches.asked, (std::vector<std::string>{"a", "b", "a"}));
}

TEST_F(QuickAccessDetailLoader, ALateAnswerForAnItemNoLongerWantedIsDropped) {
  loader->load_now(item_of("a"));
  loader->load_now(item_of("b"));
  // The answer for "a" arrives while "b" is wanted: it goes into the cache but must not become the
  // shown detail.
  fetches.answer(0, detail_of("a"));
  EXPECT_EQ(loader->detail_for("a"), nullptr);
  // Still cached for later.
  loader->load_now(item_of("a"));
  EXPECT_EQ(fetches.asked.size(), 2U);
  EXPECT_NE(loader->detail_for("a"), nullptr);
}

struct RefreshCase {
  std::int64_t left;
  std::chrono::milliseconds after;
};

TEST_F(QuickAccessDetailLoader, TheCodeIsRefreshedAfterItsSecondsLeftHeldTo1To60) {
  // The wait is the seconds left, held to 1 to 60: 1 waits 1 s, 80 is cut to 60 s, and 0 is raised
  // to 1 s, so the refresh cannot spin.
  for (const auto& [left, after] : {RefreshCase{1, 1s}, RefreshCase{80, 60s}, RefreshCase{0, 1s}}) {
    // Assigned in place, so the address held by the functor stays valid and the count restarts at
    // 0. The new loader starts with an empty cache, so "a" is fetched again and `open.back()` is
    // that fetch.
    codes = Codes{{left}};
    loader = std::make_unique<qa::DetailLoader>(&guard, timers, fetches.fetch(), codes.generate(), [] {});
    loader->load_now(item_of("a"));
    fetches.open.back().complete(detail_of("a", "JBFHX9CSUMMI2IFV"));
    ASSERT_TRUE(loader->code().has_value());
    EXPECT_EQ(codes.generated, 1);
    timers.advance(after - 1ms);
    EXPECT_EQ(codes.generated, 1) << left;
    timers.advance(1ms);
    EXPECT_EQ(codes.generated, 2) << left;
  }
}

TEST_F(QuickAccessDetailLoader, AFailedCodeStopsTheRefreshAndAnotherFetchStopsTheCycle) {
  codes.fail = true;
  loader->load_now(item_of("a"));
  fetches.answer(0, detail_of("a", "JBFHX9CSUMMI2IFV"));
  EXPECT_FALSE(loader->code().has_value());
  // Neither the loading indicator nor a refresh may still be waiting after the failed code.
  EXPECT_EQ(timers.pending(), 0U);

  codes.fail = false;
  loader->load_now(item_of("b"));
  fetches.answer(1, detail_of("b", "GEZDGNBVGY3TQOJQ"));
  ASSERT_TRUE(loader->code().has_value());
  loader->load_now(item_of("c"));
  EXPECT_EQ(timers.pending(), 1U);  // only the loading indicator
  fetches.answer(2, detail_of("c"));
  // 120 s is well past the longest refresh wait of 60 s. The count stays at the one code made for
  // "b", as the earlier failure was not counted.
  timers.advance(120s);
  EXPECT_EQ(codes.generated, 1);
}

TEST(QuickAccessDetail, MaskHolds8To16Dots) {
  // The mask is UTF-8, where one dot takes several bytes, so the byte length is divided by the
  // length of a single dot.
  const auto dots = [](const std::string& mask) { return mask.size() / std::string("\u2022").size(); };
  EXPECT_EQ(dots(qa::masked_password("abcde")), 8U);
  EXPECT_EQ(dots(qa::masked_password(std::string(20, 'x'))), 16U);
  EXPECT_EQ(dots(qa::masked_password(std::string(30, 'x'))), 16U);
  // Ten characters but thirty bytes: counting bytes would hit the upper limit and give 16 dots.
  EXPECT_EQ(dots(qa::masked_password("密码密码密码密码密码")), 10U);
}

TEST(QuickAccessDetail, SixCharacterCodesAreSplit3Plus3) {
  EXPECT_EQ(qa::spaced_code("123456"), "123 456");
  EXPECT_EQ(qa::spaced_code("12345678"), "12345678");
  EXPECT_EQ(qa::spaced_code(""), "");
}

TEST(QuickAccessDetail, RingFractionIsClamped) {
  EXPECT_DOUBLE_EQ(qa::code_ring_fraction(15, 30), 0.5);
  // A period of 0 gives 0 and not a division by zero. The next two check values past either end:
  // 40 of 30 gives 1 and -1 gives 0.
  EXPECT_DOUBLE_EQ(qa::code_ring_fraction(5, 0), 0);
  EXPECT_DOUBLE_EQ(qa::code_ring_fraction(40, 30), 1);
  EXPECT_DOUBLE_EQ(qa::code_ring_fraction(-1, 30), 0);
}

TEST(QuickAccessDetail, WebsiteLabelCountsTwoOrMoreAddresses) {
  EXPECT_EQ(qa::website_label(1, false), "Website");
  EXPECT_EQ(qa::website_label(2, false), "Website (2)");
  // The count appears from two addresses on, and the Chinese label uses full-width brackets.
  EXPECT_EQ(qa::website_label(3, true), "网址（3）");
  EXPECT_EQ(qa::detail_cache_key("id", 4), "id#4");
}

TEST(QuickAccessDetail, CardsShowOnlyPresentValues) {
  auto item = item_of("a");
  item.urls = {"https://a.example", "https://b.example"};
  item.username = "me";
  item.password = base::SecretString("pw");
  item.totp = base::SecretString("JBFHX9CSUMMI2IFV");
  item.notes = "n";
  using C = qa::DetailCard;
  EXPECT_EQ(qa::detail_cards(item, true), (std::vector<C>{C::Website, C::Username, C::Password, C::Code, C::Notes}));
  // The secret is still present here; the flag alone drops the code card.
  EXPECT_EQ(qa::detail_cards(item, false), (std::vector<C>{C::Website, C::Username, C::Password, C::Notes}));
  EXPECT_TRUE(qa::detail_cards(item_of("b"), true).empty());
}

}  // namespace quick_access_detail_test
