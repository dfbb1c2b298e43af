// The shared-vault screens' rules: sections, the create flow, who manages
// members, labels and each dialog's checks.
#include <gtest/gtest.h>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/shared_vault_rules.hpp"

namespace shared_vault_rules_test {

namespace core = app_core::services;
namespace st = vault_ui::settings;
using Vaults = st::SharedAsync<std::vector<core::SharedVaultSummary>>;
using Members = st::SharedAsync<std::vector<core::SharedMember>>;

// The label functions take the string table as an argument, so one test can check English and
// Chinese side by side without changing a current locale.
const app_core::l10n::AppLocalizations& en() { return vault_ui::l10n::localizations_for(core::AppLocale::En); }
const app_core::l10n::AppLocalizations& zh() { return vault_ui::l10n::localizations_for(core::AppLocale::Zh); }

// The name is the same for each vault and the last field stays empty; the count defaults to 1.
// Tests that care about access therefore spell out just the id and the role.
core::SharedVaultSummary vault(std::string id, std::string role, std::int64_t count = 1) {
  return {std::move(id), "Family", std::move(role), count, std::nullopt};
}

// The identity card follows storage alone, the advanced part follows identity alone, and
// invitations need both. The vault list stays loading throughout, so these three flags must not
// wait for it.
TEST(SharedVaultRules, SectionsFollowStorageAndIdentity) {
  struct Case {
    bool storage, identity;
    bool identity_card, invitations, advanced;
  };
  // Two booleans give four combinations and all four are listed. With storage but no identity, for
  // example, the card shows while invitations and the advanced part stay hidden.
  for (const auto& c : std::vector<Case>{{false, false, false, false, false},
                                         {false, true, false, false, true},
                                         {true, false, true, false, false},
                                         {true, true, true, true, true}}) {
    const auto sections = st::shared_list_sections(c.storage, c.identity, Vaults::loading());
    // The message prints both inputs as digits, so "10" in a failure means storage without
    // identity.
    EXPECT_EQ(sections.identity_card, c.identity_card) << c.storage << c.identity;
    EXPECT_EQ(sections.invitations, c.invitations) << c.storage << c.identity;
    EXPECT_EQ(sections.advanced, c.advanced) << c.storage << c.identity;
  }
}

// An empty answer and an unfinished load are different states. Only data can lead to Empty or
// List, and one vault is enough for List.
TEST(SharedVaultRules, VaultListStates) {
  EXPECT_EQ(st::shared_list_sections(true, true, Vaults::loading()).vaults, st::VaultListState::Loading);
  EXPECT_EQ(st::shared_list_sections(true, true, Vaults::error({"boom"})).vaults, st::VaultListState::Failed);
  EXPECT_EQ(st::shared_list_sections(true, true, Vaults::data({})).vaults, st::VaultListState::Empty);
  EXPECT_EQ(st::shared_list_sections(true, true, Vaults::data({vault("a", "owner")})).vaults, st::VaultListState::List);
}

TEST(SharedVaultRules, LatestKnownValueSurvivesReloadAndFailure) {
  using Storage = st::SharedAsync<std::optional<core::SharedStorage>>;
  // One object goes through the whole sequence, so each check depends on the observations before
  // it and the steps can't be reordered.
  st::LatestKnown<core::SharedStorage> storage;
  storage.observe(Storage::loading());
  EXPECT_FALSE(storage.value()) << "first load reads as absent";
  storage.observe(Storage::error({"offline"}));
  EXPECT_FALSE(storage.value()) << "a failure without earlier data reads as absent";
  storage.observe(Storage::data(core::SharedStorage{"local_folder", "/srv/share"}));
  ASSERT_TRUE(storage.value());
  // Two states without data follow each other here. Neither may clear the value, otherwise a
  // reload would make configured storage look missing for a moment.
  storage.observe(Storage::loading());
  storage.observe(Storage::error({"offline"}));
  ASSERT_TRUE(storage.value()) << "reload and a later failure keep the earlier value";
  EXPECT_EQ(storage.value()->description, "/srv/share");
  // Data holding nullopt is an answer, unlike loading or an error, so it replaces the stored
  // value.
  storage.observe(Storage::data(std::nullopt));
  EXPECT_FALSE(storage.value()) << "a fresh answer of none clears it";
}

// One run of the create flow: the outcomes fed in, and where it ends.
TEST(SharedVaultRules, CreateFlowRunsDialogsInTurnAndStopsOnCancel) {
  using S = st::CreateStep;
  using I = st::CreateInvalidation;
  {  // neither storage nor identity: connect, enable, create
    st::CreateFlow flow;
    // The first argument says whether storage exists, the second whether the page is still there.
    // Missing storage leads to a dialog; existing storage skips it.
    EXPECT_EQ(flow.storage_read(false, true).next, S::Connect);
    EXPECT_EQ(flow.dialog_closed(true, true).invalidate, I::Storage);
    // Finishing the connect dialog leads to reading the identity, not straight to the enable
    // dialog, because an identity may already exist.
    EXPECT_EQ(flow.step(), S::ReadIdentity);
    EXPECT_EQ(flow.identity_read(false, true).next, S::Enable);
    EXPECT_EQ(flow.dialog_closed(true, true).invalidate, I::Identity);
    EXPECT_EQ(flow.step(), S::Create);
    // The move is kept because both halves matter: the flow is over, and the vaults as well as the
    // vault list have to be refreshed.
    const auto done = flow.dialog_closed(true, true);
    EXPECT_EQ(done.next, S::Done);
    EXPECT_EQ(done.invalidate, I::VaultsAndVaultList);
  }
  {  // both present: straight to create
    st::CreateFlow flow;
    EXPECT_EQ(flow.storage_read(true, true).next, S::ReadIdentity);
    EXPECT_EQ(flow.identity_read(true, true).next, S::Create);
  }
  struct Cancel {
    int at;  // 0 connect, 1 enable, 2 create
  };
  // Each round completes the dialogs before number c.at and cancels that one. For at = 1, connect
  // closes with true, the identity read reports none, and enable closes with false, so the last
  // move is Stopped with nothing to invalidate.
  for (const auto c : {Cancel{0}, Cancel{1}, Cancel{2}}) {
    st::CreateFlow flow;
    flow.storage_read(false, true);
    st::CreateMove last{};
    for (int step = 0; step <= c.at; ++step) {
      // After the connect dialog the flow waits for the identity read, so that outcome has to be
      // fed in before the enable dialog can close.
      if (step == 1) flow.identity_read(false, true);
      last = flow.dialog_closed(step < c.at, true);
    }
    EXPECT_EQ(last.next, S::Stopped) << c.at;
    EXPECT_EQ(last.invalidate, I::None) << c.at;
  }
  {  // a failed read ends it without a dialog; a page gone stops it too
    st::CreateFlow failed;
    // nullopt stands for a read that failed. It must not be treated like false, which would open
    // the connect dialog although storage may well exist.
    EXPECT_EQ(failed.storage_read(std::nullopt, true).next, S::Stopped);
    st::CreateFlow identity_failed;
    identity_failed.storage_read(true, true);
    EXPECT_EQ(identity_failed.identity_read(std::nullopt, true).next, S::Stopped);
    st::CreateFlow gone;
    EXPECT_EQ(gone.storage_read(false, false).next, S::Stopped);
    st::CreateFlow gone_after;
    gone_after.storage_read(false, true);
    // The dialog succeeded but the page has gone, so even a completed step asks for no refresh.
    EXPECT_EQ(gone_after.dialog_closed(true, false).invalidate, I::None);
  }
}

// Without a loaded list the answer is no, so management controls stay hidden while loading and
// after an error. Being owner of another vault doesn't count.
TEST(SharedVaultRules, CanManageNeedsOwnerOrAdminOfThisVault) {
  EXPECT_FALSE(st::can_manage(Vaults::loading(), "v1"));
  EXPECT_FALSE(st::can_manage(Vaults::error({"x"}), "v1"));
  EXPECT_FALSE(st::can_manage(Vaults::data({vault("v2", "owner")}), "v1"));
  EXPECT_FALSE(st::can_manage(Vaults::data({vault("v1", "member")}), "v1"));
  EXPECT_FALSE(st::can_manage(Vaults::data({vault("v1", "Admin")}), "v1")) << "roles compare exactly";
  EXPECT_TRUE(st::can_manage(Vaults::data({vault("v1", "owner")}), "v1"));
  // The matching vault is second in the list, so the search has to go past v2, and the member role
  // there must not decide the answer for v1.
  EXPECT_TRUE(st::can_manage(Vaults::data({vault("v2", "member"), vault("v1", "admin")}), "v1"));
}

// A menu needs a viewer who can manage, a member who isn't the owner, and a member who isn't the
// viewer.
TEST(SharedVaultRules, MemberMenuRule) {
  struct Case {
    const char* user_id;
    const char* role;
    bool can_manage;
    std::optional<std::string> self;
    bool menu;
  };
  // The third row differs from the viewer's address in letter case alone and still counts as the
  // viewer. The last row has no known own address, so nobody can match it and the menu stays.
  const std::vector<Case> cases{
      {"owner@example.org", "owner", true, "me@example.org", false},
      {"me@example.org", "admin", true, "me@example.org", false},
      {"ME@Example.ORG", "member", true, "me@example.org", false},
      {"bob@example.org", "member", false, "me@example.org", false},
      {"bob@example.org", "member", true, "me@example.org", true},
      {"bob@example.org", "admin", true, "me@example.org", true},
      {"bob@example.org", "member", true, std::nullopt, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(st::member_has_menu({c.user_id, c.role, "fp"}, c.can_manage, c.self), c.menu) << c.user_id << c.role;
}

TEST(SharedVaultRules, MembersAreaState) {
  EXPECT_EQ(st::members_state(Members::loading()), st::MembersState::Loading);
  EXPECT_EQ(st::members_state(Members::data({})), st::MembersState::EmptyNote);
  // NotFound reads as having no members. The error kind decides this, so the message can be
  // reworded freely.
  EXPECT_EQ(st::members_state(Members::error({"reworded", app_core::services::ErrorKind::NotFound})),
            st::MembersState::EmptyNote);
  // The reverse case: the text speaks of not found but the kind is Io, so it remains a failure.
  EXPECT_EQ(st::members_state(Members::error({"FfiError.notFound()", app_core::services::ErrorKind::Io})),
            st::MembersState::Failed);
  EXPECT_EQ(st::members_state(Members::data({{"a", "owner", "fp"}})), st::MembersState::List);
}

// English has a singular form for exactly 1, so 0 takes the plural; the Chinese form is the same
// for both.
TEST(SharedVaultRules, CountsAndRoleLabels) {
  EXPECT_EQ(st::member_count_label(en(), 0), "0 members");
  EXPECT_EQ(st::member_count_label(en(), 1), "1 member");
  EXPECT_EQ(st::member_count_label(en(), 2), "2 members");
  EXPECT_EQ(st::member_count_label(zh(), 1), "1 位成员");
  EXPECT_EQ(st::member_count_label(zh(), 0), "0 位成员");
  struct Case {
    const char* role;
    const char* en;
    const char* zh;
  };
  // An unknown role is shown as it came. "Owner" with a capital is unknown too, which the Chinese
  // column proves: it stays "Owner" instead of being translated.
  for (const auto& c : std::vector<Case>{{"owner", "Owner", "所有者"},
                                         {"admin", "Admin", "管理员"},
                                         {"member", "Member", "成员"},
                                         {"viewer", "viewer", "viewer"},
                                         {"Owner", "Owner", "Owner"}}) {
    EXPECT_EQ(st::shared_vault_role_label(en(), c.role), c.en);
    EXPECT_EQ(st::shared_vault_role_label(zh(), c.role), c.zh);
  }
  // The subtitle joins the translated role and the counted members, here admin and 3.
  EXPECT_EQ(st::shared_vault_row_subtitle(en(), vault("v", "admin", 3)), "Admin · 3 members");
}

TEST(SharedVaultRules, InvitationTexts) {
  // The vault name is empty here, so the title falls back to the generic label, while the second
  // invite keeps its own name. The final flag marks an invite from the user's own account and
  // changes the subtitle.
  core::SharedInvite other{"v1", "", "alice@example.org", "fp", std::nullopt, false};
  core::SharedInvite own{"v2", "Home", "me@example.org", "fp", std::nullopt, true};
  EXPECT_EQ(st::invitation_subtitle(en(), other), "alice@example.org invited you");
  EXPECT_EQ(st::invitation_subtitle(zh(), other), "alice@example.org 邀请你加入");
  EXPECT_EQ(st::invitation_subtitle(en(), own), "Created on another of your devices");
  EXPECT_EQ(st::invitation_subtitle(zh(), own), "你在另一台设备上建的");
  EXPECT_EQ(st::invitation_title(en(), other), "Shared vault");
  EXPECT_EQ(st::invitation_title(zh(), other), "共享保险库");
  EXPECT_EQ(st::invitation_title(en(), own), "Home");
}

// The quotation marks belong to the translation: straight quotes in English, corner brackets in
// Chinese. An address in the removal text gets none.
TEST(SharedVaultRules, Toasts) {
  EXPECT_EQ(st::created_toast(en(), "Family"), "Created \"Family\" — switch to it from the vault switcher");
  EXPECT_EQ(st::created_toast(zh(), "家"), "已创建「家」，在保险库切换器里可以切过去");
  EXPECT_EQ(st::joined_toast(en(), "Family"), "Joined \"Family\" — switch to it from the vault switcher");
  EXPECT_EQ(st::joined_toast(zh(), "家"), "已加入「家」，在保险库切换器里可以切过去");
  EXPECT_EQ(st::removed_toast(en(), "bob@example.org"), "Removed bob@example.org");
  EXPECT_EQ(st::removed_toast(zh(), "bob@example.org"), "已移出 bob@example.org");
}

// Each check returns the first problem found, or nullopt when the input may be sent. The order
// matters when several inputs are missing, because just one message is shown.
TEST(SharedVaultRules, ValidationOrders) {
  const std::string empty_password = "Please enter your master password";
  const std::string box = "Please tick the box confirming you've checked the fingerprint with them";
  struct Case {
    const char* name;
    std::optional<std::string> got;
    std::optional<std::string> want;
  };
  core::SharedInvite other{"v1", "Family", "alice@example.org", "fp", std::nullopt, false};
  // The copy differs from the other invite in from_self alone, so any difference between the
  // accept results comes from that flag.
  core::SharedInvite own = other;
  own.from_self = true;
  // Passwords fail only when empty, so three spaces pass the remove check. Emails and names are
  // judged by what is left after blanks are ignored, so a space and a tab fail. Accepting one's
  // own invite skips the fingerprint box, hence the unticked row that passes.
  const std::vector<Case> cases{
      {"remove empty", st::check_remove(en(), ""), empty_password},
      {"remove spaces", st::check_remove(en(), "   "), std::nullopt},
      {"fetch blank", st::check_fetch(en(), "  \t"), "Please enter their email"},
      {"fetch ok", st::check_fetch(en(), " a@b.c "), std::nullopt},
      {"add both missing: password first", st::check_add(en(), "", false), empty_password},
      {"add unticked", st::check_add(en(), "pw", false), box},
      {"add spaces sent", st::check_add(en(), "  ", true), std::nullopt},
      {"enable: email before password", st::check_enable(en(), " ", ""), "Please enter your email"},
      {"enable password", st::check_enable(en(), "a@b.c", ""), empty_password},
      {"rotate: box before password", st::check_rotate(en(), false, ""),
       "Please confirm you understand the consequences — shared vaults you belong to will be temporarily "
       "inaccessible"},
      {"rotate password", st::check_rotate(en(), true, ""), empty_password},
      {"create blank name", st::check_create(en(), "  ", ""), "Please enter a vault name"},
      {"create password", st::check_create(en(), " Home ", ""), empty_password},
      {"accept other: box before password", st::check_accept(en(), other, false, ""), box},
      {"accept other password", st::check_accept(en(), other, true, ""), empty_password},
      {"accept own: only the password", st::check_accept(en(), own, false, ""), empty_password},
      {"accept own ok", st::check_accept(en(), own, false, " "), std::nullopt},
      {"zh remove", st::check_remove(zh(), ""), "请输入主密码"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// The status "changed" blocks both actions. A first sighting, a match and, for an identity, no
// status at all let them through.
TEST(SharedVaultRules, ChangedKeyBlocksAddAndJoin) {
  core::SharedIdentity identity{"bob@example.org", "a", "b", "fp", std::nullopt, "changed"};
  EXPECT_FALSE(st::add_allowed(identity));
  identity.pin_status = "first_seen";
  EXPECT_TRUE(st::add_allowed(identity));
  identity.pin_status.reset();
  EXPECT_TRUE(st::add_allowed(identity));
  core::SharedInvite invite{"v1", "Family", "alice@example.org", "fp", "changed", false};
  EXPECT_FALSE(st::join_allowed(invite));
  invite.key_status = "matches";
  EXPECT_TRUE(st::join_allowed(invite));
}

TEST(SharedVaultRules, ConnectChecksAndSendsOnlyTheCurrentKind) {
  st::StorageForm form;
  // Values for both kinds are filled in at once, with blanks around them, to show that the current
  // kind picks what is checked and sent and that the blanks are trimmed.
  form.webdav_url = " https://nas.local/dav ";
  form.webdav_username = "";
  form.folder_path = " /srv/share ";
  // The address is present, so a missing username alone is enough to fail.
  EXPECT_EQ(st::check_connect(en(), form), "WebDAV address and username are both required");
  form.webdav_username = " me ";
  EXPECT_EQ(st::check_connect(en(), form), std::nullopt) << "an empty password is allowed";
  auto webdav = st::connection_of(form);
  EXPECT_EQ(webdav.kind, "webdav");
  EXPECT_EQ(webdav.webdav_url, "https://nas.local/dav");
  EXPECT_EQ(webdav.webdav_username, "me");
  // The password is present but empty, which differs from the unset folder path below: fields of
  // the chosen kind are sent even when blank.
  ASSERT_TRUE(webdav.webdav_password);
  EXPECT_TRUE(webdav.webdav_password->view().empty());
  EXPECT_EQ(webdav.webdav_cert_sha256, "") << "an empty certificate is sent as empty text";
  EXPECT_FALSE(webdav.folder_path);

  // The same form now yields a folder connection. The WebDAV fields stay unset, so a typed address
  // or password isn't sent along with it.
  form.kind = "local_folder";
  auto folder = st::connection_of(form);
  EXPECT_EQ(folder.folder_path, "/srv/share");
  EXPECT_FALSE(folder.webdav_url);
  EXPECT_FALSE(folder.webdav_password);
  form.folder_path = "  ";
  EXPECT_EQ(st::check_connect(en(), form), "Please enter the local sync folder path");
  // Checking and building a connection leave the form as typed, blanks included, so switching back
  // loses nothing.
  EXPECT_EQ(form.webdav_url, " https://nas.local/dav ") << "switching kinds keeps the other kind's values";
}

TEST(SharedVaultRules, DisplayNames) {
  // A name of blanks becomes no name rather than an empty one, so nothing is stored for it.
  EXPECT_EQ(st::display_name_of("   "), std::nullopt);
  EXPECT_EQ(st::display_name_of(" Ann "), "Ann");
  core::SharedIdentity identity{"bob@example.org", "a", "b", "fp", std::nullopt, std::nullopt};
  // The name in parentheses appears only when one is set; otherwise the address stands alone.
  EXPECT_EQ(st::identity_title(en(), identity), "bob@example.org");
  identity.display_name = "Bob";
  EXPECT_EQ(st::identity_title(en(), identity), "bob@example.org (Bob)");
}

}  // namespace shared_vault_rules_test
