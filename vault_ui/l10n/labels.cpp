/*
 * Picks the English or Chinese text table and turns model values into text from it. Callers first
 * get a table, from a preference value, a scope or a locale string, and then pass it to the label
 * functions, which hold no state between calls. Locale strings go through one ICU canonicalisation
 * step, so the support check and the lookup agree. Both date formatters end in the same
 * medium-date helper and differ in the time zone they give it. Enum labels are chosen by switch or
 * by table index, with a fallback text for values outside the enum where a switch is used.
 */
#include "vault_ui/l10n/labels.hpp"

#include <array>
#include <cstddef>
#include <memory>

#include <fmt/format.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "app_core/services/preferences_providers.hpp"

namespace vault_ui::l10n {

using app_core::l10n::AppLocalizations;
using app_core::l10n::Language;

namespace {

using app_core::models::CustomFieldType;
using app_core::models::ItemKind;
using app_core::services::AuthErrorKind;
using app_core::services::AutoLockTimeout;
using app_core::services::MasterPasswordInterval;

// The core stores the default vault under the Chinese form of its name,
// whatever the UI language.
std::string_view labels_default_vault_name() noexcept { return AppLocalizations::zh().vault_name_default(); }

// Returns a view into `text`, so the result must not outlive the caller's string. Strips ASCII
// blanks at both ends and keeps those inside; other Unicode spaces count as text.
std::string_view labels_trim(std::string_view text) {
  constexpr std::string_view blank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blank);
  // All-blank or empty text has to leave here, because substr with npos as its start would throw.
  if (first == std::string_view::npos) return {};
  // For " ab " first is 1 and the last non-blank is 2, so the length is 2 - 1 + 1 = 2.
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// Dates must speak the table's language, not the system's. Any language other than English gets
// Chinese dates, the same split as in localizations_for.
icu::Locale labels_icu_locale(const AppLocalizations& table) {
  return table.language() == Language::En ? icu::Locale("en") : icu::Locale("zh");
}

// Shared by format_instant and format_local_date. The zone decides which calendar day `when` falls
// on, so it must be the one the caller used to work out `when` or the time printed beside it.
std::string labels_medium_date(const AppLocalizations& table, UDate when, const icu::TimeZone& zone) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, labels_icu_locale(table)));
  // ICU returns null when it cannot build a formatter; the caller then gets an empty date.
  if (!format) return {};
  // ICU copies the zone here, so the caller keeps ownership of its own.
  format->setTimeZone(zone);
  icu::UnicodeString text;
  format->format(when, text);
  std::string out;
  text.toUTF8String(out);
  (void)status;
  return out;
}

}  // namespace

const AppLocalizations& localizations_for(app_core::services::AppLocale locale) noexcept {
  return locale == app_core::services::AppLocale::En ? AppLocalizations::en() : AppLocalizations::zh();
}

// Reads the preference at the moment of the call. The returned reference stays with that table, so
// after a language change it has to be asked for again.
const AppLocalizations& localizations_in(app_core::state::Scope& scope) {
  return localizations_for(scope.read(app_core::services::locale_provider));
}

// For "en_GB" the underscore becomes a hyphen, ICU parses "en-GB", and the language part "en" is
// returned. Script and country are dropped.
std::string canonical_language(std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::string tag(locale);
  // forLanguageTag reads BCP 47 tags, which separate their parts with hyphens, while POSIX-style
  // names use underscores.
  for (auto& ch : tag)
    if (ch == '_') ch = '-';
  icu::Locale parsed = icu::Locale::forLanguageTag(tag, status);
  if (U_FAILURE(status) || parsed.isBogus()) return {};
  // Status is reset because ICU functions return at once when they are handed a failure code.
  status = U_ZERO_ERROR;
  parsed.canonicalize(status);
  if (U_FAILURE(status)) return {};
  return parsed.getLanguage();
}

// Returns a pointer because std::expected cannot hold a reference; on success it is not null. The
// error text quotes the locale as the caller wrote it, not its canonical form.
std::expected<const AppLocalizations*, std::string> lookup_app_localizations(std::string_view locale) {
  const auto language = canonical_language(locale);
  if (language == "en") return &AppLocalizations::en();
  if (language == "zh") return &AppLocalizations::zh();
  return std::unexpected(fmt::format("AppLocalizations.delegate failed to load unsupported locale \"{}\"", locale));
}

// Must accept the same languages as lookup_app_localizations; a language added to one has to be
// added to the other.
bool is_supported_locale(std::string_view locale) {
  const auto language = canonical_language(locale);
  return language == "en" || language == "zh";
}

std::string_view item_kind_label(const AppLocalizations& t, ItemKind kind) noexcept {
  using Label = std::string_view (AppLocalizations::*)() const noexcept;
// Expands to one member-function pointer per entry of ORBALEN_ITEM_KINDS, so the array follows the
// order of that list.
#define ORBALEN_KIND_LABEL(Pascal, snake, camel) &AppLocalizations::item_kind_##snake,
  static constexpr std::array<Label, app_core::models::item_kind_count> labels{ORBALEN_ITEM_KINDS(ORBALEN_KIND_LABEL)};
#undef ORBALEN_KIND_LABEL
  // The kind's number is the array index, so the enumerators must be numbered from 0 in list
  // order. The modulo keeps an out-of-range number inside the array, where it shows some other
  // kind's label.
  return (t.*labels[static_cast<std::size_t>(kind) % labels.size()])();
}

// The switch has no default, which lets the compiler warn when a new type has no label. A value
// outside the enum falls through to the text label below.
std::string_view custom_field_type_label(const AppLocalizations& t, CustomFieldType type) noexcept {
  switch (type) {
    case CustomFieldType::Text: return t.custom_field_type_text();
    case CustomFieldType::Password: return t.custom_field_type_password();
    case CustomFieldType::Email: return t.custom_field_type_email();
    case CustomFieldType::Url: return t.custom_field_type_url();
    case CustomFieldType::Phone: return t.custom_field_type_phone();
    case CustomFieldType::Date: return t.custom_field_type_date();
    case CustomFieldType::Otp: return t.custom_field_type_otp();
    case CustomFieldType::File: return t.custom_field_type_file();
    case CustomFieldType::Concealed: return t.custom_field_type_concealed();
    case CustomFieldType::Multiline: return t.custom_field_type_multiline();
  }
  return t.custom_field_type_text();
}

// Blanks around the stored name are ignored for the comparison, but a name that does not match is
// returned with its blanks intact.
std::string vault_name_label(const AppLocalizations& table, std::string_view stored_name) {
  if (labels_trim(stored_name) == labels_default_vault_name()) return std::string(table.vault_name_default());
  return std::string(stored_name);
}

// A name made of blanks counts as missing. An id longer than eight bytes is cut, so "0123456789ab"
// becomes "01234567…", while one of eight or fewer is shown whole.
std::string vault_display_label(const AppLocalizations& table, std::string_view name, std::string_view id) {
  const auto trimmed = labels_trim(name);
  if (!trimmed.empty()) return vault_name_label(table, trimmed);
  // The id is ASCII (a UUID or a slug), so eight bytes are eight characters.
  const std::string short_id = id.size() <= 8 ? std::string(id) : std::string(id.substr(0, 8)) + "…";
  return table.vault_display_personal(short_id);
}

// Auto has no glyph of its own here and shows the table's wording; the other choices do not depend
// on the language.
std::string hotkey_choice_glyph(const AppLocalizations& table, app_core::services::HotkeyChoice choice) {
  if (choice == app_core::services::HotkeyChoice::Auto) return std::string(table.hotkey_choice_auto());
  return std::string(app_core::services::hotkey_glyph(choice));
}

// Picks the largest whole unit and drops the rest: 90 minutes gives minutes 90, hours 1, days 0,
// so the label says 1 hour, and 47 hours gives 1 day.
std::optional<std::string> sync_ago_label(const AppLocalizations& table,
                                          std::optional<std::chrono::microseconds> elapsed) {
  if (!elapsed) return std::nullopt;
  const std::int64_t micros = elapsed->count();
  const std::int64_t minutes = micros / 60'000'000;
  // Also catches negative durations, such as a sync time ahead of the clock, so no negative count
  // reaches the texts.
  if (minutes < 1) return std::string(table.sync_ago_just_now());
  const std::int64_t hours = micros / 3'600'000'000LL;
  if (hours < 1) return table.sync_ago_minutes(minutes);
  const std::int64_t days = micros / 86'400'000'000LL;
  if (days > 0) return table.sync_ago_days(days);
  return table.sync_ago_hours(hours);
}

std::string_view sync_badge_label(const AppLocalizations& table, app_core::services::SyncState state,
                                  const app_core::services::SyncStatus* status) noexcept {
  namespace services = app_core::services;
  // The order is the priority: when several of these conditions hold, the first one names the
  // badge, and the plain state is looked at last.
  if (services::lan_peer_offline(status)) return table.sync_badge_waiting_for_device();
  if (services::is_foreign_vault(status)) return table.sync_badge_needs_merge();
  if (services::is_vault_rekeyed(status)) return table.sync_badge_needs_reconnecting();
  switch (state) {
    case services::SyncState::Synced: return table.sync_badge_synced();
    case services::SyncState::Syncing: return table.sync_badge_syncing();
    case services::SyncState::Offline: return table.sync_badge_offline();
    case services::SyncState::Error: return table.sync_badge_error();
    case services::SyncState::Attention: return table.sync_badge_attention();
    case services::SyncState::LocalOnly: break;
  }
  return table.sync_badge_local_only();
}

std::string watchtower_ai_chat_found(const AppLocalizations& table, std::int64_t files, std::int64_t items) {
  return table.watchtower_ai_chat_found(files, items);
}

// Zero has a wording of its own that takes no count.
std::string sync_switch_stops_sharing_msg(const AppLocalizations& table, std::string_view target, std::int64_t count) {
  if (count == 0) return table.sync_switch_stops_sharing_msg_zero(target);
  return table.sync_switch_stops_sharing_msg(target, count);
}

// `context` matters for InvalidCredentials, NotFound and AlreadyExists, and `detail` for Corrupted
// and Internal; the other kinds ignore both. An unknown context gets the general message of its
// kind, and the strings are compared exactly, including case.
std::string auth_error_message(const AppLocalizations& t, AuthErrorKind kind, std::string_view context,
                               std::string_view detail) {
  switch (kind) {
    case AuthErrorKind::InvalidCredentials:
      return std::string(context == "create" ? t.auth_error_invalid_credentials_create()
                                             : t.auth_error_invalid_credentials());
    case AuthErrorKind::NotFound:
      if (context == "unlock") return std::string(t.auth_error_not_found_unlock());
      if (context == "bootstrap") return std::string(t.auth_error_not_found_bootstrap());
      if (context == "changeMasterPassword") return std::string(t.auth_error_not_found_change_master_password());
      return std::string(t.auth_error_not_found());
    case AuthErrorKind::AlreadyExists:
      return std::string(context == "bootstrap" ? t.auth_error_already_exists_bootstrap()
                                                : t.auth_error_already_exists());
    case AuthErrorKind::Corrupted:
      return detail.empty() ? std::string(t.auth_error_corrupted()) : t.auth_error_corrupted_detail(detail);
    case AuthErrorKind::UnsupportedSchema: return std::string(t.auth_error_unsupported_schema());
    case AuthErrorKind::SchemaTooOld: return std::string(t.auth_error_schema_too_old());
    case AuthErrorKind::Unavailable: return std::string(t.auth_error_unavailable());
    case AuthErrorKind::Internal:
      return detail.empty() ? std::string(t.auth_error_internal()) : t.auth_error_internal_detail(detail);
    case AuthErrorKind::DataFolderInUse: return std::string(t.auth_error_data_folder_in_use());
    case AuthErrorKind::DataFolderReadOnly: return std::string(t.auth_error_data_folder_read_only());
  }
  return std::string(t.auth_error_internal());
}

std::string_view strength_hint(const AppLocalizations& t, int score) noexcept {
  // Clamps first, so -3 reads as 0 and 7 as 4; the default branch is therefore the label for 4.
  switch (score <= 0 ? 0 : score >= 4 ? 4 : score) {
    case 0: return t.strength_hint_0();
    case 1: return t.strength_hint_1();
    case 2: return t.strength_hint_2();
    case 3: return t.strength_hint_3();
    default: return t.strength_hint_4();
  }
}

std::string_view auto_lock_timeout_label(const AppLocalizations& t, AutoLockTimeout timeout) noexcept {
  switch (timeout) {
    case AutoLockTimeout::Immediate: return t.auto_lock_immediate();
    case AutoLockTimeout::OneMinute: return t.auto_lock_one_minute();
    case AutoLockTimeout::FiveMinutes: return t.auto_lock_five_minutes();
    case AutoLockTimeout::FifteenMinutes: return t.auto_lock_fifteen_minutes();
    case AutoLockTimeout::ThirtyMinutes: return t.auto_lock_thirty_minutes();
    case AutoLockTimeout::OneHour: return t.auto_lock_one_hour();
    case AutoLockTimeout::Never: return t.auto_lock_never();
  }
  return t.auto_lock_never();
}

std::string_view master_password_interval_label(const AppLocalizations& t, MasterPasswordInterval interval) noexcept {
  switch (interval) {
    case MasterPasswordInterval::Week: return t.master_password_interval_week();
    case MasterPasswordInterval::TwoWeeks: return t.master_password_interval_two_weeks();
    case MasterPasswordInterval::Month: return t.master_password_interval_month();
    case MasterPasswordInterval::Never: return t.master_password_interval_never();
  }
  return t.master_password_interval_never();
}

// Date and time come from the same instant and the same zone, so they agree around midnight. Hours
// run from 0 to 23 and are padded, as in "07:05".
std::string format_instant(const AppLocalizations& table, std::int64_t unix_ms) {
  // createDefault hands over a new object that the caller must delete, hence the unique_ptr.
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  const auto date = labels_medium_date(table, static_cast<UDate>(unix_ms), *zone);
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(*zone, status);
  calendar.setTime(static_cast<UDate>(unix_ms), status);
  const int hour = calendar.get(UCAL_HOUR_OF_DAY, status);
  const int minute = calendar.get(UCAL_MINUTE, status);
  // The ICU calls pass one status along, so a single check covers them all; on failure the date is
  // shown without a time.
  if (U_FAILURE(status)) return date;
  return fmt::format("{} {:02}:{:02}", date, hour, minute);
}

std::string format_local_date(const AppLocalizations& table, app_core::models::local_calendar::Date date) {
  // The date's own fields at midnight in UTC, printed in UTC: no zone moves it.
  UErrorCode status = U_ZERO_ERROR;
  // getGMT returns a zone that ICU owns, so it is held by reference and must not be deleted.
  const icu::TimeZone& utc = *icu::TimeZone::getGMT();
  icu::GregorianCalendar calendar(utc, status);
  // A new calendar starts at the current time; without clear() the present time of day would stay
  // in the result.
  calendar.clear();
  // ICU counts months from 0, so 5 January 2025 is set as (2025, 0, 5).
  calendar.set(date.year, date.month - 1, date.day);
  const UDate when = calendar.getTime(status);
  if (U_FAILURE(status)) return {};
  return labels_medium_date(table, when, utc);
}

}  // namespace vault_ui::l10n
