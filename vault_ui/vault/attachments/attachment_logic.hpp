// The rules of an item's attachments that need no screen: which files can
// be previewed and how, the MIME type a new file is stored with, the size
// text, the size check before a file is read, and the name a saved copy is
// offered under.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/service_error.hpp"
#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::attachments {

inline constexpr std::int64_t max_attachment_bytes = 52'428'800;  // 50 MiB, inclusive

enum class AttachmentPreviewKind : std::uint8_t { image, pdf, text };

std::optional<AttachmentPreviewKind> attachment_preview_kind(const app_core::models::AttachmentMeta& meta);
// The MIME type a new file is stored with, from its name's ending.
std::string guess_attachment_mime(std::string_view file_name);
// "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB".
std::string human_size(std::int64_t bytes);

// A file picked to be added: its name (no folders) and size.
struct PickedFile {
  std::string name{};
  std::int64_t size = 0;
};
// Looks at the file without reading it: a regular file within the limit
// gives its name; anything else an error text to show as it is.
std::expected<PickedFile, std::string> check_attachment_file(const app_core::l10n::AppLocalizations& table,
                                                             const std::string& path);
std::string too_large_message(const app_core::l10n::AppLocalizations& table);

struct ReadFile {
  PickedFile file;
  base::SecretBytes bytes{};
};
// Checks the opened file first and reads it only when it is within the
// limit; a file that grew past its checked size is refused as well.
std::expected<ReadFile, std::string> read_attachment_file(const app_core::l10n::AppLocalizations& table,
                                                          const std::string& path);

// The name a saved copy is offered under: the last path part, without
// control characters and leading dots; "attachment" when nothing is left.
std::string safe_save_name(std::string_view stored_name);

// True when a read error means the file has not reached this device.
bool is_not_synced_error(const app_core::services::ServiceError& error) noexcept;

}  // namespace vault_ui::vault::attachments
