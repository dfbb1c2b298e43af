// The one table of kind-specific fields: for each item kind, which entries
// of the extra map the UI offers, in which order, under which label and
// placeholder, how each is typed, hidden and masked; the per-kind username
// and password labels; and the display rows the detail and history views
// show for an item's kind fields and its other extra entries. Pure
// functions of their arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "app_core/models/local_calendar.hpp"
#include "app_core/models/vault_item.hpp"
#include "base/secret.hpp"
#include "design_system/widgets/secure_field_rules.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault {

// The input a kind field needs. `month_year` stores "expiry_month" and
// "expiry_year"; only the card expiry uses it.
enum class ItemFieldInput : std::uint8_t { text, multiline, date, month_year };

// A text of the kind table: one of the message table's rows.
using ItemFieldText = std::string_view (app_core::l10n::AppLocalizations::*)() const noexcept;

struct ItemFieldSpec {
  std::string_view key;  // for a month/year field, the first of its two entries
  ItemFieldText label;
  ItemFieldText placeholder;
  ItemFieldText hint = nullptr;  // none when null
  bool monospace = false;
  design_system::SecureFieldMask mask = design_system::SecureFieldMask::none;
  bool secret = false;  // typed as bullets until revealed
  ItemFieldInput input = ItemFieldInput::text;

  std::string label_in(const app_core::l10n::AppLocalizations& table) const { return std::string((table.*label)()); }
  std::string placeholder_in(const app_core::l10n::AppLocalizations& table) const {
    return std::string((table.*placeholder)());
  }
  std::optional<std::string> hint_in(const app_core::l10n::AppLocalizations& table) const;
  // The extra-map keys the field occupies: its key, or both expiry keys.
  std::vector<std::string_view> storage_keys() const;
};

// One display row of the detail view.
struct ItemFieldView {
  std::string key;
  std::string label;
  base::SecretString value;
  bool monospace = false;
  design_system::SecureFieldMask mask = design_system::SecureFieldMask::none;
  friend bool operator==(const ItemFieldView&, const ItemFieldView&) = default;
};

// Formats a calendar date for display (the locale's medium date).
using DateFormatter = std::function<std::string(app_core::models::local_calendar::Date)>;

// The kind's fields in table order; empty for login, password, secure
// note, custom item and project.
std::vector<ItemFieldSpec> item_field_specs(app_core::models::ItemKind kind);
// The extra-map keys the kind's fields occupy, in table order.
std::vector<std::string_view> item_field_storage_keys(app_core::models::ItemKind kind);

std::string item_username_label(const app_core::l10n::AppLocalizations& table, app_core::models::ItemKind kind);
std::string item_password_label(const app_core::l10n::AppLocalizations& table, app_core::models::ItemKind kind);
bool item_shows_username(app_core::models::ItemKind kind) noexcept;
bool item_shows_password(app_core::models::ItemKind kind) noexcept;

// A stored date: "YYYY-MM-DD", or a date-time starting with it ("T" or a
// space, then hh:mm[:ss[.fff]] and an optional zone). Month, day, hours and
// minutes are checked against their ranges; anything else is not a date.
std::optional<app_core::models::local_calendar::Date> parse_iso_date(std::string_view text);

// The display text of one kind field of `item`; empty when there is nothing to show.
base::SecretString field_display_value(const app_core::models::VaultItem& item, const ItemFieldSpec& field,
                                       const DateFormatter& format_date);

// The kind fields with a value, in table order, then the item's other
// non-blank extra entries in stored order.
std::vector<ItemFieldView> item_field_views(const app_core::l10n::AppLocalizations& table,
                                            const app_core::models::VaultItem& item, const DateFormatter& format_date);
// The same with the table's own medium date.
std::vector<ItemFieldView> item_field_views(const app_core::l10n::AppLocalizations& table,
                                            const app_core::models::VaultItem& item);

}  // namespace vault_ui::vault
