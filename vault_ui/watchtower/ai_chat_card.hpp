// The security report's card for the AI tool and terminal history scan:
// its first row (tile, title, description, the check button), the status
// line, the tools with hits, and the Dockerfile lines with secret-like
// variables. Rebuilt whenever the scan's cells or the report change.
#pragma once

#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/watchtower/ai_chat_scan_runner.hpp"
#include "vault_ui/watchtower/file_reveal.hpp"

class QLabel;
class QVBoxLayout;

namespace design_system {
class ZelviButton;
}

namespace vault_ui::watchtower {

struct AiChatCardParts {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  std::shared_ptr<FileRevealer> revealer;  // the desktop's file manager when not given
};

class AiChatCard : public QWidget {
 public:
  explicit AiChatCard(AiChatCardParts parts, QWidget* parent = nullptr);

  design_system::ZelviButton* check_button() const noexcept { return check_; }
  // The "Show file" buttons, tool rows first, then the Dockerfile rows.
  const std::vector<design_system::ZelviButton*>& show_buttons() const noexcept { return show_buttons_; }
  QString status_text() const;
  void run();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void add_results(QVBoxLayout& column);
  void reveal(const std::string& path);

  AiChatCardParts parts_;
  QVBoxLayout* body_ = nullptr;
  design_system::ZelviButton* check_ = nullptr;
  QLabel* status_ = nullptr;
  std::vector<design_system::ZelviButton*> show_buttons_;
  std::vector<app_core::state::Subscription> watches_;
};

}  // namespace vault_ui::watchtower
