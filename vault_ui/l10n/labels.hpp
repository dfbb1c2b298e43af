// The table for a locale, and the label and format functions that turn
// model values (kinds, field types, vault names, hotkeys, durations,
// instants, settings) into the texts the user reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app_core/models/item_kind.hpp"
#include "app_core/models/local_calendar.hpp"
#include "app_core/models/vault_item.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/sync_health.hpp"
#include "app_core/state/scope.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::l10n {

const app_core::l10n::AppLocalizations& localizations_for(app_core::services::AppLocale locale) noexcept;
// The table of the language chosen in the scope's preferences.
const app_core::l10n::AppLocalizations& localizations_in(app_core::state::Scope& scope);

// The language code of `locale` ("zh-Hant-TW", "en_GB", "iw") after ICU's
// canonicalisation, which replaces deprecated codes; empty when ICU cannot
// read it.
std::string canonical_language(std::string_view locale);
// The table of a locale given without a view: "en" and "zh" (any script or
// country); any other language fails with a text naming the locale.
std::expected<const app_core::l10n::AppLocalizations*, std::string> lookup_app_localizations(std::string_view locale);
// Whether the root view's delegate loads a table for `locale`.
bool is_supported_locale(std::string_view locale);

std::string_view item_kind_label(const app_core::l10n::AppLocalizations& table,
                                 app_core::models::ItemKind kind) noexcept;
std::string_view custom_field_type_label(const app_core::l10n::AppLocalizations& table,
                                         app_core::models::CustomFieldType type) noexcept;
// The default vault's stored name shows as "My Vault" in English; any other
// name unchanged.
std::string vault_name_label(const app_core::l10n::AppLocalizations& table, std::string_view stored_name);
// A vault's label in lists: its trimmed name, else "Personal vault · " and
// its short id.
std::string vault_display_label(const app_core::l10n::AppLocalizations& table, std::string_view name,
                                std::string_view id);
std::string hotkey_choice_glyph(const app_core::l10n::AppLocalizations& table, app_core::services::HotkeyChoice choice);
// The age of the last sync; none without a duration.
std::optional<std::string> sync_ago_label(const app_core::l10n::AppLocalizations& table,
                                          std::optional<std::chrono::microseconds> elapsed);

// The vault switcher's short sync label: the special status errors first,
// else the state's own label.
std::string_view sync_badge_label(const app_core::l10n::AppLocalizations& table, app_core::services::SyncState state,
                                  const app_core::services::SyncStatus* status) noexcept;

std::string watchtower_ai_chat_found(const app_core::l10n::AppLocalizations& table, std::int64_t files,
                                     std::int64_t items);
std::string sync_switch_stops_sharing_msg(const app_core::l10n::AppLocalizations& table, std::string_view target,
                                          std::int64_t count);

// The message for an authentication failure on the screen `context`
// ("unlock", "create", "bootstrap", "changeMasterPassword", ...).
std::string auth_error_message(const app_core::l10n::AppLocalizations& table, app_core::services::AuthErrorKind kind,
                               std::string_view context, std::string_view detail);
// The hint for a strength score, clamped to 0..4.
std::string_view strength_hint(const app_core::l10n::AppLocalizations& table, int score) noexcept;
std::string_view auto_lock_timeout_label(const app_core::l10n::AppLocalizations& table,
                                         app_core::services::AutoLockTimeout timeout) noexcept;
std::string_view master_password_interval_label(const app_core::l10n::AppLocalizations& table,
                                                app_core::services::MasterPasswordInterval interval) noexcept;

// The medium date of the table's locale (ICU's, e.g. "Jan 5, 2025") and
// "HH:mm", in the process's local zone.
std::string format_instant(const app_core::l10n::AppLocalizations& table, std::int64_t unix_ms);
// The medium date of the date's own fields, without any zone conversion.
std::string format_local_date(const app_core::l10n::AppLocalizations& table,
                              app_core::models::local_calendar::Date date);

}  // namespace vault_ui::l10n
