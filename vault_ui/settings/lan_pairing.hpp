// The pairing payload as a QR code, and reading one back: from the
// clipboard, else from an image file the user picks (PNG, JPEG, GIF, BMP,
// WebP through Qt; HEIC and HEIF through libheif), scanned with zbar.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "app_core/services/vault_service.hpp"
#include "design_system/scale.hpp"
#include "generated/vault_ui/l10n/app_localizations.hpp"
#include "platform/desktop/qr_image_decoder.hpp"
#include "vault_ui/settings/lan_pairing_rules.hpp"

namespace app_core::services {
class AutoLockService;
}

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
  const l10n::AppLocalizations* texts = nullptr;
};
// The clipboard's payload, else one read from a picked image.
app_core::services::Task<std::optional<LanPairingPayload>> scan_qr_payload(QrScanHooks hooks);
app_core::services::Task<std::optional<LanPairingPayload>> scan_from_image(QrScanHooks hooks);

// The system's open-file dialog for one image ("Images" / "图片"), held
// against the focus lock for at most the auto-lock time. The pairing scan
// and the one-time-code scan share it.
app_core::services::Task<ChosenImage> choose_qr_image(QWidget* parent, const l10n::AppLocalizations& texts,
                                                      app_core::services::AutoLockService* auto_lock);

}  // namespace vault_ui::settings
