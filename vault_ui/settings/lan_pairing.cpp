#include "vault_ui/settings/lan_pairing.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <vector>

#include <QFileDialog>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/text/ui_space.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "platform/desktop/qr_image_decoder.hpp"
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/utils/qr_symbol.hpp"
#include "vault_ui/vault/attachments/attachment_decode.hpp"
#include "vault_ui/vault/attachments/heif_decode.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;

LanPairingQr::LanPairingQr(const LanPairingPayload& payload, double side, const design_system::Scale& scale,
                           QWidget* parent)
    : QWidget(parent), symbol_(utils::qr_symbol(payload.encode().view(), utils::QrLevel::Low)) {
  setObjectName(QStringLiteral("lan_pairing_qr"));
  setFixedSize(scale.size(side, side));
}

void LanPairingQr::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF tile(rect());
  QPainterPath rounded;
  rounded.addRoundedRect(tile, tile.width() * 0.08, tile.width() * 0.08);
  painter.fillPath(rounded, Qt::white);
  if (symbol_.isNull()) return;
  // Whole pixels per module keep the modules square and sharp; the rest
  // of the tile is the quiet zone.
  const int modules = symbol_.width();
  const int room = std::max(1, static_cast<int>(tile.width()) - 8);
  const int module = std::max(1, room / modules);
  const int drawn = module * modules;
  const int left = (width() - drawn) / 2;
  const int top = (height() - drawn) / 2;
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int row = 0; row < modules; ++row)
    for (int column = 0; column < modules; ++column)
      if (qGray(symbol_.pixel(column, row)) < 128)
        painter.fillRect(left + column * module, top + row * module, module, module, Qt::black);
}

std::expected<QImage, std::string> load_scan_image(const std::filesystem::path& path) {
  return platform::desktop::load_qr_image(path, heif_picture_reader());
}

std::expected<std::optional<std::string>, std::string> read_qr_text(const QImage& picture) {
  auto texts = platform::desktop::decode_qr_symbols(picture);
  if (!texts) return std::unexpected(texts.error());
  if (texts->empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(texts->front()));
}

platform::desktop::HeifReader heif_picture_reader() {
  return [](std::span<const std::uint8_t> bytes) {
    return vault::attachments::decode_heif(bytes, vault::attachments::preview_allocation_limit_mb);
  };
}

core::Task<std::optional<LanPairingPayload>> scan_qr_payload(QrScanHooks hooks) {
  const std::string clipboard = std::string(app_core::text::trim_ui_space(hooks.clipboard_text()));
  if (!clipboard.empty())
    if (auto payload = LanPairingPayload::try_decode(clipboard))
      return core::Task<std::optional<LanPairingPayload>>::ready(std::move(payload));
  if (!hooks.still_shown()) return core::Task<std::optional<LanPairingPayload>>::ready(std::nullopt);
  return scan_from_image(std::move(hooks));
}

core::Task<std::optional<LanPairingPayload>> scan_from_image(QrScanHooks hooks) {
  using Result = core::Task<std::optional<LanPairingPayload>>::Result;
  auto chosen = hooks.choose_image();
  return chosen.then(nullptr, [hooks](core::Task<ChosenImage>::Result picked) -> Result {
    if (!picked || !*picked || !hooks.still_shown()) return std::optional<LanPairingPayload>();
    std::optional<LanPairingPayload> payload;
    auto image = load_scan_image(**picked);
    auto text = image ? read_qr_text(*image) : std::unexpected(image.error());
    if (!text)
      base::log_line("[Orbalen] analyzeImage failed: " + text.error());
    else if (*text)
      payload = LanPairingPayload::try_decode(**text);
    if (!payload && hooks.still_shown())
      hooks.warn(pick(*hooks.texts, {"Pairing code not recognized — make sure the image contains a Orbalen pairing QR "
                                     "code",
                                     "没认出配对码 —— 请确认图片里是 Orbalen 的配对二维码"}));
    return payload;
  });
}

core::Task<ChosenImage> choose_qr_image(QWidget* parent, const l10n::AppLocalizations& texts,
                                        core::AutoLockService* auto_lock) {
  app_core::async::Promise<ChosenImage, core::ServiceError> promise;
  const QString filter = QString::fromStdString(pick(texts, {"Images", "图片"})) +
                         QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.heic *.heif)");
  QTimer::singleShot(0, [guard = QPointer<QWidget>(parent), promise, filter]() mutable {
    const QString chosen = QFileDialog::getOpenFileName(guard.data(), QString(), QString(), filter);
    promise.complete(chosen.isEmpty() ? ChosenImage() : ChosenImage(std::filesystem::path(chosen.toStdString())));
  });
  if (auto_lock == nullptr) return promise.future();
  // A dialog left open does not keep the vault open past its auto-lock time.
  return auto_lock->hold_while(promise.future(), auto_lock->timeout());
}

}  // namespace vault_ui::settings
