// The shared-vault screens' rules apart from their widgets: which sections
// of the list page show, the create flow's order of dialogs, who may manage
// members, the texts built from the core's answers and each dialog's checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/shared_vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

namespace shared = app_core::services;

template <class T>
using SharedAsync = app_core::state::AsyncValue<T, shared::ServiceError>;

// Keeps the last data an async value showed, so a reload does not blank a
// card; a first load or a failure without earlier data reads as absent.
template <class T>
class LatestKnown {
 public:
  void observe(const SharedAsync<std::optional<T>>& value) {
    if (const auto* data = value.data()) latest_ = *data;
  }
  const std::optional<T>& value() const noexcept { return latest_; }

 private:
  std::optional<T> latest_;
};

enum class VaultListState : std::uint8_t { Loading, Failed, Empty, List };

struct SharedListSections {
  bool identity_card = false;
  bool invitations = false;
  bool advanced = false;
  bool storage_connected = false;
  bool sharing_on = false;
  VaultListState vaults = VaultListState::Loading;
};

SharedListSections shared_list_sections(bool storage_known, bool identity_known,
                                        const SharedAsync<std::vector<shared::SharedVaultSummary>>& vaults);

// The create flow: storage, then identity, then the create dialog; any
// step that does not succeed while the page is shown ends it.
enum class CreateStep : std::uint8_t { ReadStorage, Connect, ReadIdentity, Enable, Create, Done, Stopped };

enum class CreateInvalidation : std::uint8_t { None, Storage, Identity, VaultsAndVaultList };

struct CreateMove {
  CreateStep next = CreateStep::Stopped;
  CreateInvalidation invalidate = CreateInvalidation::None;
};

class CreateFlow {
 public:
  CreateStep step() const noexcept { return step_; }
  // Storage or identity read: present, absent, or failed (nullopt).
  CreateMove storage_read(std::optional<bool> present, bool page_shown);
  CreateMove identity_read(std::optional<bool> present, bool page_shown);
  // A dialog's result: true (or a vault) when it did its job.
  CreateMove dialog_closed(bool succeeded, bool page_shown);

 private:
  CreateMove go(CreateStep next, CreateInvalidation invalidate = CreateInvalidation::None);
  CreateStep step_ = CreateStep::ReadStorage;
};

// Members page: managing needs the owner or admin role in this vault.
bool can_manage(const SharedAsync<std::vector<shared::SharedVaultSummary>>& vaults, std::string_view shared_vault_id);
bool member_has_menu(const shared::SharedMember& member, bool can_manage,
                     const std::optional<std::string>& own_user_id);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

// The members area: the core's not-found answer means nothing is cached.
enum class MembersState : std::uint8_t { Loading, Failed, EmptyNote, List };
MembersState members_state(const SharedAsync<std::vector<shared::SharedMember>>& members);
bool is_not_found(const shared::ServiceError& error);

std::string shared_vault_role_label(const app_core::l10n::AppLocalizations& texts, std::string_view role);
std::string member_count_label(const app_core::l10n::AppLocalizations& texts, std::int64_t count);
std::string shared_vault_row_subtitle(const app_core::l10n::AppLocalizations& texts,
                                      const shared::SharedVaultSummary& vault);
std::string invitation_title(const app_core::l10n::AppLocalizations& texts, const shared::SharedInvite& invite);
std::string invitation_subtitle(const app_core::l10n::AppLocalizations& texts, const shared::SharedInvite& invite);
std::string created_toast(const app_core::l10n::AppLocalizations& texts, std::string_view name);
std::string joined_toast(const app_core::l10n::AppLocalizations& texts, std::string_view name);
std::string removed_toast(const app_core::l10n::AppLocalizations& texts, std::string_view user_id);
std::string identity_title(const app_core::l10n::AppLocalizations& texts, const shared::SharedIdentity& identity);

// Each dialog's checks, in its order; the error text of the first that
// fails, or none. Passwords are checked as typed, never trimmed.
std::optional<std::string> check_remove(const app_core::l10n::AppLocalizations& texts, std::string_view password);
std::optional<std::string> check_fetch(const app_core::l10n::AppLocalizations& texts, std::string_view email);
// Add stays refused while the fetched key differs from the pinned one.
bool add_allowed(const shared::SharedIdentity& identity) noexcept;
bool shows_key_changed(const std::optional<std::string>& pin_status) noexcept;
std::optional<std::string> check_add(const app_core::l10n::AppLocalizations& texts, std::string_view password,
                                     bool box_ticked);
std::optional<std::string> check_enable(const app_core::l10n::AppLocalizations& texts, std::string_view email,
                                        std::string_view password);
std::optional<std::string> check_rotate(const app_core::l10n::AppLocalizations& texts, bool understood,
                                        std::string_view password);
std::optional<std::string> check_create(const app_core::l10n::AppLocalizations& texts, std::string_view name,
                                        std::string_view password);
bool join_allowed(const shared::SharedInvite& invite) noexcept;
std::optional<std::string> check_accept(const app_core::l10n::AppLocalizations& texts,
                                        const shared::SharedInvite& invite, bool box_ticked, std::string_view password);

// The connect dialog keeps both kinds' fields; only the chosen kind's go out.
struct StorageForm {
  std::string kind = "webdav";
  std::string webdav_url;
  std::string webdav_username;
  base::SecretString webdav_password;
  std::string webdav_cert_sha256;
  std::string folder_path;
};
std::optional<std::string> check_connect(const app_core::l10n::AppLocalizations& texts, const StorageForm& form);
shared::SharedStorageConnection connection_of(const StorageForm& form);

// An optional display name: blanks are none.
std::optional<std::string> display_name_of(std::string_view typed);
std::string trimmed(std::string_view text);

}  // namespace vault_ui::settings
