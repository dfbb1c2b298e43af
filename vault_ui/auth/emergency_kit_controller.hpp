// The emergency kit page's rules apart from its widgets: the fingerprint
// and the recovery key it asks for on opening, the download that builds
// and saves the kit, and the way on to the vault. A kit is only ever built
// with a real key: "Download Kit" waits for one. When an account already
// had a kit (the page came after restoring one), no key is drawn until the
// user chose to download and agreed that the old kit stops working.
#pragma once

#include <optional>
#include <string>

#include <QObject>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "base/secret.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::auth {

// The page's navigation extra after a kit existed for the account already.
inline constexpr std::string_view kit_replaces_old_key_extra = "replace-recovery-key";

enum class KitKeyState { Drawing, Ready, Failed, OnDownload };

class KitView {
 public:
  virtual ~KitView() = default;
  virtual void refresh() = 0;
  // "The key on your old kit stops working": true to go on.
  virtual design_system::ConfirmFuture confirm_replace() = 0;
  virtual void toast_success(const std::string& message) = 0;
  virtual void toast_error(const std::string& message) = 0;
};

class EmergencyKitController final : public QObject {
 public:
  EmergencyKitController(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                         const app_core::l10n::AppLocalizations& table, KitView& view, bool replaces_old_key,
                         QObject* parent = nullptr);
  ~EmergencyKitController() override;

  // Asks for the fingerprint and, unless an old kit must keep working, a key.
  void start();
  void retry_key();
  void download();
  void finish();

  bool busy() const noexcept { return busy_; }
  bool saved() const noexcept { return saved_; }
  // "…" until it arrives (and after a failed request), "—" without an account.
  const std::string& fingerprint() const noexcept { return fingerprint_; }
  KitKeyState key_state() const noexcept { return key_state_; }
  // The key once drawn; empty before.
  std::string_view key() const noexcept { return key_ ? key_->view() : std::string_view(); }
  bool can_download() const noexcept;
  bool can_leave() const noexcept { return !busy_; }

 private:
  void draw_key(bool then_save);
  void save();
  void end_busy();

  app_core::state::Scope& scope_;
  app_core::time::TimerScheduler& timers_;
  const app_core::l10n::AppLocalizations& table_;
  KitView& view_;
  bool busy_ = false;
  bool saved_ = false;
  std::string fingerprint_ = "…";
  KitKeyState key_state_ = KitKeyState::Drawing;
  std::optional<base::SecretString> key_;
};

}  // namespace vault_ui::auth
