/*
 * Turns a snapshot of the setup state into steps ready to draw, and runs the enabling of biometric
 * unlock. The step list and the all-set rule depend only on their arguments, so a redraw needs
 * nothing but fresh inputs. Enabling is an asynchronous chain of a capability check and then the
 * enable call; results show as toasts through the view, and the busy state goes back through a
 * callback. After a success the caller is asked to reread the capability, which reaches the steps
 * with the next inputs.
 */
#include "vault_ui/settings/system_setup_model.hpp"

#include "vault_ui/settings/settings_model.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {
namespace {

namespace core = app_core::services;
namespace ds = design_system;

using NamedText = std::string (app_core::l10n::AppLocalizations::*)(std::string_view) const;

// Taking the text as a member pointer lets the step title, its description and the success toast
// share one way of putting in the method's name.
std::string with_bio_name(const app_core::l10n::AppLocalizations& texts, auth::BiometricMethod method, NamedText text) {
  const auto name = biometric_name(texts, method);
  return with_biometric_name((texts.*text)(name), name);
}

}  // namespace

std::vector<SetupStep> system_setup_steps(const app_core::l10n::AppLocalizations& texts, const SystemSetupInputs& in) {
  std::vector<SetupStep> steps;
  // An unknown capability counts as not done, so while it loads or after it failed the step shows
  // the not-enabled badge and its button.
  const bool bio_done = in.capability && in.capability->enabled;
  SetupStep bio{
      .kind = SetupStepKind::Biometric,
      .icon = ds::ZelviIcons::fingerprint,
      .title = with_bio_name(texts, in.method, &app_core::l10n::AppLocalizations::macos_setup_biometric_title),
      .description = with_bio_name(texts, in.method, &app_core::l10n::AppLocalizations::macos_setup_biometric_desc),
      .done = bio_done,
      .badge = bio_done ? std::string(texts.system_setup_badge_enabled())
                        : std::string(texts.system_setup_badge_not_enabled()),
      .action = std::nullopt,
      .action_icon = std::nullopt,
      .busy = in.busy};
  // Once enabled the step has no button, so biometric unlock can't be turned off from here.
  if (!bio_done) {
    bio.action = std::string(texts.system_setup_enable());
    bio.action_icon = ds::ZelviIcons::fingerprint;
  }
  steps.push_back(std::move(bio));
  // Without an answer from the host the row is dropped, and the list has two steps instead of
  // three.
  if (in.launch_at_login) {
    const bool on = *in.launch_at_login;
    // Unlike the other two steps, this one keeps its button when done, because it works as a
    // switch in both directions.
    steps.push_back(
        {.kind = SetupStepKind::LaunchAtLogin,
         .icon = ds::ZelviIcons::external,
         .title = std::string(texts.system_setup_launch_at_login()),
         .description = std::string(texts.system_setup_launch_at_login_text()),
         .done = on,
         .badge = on ? std::string(texts.system_setup_badge_on()) : std::string(texts.system_setup_badge_off()),
         .action = on ? std::string(texts.system_setup_turn_off()) : std::string(texts.system_setup_turn_on()),
         .action_icon = std::nullopt,
         .busy = false});
  }
  steps.push_back({.kind = SetupStepKind::AiAssistant,
                   .icon = ds::ZelviIcons::eye,
                   .title = std::string(texts.system_setup_ai_title()),
                   .description = std::string(texts.system_setup_ai_text()),
                   .done = in.ai_configured,
                   .badge = in.ai_configured ? std::string(texts.system_setup_badge_connected())
                                             : std::string(texts.system_setup_badge_optional()),
                   .action = in.ai_configured ? std::nullopt : std::optional(std::string(texts.system_setup_connect())),
                   .action_icon = std::nullopt,
                   .busy = false});
  return steps;
}

bool system_setup_all_set(const SystemSetupInputs& in) {
  // With biometric unlock enabled, launch at login nullopt gives true and false gives false. An
  // unknown capability gives false whatever the rest says.
  const bool bio = in.capability && in.capability->enabled;
  return bio && (!in.launch_at_login || *in.launch_at_login);
}

// The strings fill the struct by position and share one type, so a swapped pair would still
// compile; keep them in the order of the fields.
SystemSetupTexts system_setup_texts(const app_core::l10n::AppLocalizations& texts) {
  return {std::string(texts.system_setup_title()), std::string(texts.system_setup_subtitle()),
          std::string(texts.system_setup_all_set()), std::string(texts.system_setup_enter())};
}

core::Task<void> enable_biometric_from_setup(const BiometricEnableParts& parts) {
  const auto view = parts.view;
  // Without a service this ends before set_busy(true), so no busy state is left behind and no
  // toast appears.
  if (!parts.service) return core::done_task();
  auto service = parts.service;
  parts.set_busy(true);
  // The callbacks can run after this function has returned and the caller's parts are gone, so
  // they capture copies, not the reference.
  const auto finish = [parts, view] {
    if (view.mounted()) parts.set_busy(false);
  };
  const auto fail = [parts, view, finish](const core::ServiceError& error) {
    if (view.mounted() && view.toasts != nullptr)
      view.toasts->show_error(
          utils::friendly_error(utils::failure_of(error), {.context = "biometric", .table = view.table}));
    finish();
  };
  return service->capability().then(
      nullptr, [parts, view, service, finish, fail](core::Task<core::BiometricCapability>::Result asked) {
        if (!view.mounted()) return core::done_task();
        if (!asked) {
          fail(asked.error());
          return core::done_task();
        }
        const auto& texts = *view.table;
        // Both are needed to go on. Available false gives the unavailable toast whatever enrolled
        // says; available true with enrolled false gives the not-enrolled toast.
        if (!asked->available || !asked->enrolled) {
          if (view.toasts != nullptr)
            view.toasts->show(asked->available ? biometric_not_enrolled_toast(texts, parts.method)
                                               : biometric_unavailable_toast(texts));
          finish();
          return core::done_task();
        }
        return service->enable().then(nullptr, [parts, view, finish, fail](core::Task<bool>::Result enabled) {
          if (!view.mounted()) return;
          // An error and a plain false are different outcomes: the error goes through fail, which
          // also ends the busy state, while false gets its own toast below and shares the last
          // finish().
          if (!enabled) return fail(enabled.error());
          const auto& table = *view.table;
          if (*enabled) {
            if (view.toasts != nullptr)
              view.toasts->show(with_bio_name(table, parts.method,
                                              &app_core::l10n::AppLocalizations::settings_biometric_enabled_toast));
            if (parts.reread) parts.reread();
          } else if (view.toasts != nullptr) {
            view.toasts->show(std::string(table.biometric_nudge_enable_failed()));
          }
          finish();
        });
      });
}

}  // namespace vault_ui::settings
