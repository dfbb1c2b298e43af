// The AI intro banner over the desktop item list, and the report of AI
// requests the core carried out at unlock that had waited while locked.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "app_core/async/future.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/ai/ai_inbox_rules.hpp"

namespace vault_ui::ai {

struct AiIntroActions {
  std::function<void()> store_dismissed;     // "pref.ai_intro_dismissed" = true
  std::function<void(std::string_view)> go;  // the app's navigation
};
// The preferences service and the navigator of `scope`.
AiIntroActions ai_intro_actions(app_core::state::Scope& scope);

class AiIntroBanner : public QWidget {
 public:
  AiIntroBanner(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& texts, AiIntroActions actions,
                QWidget* parent = nullptr);
  void dismiss();
  void follow();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  app_core::state::Scope& scope_;
  AiIntroActions actions_;
  std::vector<app_core::state::Subscription> subscriptions_;
};

class AiInboxReportDialog : public QDialog {
 public:
  AiInboxReportDialog(const std::vector<AiInboxNoticeEntry>& entries, const app_core::l10n::AppLocalizations& texts,
                      const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
};

app_core::async::Future<void, std::monostate> show_ai_inbox_report(QWidget& context,
                                                                   const std::vector<AiInboxNoticeEntry>& entries,
                                                                   const app_core::l10n::AppLocalizations& texts,
                                                                   const design_system::Scale& scale);

}  // namespace vault_ui::ai
