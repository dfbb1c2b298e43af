// Turning an attachment's bytes into what the preview shows. Attachments
// come from other devices, so every image decoder runs under an allocation
// limit and a file it cannot open (damaged, truncated, too large) gives the
// unreadable-file message; text is read as UTF-8 with malformed sequences
// replaced. HEIC and HEIF go through libheif, everything else through Qt.
#pragma once

#include <expected>
#include <span>
#include <string>

#include <QImage>
#include <QString>

#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::attachments {

inline constexpr int preview_allocation_limit_mb = 256;

std::string unreadable_preview_message(const app_core::l10n::AppLocalizations& table);
std::string not_synced_message(const app_core::l10n::AppLocalizations& table);
std::string no_preview_message(const app_core::l10n::AppLocalizations& table);

std::expected<QImage, std::string> decode_preview_image(const app_core::l10n::AppLocalizations& table,
                                                        std::span<const std::uint8_t> bytes,
                                                        int allocation_limit_mb = preview_allocation_limit_mb);
QString decode_preview_text(std::span<const std::uint8_t> bytes);

}  // namespace vault_ui::vault::attachments
