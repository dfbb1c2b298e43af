// The AI duplicate dialog: the AI wants to save an item that looks like one
// the vault holds; the user gives it the existing one, saves the new one,
// or cancels.
#pragma once

#include <functional>
#include <optional>

#include "vault_ui/ai/ai_open_request_dialog.hpp"

namespace vault_ui::ai {

class AiDuplicateDialog : public AiRequestDialogBase {
 public:
  AiDuplicateDialog(AiDuplicateRequestView view, const app_core::l10n::AppLocalizations& texts, bool dismissible,
                    const design_system::Scale& scale, QWidget* parent = nullptr);
  const std::optional<AiDuplicateDecision>& decision() const noexcept { return decision_; }

 private:
  void rebuild();

  AiDuplicateRequestView view_;
  const app_core::l10n::AppLocalizations& texts_;
  bool show_secret_ = false;
  std::optional<AiDuplicateDecision> decision_;
};

DecisionFuture<AiDuplicateDecision> show_ai_duplicate_dialog(QWidget& context, const AiDuplicateRequestView& view,
                                                             const app_core::l10n::AppLocalizations& texts,
                                                             const design_system::Scale& scale,
                                                             bool dismissible = false);

DecisionFuture<AiDuplicateDecision> handle_ai_duplicate_request(
    QWidget& context, const AiDuplicateRequestView& view, const app_core::l10n::AppLocalizations& texts,
    const design_system::Scale& scale, std::function<app_core::services::Task<void>(const AiDuplicateDecision&)> send,
    std::function<void(const std::string&)> toast);

}  // namespace vault_ui::ai
