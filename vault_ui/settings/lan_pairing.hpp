// The pairing payload as a QR code, and reading one back: from the
// clipboard, else from an image file the user picks (PNG, JPEG, GIF, BMP,
// WebP through Qt; HEIC and HEIF through libheif), scanned with zbar. And
// the nearby-devices dialog: the computers waiting on this network, one
// picked, its six-digit code typed, paired.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "app_core/services/vault_service.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "platform/desktop/qr_image_decoder.hpp"
#include "vault_ui/settings/lan_pairing_rules.hpp"

namespace app_core::services {
class AutoLockService;
class SyncService;
}  // namespace app_core::services

namespace design_system {
class ZelviButton;
class ZelviInput;
}  // namespace design_system

class QLabel;
class QVBoxLayout;

namespace vault_ui::settings {

// A square QR code of the payload on a white rounded tile, `side` logical
// pixels (132 in the device-sync dialog).
class LanPairingQr final : public QWidget {
 public:
  LanPairingQr(const LanPairingPayload& payload, double side, const design_system::Scale& scale,
               QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage symbol_;
};

// The image file's pixels; HEIC and HEIF go through libheif.
std::expected<QImage, std::string> load_scan_image(const std::filesystem::path& path);
// The raw text of the first QR code in the image; none when there is none.
std::expected<std::optional<std::string>, std::string> read_qr_text(const QImage& image);
// The attachments' libheif reader, for the QR image decoder.
platform::desktop::HeifReader heif_picture_reader();

using ChosenImage = std::optional<std::filesystem::path>;
struct QrScanHooks {
  std::function<std::string()> clipboard_text;
  std::function<app_core::services::Task<ChosenImage>()> choose_image;
  std::function<void(const std::string&)> warn;  // the not-recognised toast
  std::function<bool()> still_shown;
  const app_core::l10n::AppLocalizations* texts = nullptr;
};
// The clipboard's payload, else one read from a picked image.
app_core::services::Task<std::optional<LanPairingPayload>> scan_qr_payload(QrScanHooks hooks);
app_core::services::Task<std::optional<LanPairingPayload>> scan_from_image(QrScanHooks hooks);

// The system's open-file dialog for one image (filtered to image files), held
// against the focus lock for at most the auto-lock time. The pairing scan
// and the one-time-code scan share it.
app_core::services::Task<ChosenImage> choose_qr_image(QWidget* parent, const app_core::l10n::AppLocalizations& texts,
                                                      app_core::services::AutoLockService* auto_lock);

class DialogFrame;
struct DialogContext;

// Asked before a picked computer is taken (its fingerprint as found);
// false leaves the list showing.
using ConfirmTarget = std::function<app_core::services::Task<bool>(const std::string& fingerprint)>;
using NearbyResult = std::optional<app_core::services::LanPaired>;

// The dialog's content: searches once when shown, then the list of
// computers or the code field of the one picked. It closes the dialog with
// the pairing.
class NearbyDevicesPanel final : public QWidget {
 public:
  using Done = std::function<void(NearbyResult)>;
  NearbyDevicesPanel(DialogFrame& frame, const DialogContext& context,
                     std::shared_ptr<app_core::services::SyncService> sync, ConfirmTarget confirm_target,
                     std::optional<std::string> current_fingerprint, Done done);
  ~NearbyDevicesPanel() override;

  const NearbyDevices& state() const noexcept { return state_; }
  app_core::services::Task<void> search();
  app_core::services::Task<void> choose(const app_core::services::LanPeer& peer);
  app_core::services::Task<void> pair();
  void pick_another();
  design_system::ZelviInput* code_field() const noexcept { return code_; }
  design_system::ZelviButton* connect_button() const noexcept { return connect_; }
  design_system::ZelviButton* search_button() const noexcept { return search_; }

 private:
  void refresh();
  void rebuild_list();
  void answer(NearbyResult result);

  DialogFrame& frame_;
  const app_core::l10n::AppLocalizations& texts_;
  design_system::Scale scale_;
  std::shared_ptr<app_core::services::SyncService> sync_;
  ConfirmTarget confirm_target_;
  Done done_;
  NearbyDevices state_;
  QLabel* title_ = nullptr;
  QWidget* list_page_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QWidget* code_page_ = nullptr;
  QLabel* error_ = nullptr;
  design_system::ZelviButton* search_ = nullptr;
  design_system::ZelviInput* code_ = nullptr;
  design_system::ZelviButton* connect_ = nullptr;
  design_system::ZelviButton* back_ = nullptr;
  bool answered_ = false;
};

// The nearby-devices dialog (420 wide, no title or buttons of its own):
// the pairing, or none when the user closed it.
app_core::services::Task<NearbyResult> show_nearby_devices(const DialogContext& context,
                                                           std::shared_ptr<app_core::services::SyncService> sync,
                                                           ConfirmTarget confirm_target = {},
                                                           std::optional<std::string> current_fingerprint = {});
// None at once when `mounted` is gone; else the dialog.
app_core::services::Task<NearbyResult> pick_lan_join(const QPointer<QObject>& mounted, const DialogContext& context,
                                                     std::shared_ptr<app_core::services::SyncService> sync,
                                                     ConfirmTarget confirm_target,
                                                     std::optional<std::string> current_fingerprint);

}  // namespace vault_ui::settings
