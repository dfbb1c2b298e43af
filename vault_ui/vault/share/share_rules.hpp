// What the item sharing dialogs decide themselves: the validity choices and
// their seconds, the suggested file name, the preview read from a decrypted
// share and how its password is hidden. The share and key formats are the
// core's; nothing here looks inside them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::vault::share {

enum class ShareTtl { min15, h1, h24, d7 };
inline constexpr std::array<ShareTtl, 4> share_ttls{ShareTtl::min15, ShareTtl::h1, ShareTtl::h24, ShareTtl::d7};
inline constexpr ShareTtl default_share_ttl = ShareTtl::h1;

std::uint64_t ttl_seconds(ShareTtl ttl) noexcept;
std::string ttl_label(const app_core::l10n::AppLocalizations& table, ShareTtl ttl);

inline constexpr std::string_view share_extension = "obshare";
inline constexpr std::string_view share_file_type_label = "Orbalen Share";
// A share is a few kilobytes; a chosen file above this is refused unread.
inline constexpr std::int64_t max_share_file_bytes = 8 * 1024 * 1024;

// The title with every run of characters other than ASCII letters, digits,
// "_" and "-" made one "_", then "-", the milliseconds and ".obshare".
std::string share_file_name(std::string_view title, std::int64_t now_ms);

// The part of a path after its last "/" (all of it without one).
std::string path_basename(std::string_view path);

// A hidden password always shows as 12 bullets, so the preview does not
// tell its length.
inline constexpr std::size_t share_mask_bullets = 12;
std::string masked_share_password(const base::SecretString& password);

struct ShareLoginFields {
  std::optional<std::string> website;
  std::optional<std::string> username;
  std::optional<base::SecretString> password;
};

struct SharePreview {
  std::optional<std::string> title;
  // None when the shared body is not a login: the preview shows its title only.
  std::optional<ShareLoginFields> login;
};

// Reads the decrypted item. Text that is not JSON fails as an error value;
// JSON that is not an object fails with the malformed-share message.
std::expected<SharePreview, utils::Failure> read_share_preview(const app_core::l10n::AppLocalizations& table,
                                                               const base::SecretString& json);

}  // namespace vault_ui::vault::share
