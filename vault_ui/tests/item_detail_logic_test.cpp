/*
 * Checks the logic behind an item's detail pane, from the security summary, field masks, labels,
 * expiry, tags and text lengths to the menus for AI access and moving between vaults. The first
 * group passes hand-built items to functions and compares the results, mostly in tables. The menu
 * tests run on Flow, which joins an in-memory vault, a vault list, a scripted menu and recorded
 * toasts in one scope. A test sets the menu's answer and the vault's failure flag before the call,
 * as the fakes read them when they are asked, and then looks at what was recorded.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QWidget>

#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"
#include "vault_ui/vault/logic/item_menus.hpp"

namespace item_detail_logic_test {

namespace svc = app_core::services;
namespace logic = vault_ui::vault::logic;
namespace models = app_core::models;
using app_core::l10n::AppLocalizations;
using design_system::HintTone;
using design_system::SecureFieldMask;
using models::ItemKind;
using models::VaultItem;

VaultItem item_of(ItemKind kind, std::string title = "Web") {
  VaultItem item;
  item.id = "i1";
  item.kind = kind;
  item.title = std::move(title);
  return item;
}

// Stand for the other items that share a password. Titles count from 1 ("Site 1") because they
// show up in the expected texts; ids count from 0 and differ from the "i1" of the item under test.
std::vector<models::VaultItemPtr> others(int count) {
  std::vector<models::VaultItemPtr> out;
  for (int i = 0; i < count; ++i) {
    VaultItem other = item_of(ItemKind::Login, "Site " + std::to_string(i + 1));
    other.id = "o" + std::to_string(i);
    out.push_back(models::share(other));
  }
  return out;
}

const AppLocalizations& en = AppLocalizations::en();
const AppLocalizations& zh = AppLocalizations::zh();

TEST(ItemSecurity, AssessmentsFollowTheirPrecedence) {
  struct Case {
    const char* name;
    VaultItem item;
    // How many other items are passed in as sharing the password, which is separate from the
    // item's own reused flag.
    int reused;
    // Empty when there is nothing to say about the item, as for a plain note.
    std::optional<logic::SecurityAssessment> expected;
  };
  // Makes a changed item inside an expression, so each row of the table can hold its finished
  // item.
  auto with = [](ItemKind kind, auto change) {
    VaultItem item = item_of(kind);
    change(item);
    return item;
  };
  const std::vector<Case> cases = {
      {"short and weak gives only the length line",
       with(ItemKind::Login,
            [](VaultItem& i) {
              // Seven characters are reported as too short. The weak flag is set as well but adds
              // no second line, because the length already says it.
              i.password = base::SecretString("abcdefg");
              i.flags.weak = true;
              i.totp = base::SecretString("JBSWY3DP");
            }),
       0,
       logic::SecurityAssessment{HintTone::danger, design_system::ZelviIcons::shield_alert, "Serious risk detected",
                                 "Password too short (7 chars)"}},
      {"healthy login",
       with(ItemKind::Login,
            [](VaultItem& i) {
              // Twelve characters and a second factor: no finding, so the detail lists the good
              // points instead, the length first.
              i.password = base::SecretString("abcdefghijkl");
              i.totp = base::SecretString("JBSWY3DP");
            }),
       0,
       logic::SecurityAssessment{HintTone::success, design_system::ZelviIcons::shield, "This account looks healthy",
                                 "Password length: 12 chars · 2FA enabled"}},
      {"a plain note has nothing to say", item_of(ItemKind::SecureNote), 0, std::nullopt},
      {"ignored and breached",
       with(ItemKind::Password,
            [](VaultItem& i) {
              // A breach alone would be a finding, but ignoring the item turns the tone neutral.
              // The breach is still named, so the user knows what is being ignored.
              i.flags.pwned = true;
              i.watchtower_ignored = true;
            }),
       0,
       logic::SecurityAssessment{HintTone::neutral, design_system::ZelviIcons::shield, "Ignored in Security Check",
                                 "Password appears in a known breach — ignored, so no alerts are raised. You can "
                                 "include it again from the More menu."}},
      {"ignored without findings", with(ItemKind::Login, [](VaultItem& i) { i.watchtower_ignored = true; }), 0,
       logic::SecurityAssessment{HintTone::neutral, design_system::ZelviIcons::shield, "Ignored in Security Check",
                                 "Excluded from the security check and its alerts. You can include it again from the "
                                 "More menu."}},
      {"a URL without scheme and five reused",
       with(ItemKind::Login,
            [](VaultItem& i) {
              // Ten characters are long enough to raise no length line, here and in the Wi-Fi row
              // below. What remains are warnings, joined in the order reuse, expiry, URL.
              i.password = base::SecretString("abcdefghij");
              // The first address is https and does not count. The second has no scheme and is
              // treated as plain HTTP, which gives the last part of the detail.
              i.urls = {"https://a.example", "example.com"};
              i.totp = base::SecretString("X");
              i.flags.expiring = true;
            }),
       5,
       logic::SecurityAssessment{HintTone::warning, design_system::ZelviIcons::shield_alert, "Needs attention",
                                 "Same password as \u201CSite 1\u201D, \u201CSite 2\u201D, \u201CSite 3\u201D and 5 "
                                 "others · Expiring soon · HTTP URL present (transport not encrypted)"}},
      {"an item kind that is not an account",
       with(ItemKind::Wifi, [](VaultItem& i) { i.password = base::SecretString("abcdefghij"); }), 0,
       logic::SecurityAssessment{HintTone::success, design_system::ZelviIcons::shield, "This item looks secure",
                                 "Password length: 10 chars"}},
      {"weak with no password and the reused flag",
       with(ItemKind::Project,
            [](VaultItem& i) {
              // With no password there is no length to report, so the weak flag gets its own line,
              // unlike in the first row.
              i.flags.weak = true;
              // The flag is set but no other items are passed in, so the line can't name any and
              // falls back to the general wording.
              i.flags.reused = true;
              i.flags.expired = true;
              // Set together with expired; only "Expired" is expected, since an item past its date
              // is no longer expiring soon.
              i.flags.expiring = true;
            }),
       0,
       logic::SecurityAssessment{HintTone::danger, design_system::ZelviIcons::shield_alert, "Serious risk detected",
                                 "Password strength is weak · Reused across other accounts · Expired"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(logic::assess_item_security(en, c.item, others(c.reused)), c.expected) << c.name;
}

TEST(ItemSecurity, ChineseLinesAndNames) {
  VaultItem item = item_of(ItemKind::Login);
  // Two characters but six bytes in UTF-8. The expected text says 2, so the length is not counted
  // in bytes.
  item.password = base::SecretString("密码");
  const auto assessment = logic::assess_item_security(zh, item, others(4));
  ASSERT_TRUE(assessment);
  EXPECT_EQ(assessment->headline, "存在严重风险");
  // Three names are listed and the 4 is the full number of matches, not the one left over. The
  // English row with five works the same way: three names "and 5 others".
  EXPECT_EQ(assessment->detail, "密码过短（2 位） · 与「Site 1」「Site 2」「Site 3」等 4 个账户密码相同");
  // Two matches fit within the three names, so no total is added.
  EXPECT_EQ(logic::reused_names(en, others(2)), "\u201CSite 1\u201D, \u201CSite 2\u201D");
}

// Some keys have a mask of their own: token keeps its first and last part, number its last four.
// Other keys are masked in full when they look secret, whatever their case, as Recovery_Passphrase
// shows. key_id, key_type and public_key contain "key" yet must stay readable.
TEST(ItemFields, MasksOfTheTableAndOfSecretLookingKeys) {
  const std::vector<std::pair<std::string, SecureFieldMask>> cases = {
      {"cvv", SecureFieldMask::full},
      {"license_key", SecureFieldMask::full},
      {"number", SecureFieldMask::last_four},
      {"member_id", SecureFieldMask::last_four},
      {"iban", SecureFieldMask::last_four},
      {"token", SecureFieldMask::first_and_last},
      {"online_password", SecureFieldMask::full},
      {"client_secret", SecureFieldMask::full},
      {"Recovery_Passphrase", SecureFieldMask::full},
      {"api_key", SecureFieldMask::full},
      {"signing_private_pem", SecureFieldMask::full},
      {"sim_pin2", SecureFieldMask::full},
      {"access_token_2", SecureFieldMask::full},
      {"key_id", SecureFieldMask::none},
      {"key_type", SecureFieldMask::none},
      {"public_key", SecureFieldMask::none},
      {"ssid", SecureFieldMask::none},
      {"db_name", SecureFieldMask::none},
      {"online_username", SecureFieldMask::none},
  };
  for (const auto& [key, mask] : cases) EXPECT_EQ(logic::mask_for_field_key(key), mask) << key;
}

// The same key gets its label from the item's kind: number is a card number, a passport number, a
// license number or plainly "Number".
TEST(ItemFields, LabelsByKindAndLanguage) {
  EXPECT_EQ(logic::humanize_field_key(en, ItemKind::CreditCard, "number"), "Card number");
  EXPECT_EQ(logic::humanize_field_key(zh, ItemKind::Passport, "number"), "护照号");
  EXPECT_EQ(logic::humanize_field_key(en, ItemKind::DriverLicense, "number"), "License number");
  EXPECT_EQ(logic::humanize_field_key(en, ItemKind::Membership, "number"), "Number");
  // A key without a label for this kind comes back unchanged, so member_id stays as it is, while
  // member_number reads "Member ID".
  EXPECT_EQ(logic::humanize_field_key(en, ItemKind::Membership, "member_id"), "member_id");
  EXPECT_EQ(logic::humanize_field_key(en, ItemKind::Membership, "member_number"), "Member ID");
  EXPECT_EQ(logic::humanize_field_key(zh, ItemKind::BankAccount, "bank"), "开户行");
  EXPECT_EQ(logic::humanize_field_key(en, ItemKind::SshKey, "passphrase"), "Passphrase");
}

// Copies each value out of its wrapper into a plain string, which lets the test compare whole
// lists and print them when they differ.
std::vector<std::pair<std::string, std::string>> plain(const std::vector<logic::DisplayEntry>& entries) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, value] : entries) out.emplace_back(key, std::string(value.view()));
  return out;
}

// Month and year become one expiry entry at the place of whichever comes first. In the first row
// the month is second and the year fourth, so expiry lands before number. 3 and 2027 give 03/27,
// and 1 and 2000 give 01/00. A blank year counts as missing, which leaves "March", and text that
// is no number is kept, as in 12/soon. When both are empty or absent, the entry stays as it was.
TEST(ItemFields, ExpiryPartsMergeAtTheFirstPlace) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    models::ExtraFields extra;
    Entries expected;
  };
  const std::vector<Case> cases = {
      {{{"cardholder", "Ana"}, {"expiry_month", "3"}, {"number", "1234"}, {"expiry_year", "2027"}},
       {{"cardholder", "Ana"}, {"expiry", "03/27"}, {"number", "1234"}}},
      {{{"expiry_year", " "}, {"expiry_month", "March"}}, {{"expiry", "March"}}},
      {{{"expiry_month", "12"}, {"expiry_year", "soon"}}, {{"expiry", "12/soon"}}},
      {{{"expiry_month", ""}, {"pin", "1"}}, {{"expiry_month", ""}, {"pin", "1"}}},
      {{{"expiry_year", "2000"}, {"expiry_month", "1"}}, {{"expiry", "01/00"}}},
  };
  for (const auto& c : cases) {
    VaultItem item = item_of(ItemKind::CreditCard);
    item.extra = c.extra;
    EXPECT_EQ(plain(logic::display_extra_entries(item)), c.expected);
  }
  // Negative numbers must not break the format. The year becomes 73, that is -27 raised by 100,
  // where the % operator in C++ alone would give -27. The month is already two characters wide and
  // gets no zero.
  EXPECT_EQ(logic::merged_expiry("-1", "-2027"), "-1/73");
}

TEST(ItemFields, CustomFieldsSortedOnACopy) {
  VaultItem item = item_of(ItemKind::CustomItem);
  // The last number is the sort position. "a" and "c" share position 1 and must keep their order
  // from this list, so the result is a, c, b.
  item.custom_fields = {{"b", models::CustomFieldType::Text, "2", 2},
                        {"a", models::CustomFieldType::Text, "1", 1},
                        {"c", models::CustomFieldType::Text, "3", 1}};
  const auto sorted = logic::sorted_custom_fields(item);
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].label, "a");
  EXPECT_EQ(sorted[1].label, "c");
  EXPECT_EQ(sorted[2].label, "b");
  // "b" is still first in the item itself, so sorting did not touch the caller's fields.
  EXPECT_EQ(item.custom_fields[0].label, "b");
}

TEST(ItemTags, ProjectLabelAndBadges) {
  VaultItem item = item_of(ItemKind::Login, "Web");
  // The title is "Web", so the project of the same name would only repeat it and is dropped from
  // both the label and the badges. That leaves Api with a folder icon and prod without an icon.
  item.tags = {"project:Web", "project:Api", "env:prod"};
  EXPECT_EQ(logic::list_project_label(item), std::optional<std::string>("Api"));
  EXPECT_EQ(logic::detail_tag_badges(item),
            (std::vector<logic::TagBadge>{{design_system::ZelviIcons::folder, "Api"}, {std::nullopt, "prod"}}));
  // A prefix with nothing after the colon names nothing: the label counts a and b, giving "a +1"
  // and not "+2", and the five tags yield three badges.
  item.tags = {"project:a", "project:", "env:", "project:b", "work"};
  EXPECT_EQ(logic::list_project_label(item), std::optional<std::string>("a +1"));
  EXPECT_EQ(logic::first_plain_tag(item), std::optional<std::string>("work"));
  EXPECT_EQ(logic::detail_tag_badges(item).size(), 3u);
  // An env tag is neither a project nor a plain tag, so both lookups come back empty.
  item.tags = {"env:x"};
  EXPECT_EQ(logic::list_project_label(item), std::nullopt);
  EXPECT_EQ(logic::first_plain_tag(item), std::nullopt);
}

TEST(ItemTexts, LengthsCountUtf16Units) {
  // One unit for the letter, one for the Chinese character and two for the emoji, which is a
  // surrogate pair in UTF-16.
  EXPECT_EQ(logic::utf16_length("a中😀"), 4u);
  // A limit of 3 would cut the emoji in half, so the prefix stops before it at two units; with 4
  // the emoji fits whole.
  EXPECT_EQ(logic::utf16_prefix("a中😀b", 3), "a中");
  EXPECT_EQ(logic::utf16_prefix("a中😀b", 4), "a中😀");
  EXPECT_EQ(logic::ai_access_label(en, models::AiAccess::Read), "Use & view");
  EXPECT_EQ(logic::ai_access_label(zh, models::AiAccess::Use), "可用不可见");
  // One style for each of the six heading levels Markdown has.
  EXPECT_EQ(logic::notes_markdown_style(design_system::zelvi_light_colors()).headings.size(), 6u);
}

// A menu that answers with a chosen index and records what it showed.
class ScriptedMenu final : public logic::ChoiceMenu {
 public:
  vault_ui::mobile::MenuChoice choose(QWidget&, std::vector<vault_ui::mobile::AdaptiveMenuEntry> entries,
                                      const vault_ui::mobile::AdaptiveMenuOptions& options, bool) override {
    // Recorded before answering, so a dismissed menu is also counted as shown.
    shown.push_back(entries);
    titles.push_back(options.sheet_title.value_or(QString()));
    min_widths.push_back(options.min_width);
    return vault_ui::mobile::MenuChoice::ready(answer);
  }
  // Index into the entries shown, or empty for a dismissed menu. It stays in force for later menus
  // until a test changes it.
  std::optional<int> answer;
  std::vector<std::vector<vault_ui::mobile::AdaptiveMenuEntry>> shown;
  std::vector<QString> titles;
  std::vector<double> min_widths;
};

class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  // Duration, label and callback are dropped here, so these tests can check the message of such a
  // toast but can't press its button.
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
};

// Records each move as "id->target" and doesn't pass it on to the base class. The item therefore
// stays where it was even after a success, and one test can move it twice.
class MovingVault final : public app_core::testing::MemoryVaultService {
 public:
  using app_core::testing::MemoryVaultService::MemoryVaultService;
  svc::Task<void> move_item(const std::string& id, const std::string& target) override {
    // Comes before the failure check, so a refused move is recorded too.
    moves.push_back(id + "->" + target);
    if (fail) return svc::refused_task<void>("FfiError.NotFound(\"vault\")");
    return svc::done_task();
  }
  std::vector<std::string> moves;
  bool fail = false;
};

struct WidgetApp {
  // Runs before the members of Flow are built, one of which is a QWidget that needs the
  // application to exist.
  WidgetApp() { design_system::testing::ensure_widget_application(); }
};

struct Flow : WidgetApp {
  base::testing::TestClock clock;
  // Held by its concrete type, so tests can reach moves and fail. The scope gets the same object
  // cast to the service type its provider is declared with.
  std::shared_ptr<MovingVault> vault = std::make_shared<MovingVault>(clock);
  // The current vault in the scope is v2, so an item with no vault of its own is treated as being
  // in Work. The Chinese name of v1 is a default name and appears as "My Vault" in the English
  // interface.
  std::vector<svc::VaultListEntry> vaults{{"v1", "默认保险库", false, true}, {"v2", "Work", false, false}};
  app_core::state::Scope scope{{
      app_core::state::override_value(svc::vault_service_provider, std::static_pointer_cast<svc::VaultService>(vault)),
      app_core::state::override_build(
          svc::vault_list_provider,
          [this](app_core::state::Watch&) { return svc::Task<std::vector<svc::VaultListEntry>>::ready(vaults); }),
      app_core::state::override_build(
          svc::current_vault_id_provider,
          [](app_core::state::Watch&) { return svc::Task<std::string>::ready(std::string("v2")); }),
  }};
  QWidget window;
  Toasts toasts;
  ScriptedMenu menu;
  // Refers to menu, window, toasts and scope, so it must be declared after all of them.
  logic::ItemMenuContext at{menu, window, {&window, &AppLocalizations::en(), &toasts, &scope}};
};

TEST(ItemMenus, AiAccessChangesOnlyToAnotherLevel) {
  Flow f;
  VaultItem item = item_of(ItemKind::Login);
  // Together with ai_use_only this puts the item at the middle level, index 1 in the menu, which
  // must come up as selected.
  item.ai_readable = true;
  item.ai_use_only = true;
  auto stored = f.vault->create(models::share(item));
  f.menu.answer = 1;  // use, the current level
  logic::pick_ai_access(f.at, stored);
  ASSERT_EQ(f.menu.shown.size(), 1u);
  EXPECT_TRUE(f.menu.shown[0][1].selected);
  EXPECT_EQ(f.menu.titles[0], "What your AI assistant can do with this");
  EXPECT_EQ(f.menu.min_widths[0], 220);
  // Picking the level the item already has must not announce a change.
  EXPECT_TRUE(f.toasts.shown.empty());
  f.menu.answer = 2;
  logic::pick_ai_access(f.at, stored, nullptr, true);
  // Read back from the vault, because the change is made there and the local pointer was taken
  // before it.
  EXPECT_EQ(f.vault->get(stored->id)->ai_access(), models::AiAccess::Read);
  EXPECT_EQ(f.toasts.shown,
            (std::vector<std::string>{"Use & view: AI can see this secret · applies on Mac after sync"}));
  f.menu.answer = std::nullopt;
  logic::pick_ai_access(f.at, f.vault->get(stored->id));
  // Still the single toast from the change before: dismissing the menu reports nothing.
  EXPECT_EQ(f.toasts.shown.size(), 1u);
}

TEST(ItemMenus, MoveListsOtherVaultsAndReportsTheOutcome) {
  Flow f;
  auto stored = f.vault->create(models::share(item_of(ItemKind::Login)));
  // Selected beforehand, so the empty selection later on shows that a successful move clears it.
  f.scope.set(svc::selected_item_id_provider, std::optional<std::string>(stored->id));
  f.menu.answer = 0;
  ASSERT_TRUE(app_core::testing::wait_for(logic::move_item_to_vault(f.at, stored)));
  ASSERT_EQ(f.menu.shown.size(), 1u);
  // Also needed before the next line, which reads the first entry. With v2 left out, answer 0
  // means v1.
  ASSERT_EQ(f.menu.shown[0].size(), 1u);  // the current vault v2 is left out
  EXPECT_EQ(f.menu.shown[0][0].label, "My Vault");
  EXPECT_EQ(f.menu.titles[0], "Move to vault…");
  EXPECT_EQ(f.vault->moves, (std::vector<std::string>{stored->id + "->v1"}));
  EXPECT_EQ(f.scope.read(svc::selected_item_id_provider), std::nullopt);
  EXPECT_EQ(f.toasts.shown, (std::vector<std::string>{"Moved to \"My Vault\""}));

  // A failure keeps the selection and says what failed.
  f.vault->fail = true;
  // The successful move cleared the selection, so it is set again to show that a failed one leaves
  // it alone.
  f.scope.set(svc::selected_item_id_provider, std::optional<std::string>(stored->id));
  ASSERT_TRUE(app_core::testing::wait_for(logic::move_item_to_vault(f.at, stored)));
  EXPECT_EQ(f.scope.read(svc::selected_item_id_provider), std::optional<std::string>(stored->id));
  ASSERT_EQ(f.toasts.shown.size(), 2u);
  // Checks only that the error channel was used, not the wording.
  EXPECT_TRUE(f.toasts.shown[1].starts_with("error: ")) << f.toasts.shown[1];
}

TEST(ItemMenus, NoMenuWithOnlyTheCurrentVault) {
  Flow f;
  // Replaced before the first read of the vault list, so nothing has to be invalidated.
  f.vaults = {{"v1", "Personal", false, true}};
  VaultItem item = item_of(ItemKind::Login);
  // The item's own vault counts before the scope's current one. If v2 were taken as its vault, v1
  // would be offered as a target and a menu would open.
  item.vault_id = "v1";
  // Would pick the first entry if a menu did open, so the empty list of moves below can't be due
  // to a dismissed menu.
  f.menu.answer = 0;
  ASSERT_TRUE(app_core::testing::wait_for(logic::move_item_to_vault(f.at, models::share(item))));
  EXPECT_TRUE(f.menu.shown.empty());
  EXPECT_TRUE(f.vault->moves.empty());
}

}  // namespace item_detail_logic_test
