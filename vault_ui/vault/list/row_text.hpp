// What one row of the item list says, apart from painting it: the leading
// tile, the kind-specific subtitle, the parts of the second line, the one
// badge at the right end and the key its site icon is looked up by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app_core/models/vault_item.hpp"
#include "design_system/widgets/cards.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::list {

// "" stays empty, up to 4 characters show whole, else "••••" and the last 4.
std::string mask_tail(std::string_view text);

// The stored subtitle, else the kind's own line from its fields.
std::string core_subtitle(const app_core::models::VaultItem& item);
// The deep-match notice, the passkey line, else the kind's subtitle.
std::string row_subtitle(const app_core::l10n::AppLocalizations& table, const app_core::models::VaultItem& item,
                         bool matched_only_deep);

enum class StatusTone { danger, warning };
struct ReminderStatus {
  std::string text;
  StatusTone tone = StatusTone::warning;
  friend bool operator==(const ReminderStatus&, const ReminderStatus&) = default;
};
// A due reminder (overdue days or the days left), else for an item outside
// the trash and the ignore list its expired or expiring flag.
std::optional<ReminderStatus> reminder_status(const app_core::l10n::AppLocalizations& table,
                                              const app_core::models::VaultItem& item, std::int64_t now_ms);

// Whether the row has a second line at all.
bool second_line_has_content(const app_core::models::VaultItem& item, std::string_view subtitle, std::int64_t now_ms);

struct SecondLine {
  std::optional<ReminderStatus> reminder;
  std::optional<std::string> project;
  std::string subtitle;
  friend bool operator==(const SecondLine&, const SecondLine&) = default;
};
SecondLine second_line(const app_core::l10n::AppLocalizations& table, const app_core::models::VaultItem& item,
                       std::string subtitle, std::int64_t now_ms);
// The line as one text, with the " · " joins (for accessibility and tests).
std::string second_line_text(const SecondLine& line);

struct RowBadge {
  std::string text;
  design_system::ZelviBadgeTone tone = design_system::ZelviBadgeTone::neutral;
  friend bool operator==(const RowBadge&, const RowBadge&) = default;
};
// "AI" for an AI-readable item, else its first plain tag, else none.
std::optional<RowBadge> row_badge(const app_core::l10n::AppLocalizations& table,
                                  const app_core::models::VaultItem& item);

// Logins and passkeys show a site tile, every other kind its category tile.
bool shows_site_tile(const app_core::models::VaultItem& item);
// The host the site tile is coloured by: the relying party of a passkey,
// else the primary host.
std::optional<std::string> site_tile_host(const app_core::models::VaultItem& item);
// The category tile's key ("login", "note", "api_token", ...).
std::string_view category_key(app_core::models::ItemKind kind) noexcept;
// The first URL, else the passkey's relying party, else the primary host.
std::string favicon_key(const app_core::models::VaultItem& item);

}  // namespace vault_ui::vault::list
