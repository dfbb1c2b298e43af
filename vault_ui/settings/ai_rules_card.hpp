// The card that shows the setup prompt for AI assistants and copies it.
// It keeps no state: the prompt is built afresh on every build and copy.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "design_system/scale.hpp"
#include "design_system/widgets/cards.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/plain_clipboard.hpp"

class QPlainTextEdit;

namespace vault_ui::settings {

struct AiRulesCardParts {
  const app_core::l10n::AppLocalizations* texts = nullptr;
  design_system::Scale scale{};
  std::shared_ptr<vault::PlainClipboard> clipboard;
  utils::ToastPresenter* toasts = nullptr;
  // The prompt; ai_install_text of the texts when not given.
  std::function<std::string()> prompt{};
};

std::string ai_rules_copied_toast(const app_core::l10n::AppLocalizations& texts);

class AiRulesCard final : public design_system::ZelviCard {
 public:
  AiRulesCard(AiRulesCardParts parts, bool compact, QWidget* parent = nullptr);

  QString shown_prompt() const;
  void copy_prompt();

 private:
  std::string build_prompt() const;

  AiRulesCardParts parts_;
  QPlainTextEdit* box_ = nullptr;
};

}  // namespace vault_ui::settings
