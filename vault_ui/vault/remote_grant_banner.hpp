// A timed remote grant as both ends show it: the minutes left, the texts,
// the approving device's banner (refreshed every 15 s and on return to the
// foreground, "Lock now" revokes through the relay) and the computer's grant
// line in the panel's locked view (polled every 5 s, "Lock now" ends it here).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "app_core/services/remote_approval.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"

class QLabel;

namespace design_system {
class ZelviButton;
}

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::utils {
class ToastPresenter;
}

namespace vault_ui::vault {

inline constexpr std::int64_t grant_banner_refresh_ms = 15'000;
inline constexpr std::int64_t grant_line_poll_ms = 5'000;

// Whole seconds left rounded up to minutes, held to 1 … 30.
std::int64_t grant_minutes_left(std::int64_t until_ms, std::int64_t now_ms);

// "Claude allowed" and "12 min left".
std::string grant_banner_title(const app_core::l10n::AppLocalizations& texts,
                               const app_core::services::RemoteGrant& grant);
std::string grant_banner_subtitle(const app_core::l10n::AppLocalizations& texts, std::int64_t minutes);
// "Claude allowed · 12 min left".
std::string grant_line_text(const app_core::l10n::AppLocalizations& texts, const app_core::services::RemoteGrant& grant,
                            std::int64_t minutes);
// The same texts in the Chinese table when `chinese`, else in the English one.
std::string grant_banner_title(const app_core::services::RemoteGrant& grant, bool chinese);
std::string grant_banner_subtitle(std::int64_t minutes, bool chinese);
std::string grant_line_text(const app_core::services::RemoteGrant& grant, std::int64_t minutes, bool chinese);

// The grant this device gave, while `activeRemoteGrantProvider` holds it.
// Takes the remote-approval service from the scope when made.
class RemoteGrantBanner final : public QWidget {
 public:
  RemoteGrantBanner(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                    const app_core::l10n::AppLocalizations& texts, utils::ToastPresenter& toasts,
                    app_core::services::RemoteGrant grant, const design_system::Scale& scale = design_system::Scale(),
                    QWidget* parent = nullptr);
  ~RemoteGrantBanner() override;

  // Redraws while the grant runs; once it is over the cell is cleared.
  void refresh();
  void lock_now();
  bool busy() const noexcept { return busy_; }
  QString title_text() const;
  QString subtitle_text() const;
  design_system::ZelviButton* lock_button() const noexcept { return button_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void show_state();

  app_core::state::Scope& scope_;
  std::shared_ptr<app_core::services::RemoteApprovalService> relay_;
  app_core::time::TimerScheduler& timers_;
  const app_core::l10n::AppLocalizations& texts_;
  utils::ToastPresenter& toasts_;
  app_core::services::RemoteGrant grant_;
  design_system::Scale scale_;
  app_core::time::Timer timer_;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  design_system::ZelviButton* button_ = nullptr;
  bool busy_ = false;
};

// The grant active on this computer, as the core reports it; no room taken
// while there is none. Takes the remote-approval service from the scope when made.
class ActiveGrantLine final : public QWidget {
 public:
  ActiveGrantLine(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                  const app_core::l10n::AppLocalizations& texts,
                  const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
  ~ActiveGrantLine() override;

  void load();
  void lock_now();
  const std::optional<app_core::services::RemoteGrant>& grant() const noexcept { return grant_; }
  QString text() const;
  design_system::ZelviButton* lock_button() const noexcept { return button_; }

 private:
  void show_state();

  app_core::state::Scope& scope_;
  std::shared_ptr<app_core::services::RemoteApprovalService> relay_;
  app_core::time::TimerScheduler& timers_;
  const app_core::l10n::AppLocalizations& texts_;
  design_system::Scale scale_;
  app_core::time::Timer timer_;
  std::optional<app_core::services::RemoteGrant> grant_;
  QLabel* label_ = nullptr;
  design_system::ZelviButton* button_ = nullptr;
};

}  // namespace vault_ui::vault
