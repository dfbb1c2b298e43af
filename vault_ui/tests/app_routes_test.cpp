// The route table's rules: every flag set against every kind of target,
// checked against a transcription of the eight rules of its own; the
// initial locations; the new-item kind; the path builders; the fade.
#include "vault_ui/router/app_routes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vault_ui/router/navigator.hpp"

namespace app_routes_test {

using vault_ui::router::RedirectFlags;

// The rules as a list of (applies, result) pairs, tried in order.
std::optional<std::string> transcribed(const std::string& t, bool u, bool v, bool a, bool i) {
  auto starts = [&](const char* p) { return t.rfind(p, 0) == 0; };
  const bool auth = starts("/intro") || starts("/welcome") || starts("/unlock") || starts("/restore");
  struct Rule {
    bool applies;
    std::function<std::string()> to;
  };
  const std::vector<Rule> rules{
      {starts("/intro") && (v || a || i), [&] { return std::string(v   ? "/unlock"
                                                                   : a ? "/restore"
                                                                       : "/welcome"); }},
      {v && starts("/welcome") && !u, [] { return std::string("/unlock"); }},
      {a && !v && t == "/welcome", [] { return std::string("/restore"); }},
      {starts("/restore") && (!a || v), [&] { return std::string(v ? "/unlock" : "/welcome"); }},
      {starts("/unlock") && !v && !a, [] { return std::string("/welcome"); }},
      {!u && !auth, [] { return std::string("/unlock"); }},
      {starts("/unlock") && u && v, [] { return std::string("/"); }},
  };
  for (const auto& rule : rules)
    if (rule.applies) return rule.to();
  return std::nullopt;
}

TEST(AppRoutes, EveryFlagSetAndTargetFollowsTheEightRules) {
  const std::vector<std::string> targets{"/intro",   "/welcome", "/welcome/create", "/welcome/kit", "/unlock",
                                         "/restore", "/",        "/settings/sync"};
  for (int bits = 0; bits < 16; ++bits) {
    const RedirectFlags flags{.unlocked = (bits & 1) != 0,
                              .has_vault = (bits & 2) != 0,
                              .has_account = (bits & 4) != 0,
                              .intro_seen = (bits & 8) != 0};
    for (const auto& target : targets) {
      EXPECT_EQ(vault_ui::router::resolve_redirect(target, flags),
                transcribed(target, flags.unlocked, flags.has_vault, flags.has_account, flags.intro_seen))
          << target << " flags " << bits;
    }
  }
}

// Follows the redirects as the router does (at most 5).
std::string landing(std::string path, const RedirectFlags& flags) {
  for (int hop = 0; hop < 5; ++hop) {
    auto next = vault_ui::router::resolve_redirect(path, flags);
    if (!next) break;
    path = *next;
  }
  return path;
}

TEST(AppRoutes, FreshInstallAccountOnlyLockedAndUnlockedCases) {
  const RedirectFlags fresh{};
  const RedirectFlags intro{.intro_seen = true};
  const RedirectFlags account{.has_account = true};
  const RedirectFlags locked{.has_vault = true, .has_account = true};
  const RedirectFlags open{.unlocked = true, .has_vault = true, .has_account = true};
  struct Case {
    RedirectFlags flags;
    std::string from, to;
  };
  const std::vector<Case> cases{
      {fresh, "/intro", "/intro"},
      {fresh, "/", "/welcome"},
      {intro, "/intro", "/welcome"},
      {account, "/welcome", "/restore"},
      {account, "/welcome/create", "/welcome/create"},
      {account, "/restore", "/restore"},
      {account, "/unlock", "/unlock"},
      {locked, "/welcome", "/unlock"},
      {locked, "/welcome/kit", "/unlock"},
      {locked, "/intro", "/unlock"},
      {locked, "/restore", "/unlock"},
      {open, "/unlock", "/"},
      {open, "/welcome/kit", "/welcome/kit"},
      {fresh, "/restore", "/welcome"},
  };
  for (const auto& c : cases) EXPECT_EQ(landing(c.from, c.flags), c.to) << c.from;
  EXPECT_EQ(vault_ui::router::resolve_redirect("/", fresh), "/unlock");  // then rule 5
}

TEST(AppRoutes, InitialLocations) {
  EXPECT_EQ(vault_ui::router::initial_location({}), "/intro");
  EXPECT_EQ(vault_ui::router::initial_location({.intro_seen = true}), "/welcome");
  EXPECT_EQ(vault_ui::router::initial_location({.has_account = true, .intro_seen = true}), "/restore");
  EXPECT_EQ(vault_ui::router::initial_location({.has_vault = true}), "/unlock");
}

TEST(AppRoutes, NewItemKindsPathsAndTable) {
  using app_core::models::ItemKind;
  EXPECT_EQ(vault_ui::router::new_item_kind_of("creditCard"), ItemKind::CreditCard);
  EXPECT_EQ(vault_ui::router::new_item_kind_of("secureNote"), ItemKind::SecureNote);
  EXPECT_EQ(vault_ui::router::new_item_kind_of("project"), ItemKind::Project);
  EXPECT_EQ(vault_ui::router::new_item_kind_of("car"), ItemKind::Login);
  EXPECT_EQ(vault_ui::router::new_item_kind_of("credit_card"), ItemKind::Login);
  EXPECT_EQ(vault_ui::router::new_item_kind_of("edit"), ItemKind::Login);
  using vault_ui::router::AppRoutes;
  EXPECT_EQ(AppRoutes::item_path("7"), "/item/7");
  EXPECT_EQ(AppRoutes::edit_item_path("7"), "/item/7/edit");
  EXPECT_EQ(AppRoutes::shared_vault_members_path("sv"), "/settings/shared-vaults/sv");
  EXPECT_EQ(AppRoutes::new_item_path(ItemKind::ApiToken), "/item/new/apiToken");

  const auto& table = vault_ui::router::app_route_table();
  ASSERT_EQ(table.size(), 31u);
  EXPECT_EQ(table[0].pattern, "/intro");
  EXPECT_EQ(table[10].pattern, "/");
  EXPECT_EQ(table[11].pattern, "/item/new/:kind");  // before "/item/:id"
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].page == vault_ui::router::RoutePage::Fade, i < 10) << table[i].pattern;
    EXPECT_EQ(table[i].in_shell, i >= 10) << table[i].pattern;
  }
}

TEST(AppRoutes, FadeTimingsAndCurves) {
  EXPECT_EQ(vault_ui::router::fade_forward_duration.count(), 220);
  EXPECT_EQ(vault_ui::router::fade_reverse_duration.count(), 160);
  const auto start = vault_ui::router::fade_frame(0.0, true);
  EXPECT_NEAR(start.opacity, 0.0, 1e-9);
  EXPECT_NEAR(start.offset_fraction, 0.012, 1e-12);
  const auto end = vault_ui::router::fade_frame(1.0, true);
  EXPECT_NEAR(end.opacity, 1.0, 1e-9);
  EXPECT_NEAR(end.offset_fraction, 0.0, 1e-9);
  // Ease-out runs ahead of time at the middle, ease-in behind it.
  EXPECT_GT(vault_ui::router::fade_frame(0.5, true).opacity, 0.8);
  EXPECT_LT(vault_ui::router::fade_frame(0.5, false).opacity, 0.35);
  EXPECT_NEAR(vault_ui::router::fade_frame(0.5, true).offset_fraction,
              0.012 * (1 - vault_ui::router::fade_frame(0.5, true).opacity), 1e-12);
}

// A navigator that records what it was asked.
struct StackNavigator final : vault_ui::router::Navigator {
  std::vector<std::string> stack{"/"};
  void go(std::string_view location) override { stack.assign(1, std::string(location)); }
  void push(std::string_view location, std::optional<std::string>) override { stack.emplace_back(location); }
  bool can_pop() const override { return stack.size() > 1; }
  void pop() override { stack.pop_back(); }
  std::optional<std::string> top_location() const override { return stack.back(); }
};

TEST(AppRoutes, PushOnceNeverStacksTheSamePageTwice) {
  StackNavigator navigator;
  vault_ui::router::PushOnce::push_if_not_on_top(navigator, "/settings/sync");
  vault_ui::router::PushOnce::push_if_not_on_top(navigator, "/settings/sync");
  EXPECT_EQ(navigator.stack, (std::vector<std::string>{"/", "/settings/sync"}));
}

}  // namespace app_routes_test
