// The dialogs of the post-update notices over the window: what's new, the
// AI rules update and the quick-panel key change, each at most 420 wide and
// completing when it has closed.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/settings/post_update_notices.hpp"

namespace vault_ui::settings {

inline constexpr int notice_dialog_max_width = 420;

class DialogNoticePresenter final : public NoticePresenter {
 public:
  DialogNoticePresenter(QWidget& host, app_core::state::Scope* scope, const app_core::l10n::AppLocalizations& texts,
                        std::string language_code, const design_system::Scale& scale = design_system::Scale());

  bool mounted() const override { return !host_.isNull(); }
  app_core::services::Task<void> show_whats_new(const WhatsNewEntry& entry) override;
  app_core::services::Task<std::optional<bool>> ask_rules_update(const std::vector<AiClient>& outdated) override;
  app_core::services::Task<bool> show_hotkey_change(const std::string& message) override;

 private:
  QPointer<QWidget> host_;
  app_core::state::Scope* scope_;
  const app_core::l10n::AppLocalizations& texts_;
  std::string language_code_;
  design_system::Scale scale_;
};

// The notices as the after-unlock coordinator runs them over the window,
// with the scope's preferences, version, key labels and navigator.
struct NoticeHost {
  QPointer<QWidget> widget;
  app_core::state::Scope* scope = nullptr;
  const app_core::l10n::AppLocalizations* texts = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
};
app_core::services::Task<void> run_hotkey_change_notice(const NoticeHost& host, bool on_welcome);
app_core::services::Task<void> run_whats_new_notice(const NoticeHost& host, bool on_welcome);
app_core::services::Task<void> run_ai_rules_prompt(const NoticeHost& host,
                                                   std::shared_ptr<McpSetupPort> setup = nullptr);

}  // namespace vault_ui::settings
