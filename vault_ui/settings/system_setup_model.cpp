#include "vault_ui/settings/system_setup_model.hpp"

#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/settings/settings_model.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {
namespace {

namespace core = app_core::services;
namespace ds = design_system;

std::string with_bio_name(const l10n::AppLocalizations& texts, auth::BiometricMethod method, Bi before, Bi after) {
  const auto name = biometric_name(texts, method);
  return with_biometric_name(pick(texts, before) + name + pick(texts, after), name);
}

}  // namespace

std::vector<SetupStep> system_setup_steps(const l10n::AppLocalizations& texts, const SystemSetupInputs& in) {
  std::vector<SetupStep> steps;
  const bool bio_done = in.capability && in.capability->enabled;
  SetupStep bio{.kind = SetupStepKind::Biometric,
                .icon = ds::ZelviIcons::fingerprint,
                .title = with_bio_name(texts, in.method, {"", ""}, {" quick unlock", " 快速解锁"}),
                .description = with_bio_name(
                    texts, in.method, {"Unlock your vault with ", "用 "},
                    {" instead of typing the master password every time.", " 解锁保险库,不必每次手输主密码。"}),
                .done = bio_done,
                .badge = bio_done ? pick(texts, {"Enabled", "已启用"}) : pick(texts, {"Not enabled", "未启用"}),
                .action = std::nullopt,
                .action_icon = std::nullopt,
                .busy = in.busy};
  if (!bio_done) {
    bio.action = pick(texts, {"Enable", "启用"});
    bio.action_icon = ds::ZelviIcons::fingerprint;
  }
  steps.push_back(std::move(bio));
  if (in.launch_at_login) {
    const bool on = *in.launch_at_login;
    steps.push_back({.kind = SetupStepKind::LaunchAtLogin,
                     .icon = ds::ZelviIcons::external,
                     .title = pick(texts, {"Launch at login", "登录时启动"}),
                     .description = pick(texts, {"Run in the background at startup so autofill is always ready.",
                                                 "开机自动在后台运行,自动填充随时可用。"}),
                     .done = on,
                     .badge = on ? pick(texts, {"On", "已开启"}) : pick(texts, {"Off", "已关闭"}),
                     .action = on ? pick(texts, {"Turn off", "关闭"}) : pick(texts, {"Turn on", "开启"}),
                     .action_icon = std::nullopt,
                     .busy = false});
  }
  steps.push_back(
      {.kind = SetupStepKind::AiAssistant,
       .icon = ds::ZelviIcons::eye,
       .title = pick(texts, {"AI assistant", "AI 助手"}),
       .description = pick(texts, {"Let Claude Code, Codex and other AI assistants read and write passwords "
                                   "within the scope you allow. Only items you've opened AI access to are "
                                   "visible, and every read is logged.",
                                   "让 Claude Code、Codex 等 AI 助手在你划定的范围内读写密码:只有标记为「AI "
                                   "可用」的条目对它可见,每次读取都有记录。"}),
       .done = in.ai_configured,
       .badge = in.ai_configured ? pick(texts, {"Connected", "已接入"}) : pick(texts, {"Optional", "可选"}),
       .action = in.ai_configured ? std::nullopt : std::optional(pick(texts, {"Connect", "接入"})),
       .action_icon = std::nullopt,
       .busy = false});
  return steps;
}

bool system_setup_all_set(const SystemSetupInputs& in) {
  const bool bio = in.capability && in.capability->enabled;
  return bio && (!in.launch_at_login || *in.launch_at_login);
}

SystemSetupTexts system_setup_texts(const l10n::AppLocalizations& texts) {
  return {pick(texts, {"Set up Orbalen", "设置奥柏伦"}),
          pick(texts, {"Finish these steps so Orbalen can autofill and quickly unlock across your whole system.",
                       "完成下面几步,让奥柏伦在整个系统里帮你自动填充、快速解锁。"}),
          pick(texts, {"All set — Orbalen is fully wired into the system.", "全部就绪 — 奥柏伦已完整接入系统。"}),
          pick(texts, {"Enter my vault", "进入保险库"})};
}

core::Task<void> enable_biometric_from_setup(const BiometricEnableParts& parts) {
  const auto view = parts.view;
  if (!parts.service) return core::done_task();
  auto service = parts.service;
  parts.set_busy(true);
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
        if (!asked->available || !asked->enrolled) {
          if (view.toasts != nullptr)
            view.toasts->show(asked->available ? biometric_not_enrolled_toast(texts, parts.method)
                                               : biometric_unavailable_toast(texts));
          finish();
          return core::done_task();
        }
        return service->enable().then(nullptr, [parts, view, finish, fail](core::Task<bool>::Result enabled) {
          if (!view.mounted()) return;
          if (!enabled) return fail(enabled.error());
          const auto& table = *view.table;
          if (*enabled) {
            if (view.toasts != nullptr)
              view.toasts->show(with_bio_name(table, parts.method, {"", "已启用 "}, {" unlock enabled", " 解锁"}));
            if (parts.reread) parts.reread();
          } else if (view.toasts != nullptr) {
            view.toasts->show(pick(table, {"Could not enable, please try again", "启用失败,请重试"}));
          }
          finish();
        });
      });
}

}  // namespace vault_ui::settings
