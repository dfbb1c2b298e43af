// Which rows an item's read-only fields view shows, in which order, with
// which label, mask, flags, history key and identity; and the small rules of
// the one-time-code row. Pure functions of the item and the message table.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "base/secret.hpp"
#include "design_system/widgets/secure_field_rules.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::detail {

// What a row presents: a plain value, a live one-time code (value = the
// secret), or the passkey block (no value of its own).
enum class FieldRowKind : std::uint8_t { value, totp, passkey };

struct FieldHistoryTarget {
  std::string key;
  bool monospace = false;
  bool secret = false;
  friend bool operator==(const FieldHistoryTarget&, const FieldHistoryTarget&) = default;
};

struct FieldRow {
  std::string identity{};
  FieldRowKind kind = FieldRowKind::value;
  std::string label{};
  base::SecretString value{};
  bool secret = false;
  design_system::SecureFieldMask mask = design_system::SecureFieldMask::none;
  bool monospace = false;
  bool opens_url = false;       // trailing "Open in browser" button
  bool strength_badge = false;  // the password's strength meter
  std::optional<FieldHistoryTarget> history{};
  friend bool operator==(const FieldRow&, const FieldRow&) = default;
};

std::vector<FieldRow> item_field_rows(const app_core::l10n::AppLocalizations& table,
                                      const app_core::models::VaultItem& item);

std::string website_label(const app_core::l10n::AppLocalizations& table);
std::string open_in_browser_label(const app_core::l10n::AppLocalizations& table);
std::string one_time_password_label(const app_core::l10n::AppLocalizations& table);

// A one-time code as shown: 6 digits as "123 456", 8 as "1234 5678", other
// lengths unchanged.
std::string format_totp_code(std::string_view code);
// When the next code is fetched: the seconds left, kept within 1..60 s.
std::chrono::seconds totp_refresh_delay(std::int64_t seconds_left) noexcept;
// The countdown ring's fill: remaining / period within 0..1 (0 without a period).
double totp_ring_fraction(std::int64_t remaining, std::int64_t period) noexcept;

// The strength meter's band label for a score 0..4 (clamped).
std::string strength_band_label(const app_core::l10n::AppLocalizations& table, int score);

}  // namespace vault_ui::vault::detail
