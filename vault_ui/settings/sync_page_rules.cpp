/*
 * Decides what the sync page shows and what a tap, a save or an error leads to, without running
 * any of it: callers get plans, requests and texts to act on. prefill_from_status fills the form
 * once from the status, sync_page_body chooses the view, plan_pick_target weighs a change of
 * method and save_request checks the fields. The remaining functions sort sign-in callbacks,
 * errors and finished runs. They share the form's target, a provider id compared as plain text,
 * where empty means that no method is picked. A vault switch has to reset the form before the next
 * status can prefill it.
 */
#include "vault_ui/settings/sync_page_rules.hpp"

#include <array>
#include <cstdlib>
#include <utility>

#include "app_core/services/shared_vault_service.hpp"
#include "app_core/services/sync_health.hpp"
#include "app_core/text/ui_space.hpp"
#include "vault_ui/utils/friendly_error.hpp"

#ifndef ORBALEN_HAS_DROPBOX_APP_KEY
// Gives builds that do not define the macro a value, so that the comparison below still compiles
// and means no built-in key.
#define ORBALEN_HAS_DROPBOX_APP_KEY 0
#endif

namespace vault_ui::settings {

namespace core = app_core::services;

// A variable that is set decides alone, even when empty: "" with a built-in key gives false. The
// built-in key counts just when the variable is unset, which getenv reports as null.
bool dropbox_sign_in_available(const char* environment_key, bool built_in_key) noexcept {
  if (environment_key != nullptr) return *environment_key != '\0';
  return built_in_key;
}

bool dropbox_sign_in_available() {
  return dropbox_sign_in_available(std::getenv("DROPBOX_APP_KEY"), ORBALEN_HAS_DROPBOX_APP_KEY != 0);
}

namespace {

std::string page_trimmed(std::string_view text) { return std::string(app_core::text::trim_ui_space(text)); }

}  // namespace

// "lan_share" is missing from the list, so callers that accept it as a target have to name it
// themselves, as prefill_from_status does.
bool is_form_capable(std::string_view provider) noexcept {
  static constexpr std::array<std::string_view, 5> ids{"local_folder", "webdav", "icloud", "dropbox", "lan"};
  return std::find(ids.begin(), ids.end(), provider) != ids.end();
}

// An id without a known name is shown as it stands.
std::string retired_provider_name(std::string_view provider) {
  if (provider == "s3") return "S3";
  if (provider == "onedrive") return "OneDrive";
  return std::string(provider);
}

std::string target_label(const app_core::l10n::AppLocalizations& texts, std::string_view provider) {
  if (provider == "local_folder") return std::string(texts.sync_page_target_local_folder());
  if (provider == "webdav") return "WebDAV";
  if (provider == "icloud") return "iCloud Drive";
  if (provider == "dropbox") return "Dropbox";
  if (provider == "lan" || provider == "lan_share") return std::string(texts.sync_page_lan());
  // Tested before the fallback, which would return an empty label for an empty id.
  if (provider.empty()) return std::string(texts.sync_page_target_none());
  return retired_provider_name(provider);
}

std::string retired_provider_title(const app_core::l10n::AppLocalizations& texts, std::string_view provider) {
  return texts.sync_page_retired_title(retired_provider_name(provider));
}

std::string retired_provider_text(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.sync_page_retired_text());
}

// Drops the tokens and the password but keeps address, user and folder, so these need not be typed
// again.
void SyncPageForm::drop_secrets() noexcept {
  dropbox_token.reset();
  dropbox_refresh_token.reset();
  webdav_password = base::SecretString();
}

// The form shows just when a method is being picked and the target has one. With sync configured
// and a change under way, an empty target gives the picker with its flag true; once "webdav" is
// the target, the form follows. On a first setup the flag is false.
SyncPageBody sync_page_body(bool configured, const SyncPageForm& form) noexcept {
  const bool picking = !configured || form.changing_method;
  if (!picking) return {SyncPageMode::Configured, false};
  const bool form_shown = is_form_capable(form.target);
  if (form_shown) return {SyncPageMode::Form, false};
  return {SyncPageMode::Picker, configured && form.changing_method};
}

// Undoes start_change_method. That call emptied the target, so the method in use is read back from
// the status; without a status or provider the target ends up empty.
void keep_current_method(SyncPageForm& form, const core::SyncStatus* status) {
  form.changing_method = false;
  form.target = status && status->provider ? *status->provider : std::string();
}

// Emptying the target is what brings up the picker: with the old one left in place, sync_page_body
// would go straight to its form. An earlier error goes too, as it belonged to the old choice.
void start_change_method(SyncPageForm& form) noexcept {
  form.changing_method = true;
  form.target.clear();
  form.error.reset();
}

void prefill_from_status(SyncPageForm& form, const core::SyncStatus& status) {
  // Later statuses must not overwrite what the user has typed since, so the form is filled once
  // until reset_for_vault_switch clears the flag.
  if (form.prefilled) return;
  form.prefilled = true;
  // Path, address and user are filled in just where the field is still empty. The conflict policy
  // has no such test and follows the status whenever that has one.
  if (form.local_path.empty() && status.folder_path) form.local_path = *status.folder_path;
  if (form.webdav_url.empty() && status.webdav_url) form.webdav_url = *status.webdav_url;
  if (form.webdav_user.empty() && status.webdav_username) form.webdav_user = *status.webdav_username;
  if (status.conflict_policy) form.conflict_policy = *status.conflict_policy;
  const std::string provider = status.provider.value_or("");
  // A provider that can no longer be set up here is noted apart and leaves the target alone: "s3"
  // becomes the retired provider, while "webdav" and "lan_share" become the target.
  if (is_form_capable(provider) || provider == "lan_share")
    form.target = provider;
  else if (!provider.empty())
    form.retired_provider = provider;
}

void reset_for_vault_switch(SyncPageForm& form) {
  // Without this, prefill_from_status would return at once and the new vault would show none of
  // its own settings.
  form.prefilled = false;
  form.last_run.reset();
  form.retired_provider.reset();
  form.target.clear();
  form.changing_method = false;
  // Set back to the default because a status without a policy leaves the field untouched, and the
  // former vault's choice would carry over.
  form.conflict_policy = "lww";
  form.local_path.clear();
  form.webdav_url.clear();
  form.webdav_user.clear();
  form.webdav_password = base::SecretString();
  form.webdav_cert.clear();
}

std::string lan_off_notice(const app_core::l10n::AppLocalizations& texts, std::int64_t devices) {
  if (devices == 0) return std::string(texts.sync_page_lan_off_notice());
  return texts.sync_page_lan_off_notice_devices(devices);
}

std::string confirm_switch_message(const app_core::l10n::AppLocalizations& texts, std::string_view old_id,
                                   std::string_view new_label, bool lan_running, std::int64_t devices) {
  // Leaving a running LAN share has its own wording, since the sharing itself is what ends.
  // Otherwise the LAN notice follows as a second paragraph: from "webdav" with the server running
  // and 2 devices, the switch message, an empty line, then the notice for 2 devices.
  if (lan_running && old_id == "lan_share") {
    if (devices == 0) return texts.sync_page_switch_from_lan(new_label);
    return texts.sync_page_switch_from_lan_devices(new_label, devices);
  }
  const std::string old_label = target_label(texts, old_id);
  std::string message = texts.sync_page_switch_message(new_label, old_label);
  if (lan_running) message += "\n\n" + lan_off_notice(texts, devices);
  return message;
}

std::string turn_off_message(const app_core::l10n::AppLocalizations& texts, std::string_view current_label,
                             bool lan_running, std::int64_t devices) {
  std::string message = texts.sync_page_turn_off_message(current_label);
  if (lan_running) message += "\n\n" + lan_off_notice(texts, devices);
  return message;
}

ConfirmRequest confirm_switch_request(const app_core::l10n::AppLocalizations& texts, std::string_view old_id,
                                      std::string_view new_label, bool lan_running, std::int64_t devices) {
  return {std::string(texts.sync_page_switch_title()),
          confirm_switch_message(texts, old_id, new_label, lan_running, devices),
          std::string(texts.sync_page_switch_confirm()), false};
}

// Works out what a tap on a method means and carries out nothing. Picking the current target
// returns the default plan; an empty id means turning sync off.
PickPlan plan_pick_target(const app_core::l10n::AppLocalizations& texts, const SyncPageForm& form, std::string_view id,
                          const PickInputs& in) {
  PickPlan plan;
  if (id == form.target) return plan;
  if (!id.empty()) {
    // Asks first just when sync is configured and there is something to leave, either a target or
    // a running LAN server.
    if (in.configured && (!form.target.empty() || in.lan_running)) {
      // While the method is being changed the target is empty, so the name of the old one comes
      // from the status.
      const std::string old_id = form.target.empty() ? in.status_provider.value_or("") : form.target;
      plan.confirm = confirm_switch_request(texts, old_id, target_label(texts, id), in.lan_running, in.lan_devices);
    }
    plan.stop_lan_server = in.lan_running;
    plan.outcome = PickOutcome::SetTarget;
    return plan;
  }
  // Set before the branches below, so that stopping a share and turning off sync both ask for
  // confirmation.
  if (in.configured)
    plan.confirm =
        ConfirmRequest{std::string(texts.sync_page_turn_off_title()),
                       turn_off_message(texts, target_label(texts, form.target), in.lan_running, in.lan_devices),
                       std::string(texts.sync_page_turn_off_confirm()), true};
  // A LAN share ends by stopping its server, so this returns before Disable is chosen and asks for
  // the stop even if the server is not reported as running.
  if (form.target == "lan_share") {
    plan.outcome = PickOutcome::StopSharingOnly;
    plan.stop_lan_server = true;
    return plan;
  }
  plan.outcome = PickOutcome::Disable;
  plan.stop_lan_server = in.lan_running;
  return plan;
}

std::string save_label(const app_core::l10n::AppLocalizations& texts, const SyncPageForm& form) {
  if (form.busy) return std::string(texts.sync_page_working());
  if (form.target == "webdav") return std::string(texts.sync_page_connect());
  return std::string(texts.sync_page_save_configuration());
}

// Dropbox can be saved once the form holds a token; iCloud never can, and neither can an empty
// target.
bool cannot_save(const SyncPageForm& form) noexcept {
  if (form.target.empty() || form.target == "icloud") return true;
  return form.target == "dropbox" && !form.holds_dropbox_token();
}

// Differs from cannot_save for an empty target: the button stays visible there but cannot be used.
bool hide_save(const SyncPageForm& form) noexcept {
  return form.target == "icloud" || (form.target == "dropbox" && !form.dropbox_token);
}

// A filled certificate keeps the section open, so that a value in use is not hidden.
bool webdav_advanced_open(const SyncPageForm& form) noexcept {
  return form.webdav_advanced || !form.webdav_cert.empty();
}

bool dropbox_advanced_open(const SyncPageForm& form) noexcept {
  // Compared after trimming, so blanks around the default folder do not open the section.
  return form.dropbox_advanced || app_core::text::trim_ui_space(form.dropbox_folder) != default_dropbox_folder;
}

// A string in the result is the message to show, a SaveRequest the work to do. Text fields are
// trimmed before they are tested, so a path of nothing but blanks counts as missing.
std::variant<SaveRequest, std::string> save_request(const app_core::l10n::AppLocalizations& texts,
                                                    const SyncPageForm& form) {
  const auto& target = form.target;
  if (target.empty()) return std::string(texts.sync_page_pick_method_first());
  if (target == "local_folder") {
    auto path = page_trimmed(form.local_path);
    if (path.empty()) return std::string(texts.sync_page_local_path_missing());
    return SaveRequest(SaveLocalFolder{std::move(path)});
  }
  if (target == "webdav") {
    auto url = page_trimmed(form.webdav_url);
    auto user = page_trimmed(form.webdav_user);
    // Address and user are required. The password is passed on untrimmed, since blanks may belong
    // to it, and an empty one raises no message here.
    if (url.empty() || user.empty()) return std::string(texts.sync_page_webdav_fields_missing());
    return SaveRequest(
        SaveWebDav{std::move(url), std::move(user), form.webdav_password, page_trimmed(form.webdav_cert)});
  }
  if (target == "icloud") return std::string(texts.sync_page_icloud_unavailable());
  if (target == "dropbox") {
    // Has to come before the token is dereferenced below. A blank folder is then passed on as
    // none, not as an empty string.
    if (!form.holds_dropbox_token()) return std::string(texts.sync_page_dropbox_not_authorized());
    auto folder = page_trimmed(form.dropbox_folder);
    return SaveRequest(SaveDropbox{*form.dropbox_token, form.dropbox_refresh_token,
                                   folder.empty() ? std::nullopt : std::optional<std::string>(std::move(folder))});
  }
  // Reached by targets with nothing to store, such as "lan"; this is a valid request and not an
  // error.
  return SaveRequest(SaveNothing{});
}

// Exact causes are tested before the broad kind: an error of kind Unavailable caused by
// RateLimited gets the rate limit text, not the unreachable one. From the rate limit on, the
// answers set the second field to true; the earlier ones leave its default.
WebDavErrorMessage web_dav_error(const app_core::l10n::AppLocalizations& texts, const core::ServiceError& error) {
  if (error.kind == core::ErrorKind::InvalidCredentials || error.cause == core::ErrorCause::SyncAuthFailed)
    return {std::string(texts.join_webdav_bad_credentials())};
  if (error.cause == core::ErrorCause::WebDavFolderMissing) return {std::string(texts.join_webdav_folder_missing())};
  // The core sends passwords over plain http only to this computer.
  if (error.cause == core::ErrorCause::NeedsHttps) return {std::string(texts.sync_page_webdav_needs_https())};
  if (error.cause == core::ErrorCause::RateLimited) return {std::string(texts.friendly_error_rate_limited()), true};
  if (error.kind == core::ErrorKind::Unavailable) return {std::string(texts.sync_page_webdav_unreachable()), true};
  return {
      utils::friendly_error(utils::failure_of(error), {.context = texts.sync_page_error_context(), .table = &texts}),
      true};
}

OauthCallbackAction oauth_callback_action(const core::OauthCallback& callback,
                                          const std::optional<core::OauthCallback>& previous) {
  // The time of receipt identifies a callback. This test comes first so that one delivered twice
  // is not reported again, whatever it contains.
  if (previous && previous->received_at == callback.received_at) return OauthCallbackAction::Repeat;
  // Comes before the provider test, so a callback with an error or without a code counts as
  // cancelled for any provider.
  if (callback.error || !callback.code || callback.code->empty()) return OauthCallbackAction::Cancelled;
  if (callback.provider != "dropbox") return OauthCallbackAction::OtherProvider;
  // In OAuth the state ties the answer to the request that asked for it, so a callback without one
  // is not submitted.
  if (!callback.state || callback.state->empty()) return OauthCallbackAction::MissingState;
  return OauthCallbackAction::Submit;
}

std::string oauth_missing_state_text(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.sync_page_oauth_missing_state());
}

// First match wins. A rekeyed vault is recognised by its cause before the kind is looked at, so an
// error carrying both VaultRekeyed and ForeignVault leads to Rejoin and not to Adopt.
SyncErrorRoute route_sync_error(const core::ServiceError& error) noexcept {
  if (core::is_shared_vault_removal(error)) return SyncErrorRoute::SharedVaultRemoved;
  if (error.cause == core::ErrorCause::VaultRekeyed) return SyncErrorRoute::Rejoin;
  if (error.kind == core::ErrorKind::ForeignVault) return SyncErrorRoute::Adopt;
  return SyncErrorRoute::Show;
}

std::optional<std::string> sync_complete_toast(const app_core::l10n::AppLocalizations& texts,
                                               const core::SyncRunResult& result, bool master_password_changed) {
  // A changed master password suppresses the toast even if the run moved items.
  if (master_password_changed) return std::nullopt;
  if (result.no_changes) return std::string(texts.sync_page_complete_no_changes());
  return texts.sync_page_complete_counts(result.uploaded, result.downloaded);
}

// Uploads and items trashed on the remote side leave the local vault as it was: 5 uploaded and 0
// downloaded gives false, a single local item trashed gives true.
bool run_changes_local_items(const core::SyncRunResult& result) noexcept {
  return result.downloaded >= 1 || result.local_trashed >= 1;
}

}  // namespace vault_ui::settings
