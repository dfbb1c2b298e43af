/*
 * Turns one vault item into the ordered list of rows its read-only view shows. item_field_rows
 * runs four builders over one shared vector, and the order of those calls is the order on screen:
 * login fields, websites, fields of the item's kind, then custom fields. Each builder drops absent
 * or blank values itself, so an item with nothing to show gives an empty list. The remaining
 * functions are stateless helpers for labels, the one-time-code row and the strength badge.
 */
#include "vault_ui/vault/detail/field_rows.hpp"

#include <algorithm>
#include <array>

#include "vault_ui/vault/history/history_keys.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"

namespace vault_ui::vault::detail {

namespace {

namespace models = app_core::models;
using design_system::SecureFieldMask;

constexpr std::string_view otpauth_prefix = "otpauth://";
constexpr std::string_view passkey_field_prefix = "passkey_";

// Rows 1, 2, 4, 6b and 7 offer history once the item was saved twice.
std::optional<FieldHistoryTarget> history_if(const models::VaultItem& item, std::string key, bool monospace,
                                             bool secret) {
  // An item still at version 1 has no earlier value to list, so its rows carry no history target;
  // from version 2 on they do.
  if (item.version <= 1) return std::nullopt;
  return FieldHistoryTarget{std::move(key), monospace, secret};
}

void add_login_rows(const app_core::l10n::AppLocalizations& table, const models::VaultItem& item,
                    std::vector<FieldRow>& rows) {
  // A missing username and an empty one are treated alike: neither gets a row. The label depends
  // on the item's kind.
  if (item.username && !item.username->empty()) {
    rows.push_back({.identity = "detailFieldUsername",
                    .label = item_username_label(table, item.kind),
                    .value = base::SecretString(*item.username),
                    .history = history_if(item, "username", false, false)});
  }
  if (item.password && !item.password->empty()) {
    rows.push_back({.identity = "detailFieldPassword",
                    .label = item_password_label(table, item.kind),
                    .value = *item.password,
                    .secret = true,
                    .monospace = true,
                    .strength_badge = true,
                    .history = history_if(item, "password", true, true)});
  }
  // The value here is the secret that codes are made from, not a code, and the row gets no history
  // target.
  if (item.totp && !item.totp->empty())
    rows.push_back(
        {.identity = "totp", .kind = FieldRowKind::totp, .label = one_time_password_label(table), .value = *item.totp});
}

void add_website_rows(const app_core::l10n::AppLocalizations& table, const models::VaultItem& item,
                      std::vector<FieldRow>& rows) {
  for (std::size_t i = 0; i < item.urls.size(); ++i) {
    const auto& url = item.urls[i];
    if (models::blank_text(url)) continue;
    // Only the first entry counts as main, by position and not by being the first one filled. With
    // urls of "" and "b.example", the blank one is skipped and the other becomes
    // "detailFieldUrl:1" without history, so identities stay tied to the index in the item.
    const bool main = i == 0;
    rows.push_back({.identity = main ? std::string("detailFieldUrl") : "detailFieldUrl:" + std::to_string(i),
                    .label = website_label(table),
                    .value = base::SecretString(url),
                    .opens_url = true,
                    .history = main ? history_if(item, "url", false, false) : std::nullopt});
  }
}

void add_kind_rows(const app_core::l10n::AppLocalizations& table, const models::VaultItem& item,
                   std::vector<FieldRow>& rows) {
  // A passkey item gets a single block without a value, and the fields of its kind are not listed.
  if (item.is_passkey()) {
    rows.push_back({.identity = "passkey", .kind = FieldRowKind::passkey});
    return;
  }
  for (auto& view : item_field_views(table, item)) {
    const bool secret = view.mask != SecureFieldMask::none;
    // The prefixed key serves twice, as the row's identity and as its history key, so it is copied
    // into the row and not moved. Label and value are moved out of the view, which is not read for
    // them again.
    auto key = std::string(history::extra_key_prefix) + view.key;
    rows.push_back({.identity = key,
                    .label = std::move(view.label),
                    .value = std::move(view.value),
                    .secret = secret,
                    .mask = view.mask,
                    .monospace = view.monospace,
                    .history = history_if(item, key, view.monospace, secret)});
  }
}

FieldRow custom_row(const models::VaultItem& item, const models::CustomField& field, const std::string& key) {
  using Type = models::CustomFieldType;
  if (models::trim_text(field.value.view()).starts_with(otpauth_prefix) || field.type == Type::Otp)
    return {.identity = key, .kind = FieldRowKind::totp, .label = field.label, .value = field.value};
  const bool secret = field.type == Type::Password || field.type == Type::Concealed;
  return {.identity = key,
          .label = field.label,
          .value = field.value,
          .secret = secret,
          .monospace = secret,
          .opens_url = field.type == Type::Url,
          .history = history_if(item, key, false, secret)};
}

void add_custom_rows(const models::VaultItem& item, std::vector<FieldRow>& rows) {
  const bool passkey = item.is_passkey();
  // Each pair holds a position in item.custom_fields and the key for that field; the key becomes
  // the row's identity, so skipping a field does not shift the keys of those after it.
  for (const auto& [index, key] : history::custom_field_keys(item)) {
    const auto& field = item.custom_fields[index];
    if (models::blank_text(field.value.view())) continue;
    // On a passkey item, fields whose label starts with the prefix stay out of the list; on
    // another item the same label is shown as usual.
    if (passkey && field.label.starts_with(passkey_field_prefix)) continue;
    rows.push_back(custom_row(item, field, key));
  }
}

}  // namespace

std::vector<FieldRow> item_field_rows(const app_core::l10n::AppLocalizations& table, const models::VaultItem& item) {
  std::vector<FieldRow> rows;
  add_login_rows(table, item, rows);
  add_website_rows(table, item, rows);
  add_kind_rows(table, item, rows);
  add_custom_rows(item, rows);
  return rows;
}

std::string website_label(const app_core::l10n::AppLocalizations& table) {
  return std::string(table.detail_field_website());
}

std::string open_in_browser_label(const app_core::l10n::AppLocalizations& table) {
  return std::string(table.detail_field_open_in_browser());
}

std::string one_time_password_label(const app_core::l10n::AppLocalizations& table) {
  return std::string(table.detail_field_one_time_password());
}

std::string format_totp_code(std::string_view code) {
  std::string out(code);
// GCC 12 false positive: it assumes an impossible string length inside std::string::insert.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  // Both tests look at the untouched input, so the space added for six digits cannot trigger the
  // second one.
  if (code.size() == 6) out.insert(3, " ");
  if (code.size() == 8) out.insert(4, " ");
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return out;
}

std::chrono::seconds totp_refresh_delay(std::int64_t seconds_left) noexcept {
  // The lower bound keeps a timer from firing again without a pause when the code has just run
  // out: 0 or -3 gives 1 s, 12 stays 12 s, and 90 gives 60 s.
  return std::chrono::seconds(std::clamp<std::int64_t>(seconds_left, 1, 60));
}

double totp_ring_fraction(std::int64_t remaining, std::int64_t period) noexcept {
  if (period <= 0) return 0;
  // Both numbers become double before the division, as whole-number division would give 0 for 15
  // of 30 instead of 0.5. 40 of 30 is cut to 1.
  return std::clamp(static_cast<double>(remaining) / static_cast<double>(period), 0.0, 1.0);
}

std::string strength_band_label(const app_core::l10n::AppLocalizations& table, int score) {
  using Band = std::string_view (app_core::l10n::AppLocalizations::*)() const noexcept;
  static constexpr std::array<Band, 5> bands = {&app_core::l10n::AppLocalizations::detail_strength_very_weak,
                                                &app_core::l10n::AppLocalizations::detail_strength_weak,
                                                &app_core::l10n::AppLocalizations::detail_strength_fair,
                                                &app_core::l10n::AppLocalizations::detail_strength_strong,
                                                &app_core::l10n::AppLocalizations::detail_strength_very_strong};
  // The table is indexed by score, so its order must follow the bands from weakest to strongest.
  // Clamping keeps the index inside it: -1 reads the first band, 9 the last.
  return std::string((table.*bands[static_cast<std::size_t>(std::clamp(score, 0, 4))])());
}

}  // namespace vault_ui::vault::detail
