// The device-sync dialog: the LAN sharing switch, the pairing code with its
// QR code and countdown, the paired devices with "Remove", and the link to
// join another computer. Its actions live in DeviceSyncSession.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QTimer>
#include <QWidget>

#include "vault_ui/settings/device_sync_session.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"

class QVBoxLayout;

namespace vault_ui::settings {

inline constexpr int device_sync_dialog_width = 420;
inline constexpr double device_sync_qr_side = 132;

// "New code in 4:50" beside a clock, in the warning colour from 30 s on.
class CodeCountdown final : public QWidget {
 public:
  CodeCountdown(QDateTime expires_at, std::function<QDateTime()> now, const app_core::l10n::AppLocalizations& texts,
                const design_system::Scale& scale, QWidget* parent = nullptr);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QDateTime expires_at_;
  std::function<QDateTime()> now_;
  const app_core::l10n::AppLocalizations& texts_;
  design_system::Scale scale_;
  QTimer timer_;
};

struct DeviceSyncDialogParts {
  std::shared_ptr<app_core::services::SyncService> sync;
  std::shared_ptr<app_core::services::PreferencesService> preferences;
  DeviceSyncHooks hooks;  // `changed` is the dialog's own
};

class DeviceSyncDialog final : public QWidget {
 public:
  DeviceSyncDialog(DialogFrame& frame, const DialogContext& context, DeviceSyncDialogParts parts);
  ~DeviceSyncDialog() override;

  DeviceSyncSession& session() noexcept { return *session_; }
  // Lays the card out again from the session's state.
  void rebuild();
  void close_dialog() { frame_.finish(); }
  // "Connect this computer to another computer"; the dialog closes once joined.
  void join_other();

 private:
  void build_card(QVBoxLayout& column);
  void build_code(QVBoxLayout& column);
  void build_devices(QVBoxLayout& column);

  DialogFrame& frame_;
  DialogContext context_;
  DeviceSyncDialogParts parts_;
  std::unique_ptr<DeviceSyncSession> session_;
  QWidget* card_ = nullptr;
  QTimer pairing_timer_;
  bool rebuild_queued_ = false;
};

// Opens the dialog, reopening pairing when the server runs; completes once
// it closed and pairing ended.
app_core::services::Task<void> show_device_sync_dialog(const DialogContext& context, DeviceSyncDialogParts parts);

}  // namespace vault_ui::settings
