#include "vault_ui/vault/attachments/attachment_decode.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QStringDecoder>

#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/vault/attachments/heif_decode.hpp"

namespace vault_ui::vault::attachments {

using settings::Bi;
using settings::pick;

std::string unreadable_preview_message(const l10n::AppLocalizations& table) {
  return pick(table, Bi{"Couldn't open this file. It may be damaged or password-protected.",
                        "打不开这个文件,可能已损坏或设了密码。"});
}

std::string not_synced_message(const l10n::AppLocalizations& table) {
  return pick(table, Bi{"This attachment hasn't reached this device yet. Sync the device that added it, then try "
                        "again.",
                        "这个附件还没同步到这台设备。等上传它的那台设备同步一次,再回来看。"});
}

std::string no_preview_message(const l10n::AppLocalizations& table) {
  return pick(table, Bi{"This file type can't be viewed here. Download it and open it in another app.",
                        "这类文件暂时不能直接查看,下载后用其他 App 打开。"});
}

std::expected<QImage, std::string> decode_preview_image(const l10n::AppLocalizations& table,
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
