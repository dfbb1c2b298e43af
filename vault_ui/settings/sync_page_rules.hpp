// The sync settings page's rules apart from its widgets: method labels and
// the retired ones, which body shows, filling the form from the status and
// resetting it on a vault switch, the confirmations, the save checks, the
// WebDAV error table, the Dropbox callback's handling and how a failed run
// is routed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app_core/services/deeplink_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

// "local_folder", "webdav", "icloud", "dropbox", "lan".
bool is_form_capable(std::string_view provider) noexcept;
// Whether a Dropbox sign-in can start: the core takes "DROPBOX_APP_KEY"
// whenever it is set (even empty), else the key built in, so the page
// offers Dropbox only where the core would have a key.
bool dropbox_sign_in_available();
bool dropbox_sign_in_available(const char* environment_key, bool built_in_key) noexcept;
// The page's label of a method id; retired ids show their display name.
std::string target_label(const app_core::l10n::AppLocalizations& texts, std::string_view provider);
// "S3" for "s3", "OneDrive" for "onedrive", else the id itself.
std::string retired_provider_name(std::string_view provider);
std::string retired_provider_title(const app_core::l10n::AppLocalizations& texts, std::string_view provider);
std::string retired_provider_text(const app_core::l10n::AppLocalizations& texts);

inline constexpr std::string_view default_dropbox_folder = "/Orbalen";

// What the page holds besides its widgets.
struct SyncPageForm {
  bool prefilled = false;
  std::string local_path;
  std::string webdav_url;
  std::string webdav_user;
  base::SecretString webdav_password;
  std::string webdav_cert;
  std::string dropbox_folder{default_dropbox_folder};
  std::string conflict_policy = "lww";
  std::string target;
  std::optional<std::string> retired_provider;
  bool changing_method = false;
  std::optional<app_core::services::SyncRunResult> last_run;
  bool busy = false;
  std::optional<std::string> error;
  bool webdav_advanced = false;
  bool dropbox_advanced = false;
  std::optional<base::SecretString> dropbox_token;
  std::optional<base::SecretString> dropbox_refresh_token;
  std::optional<std::string> auth_url;

  bool holds_dropbox_token() const noexcept { return dropbox_token && !dropbox_token->empty(); }
  // The tokens and the password are gone when the vault locks.
  void drop_secrets() noexcept;
};

enum class SyncPageMode : std::uint8_t { Picker, Form, Configured };

struct SyncPageBody {
  SyncPageMode mode = SyncPageMode::Picker;
  bool keep_current_button = false;  // "Keep current method", in the picker of a configured vault
};
SyncPageBody sync_page_body(bool configured, const SyncPageForm& form) noexcept;
// "Keep current method": back to the configured view on the status's method.
void keep_current_method(SyncPageForm& form, const app_core::services::SyncStatus* status);
void start_change_method(SyncPageForm& form) noexcept;

// Once per vault: the fields still empty, the policy and the method.
void prefill_from_status(SyncPageForm& form, const app_core::services::SyncStatus& status);
// Another vault became current: what belonged to the old one goes; the
// Dropbox folder and tokens stay.
void reset_for_vault_switch(SyncPageForm& form);

// Plural by the devices paired with this computer.
std::string lan_off_notice(const app_core::l10n::AppLocalizations& texts, std::int64_t devices);
std::string confirm_switch_message(const app_core::l10n::AppLocalizations& texts, std::string_view old_id,
                                   std::string_view new_label, bool lan_running, std::int64_t devices);
std::string turn_off_message(const app_core::l10n::AppLocalizations& texts, std::string_view current_label,
                             bool lan_running, std::int64_t devices);

struct ConfirmRequest {
  std::string title;
  std::string message;
  std::string confirm_label;
  bool danger = false;
};
ConfirmRequest confirm_switch_request(const app_core::l10n::AppLocalizations& texts, std::string_view old_id,
                                      std::string_view new_label, bool lan_running, std::int64_t devices);

// What picking a method (or the empty id, to stop syncing) does.
enum class PickOutcome : std::uint8_t { Nothing, SetTarget, StopSharingOnly, Disable };
struct PickPlan {
  PickOutcome outcome = PickOutcome::Nothing;
  std::optional<ConfirmRequest> confirm;  // asked first; declined: nothing happens
  bool stop_lan_server = false;
};
struct PickInputs {
  bool configured = false;
  std::optional<std::string> status_provider{};
  bool lan_running = false;
  std::int64_t lan_devices = 0;
};
PickPlan plan_pick_target(const app_core::l10n::AppLocalizations& texts, const SyncPageForm& form, std::string_view id,
                          const PickInputs& inputs);

// The save button.
std::string save_label(const app_core::l10n::AppLocalizations& texts, const SyncPageForm& form);
bool cannot_save(const SyncPageForm& form) noexcept;
bool hide_save(const SyncPageForm& form) noexcept;
bool webdav_advanced_open(const SyncPageForm& form) noexcept;
bool dropbox_advanced_open(const SyncPageForm& form) noexcept;

// What a save stores, after the checks in their fixed order.
struct SaveLocalFolder {
  std::string path;
};
struct SaveWebDav {
  std::string url;
  std::string username;
  base::SecretString password;  // as typed
  std::string fingerprint;      // trimmed; empty: standard validation
};
struct SaveDropbox {
  base::SecretString access_token;
  std::optional<base::SecretString> refresh_token;
  std::optional<std::string> folder;  // none: the account root
};
struct SaveNothing {};
using SaveRequest = std::variant<SaveLocalFolder, SaveWebDav, SaveDropbox, SaveNothing>;
// A refused save carries the message shown under the form.
std::variant<SaveRequest, std::string> save_request(const app_core::l10n::AppLocalizations& texts,
                                                    const SyncPageForm& form);

struct WebDavErrorMessage {
  std::string text;
  bool log = false;  // past the first rows, the raw error goes to the log
};
WebDavErrorMessage web_dav_error(const app_core::l10n::AppLocalizations& texts,
                                 const app_core::services::ServiceError& error);

// A Dropbox callback that came back by deep link.
enum class OauthCallbackAction : std::uint8_t { Repeat, Cancelled, OtherProvider, MissingState, Submit };
OauthCallbackAction oauth_callback_action(const app_core::services::OauthCallback& callback,
                                          const std::optional<app_core::services::OauthCallback>& previous);
std::string oauth_missing_state_text(const app_core::l10n::AppLocalizations& texts);

// Where a failed run from the page goes.
enum class SyncErrorRoute : std::uint8_t { SharedVaultRemoved, Rejoin, Adopt, Show };
SyncErrorRoute route_sync_error(const app_core::services::ServiceError& error) noexcept;
// The completion toast; none after a master-password change elsewhere.
std::optional<std::string> sync_complete_toast(const app_core::l10n::AppLocalizations& texts,
                                               const app_core::services::SyncRunResult& result,
                                               bool master_password_changed);
// A run that brought or trashed items reloads the item list.
bool run_changes_local_items(const app_core::services::SyncRunResult& result) noexcept;

}  // namespace vault_ui::settings
