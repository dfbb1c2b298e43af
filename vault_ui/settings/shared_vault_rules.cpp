/*
 * Turns loaded values and typed input into decisions for the shared-vault screens: what to show,
 * which step comes next, or why a dialog must not go on. The functions touch no widgets and start
 * no work, so callers act on the answers. Only CreateFlow keeps state; its caller reports each
 * result and follows the returned move. The check functions return a message to refuse and nullopt
 * to proceed, and connection_of then builds the request from the form that check_connect has
 * passed.
 */
#include "vault_ui/settings/shared_vault_rules.hpp"

#include <fmt/format.h>
#include <algorithm>

#include "base/utf8.hpp"

namespace vault_ui::settings {

namespace {

// Bytes outside A to Z pass unchanged, so UTF-8 text stays intact and the locale plays no part.
// For 'M' the sum is 77 - 65 + 97 = 109, which is 'm'.
char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::string> refuse(std::string_view message) { return std::string(message); }

}  // namespace

std::string trimmed(std::string_view text) { return std::string(base::trim_white_space(text)); }

// With storage known but no identity, the identity card shows while invitations and the advanced
// part stay hidden.
SharedListSections shared_list_sections(bool storage_known, bool identity_known,
                                        const SharedAsync<std::vector<shared::SharedVaultSummary>>& vaults) {
  SharedListSections sections;
  sections.storage_connected = storage_known;
  sections.sharing_on = identity_known;
  sections.identity_card = storage_known;
  sections.invitations = storage_known && identity_known;
  sections.advanced = identity_known;
  // An error wins over data. With neither, `vaults` keeps its default of Loading.
  if (vaults.error())
    sections.vaults = VaultListState::Failed;
  else if (const auto* list = vaults.data())
    sections.vaults = list->empty() ? VaultListState::Empty : VaultListState::List;
  return sections;
}

// The only place that changes step_, so the stored step and the one the caller is told cannot
// differ. Stopped and Done are final: any later call gives Stopped, and a new attempt needs a new
// CreateFlow.
CreateMove CreateFlow::go(CreateStep next, CreateInvalidation invalidate) {
  step_ = next;
  return {next, invalidate};
}

// A failed read, or a call out of turn, stops the flow. A hidden page matters only when storage is
// absent, since only then a dialog must open; otherwise identity_read makes that test.
CreateMove CreateFlow::storage_read(std::optional<bool> present, bool page_shown) {
  if (step_ != CreateStep::ReadStorage || !present) return go(CreateStep::Stopped);
  if (*present) return go(CreateStep::ReadIdentity);
  return go(page_shown ? CreateStep::Connect : CreateStep::Stopped);
}

CreateMove CreateFlow::identity_read(std::optional<bool> present, bool page_shown) {
  // Both outcomes open a dialog, so a hidden page stops the flow whatever the answer.
  if (step_ != CreateStep::ReadIdentity || !present || !page_shown) return go(CreateStep::Stopped);
  return go(*present ? CreateStep::Create : CreateStep::Enable);
}

CreateMove CreateFlow::dialog_closed(bool succeeded, bool page_shown) {
  if (!succeeded || !page_shown) return go(CreateStep::Stopped);
  // The current step tells which dialog has closed. Starting with nothing set up, the steps run
  // ReadStorage, Connect, ReadIdentity, Enable, Create, Done. Enable leads straight to Create with
  // no second identity read.
  switch (step_) {
    case CreateStep::Connect: return go(CreateStep::ReadIdentity, CreateInvalidation::Storage);
    case CreateStep::Enable: return go(CreateStep::Create, CreateInvalidation::Identity);
    case CreateStep::Create: return go(CreateStep::Done, CreateInvalidation::VaultsAndVaultList);
    // Reached when a close is reported while no dialog step is current.
    default: return go(CreateStep::Stopped);
  }
}

// Texts of different length are never equal. "Ann" matches "ann", but "É" and "é" differ because
// only ASCII is folded.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// False until the list has loaded, so controls that depend on it start hidden. A role held in
// another vault does not count.
bool can_manage(const SharedAsync<std::vector<shared::SharedVaultSummary>>& vaults, std::string_view shared_vault_id) {
  const auto* list = vaults.data();
  if (!list) return false;
  return std::ranges::any_of(*list, [&](const shared::SharedVaultSummary& vault) {
    return vault.shared_vault_id == shared_vault_id && (vault.role == "owner" || vault.role == "admin");
  });
}

// The owner's row has no menu, even for the owner, and neither does the user's own row: "Ann"
// looking at "ann" gets none. With no own id known, no row can be recognised as the user's own.
bool member_has_menu(const shared::SharedMember& member, bool can_manage,
                     const std::optional<std::string>& own_user_id) {
  if (member.role == "owner" || !can_manage) return false;
  return !own_user_id || !equal_ignoring_ascii_case(member.user_id, *own_user_id);
}

bool is_not_found(const shared::ServiceError& error) { return error.kind == app_core::services::ErrorKind::NotFound; }

MembersState members_state(const SharedAsync<std::vector<shared::SharedMember>>& members) {
  // The error is tested before the data, so a failure shows even if an older list is still held.
  // Not-found leads to the same note as an empty list.
  if (const auto* error = members.error()) return is_not_found(*error) ? MembersState::EmptyNote : MembersState::Failed;
  const auto* list = members.data();
  if (!list) return MembersState::Loading;
  return list->empty() ? MembersState::EmptyNote : MembersState::List;
}

std::string shared_vault_role_label(const app_core::l10n::AppLocalizations& texts, std::string_view role) {
  if (role == "owner") return std::string(texts.shared_vault_role_owner());
  if (role == "admin") return std::string(texts.shared_vault_role_admin());
  if (role == "member") return std::string(texts.shared_vault_role_member());
  // A role with no text here is shown as it came instead of being hidden.
  return std::string(role);
}

std::string member_count_label(const app_core::l10n::AppLocalizations& texts, std::int64_t count) {
  return texts.shared_vault_member_count(count);
}

std::string shared_vault_row_subtitle(const app_core::l10n::AppLocalizations& texts,
                                      const shared::SharedVaultSummary& vault) {
  return shared_vault_role_label(texts, vault.role) + " · " + member_count_label(texts, vault.member_count);
}

std::string invitation_title(const app_core::l10n::AppLocalizations& texts, const shared::SharedInvite& invite) {
  if (invite.vault_name.empty()) return std::string(texts.shared_vault_untitled());
  return invite.vault_name;
}

std::string invitation_subtitle(const app_core::l10n::AppLocalizations& texts, const shared::SharedInvite& invite) {
  if (invite.from_self) return std::string(texts.shared_vault_invite_from_self());
  return texts.shared_vault_invited_by(invite.inviter);
}

std::string created_toast(const app_core::l10n::AppLocalizations& texts, std::string_view name) {
  return texts.shared_vault_created_toast(name);
}

std::string joined_toast(const app_core::l10n::AppLocalizations& texts, std::string_view name) {
  return texts.shared_vault_joined_toast(name);
}

std::string removed_toast(const app_core::l10n::AppLocalizations& texts, std::string_view user_id) {
  return texts.shared_vault_removed_toast(user_id);
}

std::string identity_title(const app_core::l10n::AppLocalizations&, const shared::SharedIdentity& identity) {
  // User id "u1" with display name "Ann" gives "u1 (Ann)"; a missing or empty display name gives
  // just "u1".
  if (!identity.display_name || identity.display_name->empty()) return identity.user_id;
  return fmt::format("{} ({})", identity.user_id, *identity.display_name);
}

std::optional<std::string> check_remove(const app_core::l10n::AppLocalizations& texts, std::string_view password) {
  if (password.empty()) return refuse(texts.shared_vault_enter_master_password());
  return std::nullopt;
}

std::optional<std::string> check_fetch(const app_core::l10n::AppLocalizations& texts, std::string_view email) {
  if (trimmed(email).empty()) return refuse(texts.shared_vault_enter_their_email());
  return std::nullopt;
}

// An unset status compares unequal to "changed", so an identity without a pin status does not
// count as changed.
bool shows_key_changed(const std::optional<std::string>& pin_status) noexcept { return pin_status == "changed"; }

bool add_allowed(const shared::SharedIdentity& identity) noexcept { return !shows_key_changed(identity.pin_status); }

// Does not look at the pin status; add_allowed answers that separately.
std::optional<std::string> check_add(const app_core::l10n::AppLocalizations& texts, std::string_view password,
                                     bool box_ticked) {
  if (password.empty()) return refuse(texts.shared_vault_enter_master_password());
  if (!box_ticked) return refuse(texts.shared_vault_tick_fingerprint_box());
  return std::nullopt;
}

std::optional<std::string> check_enable(const app_core::l10n::AppLocalizations& texts, std::string_view email,
                                        std::string_view password) {
  if (trimmed(email).empty()) return refuse(texts.shared_vault_enter_your_email());
  if (password.empty()) return refuse(texts.shared_vault_enter_master_password());
  return std::nullopt;
}

std::optional<std::string> check_rotate(const app_core::l10n::AppLocalizations& texts, bool understood,
                                        std::string_view password) {
  if (!understood) return refuse(texts.shared_vault_confirm_rotate());
  if (password.empty()) return refuse(texts.shared_vault_enter_master_password());
  return std::nullopt;
}

// The name is trimmed only for the test, so "   " is refused, but the caller gets no trimmed name
// back.
std::optional<std::string> check_create(const app_core::l10n::AppLocalizations& texts, std::string_view name,
                                        std::string_view password) {
  if (trimmed(name).empty()) return refuse(texts.shared_vault_enter_vault_name());
  if (password.empty()) return refuse(texts.shared_vault_enter_master_password());
  return std::nullopt;
}

// The user's own invitation passes whatever its key status says.
bool join_allowed(const shared::SharedInvite& invite) noexcept {
  return invite.from_self || !shows_key_changed(invite.key_status);
}

std::optional<std::string> check_accept(const app_core::l10n::AppLocalizations& texts,
                                        const shared::SharedInvite& invite, bool box_ticked,
                                        std::string_view password) {
  // An invitation from oneself needs no tick but still needs the password. The box comes before
  // the password here, the reverse of check_add.
  if (!invite.from_self && !box_ticked) return refuse(texts.shared_vault_tick_fingerprint_box());
  if (password.empty()) return refuse(texts.shared_vault_enter_master_password());
  return std::nullopt;
}

std::optional<std::string> check_connect(const app_core::l10n::AppLocalizations& texts, const StorageForm& form) {
  // Every kind other than "webdav" is checked as a folder. connection_of branches in the same way,
  // and the two must stay in step or a form could pass on fields that are not sent. The WebDAV
  // password and certificate hash may be empty.
  if (form.kind == "webdav") {
    if (trimmed(form.webdav_url).empty() || trimmed(form.webdav_username).empty())
      return refuse(texts.shared_vault_webdav_required());
    return std::nullopt;
  }
  if (trimmed(form.folder_path).empty()) return refuse(texts.shared_vault_enter_folder_path());
  return std::nullopt;
}

shared::SharedStorageConnection connection_of(const StorageForm& form) {
  shared::SharedStorageConnection connection;
  connection.kind = form.kind;
  if (form.kind == "webdav") {
    // Trimmed as in check_connect, so what is sent is what was checked. The password goes
    // unchanged, because spaces can be part of it.
    connection.webdav_url = trimmed(form.webdav_url);
    connection.webdav_username = trimmed(form.webdav_username);
    connection.webdav_password = form.webdav_password;
    connection.webdav_cert_sha256 = trimmed(form.webdav_cert_sha256);
  } else {
    connection.folder_path = trimmed(form.folder_path);
  }
  return connection;
}

// "  Ann " becomes "Ann" and "   " becomes nullopt, so callers never receive an empty name.
std::optional<std::string> display_name_of(std::string_view typed) {
  auto name = trimmed(typed);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace vault_ui::settings
