// HEIC and HEIF pictures through libheif, which Qt's image readers do not
// cover. The file's size is checked against the allocation limit before
// anything is decoded: attachments come from other devices.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <QImage>

namespace vault_ui::vault::attachments {

// True when the bytes start like a HEIF file libheif can read.
bool looks_like_heif(std::span<const std::uint8_t> bytes) noexcept;

// The primary picture with its rotation and mirroring applied; none when the
// file is damaged or its decoded pixels would need more than the limit.
std::optional<QImage> decode_heif(std::span<const std::uint8_t> bytes, int allocation_limit_mb);

}  // namespace vault_ui::vault::attachments
