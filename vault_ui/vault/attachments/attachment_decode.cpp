#include "vault_ui/vault/attachments/attachment_decode.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QStringDecoder>

#include "vault_ui/vault/attachments/heif_decode.hpp"

namespace vault_ui::vault::attachments {

std::string unreadable_preview_message(const app_core::l10n::AppLocalizations& table) {
  return std::string(table.attachments_preview_unreadable());
}

std::string not_synced_message(const app_core::l10n::AppLocalizations& table) {
  return std::string(table.attachments_preview_not_synced());
}

std::string no_preview_message(const app_core::l10n::AppLocalizations& table) {
  return std::string(table.attachments_preview_unsupported());
}

std::expected<QImage, std::string> decode_preview_image(const app_core::l10n::AppLocalizations& table,
                                                        std::span<const std::uint8_t> bytes, int allocation_limit_mb) {
  if (looks_like_heif(bytes)) {
    if (auto image = decode_heif(bytes, allocation_limit_mb)) return *std::move(image);
    return std::unexpected(unreadable_preview_message(table));
  }
  // The reader only reads: the bytes are not copied.
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(allocation_limit_mb);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return std::unexpected(unreadable_preview_message(table));
  return image;
}

QString decode_preview_text(std::span<const std::uint8_t> bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace vault_ui::vault::attachments
