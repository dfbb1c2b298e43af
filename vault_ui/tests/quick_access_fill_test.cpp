/*
 * Checks the decisions that lead from a quick access request to a fill or to a copy instead, using
 * plain values and no browser or window. An address is first resolved from the requested origin or
 * the current tab; that target and a separate check of the item against the tab's host then select
 * one step. Automatic filling has its own, stricter set of conditions, which are broken one at a
 * time from a base that passes.
 */
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vault_ui/vault/quick_access_fill.hpp"

namespace quick_access_fill_test {

namespace models = app_core::models;
namespace qa = vault_ui::vault::quick_access;
using Ids = std::optional<std::set<std::string>>;

// The id is always "login", so a set of ids matches or misses this item purely by containing that
// word. The address matters where no set is given and the same-site fallback decides.
models::VaultItem login_at(const std::string& address) {
  models::VaultItem item;
  item.id = "login";
  item.title = "Login";
  item.urls = {address};
  return item;
}

TEST(QuickAccessFill, TheTargetIsTheFillOriginElseTheCurrentTab) {
  const std::optional<std::string> none;
  // The requested origin wins outright: the tab shows another host and the current tab was not
  // asked for, yet neither changes the result.
  EXPECT_EQ(qa::fill_target("https://a.example", "b.example", false), "https://a.example");
  EXPECT_EQ(qa::fill_target("https://a.example", none, true), "https://a.example");
  EXPECT_EQ(qa::fill_target(none, "b.example", true), "https://b.example");
  // Knowing the tab's host is not enough; without the current_tab flag there is no target.
  EXPECT_EQ(qa::fill_target(none, "b.example", false), none);
  EXPECT_EQ(qa::fill_target(none, none, true), none);
  EXPECT_EQ(qa::fill_target(std::string(), std::string(), true), none);
}

// What happens for one request: (origin source, current tab) × (what the
// core's match says or the same-site fallback gives).
struct FillCase {
  const char* name;
  std::optional<std::string> fill_origin;
  std::optional<std::string> browser_host;
  bool current_tab;
  // No value means the core gave no answer and the site comparison decides. A set is a final
  // answer, even when the item's address equals the tab's host.
  Ids ids;
  const char* item_address;
  qa::FillStep step;
};

TEST(QuickAccessFill, EveryCombinationEndsInOneStep) {
  using S = qa::FillStep;
  const std::set<std::string> with{"login"};
  const std::set<std::string> without{"other"};
  // An empty {} in the ids column makes an optional without a value, not an empty set, so it
  // selects the fallback. The x.test rows show ids overruling a foreign address. In the github.io
  // row both hosts end alike, but github.io is a public suffix, so a.github.io and b.github.io are
  // different sites.
  const std::vector<FillCase> cases = {
      {"fill origin, ids with the item", "https://shop.example", "shop.example", false, with, "x.test", S::Enqueue},
      {"fill origin, ids without the item", "https://shop.example", "shop.example", false, without, "shop.example",
       S::RefusedCopy},
      {"fill origin, no ids, same site",
       "https://shop.example",
       "shop.example",
       false,
       {},
       "login.shop.example",
       S::Enqueue},
      {"fill origin, no ids, other site",
       "https://shop.example",
       "shop.example",
       false,
       {},
       "shop.test",
       S::RefusedCopy},
      {"fill origin, no tab host", "https://shop.example", {}, false, with, "shop.example", S::RefusedCopy},
      {"browser tab, ids with the item", {}, "shop.example", true, with, "x.test", S::Enqueue},
      {"browser tab, ids without the item", {}, "shop.example", true, without, "shop.example", S::RefusedCopy},
      {"browser tab, no ids, same site", {}, "shop.example", true, {}, "shop.example", S::Enqueue},
      {"browser tab, no ids, github.io neighbour", {}, "b.github.io", true, {}, "a.github.io", S::RefusedCopy},
      {"no tab, current tab asked", {}, {}, true, with, "shop.example", S::NoTabCopy},
      {"browser host but not the current tab", {}, "shop.example", false, with, "shop.example", S::Copy},
      {"nothing at all", {}, {}, false, {}, "shop.example", S::Copy},
  };
  for (const auto& c : cases) {
    const auto item = login_at(c.item_address);
    const auto target = qa::fill_target(c.fill_origin, c.browser_host, c.current_tab);
    // The host is tested before it is dereferenced. With no tab host the item may not be filled,
    // which turns a valid fill origin into RefusedCopy.
    const bool may = c.browser_host && qa::can_fill_here(c.ids, item, *c.browser_host);
    // Permission alone does not cause a fill: in the "browser host but not the current tab" row
    // may is true, but there is no target, so the step is Copy. With no target, current_tab
    // separates NoTabCopy from Copy.
    EXPECT_EQ(qa::fill_step(
                  {.target = target, .browser_host = c.browser_host, .current_tab = c.current_tab, .may_fill = may}),
              c.step)
        << c.name;
  }
}

TEST(QuickAccessFill, AutoFillNeedsOneSuggestionAndTheExtensionsConfirmation) {
  // The done and fill_search flags keep their defaults here; the cases below show that turning
  // either on stops the fill.
  const qa::AutoFillInputs base{.suggestion_count = 1,
                                .query = "",
                                .fill_origin = "https://shop.example",
                                .unlocked = true,
                                .extension_active_origin = "https://shop.example"};
  EXPECT_TRUE(qa::should_auto_fill(base));
  auto unconfirmed = base;
  unconfirmed.extension_active_origin.reset();
  // Being a candidate does not require the extension's origin, whereas should_auto_fill does.
  EXPECT_TRUE(qa::auto_fill_candidate(unconfirmed));
  // Each change is made to a fresh copy of base, so a false result can be blamed on that one
  // field.
  auto with = [&](auto change) {
    auto inputs = base;
    change(inputs);
    return qa::should_auto_fill(inputs);
  };
  EXPECT_FALSE(with([](auto& i) { i.done = true; }));
  EXPECT_FALSE(with([](auto& i) { i.suggestion_count = 2; }));
  EXPECT_FALSE(with([](auto& i) { i.suggestion_count = 0; }));
  EXPECT_FALSE(with([](auto& i) { i.query = "x"; }));
  EXPECT_FALSE(with([](auto& i) { i.fill_search = true; }));
  EXPECT_FALSE(with([](auto& i) { i.unlocked = false; }));
  EXPECT_FALSE(with([](auto& i) { i.fill_origin.reset(); }));
  // A link alone never fills: the extension must report that origin as its active tab.
  EXPECT_FALSE(with([](auto& i) { i.extension_active_origin.reset(); }));
  EXPECT_FALSE(with([](auto& i) { i.extension_active_origin = "https://evil.example"; }));
  // Origins are compared after normalising: upper case in the scheme or host and a trailing slash
  // make no difference.
  EXPECT_TRUE(with([](auto& i) { i.extension_active_origin = "HTTPS://Shop.Example/"; }));
}

TEST(QuickAccessFill, FallbackTextsInBothLanguages) {
  // The flag chooses the language: false gives English, true gives Chinese.
  EXPECT_EQ(qa::refused_fill_text(false),
            "This login is for a different site, so it can't be filled here. Password copied.");
  EXPECT_EQ(qa::no_tab_text(true), "当前不在浏览器的网页上，已改为复制密码");
}

}  // namespace quick_access_fill_test
