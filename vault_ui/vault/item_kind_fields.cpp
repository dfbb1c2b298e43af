#include "vault_ui/vault/item_kind_fields.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault {

namespace models = app_core::models;
using design_system::SecureFieldMask;
using models::ItemKind;
using settings::Bi;

namespace {

constexpr Bi same(std::string_view text) { return Bi{text, text}; }

constexpr ItemFieldSpec date_field(std::string_view key, Bi label) {
  return ItemFieldSpec{.key = key, .label = label, .placeholder = same("YYYY-MM-DD"), .input = ItemFieldInput::date};
}

constexpr Bi date_of_expiry{"Date of expiry", "到期日期"};
constexpr Bi pin_label = same("PIN");
constexpr Bi pin_placeholder{"6-digit PIN", "取款密码 6 位"};

constexpr std::array credit_card_fields{
    ItemFieldSpec{.key = "cardholder",
                  .label = {"Cardholder", "持卡人"},
                  .placeholder = {"Name as on card", "姓名 / 拼音 — 与卡面一致"}},
    ItemFieldSpec{.key = "number",
                  .label = {"Card number", "卡号"},
                  .placeholder = same("1234 5678 9012 3456"),
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "brand",
                  .label = {"Network", "卡组织"},
                  .placeholder = {"Visa / Master / UnionPay", "Visa / Master / 银联"}},
    ItemFieldSpec{.key = "issuer", .label = {"Issuer", "发卡行"}, .placeholder = {"ICBC / CMB", "工商银行 / 招商银行"}},
    ItemFieldSpec{.key = "expiry_month",
                  .label = {"Expires", "有效期"},
                  .placeholder = same("MM/YY"),
                  .monospace = true,
                  .input = ItemFieldInput::month_year},
    ItemFieldSpec{.key = "cvv",
                  .label = same("CVV"),
                  .placeholder = {"3 digits", "3 位"},
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
    ItemFieldSpec{.key = "pin",
                  .label = pin_label,
                  .placeholder = pin_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
};

constexpr std::array identity_fields{
    ItemFieldSpec{.key = "last_name", .label = {"Last name", "姓"}, .placeholder = {"Doe", "李"}},
    ItemFieldSpec{.key = "first_name", .label = {"First name", "名"}, .placeholder = {"John", "雷"}},
    ItemFieldSpec{.key = "email", .label = {"Email", "邮箱"}, .placeholder = same("name@example.com")},
    ItemFieldSpec{.key = "phone",
                  .label = {"Phone", "电话"},
                  .placeholder = {"+1 415 555 0100", "+86 138 0000 0000"},
                  .monospace = true},
};

constexpr std::array wifi_fields{
    ItemFieldSpec{.key = "ssid",
                  .label = same("SSID"),
                  .placeholder = {"e.g. HomeWiFi-5G", "如:HomeWiFi-5G"},
                  .hint = Bi{"Network name", "网络名称"}},
};

constexpr std::array api_token_fields{
    ItemFieldSpec{.key = "service", .label = {"Service", "服务"}, .placeholder = same("aws / github / stripe")},
    ItemFieldSpec{.key = "key_id",
                  .label = same("Key ID"),
                  .placeholder = same("AKIA\u2026 / pk_live_\u2026"),
                  .hint = Bi{"Public half paired with the token: Access Key ID / client_id / publishable key",
                             "与 Token 配对的公开半边:Access Key ID / client_id / publishable key"},
                  .monospace = true},
    ItemFieldSpec{.key = "token",
                  .label = same("Token"),
                  .placeholder = same("sk-... / ghp_... / xoxb-..."),
                  .hint = Bi{"Usually sk-... or ghp_...", "常见为 sk-... / ghp_... 等"},
                  .monospace = true,
                  .mask = SecureFieldMask::first_and_last,
                  .secret = true},
    ItemFieldSpec{
        .key = "endpoint", .label = {"Endpoint", "接口地址"}, .placeholder = same("https://api.example.com/v1")},
    ItemFieldSpec{.key = "scopes",
                  .label = {"Scopes", "权限范围"},
                  .placeholder = {"read, write (comma separated)", "read, write(逗号分隔)"},
                  .monospace = true},
    date_field("expires_at", {"Expires on", "到期日"}),
};

constexpr Bi host_label{"Host", "主机"};
constexpr Bi port_label{"Port", "端口"};

constexpr std::array database_fields{
    ItemFieldSpec{
        .key = "host", .label = host_label, .placeholder = same("db.example.com / 10.0.0.5"), .monospace = true},
    ItemFieldSpec{.key = "port", .label = port_label, .placeholder = same("3306 / 5432 / 6379"), .monospace = true},
    ItemFieldSpec{.key = "database", .label = {"Database name", "数据库名"}, .placeholder = same("production")},
};

constexpr std::array server_fields{
    ItemFieldSpec{.key = "host",
                  .label = host_label,
                  .placeholder = same("server.example.com / 192.168.1.10"),
                  .monospace = true},
    ItemFieldSpec{.key = "port", .label = port_label, .placeholder = same("22 / 3389"), .monospace = true},
    ItemFieldSpec{.key = "protocol", .label = {"Protocol", "协议"}, .placeholder = same("ssh / rdp / telnet")},
};

// A multi-line input is never shown as bullets, so the private key is
// masked on display without being a secret field.
constexpr std::array ssh_key_fields{
    ItemFieldSpec{.key = "private_key",
                  .label = {"Private key", "私钥"},
                  .placeholder = same("-----BEGIN OPENSSH PRIVATE KEY-----"),
                  .hint = Bi{"Leave empty to generate an Ed25519 key on save; the public key and fingerprint are "
                             "derived automatically",
                             "留空将在保存时自动生成一把 Ed25519 密钥,公钥与指纹随之派生"},
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .input = ItemFieldInput::multiline},
    ItemFieldSpec{.key = "passphrase",
                  .label = {"Passphrase", "私钥口令"},
                  .placeholder = {"Only needed for encrypted keys", "仅加密私钥需要"},
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
};

constexpr std::array software_license_fields{
    ItemFieldSpec{.key = "product", .label = {"Product", "产品名称"}, .placeholder = same("Adobe Photoshop 2026")},
    ItemFieldSpec{.key = "license_key",
                  .label = {"License key", "许可证密钥"},
                  .placeholder = same("XXXX-XXXX-XXXX-XXXX"),
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
    ItemFieldSpec{
        .key = "publisher", .label = {"Publisher", "发行方"}, .placeholder = same("Adobe / Microsoft / JetBrains")},
    date_field("expires_at", date_of_expiry),
};

constexpr std::array bank_account_fields{
    ItemFieldSpec{.key = "bank",
                  .label = {"Bank name", "银行名称"},
                  .placeholder = {"Chase / Bank of America", "招商银行 / 中国工商银行"}},
    ItemFieldSpec{.key = "account_number",
                  .label = {"Account number", "账号"},
                  .placeholder = same("6217 0000 0000 0000"),
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "account_type",
                  .label = {"Account type", "账户类型"},
                  .placeholder = {"Checking / Savings / Credit", "储蓄 / 支票 / 信用"}},
    ItemFieldSpec{.key = "routing_or_swift",
                  .label = {"Routing / SWIFT", "路由号 / SWIFT"},
                  .placeholder = same("SWIFT / Routing"),
                  .monospace = true},
    ItemFieldSpec{.key = "iban",
                  .label = same("IBAN"),
                  .placeholder = same("IBAN"),
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "pin",
                  .label = pin_label,
                  .placeholder = pin_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
    ItemFieldSpec{.key = "online_username",
                  .label = {"Online banking username", "网银用户名"},
                  .placeholder = {"Online banking login", "网银登录名"}},
    ItemFieldSpec{.key = "online_password",
                  .label = {"Online banking password", "网银密码"},
                  .placeholder = {"Online banking password", "网银登录密码"},
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
    date_field("expires_at", date_of_expiry),
};

constexpr Bi last_name{"Last name", "姓"};
constexpr Bi first_name{"First name", "名"};
constexpr Bi country_label{"Country", "签发国"};
constexpr Bi date_of_issue{"Date of issue", "签发日期"};

constexpr std::array passport_fields{
    ItemFieldSpec{.key = "last_name", .label = last_name, .placeholder = {"Doe", "李"}},
    ItemFieldSpec{.key = "first_name", .label = first_name, .placeholder = {"John", "雷"}},
    ItemFieldSpec{.key = "number",
                  .label = {"Passport number", "护照号"},
                  .placeholder = same("E12345678"),
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "country", .label = country_label, .placeholder = {"USA", "CHN"}},
    date_field("issued_at", date_of_issue),
    date_field("expires_at", date_of_expiry),
    date_field("date_of_birth", {"Date of birth", "出生日期"}),
};

constexpr std::array driver_license_fields{
    ItemFieldSpec{.key = "holder_name", .label = {"Full name", "姓名"}, .placeholder = {"Your name", "本人姓名"}},
    ItemFieldSpec{.key = "number",
                  .label = {"License number", "驾照号码"},
                  .placeholder = {"D1234567", "110101199001011234"},
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "class", .label = {"License class", "准驾车型"}, .placeholder = {"C / B / A", "C1 / C2 / A1"}},
    ItemFieldSpec{
        .key = "country", .label = country_label, .placeholder = {"Issuing country / region", "签发国家 / 地区"}},
    date_field("issued_at", date_of_issue),
    date_field("expires_at", date_of_expiry),
};

constexpr std::array email_account_fields{
    ItemFieldSpec{.key = "imap_host",
                  .label = {"IMAP host", "IMAP 主机"},
                  .placeholder = same("imap.example.com"),
                  .monospace = true},
    ItemFieldSpec{
        .key = "imap_port", .label = {"IMAP port", "IMAP 端口"}, .placeholder = same("993"), .monospace = true},
    ItemFieldSpec{.key = "smtp_host",
                  .label = {"SMTP host", "SMTP 主机"},
                  .placeholder = same("smtp.example.com"),
                  .monospace = true},
    ItemFieldSpec{
        .key = "smtp_port", .label = {"SMTP port", "SMTP 端口"}, .placeholder = same("465 / 587"), .monospace = true},
};

constexpr Bi member_id{"Member ID", "会员号"};
constexpr Bi tier_label{"Tier", "等级"};

constexpr std::array membership_fields{
    ItemFieldSpec{.key = "organization",
                  .label = {"Organization", "组织"},
                  .placeholder = {"Costco / Sam's Club", "山姆会员商店 / 京东 PLUS"}},
    ItemFieldSpec{.key = "membership_number",
                  .label = member_id,
                  .placeholder = {"Membership number", "会员卡号"},
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "tier", .label = tier_label, .placeholder = {"Diamond / Gold", "钻石 / 金卡"}},
    date_field("joined_at", {"Member since", "加入日期"}),
    date_field("expires_at", date_of_expiry),
};

constexpr std::array reward_program_fields{
    ItemFieldSpec{.key = "program",
                  .label = {"Program", "项目名称"},
                  .placeholder = {"Air China PhoenixMiles / Marriott Bonvoy", "国航凤凰知音 / 万豪旅享家"}},
    ItemFieldSpec{.key = "member_number",
                  .label = member_id,
                  .placeholder = {"Frequent-flyer number", "常旅客号"},
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "tier", .label = tier_label, .placeholder = {"Silver / Gold / Platinum", "银 / 金 / 白金"}},
    ItemFieldSpec{.key = "points", .label = {"Points", "积分"}, .placeholder = same("0"), .monospace = true},
};

std::span<const ItemFieldSpec> fields_of(ItemKind kind) noexcept {
  switch (kind) {
    case ItemKind::CreditCard: return credit_card_fields;
    case ItemKind::Identity: return identity_fields;
    case ItemKind::Wifi: return wifi_fields;
    case ItemKind::ApiToken: return api_token_fields;
    case ItemKind::Database: return database_fields;
    case ItemKind::Server: return server_fields;
    case ItemKind::SshKey: return ssh_key_fields;
    case ItemKind::SoftwareLicense: return software_license_fields;
    case ItemKind::BankAccount: return bank_account_fields;
    case ItemKind::Passport: return passport_fields;
    case ItemKind::DriverLicense: return driver_license_fields;
    case ItemKind::EmailAccount: return email_account_fields;
    case ItemKind::Membership: return membership_fields;
    case ItemKind::RewardProgram: return reward_program_fields;
    default: return {};
  }
}

// Extra keys the detail view shows in the monospaced style when no kind field lists them.
constexpr std::array<std::string_view, 21> monospace_extra_keys{
    "number",     "license_key", "token",        "id_number",   "account_number", "routing_number",
    "iban",       "swift",       "pin",          "cvv",         "member_id",      "host",
    "ip",         "port",        "expiry_month", "expiry_year", "expiry",         "private_key",
    "public_key", "fingerprint", "key_type",
};

bool is_monospace_extra(std::string_view key) noexcept {
  return std::find(monospace_extra_keys.begin(), monospace_extra_keys.end(), key) != monospace_extra_keys.end();
}

std::string_view trimmed_extra(const models::VaultItem& item, std::string_view key) noexcept {
  const base::SecretString* value = models::find_extra(item.extra, key);
  return value ? models::trim_text(value->view()) : std::string_view();
}

// Exactly `width` ASCII digits at `at`.
std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t width) {
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "hh:mm[:ss[.fff...]]" then nothing, "Z", or "+hh:mm" / "+hhmm" / "+hh".
bool valid_time_part(std::string_view text) {
  const auto hours = digits_at(text, 0, 2);
  const auto minutes = digits_at(text, 3, 2);
  if (!hours || !minutes || text[2] != ':' || *hours > 23 || *minutes > 59) return false;
  std::size_t at = 5;
  if (at < text.size() && text[at] == ':') {
    const auto seconds = digits_at(text, at + 1, 2);
    if (!seconds || *seconds > 59) return false;
    at += 3;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
      const std::size_t start = ++at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      if (at == start) return false;
    }
  }
  const std::string_view zone = text.substr(at);
  if (zone.empty() || zone == "Z" || zone == "z") return true;
  if (zone[0] != '+' && zone[0] != '-') return false;
  const auto zone_hours = digits_at(zone, 1, 2);
  if (!zone_hours || *zone_hours > 23) return false;
  std::string_view rest = zone.substr(3);
  if (rest.starts_with(':')) rest.remove_prefix(1);
  if (rest.empty()) return zone.size() == 3;
  const auto zone_minutes = digits_at(rest, 0, 2);
  return zone_minutes && *zone_minutes <= 59 && rest.size() == 2;
}

}  // namespace

std::optional<std::string> ItemFieldSpec::hint_in(const l10n::AppLocalizations& table) const {
  if (!hint) return std::nullopt;
  return settings::pick(table, *hint);
}

std::vector<std::string_view> ItemFieldSpec::storage_keys() const {
  if (input == ItemFieldInput::month_year) return {"expiry_month", "expiry_year"};
  return {key};
}

std::vector<ItemFieldSpec> item_field_specs(ItemKind kind) {
  const auto fields = fields_of(kind);
  return {fields.begin(), fields.end()};
}

std::vector<std::string_view> item_field_storage_keys(ItemKind kind) {
  std::vector<std::string_view> keys;
  for (const auto& field : fields_of(kind))
    for (const auto key : field.storage_keys()) keys.push_back(key);
  return keys;
}

std::string item_username_label(const l10n::AppLocalizations& table, ItemKind kind) {
  return settings::pick(table,
                        kind == ItemKind::EmailAccount ? Bi{"Email address", "邮箱地址"} : Bi{"Username", "用户名"});
}

std::string item_password_label(const l10n::AppLocalizations& table, ItemKind kind) {
  switch (kind) {
    case ItemKind::Wifi: return settings::pick(table, {"Wi-Fi password", "Wi-Fi 密码"});
    case ItemKind::Database:
    case ItemKind::Server: return settings::pick(table, {"Login password", "登录密码"});
    case ItemKind::EmailAccount: return settings::pick(table, {"Email password", "邮箱密码"});
    default: return settings::pick(table, {"Password", "密码"});
  }
}

bool item_shows_username(ItemKind kind) noexcept {
  return kind == ItemKind::Login || kind == ItemKind::Database || kind == ItemKind::Server ||
         kind == ItemKind::EmailAccount;
}

bool item_shows_password(ItemKind kind) noexcept {
  return item_shows_username(kind) || kind == ItemKind::Password || kind == ItemKind::Wifi;
}

std::optional<models::local_calendar::Date> parse_iso_date(std::string_view text) {
  const auto year = digits_at(text, 0, 4);
  const auto month = digits_at(text, 5, 2);
  const auto day = digits_at(text, 8, 2);
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > models::local_calendar::days_in_month(*year, *month))
    return std::nullopt;
  if (text.size() > 10) {
    if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
    if (!valid_time_part(text.substr(11))) return std::nullopt;
  }
  return models::local_calendar::Date{*year, *month, *day};
}

base::SecretString field_display_value(const models::VaultItem& item, const ItemFieldSpec& field,
                                       const DateFormatter& format_date) {
  switch (field.input) {
    case ItemFieldInput::date: {
      const std::string_view text = trimmed_extra(item, field.key);
      if (const auto date = parse_iso_date(text)) return base::SecretString(format_date(*date));
      return base::SecretString(text);
    }
    case ItemFieldInput::month_year: {
      const std::string_view month = trimmed_extra(item, "expiry_month");
      const std::string_view year = trimmed_extra(item, "expiry_year");
      if (month.empty() && year.empty()) return {};
      return base::SecretString(logic::merged_expiry(month, year));
    }
    case ItemFieldInput::text:
    case ItemFieldInput::multiline: break;
  }
  const base::SecretString* value = models::find_extra(item.extra, field.key);
  if (value == nullptr || models::trim_text(value->view()).empty()) return {};
  return *value;
}

std::vector<ItemFieldView> item_field_views(const l10n::AppLocalizations& table, const models::VaultItem& item,
                                            const DateFormatter& format_date) {
  std::vector<std::string_view> covered;
  std::vector<ItemFieldView> rows;
  for (const auto& field : fields_of(item.kind)) {
    for (const auto key : field.storage_keys()) covered.push_back(key);
    base::SecretString value = field_display_value(item, field, format_date);
    if (models::trim_text(value.view()).empty()) continue;
    rows.push_back({std::string(field.key), field.label_in(table), std::move(value), field.monospace, field.mask});
  }
  const auto is_covered = [&covered](std::string_view key) {
    return std::find(covered.begin(), covered.end(), key) != covered.end();
  };
  for (auto& [key, value] : logic::display_extra_entries(item)) {
    if (is_covered(key) || (key == "expiry" && is_covered("expiry_month"))) continue;
    if (models::trim_text(value.view()).empty()) continue;
    rows.push_back({key, logic::humanize_field_key(table, item.kind, key), std::move(value), is_monospace_extra(key),
                    logic::mask_for_field_key(key)});
  }
  return rows;
}

std::vector<ItemFieldView> item_field_views(const l10n::AppLocalizations& table, const models::VaultItem& item) {
  return item_field_views(table, item,
                          [&table](models::local_calendar::Date date) { return l10n::format_local_date(table, date); });
}

}  // namespace vault_ui::vault
