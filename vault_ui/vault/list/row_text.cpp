/*
 * Builds the texts of one list row from a vault item. row_subtitle picks the main line and hands
 * ordinary items to core_subtitle, which chooses by kind and calls the small helpers at the top.
 * The caller passes that subtitle on to second_line, which adds the reminder status and project
 * label, and second_line_text joins the parts. Badge, tile host and icon key are worked out
 * independently of that path. Nothing is stored between calls, and the current time comes in as
 * now_ms, so the same item, table and time give the same row.
 */
#include "vault_ui/vault/list/row_text.hpp"

#include "vault_ui/utils/reminder_rule.hpp"
#include "vault_ui/vault/item_kind_table.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault::list {

namespace models = app_core::models;
using models::ItemKind;

namespace {

// The run is the same for every masked value, so the row does not give away how long the value is.
constexpr std::string_view mask_bullets = "\u2022\u2022\u2022\u2022";

// A missing key and a stored empty value both come back as an empty view, so callers need just one
// test. The view borrows from the item and must not outlive it.
std::string_view row_extra(const models::VaultItem& item, std::string_view key) {
  const base::SecretString* value = models::find_extra(item.extra, key);
  return value ? value->view() : std::string_view();
}

// The separator appears when both sides have text: "shop" and "db1" with " @ " give "shop @ db1",
// while "shop" and "" give plain "shop".
std::string join_non_empty(std::string_view a, std::string_view b, std::string_view separator) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  return std::string(a) + std::string(separator) + std::string(b);
}

// When both are empty the result is empty too, which the row treats as having no subtitle.
std::string first_non_empty(std::string_view first, std::string_view other) {
  return std::string(first.empty() ? other : first);
}

// The last `units` UTF-16 code units of a UTF-8 text.
std::string utf16_tail(std::string_view text, std::size_t units) {
  // Cuts by measuring the head and dropping its bytes. utf16_prefix stops before a surrogate pair
  // that would straddle the cut, so such a character goes whole into the tail and the UTF-8 stays
  // valid.
  const std::size_t total = logic::utf16_length(text);
  if (total <= units) return std::string(text);
  const std::string head = logic::utf16_prefix(text, total - units);
  return std::string(text.substr(head.size()));
}

// The line is cut at the first newline before trimming, so notes that begin with a newline give an
// empty line. Without a newline, find returns npos and substr takes the whole text. 50 units show
// whole; 51 become the first 50 plus an ellipsis.
std::string note_first_line(const models::VaultItem& item) {
  const std::string_view notes = item.notes ? std::string_view(*item.notes) : std::string_view();
  const std::string_view first = models::trim_text(notes.substr(0, notes.find('\n')));
  if (logic::utf16_length(first) <= 50) return std::string(first);
  return logic::utf16_prefix(first, 50) + "\u2026";
}

std::string licence_line(const models::VaultItem& item) {
  // The licence key is a secret everywhere else, so the row names the
  // product (else the publisher) instead.
  return first_non_empty(row_extra(item, "product"), row_extra(item, "publisher"));
}

// The stages; a project without any names its repository; without project
// data the row has no second line (never a placeholder word).
std::string project_stages_line(const models::VaultItem& item) {
  if (!item.project) return {};
  if (item.project->environments.empty()) return std::string(models::trim_text(item.project->repo));
  std::string out;
  for (const auto& environment : item.project->environments) {
    if (!out.empty()) out += " \u00B7 ";
    out += environment.stage;
  }
  return out;
}

std::string custom_field_line(const models::VaultItem& item) {
  // front() on an empty vector is undefined, so this check has to come first.
  if (item.custom_fields.empty()) return {};
  const auto& field = item.custom_fields.front();
  return field.label + ": " + std::string(field.value.view());
}

// Borrows from the item, as row_extra does; an item without a host gives an empty view.
std::string_view primary_host_of(const models::VaultItem& item) {
  return item.host ? std::string_view(*item.host) : "";
}

}  // namespace

// Traced with "12345678": the length 8 is above 4, so the result is the four bullets followed by
// "5678". Lengths are UTF-16 units, not bytes.
std::string mask_tail(std::string_view text) {
  if (text.empty()) return {};
  if (logic::utf16_length(text) <= 4) return std::string(text);
  return std::string(mask_bullets) + utf16_tail(text, 4);
}

std::string core_subtitle(const models::VaultItem& item) {
  // A stored subtitle wins for every kind, but an empty one counts as missing and falls through to
  // the fields.
  if (item.subtitle && !item.subtitle->empty()) return *item.subtitle;
  // There is no default branch: a kind without a case here ends at the empty return below and its
  // row gets no subtitle.
  switch (item.kind) {
    case ItemKind::Login:
    // The host steps in when the username is absent; one that is present is used as it stands.
    case ItemKind::EmailAccount: return item.username ? *item.username : std::string(primary_host_of(item));
    case ItemKind::Password: return std::string(primary_host_of(item));
    case ItemKind::SecureNote: return note_first_line(item);
    case ItemKind::CreditCard:
      return join_non_empty(row_extra(item, "cardholder"), mask_tail(row_extra(item, "number")), " \u00B7 ");
    case ItemKind::Identity: return mask_tail(row_extra(item, "id_number"));
    case ItemKind::Wifi: return std::string(row_extra(item, "ssid"));
    case ItemKind::ApiToken: return first_non_empty(row_extra(item, "service"), row_extra(item, "key_id"));
    case ItemKind::Database: return join_non_empty(row_extra(item, "db_name"), row_extra(item, "host"), " @ ");
    case ItemKind::Server:
      return first_non_empty(row_extra(item, "host"), item.username ? std::string_view(*item.username) : "");
    case ItemKind::SshKey: return std::string(row_extra(item, "fingerprint"));
    case ItemKind::SoftwareLicense: return licence_line(item);
    case ItemKind::BankAccount: return mask_tail(row_extra(item, "account_number"));
    case ItemKind::Passport: return mask_tail(row_extra(item, "number"));
    case ItemKind::DriverLicense: return mask_tail(row_extra(item, "license_number"));
    case ItemKind::Membership: return std::string(row_extra(item, "member_id"));
    case ItemKind::RewardProgram: return first_non_empty(row_extra(item, "account_id"), row_extra(item, "program"));
    case ItemKind::CustomItem: return custom_field_line(item);
    case ItemKind::Project: return project_stages_line(item);
  }
  return {};
}

std::string row_subtitle(const app_core::l10n::AppLocalizations& table, const models::VaultItem& item,
                         bool matched_only_deep) {
  // The notice replaces the whole subtitle, passkey line included, so this test must stay first.
  if (matched_only_deep) return std::string(table.row_matched_deep());
  // Passkeys are caught before core_subtitle, so their stored subtitle is not consulted. Without a
  // relying party the title follows the prefix instead.
  if (item.is_passkey()) {
    const auto rp = item.passkey_rp_id();
    return std::string(table.row_passkey_prefix()) + std::string(rp ? *rp : std::string_view(item.title));
  }
  return core_subtitle(item);
}

std::optional<ReminderStatus> reminder_status(const app_core::l10n::AppLocalizations& table,
                                              const models::VaultItem& item, std::int64_t now_ms) {
  // Comes before the trash and ignore check, so a reminder that is due takes precedence over the
  // expiry flags. Testing reminder_due_at also guards the dereference below.
  if (item.reminder_due_at && item.reminder_due(now_ms)) {
    const int days = utils::local_day_difference(now_ms, *item.reminder_due_at);
    // A due day in the past gives a negative difference: three days late is -3, and the text
    // receives 3.
    if (days < 0) return ReminderStatus{table.row_reminder_overdue(-days), StatusTone::danger};
    if (days == 0) return ReminderStatus{std::string(table.row_reminder_due_today()), StatusTone::warning};
    return ReminderStatus{table.row_reminder_due_in(days), StatusTone::warning};
  }
  if (item.in_trash() || item.watchtower_ignored) return std::nullopt;
  // With both flags set, expired is the one reported.
  if (item.flags.expired) return ReminderStatus{std::string(table.sec_expired()), StatusTone::danger};
  if (item.flags.expiring) return ReminderStatus{std::string(table.reminder_status_expiring()), StatusTone::warning};
  return std::nullopt;
}

bool second_line_has_content(const models::VaultItem& item, std::string_view subtitle, std::int64_t now_ms) {
  if (!subtitle.empty()) return true;
  if (logic::list_project_label(item)) return true;
  if (item.reminder_due(now_ms)) return true;
  return item.flags.expiring;
}

SecondLine second_line(const app_core::l10n::AppLocalizations& table, const models::VaultItem& item,
                       std::string subtitle, std::int64_t now_ms) {
  // The member order must match SecondLine, since this is aggregate initialisation. The subtitle
  // is taken by value and moved in.
  return {reminder_status(table, item, now_ms), logic::list_project_label(item), std::move(subtitle)};
}

std::string second_line_text(const SecondLine& line) {
  std::string out;
  auto add = [&out](std::string_view part) {
    if (part.empty()) return;
    if (!out.empty()) out += " \u00B7 ";
    out += part;
  };
  if (line.reminder) add(line.reminder->text);
  if (line.project) add(*line.project);
  add(line.subtitle);
  return out;
}

std::optional<RowBadge> row_badge(const app_core::l10n::AppLocalizations& table, const models::VaultItem& item) {
  if (item.ai_readable) return RowBadge{std::string(table.row_ai_badge()), design_system::ZelviBadgeTone::primary};
  // Tags starting with "project:" or "env:" are passed over here; project names reach the row
  // through list_project_label instead.
  if (auto tag = logic::first_plain_tag(item)) return RowBadge{*tag, design_system::ZelviBadgeTone::neutral};
  return std::nullopt;
}

bool shows_site_tile(const models::VaultItem& item) { return item.is_passkey() || item.kind == ItemKind::Login; }

std::optional<std::string> site_tile_host(const models::VaultItem& item) {
  // A passkey without a relying party yields no host at all; it does not fall back to item.host.
  if (item.is_passkey()) {
    const auto rp = item.passkey_rp_id();
    return rp ? std::optional<std::string>(std::string(*rp)) : std::nullopt;
  }
  return item.host;
}

std::string_view category_key(ItemKind kind) noexcept { return item_kind_category_key(kind); }

std::string favicon_key(const models::VaultItem& item) {
  // Unlike site_tile_host, a URL goes ahead of the relying party even for a passkey, and it is
  // returned complete, not reduced to its host. With no source at all the key is empty.
  if (!item.urls.empty()) return item.urls.front();
  if (item.is_passkey()) {
    const auto rp = item.passkey_rp_id();
    return rp ? std::string(*rp) : std::string();
  }
  return item.host.value_or(std::string());
}

}  // namespace vault_ui::vault::list
