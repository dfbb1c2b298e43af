/*
 * Works out what an item's detail view says and how it shows each value: the security verdict,
 * field labels and masks, the merged expiry, custom field order, tag badges and the notes style.
 * The functions read the item and return new values, keeping no state between calls. Labels and
 * masks come from two constant tables keyed by field name, and mask_for_field_key reads both, so a
 * new field may need a row in each. The two tag prefixes are shared by the badge, project label
 * and plain tag functions, which keeps a tag in the same group in the list and in the detail view.
 */
#include "vault_ui/vault/logic/item_detail_logic.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>

namespace vault_ui::vault::logic {

namespace models = app_core::models;
using design_system::HintTone;
using design_system::SecureFieldMask;
using design_system::ZelviIcons;

std::string utf16_prefix(std::string_view text, std::size_t units) {
  std::size_t taken = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A lead byte of 0xF0 or above starts a four-byte character beyond U+FFFF, which takes two
    // UTF-16 units; shorter sequences take one.
    const std::size_t width = byte >= 0xF0 ? 2 : 1;
    if (taken + width > units) break;
    taken += width;
    // Moves on past the continuation bytes (10xxxxxx). The bound on next keeps a sequence cut off
    // at the end of the text from being read past it.
    std::size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    i = next;
  }
  return std::string(text.substr(0, i));
}

namespace {

// The separator depends on whether text has been written yet, not on the index, so an empty first
// line does not leave a separator at the front.
std::string join_lines(const std::vector<std::string>& lines, std::string_view separator) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += separator;
    out += line;
  }
  return out;
}

bool tag_starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

}  // namespace

// Names at most three titles. They are appended without a separator, so the "next name" text has
// to bring its own. Exactly three items are all named and get no closing "others" text; a fourth
// brings it in. The pointers are dereferenced unchecked and must not be null.
std::string reused_names(const app_core::l10n::AppLocalizations& table,
                         const std::vector<models::VaultItemPtr>& reused) {
  std::string names;
  for (std::size_t i = 0; i < reused.size() && i < 3; ++i) {
    const std::string& title = reused[i]->title;
    names += i == 0 ? table.item_detail_reused_first_name(title) : table.item_detail_reused_next_name(title);
  }
  if (reused.size() > 3) names += table.sec_and_others(static_cast<std::int64_t>(reused.size()));
  return names;
}

// Findings are gathered in three lists by severity, and the most severe list that is not empty
// then decides tone, icon and headline. The info list is shown when nothing worse was found.
std::optional<SecurityAssessment> assess_item_security(const app_core::l10n::AppLocalizations& table,
                                                       const models::VaultItem& item,
                                                       const std::vector<models::VaultItemPtr>& reused) {
  // An item without a password counts as length 0, which produces neither the "too short" nor the
  // length finding.
  const std::string_view password = item.password ? item.password->view() : std::string_view();
  const auto length = static_cast<std::int64_t>(utf16_length(password));
  std::vector<std::string> danger;
  std::vector<std::string> warning;
  std::vector<std::string> info;
  if (item.flags.pwned) danger.emplace_back(table.sec_breached());
  if (item.flags.ai_chat_exposed) danger.emplace_back(table.sec_ai_chat());
  if (length >= 1 && length <= 7) danger.push_back(table.sec_too_short(length));
  if (length >= 8) info.push_back(table.sec_length(length));
  // For 1 to 7 units the weak flag adds nothing, since "too short" already covers it. Length 5
  // with the flag gives one danger finding; length 12 with the flag gives the weak finding beside
  // the length info.
  if (item.flags.weak && (length == 0 || length >= 8)) danger.emplace_back(table.sec_weak());
  // The list with names wins over the bare flag, so reuse is reported once. The flag counts when
  // the caller has no items to name.
  if (!reused.empty()) {
    warning.push_back(table.sec_same_as(reused_names(table, reused)));
  } else if (item.flags.reused) {
    warning.emplace_back(table.sec_reused());
  }
  if (item.flags.expired) {
    warning.emplace_back(table.sec_expired());
  } else if (item.flags.expiring) {
    warning.emplace_back(table.sec_expiring());
  }
  const bool all_https = std::all_of(item.urls.begin(), item.urls.end(),
                                     [](const std::string& url) { return url.starts_with("https://"); });
  if (!item.urls.empty() && !all_https) warning.emplace_back(table.sec_http_url());
  if (item.kind == models::ItemKind::Project) {
    info.emplace_back(table.sec_project_covered());
  } else if (item.kind == models::ItemKind::Login) {
    // An empty secret is treated like none. Either way a login gets an info line, so logins always
    // receive an assessment.
    const bool two_factor = item.totp && !item.totp->empty();
    info.emplace_back(two_factor ? table.sec_2fa_on() : table.sec_2fa_off());
  }

  // Reached by, say, a note without password, URLs or flags: there is nothing to say, so the
  // caller gets no assessment instead of an empty one.
  if (danger.empty() && warning.empty() && info.empty()) return std::nullopt;
  // Danger goes before warning so the joined text starts with the worst. Info findings stay out of
  // this list.
  std::vector<std::string> findings = danger;
  findings.insert(findings.end(), warning.begin(), warning.end());
  // Must come before the severity choices: an ignored item keeps its findings in the text but is
  // shown in the neutral tone, however serious they are.
  if (item.watchtower_ignored) {
    const std::string detail = findings.empty() ? std::string(table.sec_ignored_only())
                                                : join_lines(findings, " · ") + std::string(table.sec_ignored_suffix());
    return SecurityAssessment{HintTone::neutral, ZelviIcons::shield, std::string(table.sec_ignored_headline()), detail};
  }
  if (danger.empty() && !warning.empty())
    return SecurityAssessment{HintTone::warning, ZelviIcons::shield_alert, std::string(table.sec_needs_attention()),
                              join_lines(warning, " · ")};
  // Both other lists are empty here, so info holds at least one line and the joined text rests on
  // it.
  if (danger.empty()) {
    const bool account = item.kind == models::ItemKind::Login || item.kind == models::ItemKind::EmailAccount;
    return SecurityAssessment{HintTone::success, ZelviIcons::shield,
                              std::string(account ? table.sec_healthy_account() : table.sec_healthy_item()),
                              join_lines(info, " · ")};
  }
  // At least one danger finding exists by now; the warnings are listed after it in the same text.
  return SecurityAssessment{HintTone::danger, ZelviIcons::shield_alert, std::string(table.sec_serious()),
                            join_lines(findings, " · ")};
}

namespace {

using AppLocalizations = app_core::l10n::AppLocalizations;
using Text = std::string_view (AppLocalizations::*)() const noexcept;

// The label is a pointer to a member function, not a text, so the constant table holds no language
// and the string is fetched from whichever localization table the caller passes.
struct FieldLabelRow {
  std::string_view key;
  Text label;
};

// The array size has to follow the number of rows: one row too many does not compile, one too few
// leaves an entry with an empty key and a null label pointer. Different keys may share a label, as
// "member_number" and "membership_number" do. A key listed here without a row in field_mask_rows
// is shown unmasked.
constexpr std::array<FieldLabelRow, 75> field_label_rows{{
    {"cardholder", &AppLocalizations::item_detail_field_cardholder},
    {"brand", &AppLocalizations::item_detail_field_brand},
    {"issuer", &AppLocalizations::item_detail_field_issuer},
    {"expiry", &AppLocalizations::item_detail_field_expiry},
    {"expiry_month", &AppLocalizations::item_detail_field_expiry_month},
    {"expiry_year", &AppLocalizations::item_detail_field_expiry_year},
    {"cvv", &AppLocalizations::item_detail_field_cvv},
    {"pin", &AppLocalizations::item_detail_field_pin},
    {"first_name", &AppLocalizations::item_detail_field_first_name},
    {"last_name", &AppLocalizations::item_detail_field_last_name},
    {"full_name", &AppLocalizations::item_detail_field_full_name},
    {"email", &AppLocalizations::item_detail_field_email},
    {"phone", &AppLocalizations::item_detail_field_phone},
    {"country", &AppLocalizations::item_detail_field_country},
    {"state", &AppLocalizations::item_detail_field_state},
    {"class", &AppLocalizations::item_detail_field_class},
    {"date_of_issue", &AppLocalizations::item_detail_field_date_of_issue},
    {"date_of_expiry", &AppLocalizations::item_detail_field_date_of_expiry},
    {"name", &AppLocalizations::item_detail_field_name},
    {"id_number", &AppLocalizations::item_detail_field_id_number},
    {"issued_by", &AppLocalizations::item_detail_field_issued_by},
    {"expires_at", &AppLocalizations::item_detail_field_expires_at},
    {"host", &AppLocalizations::item_detail_field_host},
    {"port", &AppLocalizations::item_detail_field_port},
    {"database", &AppLocalizations::item_detail_field_database},
    {"protocol", &AppLocalizations::item_detail_field_protocol},
    {"ssid", &AppLocalizations::item_detail_field_ssid},
    {"security", &AppLocalizations::item_detail_field_security},
    {"private_key", &AppLocalizations::item_detail_field_private_key},
    {"passphrase", &AppLocalizations::item_detail_field_passphrase},
    {"public_key", &AppLocalizations::item_detail_field_public_key},
    {"fingerprint", &AppLocalizations::item_detail_field_fingerprint},
    {"key_type", &AppLocalizations::item_detail_field_key_type},
    {"token", &AppLocalizations::item_detail_field_token},
    {"endpoint", &AppLocalizations::item_detail_field_endpoint},
    {"key_id", &AppLocalizations::item_detail_field_key_id},
    {"scopes", &AppLocalizations::item_detail_field_scopes},
    {"product", &AppLocalizations::item_detail_field_product},
    {"publisher", &AppLocalizations::item_detail_field_publisher},
    {"license_key", &AppLocalizations::item_detail_field_license_key},
    {"version", &AppLocalizations::item_detail_field_version},
    {"bank_name", &AppLocalizations::item_detail_field_bank_name},
    {"bank", &AppLocalizations::item_detail_field_bank},
    {"account_holder", &AppLocalizations::item_detail_field_account_holder},
    {"account_number", &AppLocalizations::item_detail_field_account_number},
    {"account_type", &AppLocalizations::item_detail_field_account_type},
    {"iban", &AppLocalizations::item_detail_field_iban},
    {"swift", &AppLocalizations::item_detail_field_swift},
    {"routing_number", &AppLocalizations::item_detail_field_routing_number},
    {"imap_host", &AppLocalizations::item_detail_field_imap_host},
    {"smtp_host", &AppLocalizations::item_detail_field_smtp_host},
    {"routing_or_swift", &AppLocalizations::item_detail_field_routing_or_swift},
    {"online_username", &AppLocalizations::item_detail_field_online_username},
    {"online_password", &AppLocalizations::item_detail_field_online_password},
    {"holder_name", &AppLocalizations::item_detail_field_name},
    {"issued_at", &AppLocalizations::item_detail_field_date_of_issue},
    {"date_of_birth", &AppLocalizations::item_detail_field_date_of_birth},
    {"organization", &AppLocalizations::item_detail_field_organization},
    {"membership_number", &AppLocalizations::item_detail_field_membership_number},
    {"member_number", &AppLocalizations::item_detail_field_membership_number},
    {"tier", &AppLocalizations::item_detail_field_tier},
    {"joined_at", &AppLocalizations::item_detail_field_joined_at},
    {"program", &AppLocalizations::item_detail_field_program},
    {"points", &AppLocalizations::item_detail_field_points},
    {"service", &AppLocalizations::item_detail_field_service},
    {"db_type", &AppLocalizations::item_detail_field_db_type},
    {"number", &AppLocalizations::item_detail_field_number},
    {"gender", &AppLocalizations::item_detail_field_gender},
    {"nationality", &AppLocalizations::item_detail_field_nationality},
    {"address", &AppLocalizations::item_detail_field_address},
    {"hidden", &AppLocalizations::item_detail_field_hidden},
    {"connection_string", &AppLocalizations::item_detail_field_connection_string},
    {"license_type", &AppLocalizations::item_detail_field_license_type},
    {"registered_email", &AppLocalizations::item_detail_field_registered_email},
    {"purchased_at", &AppLocalizations::item_detail_field_purchased_at},
}};

// Matches the key exactly, case included. The pointer leads into the constant table and stays
// valid for the whole run; null means the key has no label of its own.
const FieldLabelRow* field_label_of(std::string_view key) noexcept {
  for (const auto& label : field_label_rows)
    if (label.key == key) return &label;
  return nullptr;
}

// Pairs a field key with the mask it must get, whatever its label or wording would suggest.
struct FieldMaskRow {
  std::string_view key;
  SecureFieldMask mask;
};

// Read before the label table, and this matters: "cvv" and "pin" have labels too, and without a
// row here the label check would return them as plain fields.
constexpr std::array<FieldMaskRow, 14> field_mask_rows{{
    {"connection_string", SecureFieldMask::full},
    {"cvv", SecureFieldMask::full},
    {"pin", SecureFieldMask::full},
    {"license_key", SecureFieldMask::full},
    {"private_key", SecureFieldMask::full},
    {"passphrase", SecureFieldMask::full},
    {"online_password", SecureFieldMask::full},
    {"number", SecureFieldMask::last_four},
    {"account_number", SecureFieldMask::last_four},
    {"routing_number", SecureFieldMask::last_four},
    {"iban", SecureFieldMask::last_four},
    {"id_number", SecureFieldMask::last_four},
    {"member_id", SecureFieldMask::last_four},
    {"token", SecureFieldMask::first_and_last},
}};

// A guess by wording for keys in neither table. The words match anywhere, ignoring case, so it
// leans towards masking: "shipping_id" contains "pin" and is masked as well.
bool key_names_a_secret(std::string_view key) {
  const std::string lower = models::lower_text(key);
  for (std::string_view word : {"password", "secret", "token", "passphrase", "private", "pin", "cvv"})
    if (lower.find(word) != std::string::npos) return true;
  // "key" counts at the end alone: "api_key" is a secret by this rule, "key_hint" is not.
  return lower.ends_with("key");
}

}  // namespace

// The steps run from explicit to guessed. "iban" finds its row and shows the last four;
// "public_key" has no row but has a label, so it stays plain; "api_key" has neither and is masked
// in full because of its ending. With the last two steps swapped, "public_key" would be masked.
SecureFieldMask mask_for_field_key(std::string_view key) noexcept {
  for (const auto& entry : field_mask_rows)
    if (entry.key == key) return entry.mask;
  // Keys with a label of their own are known plain fields ("public_key", "key_id").
  if (field_label_of(key) != nullptr) return SecureFieldMask::none;
  return key_names_a_secret(key) ? SecureFieldMask::full : SecureFieldMask::none;
}

std::string humanize_field_key(const app_core::l10n::AppLocalizations& table, models::ItemKind kind,
                               std::string_view key) {
  // The same key means different things by kind, so these three get their own wording. Other kinds
  // leave the switch and take the general label from the table.
  if (key == "number") {
    switch (kind) {
      case models::ItemKind::CreditCard: return std::string(table.item_detail_field_card_number());
      case models::ItemKind::Passport: return std::string(table.item_detail_field_passport_number());
      case models::ItemKind::DriverLicense: return std::string(table.item_detail_field_license_number());
      default: break;
    }
  }
  // Calls the stored member function on the given table. A key without a row comes back unchanged,
  // so a field the code does not know still has a name.
  if (const FieldLabelRow* label = field_label_of(key)) return std::string((table.*label->label)());
  return std::string(key);
}

namespace {

// Accepts a text that is a number from start to end. from_chars skips no leading blanks and takes
// no plus sign, and a value too large for long long comes back as an error, so all of these give
// nullopt. "07" gives 7.
std::optional<long long> parse_expiry_part(std::string_view text) {
  long long value = 0;
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // The end check rejects leftovers: "7a" parses as 7 but stops before the "a".
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// Two numbers become MM/YY; if either part is not a number, the texts are kept as typed. "7" and
// "2029" give "07/29", "July" and "2029" give "July/2029", and "7" with no year stays "7" without
// padding.
std::string merged_expiry(std::string_view month, std::string_view year) {
  const auto m = parse_expiry_part(month);
  const auto y = parse_expiry_part(year);
  // The remainder of a negative number is negative in C++, so 100 is added and the remainder taken
  // again: 2029 gives 29, and -1 gives 99 instead of -1.
  if (m && y) return fmt::format("{:02}/{:02}", *m, ((*y % 100) + 100) % 100);
  std::string out(month);
  if (!year.empty()) {
    if (!out.empty()) out += "/";
    out += year;
  }
  return out;
}

// Replaces the separate month and year by one "expiry" entry and copies the other fields in their
// stored order. The item itself is left alone.
std::vector<DisplayEntry> display_extra_entries(const models::VaultItem& item) {
  const auto* month_value = models::find_extra(item.extra, "expiry_month");
  const auto* year_value = models::find_extra(item.extra, "expiry_year");
  const std::string_view month = month_value ? models::trim_text(month_value->view()) : std::string_view();
  const std::string_view year = year_value ? models::trim_text(year_value->view()) : std::string_view();
  std::vector<DisplayEntry> out;
  out.reserve(item.extra.size());
  // When both parts are missing or blank there is nothing to merge, and the entries are passed on
  // as they are, including blank ones.
  if (month.empty() && year.empty()) {
    for (const auto& [key, value] : item.extra) out.emplace_back(key, value);
    return out;
  }
  bool merged = false;
  for (const auto& [key, value] : item.extra) {
    if (key == "expiry_month" || key == "expiry_year") {
      // The merged entry takes the place of whichever part comes first; the flag makes the second
      // part vanish instead of adding another entry.
      if (!merged) out.emplace_back("expiry", base::SecretString(merged_expiry(month, year)));
      merged = true;
      continue;
    }
    out.emplace_back(key, value);
  }
  return out;
}

// Sorts a copy, so the stored order is untouched. The sort is stable: fields with equal order
// numbers keep their stored sequence and do not swap places between calls.
std::vector<models::CustomField> sorted_custom_fields(const models::VaultItem& item) {
  std::vector<models::CustomField> fields = item.custom_fields;
  std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
  return fields;
}

namespace {

// Both prefixes are compared with case and include the colon, so a tag "project" or "Project:Web"
// is an ordinary tag.
constexpr std::string_view project_tag_prefix = "project:";
constexpr std::string_view env_tag_prefix = "env:";

}  // namespace

// For an item titled "Shop" with the tags "project:Shop", "project:Web", "env:prod" and "blue",
// the badges are Web with a folder, then prod and blue without an icon. A project named like the
// item is dropped because it would repeat the title, and a prefix with nothing after it gives no
// badge.
std::vector<TagBadge> detail_tag_badges(const models::VaultItem& item) {
  std::vector<TagBadge> badges;
  for (const auto& tag : item.tags) {
    if (tag_starts_with(tag, project_tag_prefix)) {
      const std::string name = tag.substr(project_tag_prefix.size());
      if (!name.empty() && name != item.title) badges.push_back({ZelviIcons::folder, name});
    } else if (tag_starts_with(tag, env_tag_prefix)) {
      const std::string name = tag.substr(env_tag_prefix.size());
      if (!name.empty()) badges.push_back({std::nullopt, name});
    } else {
      badges.push_back({std::nullopt, tag});
    }
  }
  return badges;
}

// Leaves out the same project tags as detail_tag_badges but condenses the rest to one text. With
// the title "Shop" and the tags "project:Shop", "project:Web" and "project:Api" the result is "Web
// +1".
std::optional<std::string> list_project_label(const models::VaultItem& item) {
  std::vector<std::string_view> names;
  for (const auto& tag : item.tags) {
    if (!tag_starts_with(tag, project_tag_prefix)) continue;
    // The view points into the tag stored in the item, not into a temporary, so it stays valid
    // until the result is copied out.
    const std::string_view name = std::string_view(tag).substr(project_tag_prefix.size());
    if (!name.empty() && name != item.title) names.push_back(name);
  }
  if (names.empty()) return std::nullopt;
  if (names.size() == 1) return std::string(names.front());
  // At least two names are left here, so the number after the plus is 1 or more.
  return fmt::format("{} +{}", names.front(), names.size() - 1);
}

// Takes the first match in stored order, so rearranging an item's tags can change the badge
// row_badge shows.
std::optional<std::string> first_plain_tag(const models::VaultItem& item) {
  for (const auto& tag : item.tags)
    if (!tag_starts_with(tag, project_tag_prefix) && !tag_starts_with(tag, env_tag_prefix)) return tag;
  return std::nullopt;
}

std::string_view ai_access_label(const app_core::l10n::AppLocalizations& table, models::AiAccess level) noexcept {
  switch (level) {
    case models::AiAccess::Read: return table.ai_access_read();
    case models::AiAccess::Use: return table.ai_access_use();
    // Leaves the switch so that None and a value outside the enumeration share the "no access"
    // label below.
    case models::AiAccess::None: break;
  }
  return table.ai_access_none();
}

// The colours are read from the scheme at the time of the call, so a different scheme needs a
// newly built style.
NotesMarkdownStyle notes_markdown_style(const design_system::ZelviColorScheme& colors) {
  NotesMarkdownStyle style;
  style.body = {13.5, 400, 1.5, colors.text_primary};
  // The order is significant: sizes are appended from the largest down, and the last three
  // headings share the same one.
  for (const double size : {22.0, 17.0, 14.0, 13.0, 13.0, 13.0})
    style.headings.push_back({size, 600, 1.5, colors.text_primary});
  style.link = colors.brand;
  style.quote_text = colors.text_secondary;
  style.code_background = colors.fill;
  style.rule = colors.divider;
  return style;
}

}  // namespace vault_ui::vault::logic
