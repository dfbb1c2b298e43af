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

#include <zbar.h>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/text/ui_space.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/utils/qr_symbol.hpp"
#include "vault_ui/vault/attachments/attachment_decode.hpp"
#include "vault_ui/vault/attachments/heif_decode.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;

namespace {

// Larger pictures are refused rather than decoded (a photo of a screen is
// far below this).
constexpr int max_scan_side = 12000;

// A picture file larger than this is refused unread.
constexpr std::uintmax_t max_scan_file_bytes = 64u << 20;

std::expected<QImage, std::string> load_heif(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::unexpected(error.message());
  if (size > max_scan_file_bytes) return std::unexpected(std::string("heif: file too large"));
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return std::unexpected(std::string("heif: unreadable file"));
  auto image = vault::attachments::decode_heif(bytes, vault::attachments::preview_allocation_limit_mb);
  if (!image) return std::unexpected(std::string("heif: unreadable picture"));
  if (image->width() > max_scan_side || image->height() > max_scan_side)
    return std::unexpected(std::string("heif: image too large"));
  return *image;
}

}  // namespace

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
  const std::string ending = base::ascii_lower(path.extension().string());
  if (ending == ".heic" || ending == ".heif") return load_heif(path);
  QImageReader reader(QString::fromStdString(path.string()));
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > max_scan_side || size.height() > max_scan_side))
    return std::unexpected(std::string("image too large"));
  QImage image = reader.read();
  if (image.isNull()) return std::unexpected(reader.errorString().toStdString());
  return image;
}

std::expected<std::optional<std::string>, std::string> read_qr_text(const QImage& picture) {
  if (picture.isNull()) return std::unexpected(std::string("empty image"));
  // zbar reads 8-bit grey rows without padding.
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  const int width = grey.width();
  const int height = grey.height();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row)
    std::copy_n(grey.constScanLine(row), width, pixels.begin() + static_cast<std::ptrdiff_t>(row) * width);
  std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
      zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(zbar::zbar_image_create(),
                                                                                 &zbar::zbar_image_destroy);
  zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
  zbar::zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);
  if (zbar::zbar_scan_image(scanner.get(), image.get()) < 0) return std::unexpected(std::string("zbar scan failed"));
  const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get());
  if (symbol == nullptr) return std::optional<std::string>();
  return std::optional<std::string>(
      std::string(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol)));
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

core::Task<ChosenImage> choose_pairing_image(QWidget* parent, const l10n::AppLocalizations& texts,
                                             core::AutoLockService* auto_lock) {
  app_core::async::Promise<ChosenImage, core::ServiceError> promise;
  const QString filter = QString::fromStdString(pick(texts, {"Images", "图片"})) +
                         QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.heic *.heif)");
  QTimer::singleShot(0, [guard = QPointer<QWidget>(parent), promise, filter]() mutable {
    const QString chosen = QFileDialog::getOpenFileName(guard.data(), QString(), QString(), filter);
    promise.complete(chosen.isEmpty() ? ChosenImage() : ChosenImage(std::filesystem::path(chosen.toStdString())));
  });
  if (auto_lock == nullptr) return promise.future();
  return auto_lock->hold_while(promise.future());
}

}  // namespace vault_ui::settings
